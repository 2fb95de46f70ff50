#pragma once

#include "framework/FolderItem.h"
#include "framework/Localized.h"

#include <QString>

// File helpers used all over the program. Paths are POSIX absolute paths.
namespace FileCommands {

PAGELARK_TEXT("FileCommands", kFileError_DestDoesNotExist, "The destination item could not be found")
PAGELARK_TEXT("FileCommands", kFileError_FileNotFound, "The file or folder could not be found")
PAGELARK_TEXT("FileCommands", kFileError_AccessDenied,
              "You do not have permission to perform this action on the current file")
PAGELARK_TEXT("FileCommands", kFileError_NotEnoughMemory,
              "The action could not be performed because there is not enough memory")
PAGELARK_TEXT("FileCommands", kFileError_FileInUse, "The file is currently in use by another process")
PAGELARK_TEXT("FileCommands", kCantShowFolder, "The folder could not be shown.")
PAGELARK_TEXT("FileCommands", kCantShowFolderExpl, "No file manager on this computer opens it. The folder is at “^0”.")
PAGELARK_TEXT("FileCommands", kFileError_InvalidName,
              "The name provided is invalid. The name may be in use by another file in the same directory or "
              "contain invalid characters. Please specify a different name.")
PAGELARK_TEXT("FileCommands", kMakeSureTheFolderYouAreCopyingTheFilesToIsOnTheSameVolumeAsTheSourceFolder,
              "Make sure the folder you are copying the files to is on the same volume as the source folder.")
PAGELARK_TEXT("FileCommands", kUnknownError, "Unknown error: ")

// Presence and paths.
bool FileIsOK(const FolderItem &item);
// The absolute path; a folder's ends with "/". Raises NilObjectException for a nil item.
QString GetLongAbsolutePath(const FolderItem &item);
QString GetLongAbsolutePathWithSlash(const FolderItem &item);

// Names.
QString ExtractExtension(const QString &name);
// As above, but an extension of more than 9 characters counts as none; "" for a nil item.
QString ExtractExtension(const FolderItem &item);
QString Extension(const FolderItem &item);
QString NameWithoutExtension(const QString &name);
QString NameWithoutExtension(const FolderItem &item);
QString GetRetinaName(const QString &name);

// Sizes.
QString FormatFileSize(double bytes);
QString Trunc(double value, int places);

// File manager and errors.
// Shows the item in the file manager. When none can show it, the user is told where it is: at once,
// or as soon as the program asked to open its folder gives up.
void RevealInFinder(const FolderItem &item);
QString GetFileSystemError(int code);
QString GetFileSystemErrorMsg(int code);
// The same for an errno value.
QString GetErrnoMsg(int error);

bool IsInvisibleFile(const FolderItem &item, const QString &names);

// Moving.
// `inTrash`, when given, gets the item's place in the Trash.
bool MoveToTrash(const FolderItem &item, QString *inTrash = nullptr);
// Moves `item` into `destinationFolder` as `destinationName`, also across file systems.
bool MoveObject(const FolderItem &item, const FolderItem &destinationFolder, const QString &destinationName,
                FolderItem &result, int options);

// A private per-user folder (mode 0700) of that name under the cache folder, made when missing.
// Tells the user and raises NilObjectException when it cannot be made or is not safe to use.
FolderItem GetApplicationTemporaryFolder(const QString &name);
// The same folder, made without telling the user, for a caller that says itself what to do: nil
// when it cannot be made or is not safe to use (`error` then gets the file-item error code, and
// `blocking` what stops it: the folder itself, or, when it is missing, the nearest item on its way
// that exists), or when there is no cache folder (`error` gets 0).
FolderItem MakeApplicationTemporaryFolder(const QString &name, int *error = nullptr, QString *blocking = nullptr);

// The folder the program is installed in (the executable's folder, or its parent when that is "bin"),
// as it was at the first call: moving the running copy later does not change it.
FolderItem getAppFile();
FolderItem GetApplicationFile();

} // namespace FileCommands
