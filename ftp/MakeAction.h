#pragma once

#include "ftp/FTPAction.h"

// Makes a remote folder (MKD); its result is the new folder's absolute path.
class MakeAction : public FTPAction
{
public:
    explicit MakeAction(const QString &path);

protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;

private:
    QString myDirectory;
};
