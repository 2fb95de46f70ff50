#pragma once

#include "ftp/FTPQueue.h"

// Copies a remote folder into a local folder, depth first. Names from the server never lead
// outside the local folder.
class DownloadDirectory : public FTPQueue
{
public:
    DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText);

    const QString &RemotePath() const { return myPath; }
    const FolderItem &LocalFolder() const { return myFolder; }
    bool CustomMode() const { return myCustom; }
    bool IsText() const { return myText; }

    // True for a name that is safe as one local path component.
    static bool IsSafeLocalName(const QString &name);

protected:
    void QueueInitialize() override;
    void GotDirectory(const QString &path) override;
    void ListReceived(const FTPListingPtr &listing, bool allFiles) override;
    void ProtocolError(const FTPResponsePtr &response) override;

private:
    void ProcessList(const FTPListingPtr &listing);
    void RetrieveDirectory(const FTPListItemPtr &item);

    QString myPath;
    FolderItem myFolder;
    bool myCustom = false;
    QString myInitial;
    bool myText = false;
};
