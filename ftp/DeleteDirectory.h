/*
 * Declares a queue that lists a remote folder and removes what the listing shows, then the folder.
 */
#pragma once

#include "ftp/FTPQueue.h"

// Removes a remote folder with everything visible in it, depth first.
class DeleteDirectory : public FTPQueue
{
public:
    explicit DeleteDirectory(const QString &remotePath);

    const QString &RemotePath() const { return myPath; }

protected:
    void QueueInitialize() override;
    void GotDirectory(const QString &path) override;
    void ListReceived(const FTPListingPtr &listing, bool allFiles) override;
    void ProtocolError(const FTPResponsePtr &response) override;

private:
    void ProcessList(const FTPListingPtr &listing);

    QString myPath;
    // Working folder reported at the start; empty until GotDirectory has run.
    QString myInital;
};
