#include "ftp/PathAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

void PathAction::Initialize()
{
    SetName(u"PATH"_s);
    SetTask(u"Getting Directory"_s);
}

FTPCommandPtr PathAction::SendCommand(FTPStatus &, QString &message)
{
    message = u"Requesting"_s;
    return std::make_shared<FTPCommand>(u"PWD"_s);
}

bool PathAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &response, FTPCommandPtr &,
                             QString &)
{
    SetFailed(response->Code() != 257);
    return false;
}
