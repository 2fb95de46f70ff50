/*
 * Sends a single CDUP and judges its one reply, with no states and no result.
 */
#include "ftp/ParentAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

void ParentAction::Initialize()
{
    SetName(u"PARENT"_s);
    SetTask(u"Changing Directories"_s);
}

FTPCommandPtr ParentAction::SendCommand(FTPStatus &, QString &message)
{
    message = u"Switching to Parent Directory"_s;
    return std::make_shared<FTPCommand>(u"CDUP"_s);
}

bool ParentAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &response, FTPCommandPtr &,
                               QString &)
{
    // Both codes count as success, since servers differ in which one they send for CDUP.
    SetFailed(response->Code() != 200 && response->Code() != 250);
    return false;
}
