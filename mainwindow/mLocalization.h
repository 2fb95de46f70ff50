/*
 * Holds the two closing texts of an apply, for one page and for a whole site, each with a blank
 * line after its headline.
 */
#pragma once

#include "framework/Localized.h"

// The confirmations of an apply.
namespace mLocalization {

PAGELARK_TEXT("mLocalization", kChangesHaveBeenApplied,
              "Your changes have been applied.\n\nThe selected web page has been updated with your new tags.")
PAGELARK_TEXT("mLocalization", kChangesHaveBeenAppliedToSite,
              "Your changes have been applied.\n\nThe selected website has been updated to include your changes.")

} // namespace mLocalization
