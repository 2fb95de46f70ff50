// FTPSocket: the public operations, each building one action or folder operation.
#include "ftp/FTPSocket.h"

#include "ftp/DeleteAction.h"
#include "ftp/DeleteDirectory.h"
#include "ftp/DirectoryAction.h"
#include "ftp/DownloadAction.h"
#include "ftp/DownloadDirectory.h"
#include "ftp/FTPModule.h"
#include "ftp/ListAction.h"
#include "ftp/MakeAction.h"
#include "ftp/ParentAction.h"
#include "ftp/PathAction.h"
#include "ftp/PermissionsAction.h"
#include "ftp/RawAction.h"
#include "ftp/RenameAction.h"
#include "ftp/UploadAction.h"
#include "ftp/UploadDirectory.h"

void FTPSocket::ListFiles(const QString &path, bool allFiles)
{
    Perform(MakeFTP<ListAction>(path, allFiles));
}

void FTPSocket::ListFiles(bool allFiles)
{
    ListFiles(QString(), allFiles);
}

// A null command is dropped silently: no event follows, so a caller must not wait for one.
void FTPSocket::SendCommand(const FTPCommandPtr &command, const QString &task, const QString &message)
{
    if (command)
        Perform(MakeFTP<RawAction>(command, task, message));
}

void FTPSocket::SendCommand(const QString &line, const QString &task, const QString &message)
{
    // A blank line would give a command without a verb, so it is ignored. Trimming serves this
    // test only; Parse gets the line as it was typed.
    if (line.trimmed().isEmpty())
        return;
    auto command = std::make_shared<FTPCommand>();
    command->Parse(line);
    SendCommand(command, task, message);
}

void FTPSocket::ChangeDirectory(const QString &path)
{
    // The shortcut below raises an event without going through Perform, so the state has to be
    // tested here. Otherwise ChangedDirectory could be raised in the middle of other work.
    if (myBusy || myLoggingIn || !IsConnected())
        return;
    // Already there, so no command is sent. The event is raised before this method returns, and a
    // caller must be ready for that.
    if (FTPModule::MatchDirectory(path, CurrentDirectory())) {
        ChangedDirectory(path, false);
        return;
    }
    Perform(MakeFTP<DirectoryAction>(path));
}

void FTPSocket::GetDirectory()
{
    Perform(MakeFTP<PathAction>());
}

void FTPSocket::ChangeToParent()
{
    Perform(MakeFTP<ParentAction>());
}

void FTPSocket::CreateDirectory(const QString &path)
{
    Perform(MakeFTP<MakeAction>(path));
}

void FTPSocket::Rename(const QString &from, const QString &to)
{
    Perform(MakeFTP<RenameAction>(from, to));
}

void FTPSocket::Delete(const QString &path, bool isFolder)
{
    // A folder is removed by a sequence, since its contents take many commands, and a file by a
    // single action. The casts name the Perform overload to use.
    if (isFolder)
        Perform(FTPSequencePtr(MakeFTP<DeleteDirectory>(path)));
    else
        Perform(FTPActionPtr(MakeFTP<DeleteAction>(path, false)));
}

void FTPSocket::ChangePermissions(const QString &path, const QString &permissions)
{
    Perform(MakeFTP<PermissionsAction>(path, permissions));
}

void FTPSocket::DownloadFile(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText)
{
    Perform(MakeFTP<DownloadAction>(remotePath, localFile, customMode, isText, false, 0));
}

void FTPSocket::ResumeDownload(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText)
{
    // The length of the local file is the restart point: with 1000 bytes already on disk the
    // download goes on at offset 1000. A missing file gives 0, which means the whole file.
    const qint64 length = localFile.Exists() ? localFile.Length() : 0;
    Perform(MakeFTP<DownloadAction>(remotePath, localFile, customMode, isText, true, length));
}

void FTPSocket::ResumeDownload(const QString &remotePath, qint64 offset, bool customMode, bool isText)
{
    // There is no local file here, so the caller gives the offset itself and an empty FolderItem
    // takes the file's place.
    Perform(MakeFTP<DownloadAction>(remotePath, FolderItem(), customMode, isText, true, offset));
}

void FTPSocket::DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode,
                                  bool isText)
{
    // Perform would come too late for this test, because its argument is built first and a refused
    // call would leave an empty local folder behind.
    if (myBusy || myLoggingIn || !IsConnected())
        return; // the folder operation makes the local folder when built
    // The leading :: is needed. Inside this class the plain name means the member function, which
    // hides the class of the same name.
    Perform(FTPSequencePtr(MakeFTP<::DownloadDirectory>(remotePath, localFolder, customMode, isText)));
}

void FTPSocket::UploadFile(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText)
{
    // An UploadAction takes both a file and a byte array; the overloads for files leave the array
    // empty, and those for data leave the FolderItem empty. The last argument says whether to
    // resume.
    Perform(MakeFTP<UploadAction>(remotePath, localFile, QByteArray(), customMode, isText, false));
}

void FTPSocket::UploadFile(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                           bool isText)
{
    // The overloads with a base only turn base and path into one absolute path and then call the
    // overload with a single remote path, so both forms behave alike from there on.
    UploadFile(localFile, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPSocket::ResumeUpload(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText)
{
    // Differs from UploadFile in the final true only. No offset is given here: for an append it is
    // taken later from the server's SIZE reply, in PrepareTransfer.
    Perform(MakeFTP<UploadAction>(remotePath, localFile, QByteArray(), customMode, isText, true));
}

void FTPSocket::ResumeUpload(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                             bool isText)
{
    ResumeUpload(localFile, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPSocket::UploadFile(const QByteArray &data, const QString &remotePath, bool customMode, bool isText)
{
    Perform(MakeFTP<UploadAction>(remotePath, FolderItem(), data, customMode, isText, false));
}

void FTPSocket::UploadFile(const QByteArray &data, const QString &base, const QString &path, bool customMode,
                           bool isText)
{
    UploadFile(data, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPSocket::ResumeUpload(const QByteArray &data, const QString &remotePath, bool customMode, bool isText)
{
    // The caller passes the complete data, not just the missing part, as with a local file; what
    // the server already holds is worked out during set-up.
    Perform(MakeFTP<UploadAction>(remotePath, FolderItem(), data, customMode, isText, true));
}

void FTPSocket::ResumeUpload(const QByteArray &data, const QString &base, const QString &path, bool customMode,
                             bool isText)
{
    ResumeUpload(data, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPSocket::UploadFolder(const FolderItem &localFolder, const QString &remotePath, bool customMode, bool isText)
{
    // The cast selects the sequence overload of Perform, as a folder is uploaded through a series
    // of actions.
    Perform(FTPSequencePtr(MakeFTP<UploadDirectory>(remotePath, localFolder, customMode, isText)));
}

void FTPSocket::UploadFolder(const FolderItem &localFolder, const QString &base, const QString &path, bool customMode,
                             bool isText)
{
    UploadFolder(localFolder, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}
