/*
 * Uploads a local file or in-memory bytes as a state machine driven by FTP replies. SendCommand
 * changes to the target directory first unless it is already current; GotResponse then picks the
 * next command from the state name and the reply code. A resuming upload starts with APPE and, if
 * that fails, goes through SIZE and REST to a STOR from the reported offset.
 */
#include "ftp/UploadAction.h"

#include "app/RuntimeExceptionPlus.h"
#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

// Text mode follows isText only with customMode; otherwise the local file's name decides, and data
// without a file goes as binary.
UploadAction::UploadAction(const QString &remotePath, const FolderItem &localFile, const QByteArray &data,
                           bool customMode, bool isText, bool resume)
    : myFile(localFile)
    , myPath(remotePath)
    , myResume(resume)
    , myCustom(customMode)
    , myText(customMode ? isText : (!localFile.IsNil() && FTPModule::IsTextFile(localFile.Name())))
    , myData(data)
{
}

void UploadAction::Initialize()
{
    SetName(u"UPLOAD"_s);
    SetTask(u"Uploading File..."_s);
}

FTPCommandPtr UploadAction::Store(const QString &verb, const QString &name, qint64 offset)
{
    // SIZE and the resumed STOR must name the same target, which is the full path after a refused
    // CWD.
    mySentName = name;
    // The same object is returned as the command and kept here, so LocalFailure sees the errors of
    // the latest attempt only.
    myTransfer = std::make_shared<FTPTransfer>(verb, name);
    myTransfer->SetIsText(myText);
    myTransfer->SetUpload(true);
    if (!myFile.IsNil())
        myTransfer->SetFile(myFile);
    myTransfer->SetData(myData);
    myTransfer->SetOffset(offset);
    return myTransfer;
}

FTPCommandPtr UploadAction::FirstTransferCommand(const QString &name, QString &message)
{
    message = u"Transferring "_s + FTPModule::Quote(myFile.IsNil() ? myName : myFile.Name());
    SetState(myResume ? u"APPE"_s : u"STOR"_s);
    return Store(myResume ? u"APPE"_s : u"STOR"_s, name, 0);
}

FTPCommandPtr UploadAction::SendCommand(FTPStatus &status, QString &message)
{
    const QString current = status.CurrentDirectory();
    myName = FTPModule::NameFromPath(myPath);
    myDirectory = FTPModule::ParentDirectory(myPath, current);
    if (myName.startsWith(u' '))
        myName.replace(0, 1, u'_');
    if (FTPModule::MatchDirectory(myDirectory, current))
        return FirstTransferCommand(myName, message);
    myInitial = current;
    message = u"Changing Directories"_s;
    SetState(u"CWD"_s);
    return std::make_shared<FTPCommand>(u"CWD"_s, myDirectory);
}

bool UploadAction::Return(FTPStatus &status, FTPCommandPtr &nextCommand)
{
    // GotResponse has no branch for INIT, so the reply to a directory command issued here makes it
    // return false.
    SetState(u"INIT"_s);
    return FTPModule::ChangeDirectories(myInitial, status.CurrentDirectory(), nextCommand);
}

// The server may report success although reading the local file failed; the error recorded on the
// transfer then overrides its reply.
bool UploadAction::LocalFailure()
{
    if (!myTransfer || myTransfer->LocalError().isEmpty())
        return false;
    FailWith(std::make_shared<FTPResponse>(0, myTransfer->LocalError()));
    return true;
}

bool UploadAction::GotResponse(FTPStatus &status, const FTPCommandPtr &, const FTPResponsePtr &response,
                               FTPCommandPtr &nextCommand, QString &message)
{
    const int code = response->Code();
    const QString state = State();
    // Some servers end a transfer with 250 rather than 226.
    const bool transferDone = code == 226 || code == 250;
    if (state == u"CWD"_s) {
        if (code == 250) {
            nextCommand = FirstTransferCommand(myName, message);
        } else {
            RuntimeExceptionPlus::DebugLog(u"UploadAction.GotResponse: CWD: Couldn't change directories: "_s + myPath);
            // The directory did not change, so there is none to go back to; the whole path goes
            // into the transfer command instead.
            myInitial.clear();
            nextCommand = FirstTransferCommand(myPath, message);
        }
        return true;
    }
    if (state == u"APPE"_s) {
        if (transferDone) {
            LocalFailure();
            return Return(status, nextCommand);
        }
        SetState(u"SIZE"_s);
        nextCommand = std::make_shared<FTPCommand>(u"SIZE"_s, mySentName);
        return true;
    }
    if (state == u"SIZE"_s) {
        bool numeric = false;
        const qint64 size = response->Message().trimmed().toLongLong(&numeric);
        if (code != 213 || !numeric) {
            SetFailed(true);
            return Return(status, nextCommand);
        }
        // A size of 1000 gives REST 1000, then a STOR whose transfer skips the first 1000 local
        // bytes.
        myOffset = size;
        SetState(u"REST"_s);
        nextCommand = std::make_shared<FTPCommand>(u"REST"_s, QString::number(myOffset));
        return true;
    }
    if (state == u"REST"_s) {
        if (code != 350) {
            SetFailed(true);
            return Return(status, nextCommand);
        }
        SetState(u"STOR"_s);
        nextCommand = Store(u"STOR"_s, mySentName, myOffset);
        return true;
    }
    if (state == u"STOR"_s) {
        if (!transferDone)
            SetFailed(true);
        else
            LocalFailure();
        return Return(status, nextCommand);
    }
    return false;
}
