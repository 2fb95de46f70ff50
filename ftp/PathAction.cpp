/*
 * Sends a single PWD and checks that the reply names a usable folder; it sets no result of its
 * own.
 */
#include "ftp/PathAction.h"

#include "ftp/FTPModule.h"
#include "ftp/FTPResponse.h"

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
    if (response->Code() != 257) {
        SetFailed(true);
        return false;
    }
    // A 257 alone is not enough: without a usable absolute path the action fails with its own
    // text, under code 0 as no server code fits.
    if (response->AbsolutePathName().isEmpty())
        FailWith(std::make_shared<FTPResponse>(
            0,
            u"The server did not name its current folder as an absolute path without \".\" or \"..\" parts: "_s +
                response->Text()));
    return false;
}
