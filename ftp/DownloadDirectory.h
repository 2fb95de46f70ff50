#pragma once

#include "ftp/FTPQueue.h"

// Copies a remote folder into a local folder, depth first. Names from the server never lead
// outside the local folder, and a server whose folders never end (or end deeper than a local path
// can go) stops the whole download with a failure that says so.
class DownloadDirectory : public FTPQueue
{
public:
    // Folders nested deeper than this below the first are not followed.
    static constexpr int kMaxDepth = 64;
    // Room kept in a local folder's path for the longest file name inside it (PATH_MAX less NAME_MAX).
    static constexpr qsizetype kMaxLocalFolderPath = 4096 - 256;

    // `depth` counts the folders above this one in the same download (0 for the first).
    DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText,
                      int depth = 0);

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
    int myDepth = 0;
};
