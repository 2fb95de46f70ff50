#pragma once

#include "ftp/FTPAction.h"

// Changes to the parent of the working folder (CDUP).
class ParentAction : public FTPAction
{
protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;
};
