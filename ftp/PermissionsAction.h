/*
 * Holds a path and a mode, set once by the constructor, and offers both for reading after the
 * action ran.
 */
#pragma once

#include "ftp/FTPAction.h"

// Changes the mode of a remote item (SITE CHMOD).
class PermissionsAction : public FTPAction
{
public:
    PermissionsAction(const QString &path, const QString &permissions);

    const QString &RemotePath() const { return myPath; }
    const QString &NewPermissions() const { return myPermissions; }

protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;

private:
    QString myPath;
    // Sent as given, without a check, so it must already be in a form the server accepts.
    QString myPermissions;
};
