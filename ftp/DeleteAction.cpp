/*
 * Sends a single RMD or DELE for the path and settles the outcome on the one reply.
 */
#include "ftp/DeleteAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

// "/a/b.txt" gives the name "b.txt"; without a slash, lastIndexOf returns -1 and the whole path is
// the name.
DeleteAction::DeleteAction(const QString &path, bool isDirectory)
    : myPath(path)
    , myDirectory(isDirectory)
    , myName(path.mid(path.lastIndexOf(u'/') + 1))
{
    SetTask(myDirectory ? u"Deleting Directory..."_s : u"Deleting File..."_s);
}

void DeleteAction::Initialize()
{
    SetName(u"DELETE"_s);
}

FTPCommandPtr DeleteAction::SendCommand(FTPStatus &, QString &message)
{
    message = u"Deleting "_s + FTPModule::Quote(myName);
    return std::make_shared<FTPCommand>(myDirectory ? u"RMD"_s : u"DELE"_s, myPath);
}

bool DeleteAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &response, FTPCommandPtr &,
                               QString &)
{
    // Only 250 counts as done; returning false ends the action after this reply.
    SetFailed(response->Code() != 250);
    return false;
}
