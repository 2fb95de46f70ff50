/*
 * Declares the download action: its inputs are fixed at construction, while the name, folders,
 * transfer and data are filled in as the exchange goes on.
 */
#pragma once

#include "framework/FolderItem.h"
#include "ftp/FTPAction.h"
#include "ftp/FTPTransfer.h"

// Fetches one remote file into a local file, or into memory when no file is given.
class DownloadAction : public FTPAction
{
public:
    DownloadAction(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText, bool resume,
                   qint64 offset);

    const FolderItem &File() const { return myFile; }
    const QString &Path() const { return myPath; }
    bool Resumed() const { return myResume; }
    bool CustomMode() const { return myCustom; }
    bool IsText() const { return myText; }
    const QByteArray &Data() const { return myData; }
    qint64 Offset() const { return myOffset; }

protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;

private:
    // Picks REST or RETR as the first command once the session is in the right folder.
    FTPCommandPtr FirstTransferCommand(QString &message);
    FTPCommandPtr Retrieve(QString &message);
    bool Return(FTPStatus &status, FTPCommandPtr &nextCommand);

    QString myPath;
    FolderItem myFile;
    bool myResume = false;
    bool myCustom = false;
    QString myName;
    QString myDirectory;
    // Folder to go back to; empty when no change of folder was made.
    QString myInitial;
    bool myText = false;
    QByteArray myData;
    // Sent with REST, so it matters only when myResume is set.
    qint64 myOffset = 0;
    // Made in Retrieve, so null until RETR is due.
    FTPTransferPtr myTransfer;
};
