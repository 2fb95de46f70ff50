/*
 * Holds the sentences an update can end in or show on the way, kept apart from the code that
 * chooses between them. Each entry pairs a context string and a constant's name with its English
 * wording, and the two namespaces follow the two contexts, one for checking and installing, one
 * for the download window. Marks such as ^0 and ^1 stand for values known only at run time, so the
 * wording and the code that supplies those values have to agree on what each number means. The
 * refusals mostly name the cause and then what the user can do about it.
 */
#pragma once

#include "framework/Localized.h"

// What the installer and the download window tell the user.
namespace UpdateInstallerTexts {
// A mark's number has its meaning only within its own text: the folder is ^2 in kSystemPackage but
// ^1 in kSharedFolder, and kOldVersionKeptBeside uses ^1 before ^0, so renumbering by position
// would swap the values. In kInstallationSplit a swap would send the user to the wrong copy.
// kPackageManagerSilent speaks of seconds while kPackageQueryLimitMs counts milliseconds, so a
// limit of 5000 has to be given as 5. kCouldNotMoveOldVersionAside ends in a space so that another
// sentence can follow it. kNotAPlainFile and its neighbours are lower-case clauses without a full
// stop, fit for the brackets in kFileListUnreadable.
PAGELARK_TEXT("UpdateInstaller", kSignatureMissing,
              "The update carries no signature from its maker, so it was not installed.")
PAGELARK_TEXT("UpdateInstaller", kSignatureWrong,
              "The update's signature does not match its maker's key: the file may have been altered, so it was "
              "not installed.")
PAGELARK_TEXT("UpdateInstaller", kNoSealedCopy,
              "The update was not installed, because no copy of it could be kept that other programs cannot "
              "change while it is checked and unpacked (^0).")
PAGELARK_TEXT("UpdateInstaller", kNotOneFolder, "The update archive does not hold exactly one program folder.")
PAGELARK_TEXT("UpdateInstaller", kWrongVersion,
              "The update archive does not hold the announced version, or that version is not newer than this one.")
PAGELARK_TEXT("UpdateInstaller", kCouldNotMoveOldVersionAside,
              "Could not move the running version aside to make room for the new one. ")
PAGELARK_TEXT("UpdateInstaller", kInstallationSplit,
              "The running version could not be put back either, so the program folder \"^0\" is missing now. The "
              "running version is at \"^1\" and the new version at \"^2\": move either of them to \"^0\" to "
              "repair the installation.")
PAGELARK_TEXT("UpdateInstaller", kOldVersionNotTrashed,
              "The update is installed, but the previous version could not be moved to the Trash. It is at "
              "\"^0\"; you may delete it yourself.")
PAGELARK_TEXT("UpdateInstaller", kInstalled, "^0 ^1 is installed")
PAGELARK_TEXT("UpdateInstaller", kRelaunchToUse,
              "It starts by itself when you quit ^0, whether with Relaunch in the update window or as you always "
              "do. No other update is installed until then.")
PAGELARK_TEXT("UpdateInstaller", kAlreadyInstalled,
              "^0 ^1 was installed a moment ago and starts by itself when you quit ^0; no other update is "
              "installed until then.")
PAGELARK_TEXT("UpdateInstaller", kSystemPackage,
              "This copy of ^0 in the folder \"^2\" was installed by the system's package manager (package "
              "\"^1\"), so an update does not replace it. Install the new version through that package manager, "
              "or ask whoever looks after this computer to.")
PAGELARK_TEXT("UpdateInstaller", kPackageManagerSilent,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the system's package manager "
              "(^2) did not answer within ^3 seconds whether it installed this copy, and a copy it installed is "
              "updated only through it. Try again later, or install the new version the same way this copy was "
              "installed.")
PAGELARK_TEXT("UpdateInstaller", kPackageManagerUnclear,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the answer of the system's package "
              "manager (^2) does not tell whether it installed this copy, and a copy it installed is updated only "
              "through it. Install the new version the same way this copy was installed.")
PAGELARK_TEXT("UpdateInstaller", kSharedFolder,
              "This copy of ^0 shares the folder \"^1\" with things that are not its own, such as \"^2\", so an "
              "update does not replace it: they would go with it. Install the new version the same way this copy "
              "was installed. To have ^0 update itself, install it into a folder that holds nothing else, such "
              "as ~/.local/opt/pagelark or /opt/pagelark.")
PAGELARK_TEXT("UpdateInstaller", kOwnFolderHoldsItem,
              "This copy of ^0 in its own folder \"^1\" was not replaced, because the folder also holds ^2, which "
              "its installation did not put there and which would go with it. Move it out of the folder, or "
              "remove it, and try again.")
PAGELARK_TEXT("UpdateInstaller", kOwnFolderHoldsItems,
              "This copy of ^0 in its own folder \"^1\" was not replaced, because the folder also holds ^2, which "
              "its installation did not put there and which would go with it. Move them out of the folder, or "
              "remove them, and try again.")
PAGELARK_TEXT("UpdateInstaller", kNoFileList,
              "This copy of ^0 in the folder \"^1\" was not installed into a folder of its own (the folder has no "
              "list of the files its installation put there, as a build folder has none), so an update does not "
              "replace it. Install the new version the same way this copy was installed. To have ^0 update "
              "itself, install it into a folder that holds nothing else, such as ~/.local/opt/pagelark or "
              "/opt/pagelark.")
PAGELARK_TEXT("UpdateInstaller", kFileListUnreadable,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the list of the files its "
              "installation put there, \"^2\", cannot be read (^3), so it is not known what in the folder is its "
              "own. Make the list a file you may read and try again, or install the new version the same way this "
              "copy was installed.")
PAGELARK_TEXT("UpdateInstaller", kFolderNotReadable,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the folder \"^2\" cannot be read "
              "(^3), so it is not known whether it holds things that are not the copy's own, which would go with "
              "it. Make the folder readable and try again, or install the new version the same way this copy was "
              "installed.")
PAGELARK_TEXT("UpdateInstaller", kNotAPlainFile, "it is not a plain file")
PAGELARK_TEXT("UpdateInstaller", kTooLongForAList, "it is longer than such a list can be")
PAGELARK_TEXT("UpdateInstaller", kNotAFileList, "it is not a list of files")
PAGELARK_TEXT("UpdateInstaller", kAndMore, "and ^0 more")
PAGELARK_TEXT("UpdateInstaller", kLateItemsKept,
              "While the update was being installed, ^0 appeared in the program folder. It is kept, in the same "
              "place in the new version's folder; while it is there, a later update does not replace this copy.")
PAGELARK_TEXT("UpdateInstaller", kLateItemsNotKept,
              "The update was not installed, because ^0 appeared in the program folder while it was being "
              "installed and could not be kept in the same place in the new version's folder (^1).")
PAGELARK_TEXT("UpdateInstaller", kPreviousVersionBack, "The previous version is back in place, with it.")
PAGELARK_TEXT("UpdateInstaller", kLateItemsHeld,
              "The update is installed, but ^0 appeared in the program folder while it was being installed and "
              "could not be moved into the new version's folder (^1). So the previous version, with it, was not "
              "moved to the Trash: it is at \"^2\".")
PAGELARK_TEXT("UpdateInstaller", kLateItemsPartlyHeld,
              "The update is installed. Of what appeared in the program folder while it was being installed, ^0 "
              "went into the same place in the new version's folder, but ^1 could not be moved into it (^2). So "
              "the previous version, with what stayed in it, was not moved to the Trash: it is at \"^3\".")
PAGELARK_TEXT("UpdateInstaller", kLateCheckHeld,
              "The update is installed, but the previous version could not be checked once more for anything that "
              "appeared in it while the update was being installed (^0). So it was not moved to the Trash: it is "
              "at \"^1\".")
PAGELARK_TEXT("UpdateInstaller", kLateItemTrashed,
              "While the update was being installed, \"^0\" came into the program folder after its last check and "
              "went to the Trash with the previous version: restore it from \"^1\".")
PAGELARK_TEXT("UpdateInstaller", kLateItemsTrashed,
              "While the update was being installed, ^0 came into the program folder after its last check and went "
              "to the Trash with the previous version: restore them from \"^1\".")
PAGELARK_TEXT("UpdateInstaller", kNameTaken, "the new version holds \"^0\" itself")
PAGELARK_TEXT("UpdateInstaller", kUpdateNotOwnFolder,
              "The update's program folder holds files that its list of files does not name, so it was not "
              "installed.")
PAGELARK_TEXT("UpdateInstaller", kOldVersionKeptBeside,
              "The update is installed. The previous version was not moved to the Trash, because the Trash "
              "\"^1\" lies inside the program folder that the update replaced. It is at \"^0\"; you may delete "
              "it yourself.")
PAGELARK_TEXT("UpdateInstaller", kFolderNotWritable,
              "This copy of ^0 cannot be replaced, because you may not make changes in the folder \"^1\". Ask "
              "whoever looks after this computer to install the update, or put ^0 in a folder of your own and "
              "update that copy.")
PAGELARK_TEXT("UpdateInstaller", kFolderNotMovable,
              "This copy of ^0 cannot be replaced, because its folder \"^1\" belongs to another user and the "
              "folder that holds it lets only owners move things. Ask whoever looks after this computer to "
              "install the update, or put ^0 in a folder of your own and update that copy.")
PAGELARK_TEXT("UpdateInstaller", kNotAnInstallation,
              "This copy of ^0 cannot be replaced, because its program is not where an installation of its own "
              "keeps it (\"^1\").")
PAGELARK_TEXT("UpdateInstaller", kNotEnoughSpace,
              "There is not enough space in the folder \"^0\" to unpack the update. Make room there and try again.")
} // namespace UpdateInstallerTexts

namespace WNDDownloadUpdateTexts {
// These have a context of their own, so a text here is separate from one in the installer's group
// even where both tell of a similar failure. kCouldNotMoveOldVersionToTrash keeps its closing
// space so that a further sentence can be joined to it. The two unwritable-folder texts cover
// different cases: in kDownloadFolderNotWritable ^0 is the folder that cannot be written, while in
// kDownloadParentNotWritable ^0 does not exist yet and ^1, used twice, is the parent whose
// permissions the user must change. kUnderWay takes the program's name and then the version:
// "Pagelark" and "2.0" give "The update to Pagelark 2.0 is under way".
PAGELARK_TEXT("WNDDownloadUpdate", kCouldNotFindUncompressedFile, "Could not find uncompressed file.")
PAGELARK_TEXT("WNDDownloadUpdate", kParentFolderIsNotWriteable, "Parent folder is not writeable")
PAGELARK_TEXT("WNDDownloadUpdate", kCouldNotMoveOldVersionToTrash, "Could not move old version to trash. ")
PAGELARK_TEXT("WNDDownloadUpdate", kCouldNotMoveNewVersionToFolder, "Could not move new version to folder.")
PAGELARK_TEXT("WNDDownloadUpdate", kPleaseQuitThisVersionOf0BeforeInstallingTheUpdate,
              "Please quit this version of [^0] before installing the update.")
PAGELARK_TEXT("WNDDownloadUpdate", kYourUpdateHasBeenDownloadedMsg,
              "Your update has been downloaded and you should see a disk image on your desktop. To install the "
              "update you must first quit this application and then drag the new version from the disk image to "
              "your Applications folder.")
PAGELARK_TEXT("WNDDownloadUpdate", kRelaunch, "Relaunch")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadTooLarge,
              "The download grew larger than an update can be, so it was stopped and deleted.")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadNoSpace,
              "There is not enough space in the folder \"^0\" to download the update. Make room there and try "
              "again.")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadNotSaved, "The update could not be saved in the folder \"^0\" (^1).")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadFolderNotWritable,
              "The update cannot be downloaded, because the folder \"^0\" cannot be written. Make it a folder "
              "that you may write in, or remove it so that it is made anew, and try again.")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadParentNotWritable,
              "The update cannot be downloaded, because the folder \"^0\" does not exist and cannot be made: you "
              "may not write in the folder \"^1\" that would hold it. Make \"^1\" a folder that you may write in "
              "(for example with chmod u+w), and try again.")
PAGELARK_TEXT("WNDDownloadUpdate", kUnderWay, "The update to ^0 ^1 is under way")
PAGELARK_TEXT("WNDDownloadUpdate", kUnderWayExpl,
              "It goes on in its window, which shows how far it has come; nothing is downloaded again.")
} // namespace WNDDownloadUpdateTexts
