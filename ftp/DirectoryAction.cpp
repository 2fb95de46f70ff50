/*
 * Sends one CWD and takes the action as failed unless the reply is 250.
 */
#include "ftp/DirectoryAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

// An empty path becomes "/"; the name is taken from myPath, not from the argument, so it sees that
// replacement.
DirectoryAction::DirectoryAction(const QString &path)
    : myPath(path.isEmpty() ? u"/"_s : path)
    , myName(FTPModule::NameFromPath(myPath))
{
}

void DirectoryAction::Initialize()
{
    SetName(u"DIRECTORY"_s);
    SetTask(u"Changing Directories"_s);
}

FTPCommandPtr DirectoryAction::SendCommand(FTPStatus &, QString &message)
{
    message = myName.isEmpty() ? u"Switching"_s : u"Switching to "_s + FTPModule::Quote(myName);
    return std::make_shared<FTPCommand>(u"CWD"_s, myPath);
}

bool DirectoryAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &response, FTPCommandPtr &,
                                  QString &)
{
    SetFailed(response->Code() != 250);
    return false;
}
