/*
 * One command and one reply are the whole exchange, so the class needs neither fields nor states
 * of its own.
 */
#pragma once

#include "ftp/FTPAction.h"

// Asks for the working folder (PWD).
class PathAction : public FTPAction
{
protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;
};
