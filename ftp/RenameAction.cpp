/*
 * Renames a remote item in two steps that must follow each other directly: RNFR names the old
 * path, RNTO the new one. The state tells GotResponse which of the two replies it has.
 */
#include "ftp/RenameAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

RenameAction::RenameAction(const QString &oldPath, const QString &newPath)
    : OldPath(oldPath)
    , NewPath(newPath)
{
}

void RenameAction::Initialize()
{
    SetName(u"RENAME"_s);
    SetTask(u"Renaming Item..."_s);
}

FTPCommandPtr RenameAction::SendCommand(FTPStatus &, QString &message)
{
    message = u"Renaming From "_s + FTPModule::Quote(OldPath);
    SetState(u"RNFR"_s);
    return std::make_shared<FTPCommand>(u"RNFR"_s, OldPath);
}

bool RenameAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &response,
                               FTPCommandPtr &nextCommand, QString &message)
{
    if (State() == u"RNFR"_s) {
        // 350 means the server found the item and waits for the new name; anything else ends the
        // action before RNTO is sent.
        if (response->Code() != 350) {
            SetFailed(true);
            return false;
        }
        SetState(u"RNTO"_s);
        message = u"Renaming To "_s + FTPModule::Quote(NewPath);
        nextCommand = std::make_shared<FTPCommand>(u"RNTO"_s, NewPath);
        return true;
    }
    SetFailed(response->Code() != 250);
    return false;
}
