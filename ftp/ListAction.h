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

    // Bounds on one listing, so that a hostile or broken server cannot hold a publish or fill the
    // memory: its size, its number of lines, and the time from the request to its end.
    struct Limits
    {
        qint64 bytes = 16 * 1024 * 1024;
        qint64 lines = 100000;
        int seconds = 120;
    };
    static const Limits &ListingLimits();
    // For tests, which need small bounds; the defaults otherwise.
    static void SetListingLimits(const Limits &limits);
    // The listing arrived but lay beyond ListingLimits; the action failed with the reason.
    bool ExceededLimit() const { return myExceeded; }
    // The folder the listing is of, for messages, given the connection's current folder.
    QString Folder(const QString &currentDirectory) const;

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
    bool myExceeded = false;
};
