#pragma once

#include "ftp/FTPAction.h"

// Sends a command the caller built; ends with its first reply, whatever the code.
class RawAction : public FTPAction
{
public:
    RawAction(const FTPCommandPtr &command, const QString &task, const QString &message);

protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;

private:
    FTPCommandPtr myCommand;
    QString myStatus;
    QString myTask;
};
