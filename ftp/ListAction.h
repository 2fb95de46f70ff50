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
    // Names the folder in the LIST command rather than entering it first, saving the CWD and PWD round
    // trips; the current folder stays as it was. Falls back to entering the folder when the server
    // refuses, or when the path holds blanks or characters a server may read as a pattern.
    void SetListByPath(bool byPath) { myByPath = byPath; }

protected:
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;

private:
    FTPCommandPtr ListCommand(const QString &path = {});
    FTPCommandPtr ChangeDirectory(QString &message);
    QString Progress() const;

    QString myPath;
    bool myAll = false;
    bool myByPath = false;
    QString myListed; // the folder the listing is of, when named in the command
    QString myName;
    FTPTransferPtr myTransfer;
};
