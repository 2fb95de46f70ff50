/*
 * Passes on a ready-made command and never fails on the reply's code, so judging the reply is left
 * to the caller.
 */
#include "ftp/RawAction.h"

#include "ftp/FTPModule.h"

using namespace Qt::StringLiterals;

RawAction::RawAction(const FTPCommandPtr &command, const QString &task, const QString &message)
    : myCommand(command)
    , myStatus(message)
    , myTask(task)
{
    SetTask(task.isEmpty() ? u"Sending Raw Command"_s : task);
}

void RawAction::Initialize()
{
    SetName(u"RAW"_s);
}

FTPCommandPtr RawAction::SendCommand(FTPStatus &, QString &message)
{
    // Without a status text the command's own text is shown; without a command either, the message
    // is empty.
    message = myStatus.isEmpty() && myCommand ? myCommand->Text() : myStatus;
    return myCommand;
}

bool RawAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &, FTPCommandPtr &, QString &)
{
    return false;
}
