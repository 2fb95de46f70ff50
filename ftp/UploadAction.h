/*
 * Describes one upload request and the state of its FTP conversation. The constructor takes the
 * remote path, the local file or raw bytes, and the mode flags, which the const accessors hand
 * back. The three overrides plug the request into FTPAction, and private helpers build the storing
 * commands.
 */
#pragma once

#include "framework/FolderItem.h"
#include "ftp/FTPAction.h"
#include "ftp/FTPTransfer.h"

// Stores one local file, or a text held in memory, on the server; resumes with APPE, or with
// SIZE, REST and STOR when the server refuses APPE.
class UploadAction : public FTPAction
{
public:
    UploadAction(const QString &remotePath, const FolderItem &localFile, const QByteArray &data, bool customMode,
                 bool isText, bool resume);

    // The accessors that return references point into the action, so a caller must copy what has
    // to outlive it.
    const QString &RemotePath() const { return myPath; }
    const FolderItem &LocalFile() const { return myFile; }
    bool ResumeTransfer() const { return myResume; }
    bool CustomMode() const { return myCustom; }
    bool IsText() const { return myText; }
    const QByteArray &RawData() const { return myData; }

protected:
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;

private:
    FTPCommandPtr Store(const QString &verb, const QString &name, qint64 offset);
    FTPCommandPtr FirstTransferCommand(const QString &name, QString &message);
    bool Return(FTPStatus &status, FTPCommandPtr &nextCommand);
    bool LocalFailure();

    FolderItem myFile;
    QString myPath;
    bool myResume = false;
    bool myCustom = false;
    QString myName;
    QString myDirectory;
    QString myInitial;
    bool myText = false;
    QByteArray myData;
    // Starts at zero and is 64 bits wide, so a position beyond 4 GB still fits.
    qint64 myOffset = 0;
    QString mySentName;
    FTPTransferPtr myTransfer;
};
