/*
 * Holds the failure messages for downloading, unpacking and installing an update.
 */
#pragma once

#include "framework/Localized.h"

namespace UpdateTexts {
// Each identifier is the message's opening, at most 24 characters with underscores for spaces, so
// messages that open alike would clash.
PAGELARK_TEXT("UpdateTexts", Could_not_create_Tempora, "Could not create Temporary folder.")
PAGELARK_TEXT("UpdateTexts", Downloaded_file_is_not_w, "Downloaded file is not writeable.")
PAGELARK_TEXT("UpdateTexts", Could_not_find_downloade, "Could not find downloaded file.")
PAGELARK_TEXT("UpdateTexts", An_error_occurred_while, "An error occurred while unzipping the file.")
PAGELARK_TEXT("UpdateTexts", Could_not_open_compresse, "Could not open compressed file.")
PAGELARK_TEXT("UpdateTexts", The_update_could_not_be, "The update could not be installed.")
} // namespace UpdateTexts
