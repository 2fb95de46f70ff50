/*
 * Declares a one-command FTP action whose path and kind are fixed at construction.
 */
#pragma once

#include "ftp/FTPAction.h"

// Deletes one remote file (DELE) or one empty remote folder (RMD).
class DeleteAction : public FTPAction
{
public:
    DeleteAction(const QString &path, bool isDirectory);

    const QString &RemotePath() const { return myPath; }
    bool IsDirectory() const { return myDirectory; }

protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;

private:
    QString myPath;
    // Chooses between RMD and DELE.
    bool myDirectory = false;
    // Last part of myPath, used in the progress message; the command sends the full path.
    QString myName;
};
