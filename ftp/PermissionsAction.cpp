/*
 * Sends one SITE CHMOD with the mode and path given at construction, and takes any code but 200 as
 * failure.
 */
#include "ftp/PermissionsAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

PermissionsAction::PermissionsAction(const QString &path, const QString &permissions)
    : myPath(path)
    , myPermissions(permissions)
{
}

void PermissionsAction::Initialize()
{
    SetName(u"CHMOD"_s);
    SetTask(u"Changing Permissions..."_s);
}

FTPCommandPtr PermissionsAction::SendCommand(FTPStatus &, QString &message)
{
    message = u"Sending Command"_s;
    // The mode comes before the path: 644 and /www/a.html give the parameter "644 /www/a.html".
    return std::make_shared<FTPCommand>(u"SITE CHMOD"_s, myPermissions + u' ' + myPath);
}

bool PermissionsAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &response, FTPCommandPtr &,
                                    QString &)
{
    SetFailed(response->Code() != 200);
    return false;
}
