#pragma once

#include "framework/Localized.h"

namespace UpdateTexts {
PAGELARK_TEXT("UpdateTexts", Could_not_create_Tempora, "Could not create Temporary folder.")
} // namespace UpdateTexts
