#pragma once

#include "ftp/FTPAction.h"
#include "ftp/FTPTransfer.h"

// Lists one remote folder over a data connection; the result is an FTPListing.
class ListAction : public FTPAction
{
public:
    ListAction(const QString &path, bool allFiles);

    const QString &Path() const { return myPath; }
    void SetPath(const QString &path) { myPath = path; }
    bool AllFiles() const { return myAll; }
    void SetAllFiles(bool all) { myAll = all; }

protected:
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;

private:
    FTPCommandPtr ListCommand();
    QString Progress() const;

    QString myPath;
    bool myAll = false;
    QString myName;
    FTPTransferPtr myTransfer;
};
