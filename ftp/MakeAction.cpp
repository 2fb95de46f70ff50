/*
 * Sends a single MKD and, when the server answers 257, reports the new folder's path as the
 * result; any other code fails the action.
 */
#include "ftp/MakeAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

MakeAction::MakeAction(const QString &path)
    : myDirectory(path)
{
}

void MakeAction::Initialize()
{
    SetName(u"MAKE"_s);
    SetTask(u"Creating New Directory..."_s);
}

FTPCommandPtr MakeAction::SendCommand(FTPStatus &, QString &message)
{
    message = u"Creating "_s + FTPModule::Quote(myDirectory);
    SetState(u"MKD"_s);
    return std::make_shared<FTPCommand>(u"MKD"_s, myDirectory);
}

bool MakeAction::GotResponse(FTPStatus &status, const FTPCommandPtr &, const FTPResponsePtr &response, FTPCommandPtr &,
                             QString &)
{
    if (response->Code() != 257) {
        SetFailed(true);
        return false;
    }
    const QString folder = FTPModule::DirectoryFromResponse(response->Message());
    // The name comes from the reply, not from myDirectory, and is resolved against the current
    // directory because it may be relative.
    SetResult(FTPModule::RelativeToAbsolute(status.CurrentDirectory(), folder));
    return false;
}
