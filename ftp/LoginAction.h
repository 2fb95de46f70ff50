#pragma once

#include "ftp/FTPAction.h"

// The whole login exchange: explicit TLS when asked, user name, password, working folder.
class LoginAction : public FTPAction
{
public:
    LoginAction(const QString &user, const QString &password, bool secure);

protected:
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;

private:
    FTPCommandPtr UserCommand(QString &message);

    QString myUser;
    QString myPass;
    bool mySecure = false;
};
