/*
 * Runs a download as a small state machine: CWD to the file's folder if the session is elsewhere,
 * REST when resuming, RETR, then a change back if one is needed. SendCommand starts it, and
 * GotResponse picks the next step from the state set when the last command was built. Returning
 * true there means that nextCommand is to be sent.
 */
#include "ftp/DownloadAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

// isText counts only in custom mode; otherwise the type is judged from the remote path.
DownloadAction::DownloadAction(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText,
                               bool resume, qint64 offset)
    : myPath(remotePath)
    , myFile(localFile)
    , myResume(resume)
    , myCustom(customMode)
    , myText(customMode ? isText : FTPModule::IsTextFile(remotePath))
    , myOffset(offset)
{
    // The local file is not deleted here: the download replaces it only once it has completed.
}

void DownloadAction::Initialize()
{
    SetTask(u"Downloading File..."_s);
    SetName(u"DOWNLOAD"_s);
}

FTPCommandPtr DownloadAction::Retrieve(QString &message)
{
    SetState(u"RETR"_s);
    message = u"Transferring "_s + FTPModule::Quote(myName);
    myTransfer = std::make_shared<FTPTransfer>(u"RETR"_s, myName);
    myTransfer->SetUpload(false);
    if (!myFile.IsNil())
        myTransfer->SetFile(myFile);
    myTransfer->SetIsText(myText);
    myTransfer->SetResume(myResume);
    return myTransfer;
}

FTPCommandPtr DownloadAction::FirstTransferCommand(QString &message)
{
    // REST has to come directly before RETR, so the transfer is built only after the server
    // accepts the offset: an offset of 1000 sends "REST 1000".
    if (myResume) {
        SetState(u"REST"_s);
        message = u"Resuming Transfer"_s;
        return std::make_shared<FTPCommand>(u"REST"_s, QString::number(myOffset));
    }
    return Retrieve(message);
}

FTPCommandPtr DownloadAction::SendCommand(FTPStatus &status, QString &message)
{
    const QString current = status.CurrentDirectory();
    myName = FTPModule::NameFromPath(myPath);
    myDirectory = FTPModule::ParentDirectory(myPath, current);
    if (FTPModule::MatchDirectory(myDirectory, current))
        return FirstTransferCommand(message);
    // Remembered only when a change of folder is asked for; else it stays empty.
    myInitial = current;
    message = u"Changing Directories"_s;
    SetState(u"CWD"_s);
    return std::make_shared<FTPCommand>(u"CWD"_s, myDirectory);
}

bool DownloadAction::Return(FTPStatus &status, FTPCommandPtr &nextCommand)
{
    // No branch of GotResponse handles INIT, so the reply to the change back ends the action
    // whatever its code.
    SetState(u"INIT"_s);
    return FTPModule::ChangeDirectories(myInitial, status.CurrentDirectory(), nextCommand);
}

bool DownloadAction::GotResponse(FTPStatus &status, const FTPCommandPtr &, const FTPResponsePtr &response,
                                 FTPCommandPtr &nextCommand, QString &message)
{
    const int code = response->Code();
    const QString state = State();
    if (state == u"CWD"_s) {
        if (code != 250) {
            SetFailed(true);
            return false;
        }
        nextCommand = FirstTransferCommand(message);
        return true;
    }
    if (state == u"REST"_s) {
        if (code != 350) {
            SetFailed(true);
            return Return(status, nextCommand);
        }
        nextCommand = Retrieve(message);
        return true;
    }
    if (state == u"RETR"_s) {
        myData = response->Data();
        // Some servers end a transfer with 250 rather than 226.
        const bool serverOK = code == 226 || code == 250;
        // CommitDownload runs only after a good server reply, so a broken transfer does not
        // replace the local file. Local errors are reported with code 0 through FailWith, which
        // keeps the server's 226 from taking their place as the last response.
        if (!serverOK) {
            SetFailed(true);
        } else if (myTransfer && myTransfer->UsingFile() && !myTransfer->CommitDownload()) {
            FailWith(std::make_shared<FTPResponse>(0, myTransfer->LocalError()));
        } else if (myTransfer && !myTransfer->LocalError().isEmpty()) {
            FailWith(std::make_shared<FTPResponse>(0, myTransfer->LocalError()));
        }
        return Return(status, nextCommand);
    }
    return false;
}
