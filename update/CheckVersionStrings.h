/*
 * Wording shown to the user while the program looks for, offers, downloads and installs an update;
 * there is no logic here, only entries built with PAGELARK_TEXT. Each entry pairs a constant with
 * its English text under one shared group name. Some texts are complete sentences, others are
 * templates whose ^0 and ^1 mark where a value belongs. Long texts are written as adjacent
 * literals that the compiler joins without adding anything, so the space before a closing quote is
 * part of the sentence.
 */
#pragma once

#include "framework/Localized.h"

// The texts of the update check, the new-version window and the download window.
namespace CheckVersionStrings {
// The numbers in the markers carry meaning, not just position. In kWhichVersion ^0 is the version
// on offer and ^1 the one installed, so 2.1 and 2.0 read "2.1 is now available (you have 2.0)".
// Rewording may move the markers, but swapping their numbers would tell the user the opposite.
PAGELARK_TEXT("CheckVersionStrings", kNewVersionAvailable, "A new version of ^0 is available")
PAGELARK_TEXT("CheckVersionStrings", kReleaseNotes, "Release Notes:")
PAGELARK_TEXT("CheckVersionStrings", kSkipThisVersion, "Skip This Version")
PAGELARK_TEXT("CheckVersionStrings", kRemindMeLater, "Remind Me Later")
PAGELARK_TEXT("CheckVersionStrings", kSoftwareUpdate, "Software Update")
PAGELARK_TEXT("CheckVersionStrings", kWhichVersion,
              "^0 is now available (you have ^1). Would you like to download it now?")
PAGELARK_TEXT("CheckVersionStrings", kYourUpTodate, "Your copy is up to date!")
PAGELARK_TEXT("CheckVersionStrings", kUsingLatestVersion, "^0 is currently the newest version available.")
PAGELARK_TEXT("CheckVersionStrings", kErrorCheckingForUpdate, "An error occurred while trying to check for updates")
PAGELARK_TEXT("CheckVersionStrings", kErrorCheckingForUpdateMsg, "Check your internet connection and try again later")
PAGELARK_TEXT("CheckVersionStrings", kFeedTooLarge,
              "The server's version feed is larger than ^0, more than a version feed can be, so it was not read. "
              "Try again later.")
PAGELARK_TEXT("CheckVersionStrings", kCheckForUpdate, "Check For Update...")
PAGELARK_TEXT("CheckVersionStrings", kUpdatingApp, "Updating ^0")
PAGELARK_TEXT("CheckVersionStrings", kDownloadingUpdate, "Downloading Update...")
PAGELARK_TEXT("CheckVersionStrings", kcancel, "Cancel")
PAGELARK_TEXT("CheckVersionStrings", kOf, "Of")
PAGELARK_TEXT("CheckVersionStrings", kTimoutWhileDownloading,
              "The operation has timed out\n\nThe file could not be downloaded because the operation timed out. The "
              "file may have been moved or temporarily unavailable. Please try again later.")
PAGELARK_TEXT("CheckVersionStrings", kInstallUpdate, "Install Update")
PAGELARK_TEXT("CheckVersionStrings", kDownload, "Download")
PAGELARK_TEXT("CheckVersionStrings", kExtractingUpdate, "Extracting Update")
PAGELARK_TEXT("CheckVersionStrings", kDownloadErrorMessage,
              "The application cannot be installed, would you like to download the update from our website?")
PAGELARK_TEXT("CheckVersionStrings", kDownloadErrorExplanation,
              "You can download the update from our website instead of updating from within the Application. None "
              "of your data will be overwritten.")
PAGELARK_TEXT("CheckVersionStrings", kReleaseNotesUnavailable, "Release notes unavailable")
PAGELARK_TEXT("CheckVersionStrings", kReadytoInstall, "Ready to Install")
PAGELARK_TEXT("CheckVersionStrings", kinstallandRelaunch, "Install and Relaunch")
PAGELARK_TEXT("CheckVersionStrings", kNoDataLoss, "Your data will not be lost when updating.")
} // namespace CheckVersionStrings
