/*
 * Declares a one-command FTP action that moves the session to another remote folder.
 */
#pragma once

#include "ftp/FTPAction.h"

// Changes the working folder (CWD).
class DirectoryAction : public FTPAction
{
public:
    explicit DirectoryAction(const QString &path);

protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;

private:
    QString myPath;
    // Built from myPath, so it must stay declared after it.
    QString myName;
};
