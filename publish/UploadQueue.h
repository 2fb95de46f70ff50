#pragma once

#include "framework/FolderItem.h"
#include "framework/Localized.h"
#include "ftp/FTPQueue.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class messageSender;

// The upload walk: a queue that drives itself, holding exactly one action at a time. For each local
// folder it lists the existing remote folder (or makes it) and sends every file the server lacks or
// holds in another form. Every remote path it forms lies below the chosen remote folder: names are
// sent as single path components, and names that cannot be one are left out.
class UploadQueue : public FTPQueue
{
public:
    static PAGELARK_TEXT(
        "UploadQueue", kErrorWhileUploadingFilesToYourFtpServer,
        "Error while uploading files to your FTP server.") static PAGELARK_TEXT("UploadQueue",
                                                                                kYourWebsiteFolderWasMovedOrAltered,
                                                                                "Your website folder was moved or "
                                                                                "altered so one of the files could no "
                                                                                "longer be found. Try "
                                                                                "publishing your website again but "
                                                                                "make sure you do not touch the local "
                                                                                "folder on your computer.")

        // Starts the walk of `folder` into the absolute remote folder `remotePath`. With contentsOnly the
        // folder's contents go straight into it (the remote folder must exist); otherwise the folder
        // itself is made inside it. The caller then performs the queue.
        void UploadItems(const QString &remotePath, const FolderItem &folder, messageSender *sender, bool contentsOnly);

    // A listing of the remote folder taken on this connection just before the walk (the clock probe's);
    // the walk then starts from it rather than listing the folder again. Set before UploadItems.
    FTPListingPtr KnownListing;
    // Absolute, beginning and ending with "/".
    QString myRemotePath;
    // True once the walk has run out of items; false when it stopped early.
    bool Finished = false;
    double TimeOffsetInSeconds = 0;
    bool doPublishAllFiles = false;
    // Remote paths of files that went up but could not be given their name.
    const QStringList &FailedItems() const { return myFailed; }
    // Files that were not sent, each with its remote path (or local name) and the reason: the server
    // refused it, it could not be read, or it is no regular file of the site. The server's copy of
    // each is as it was, so the next publish tries it again.
    const QStringList &NotSentItems() const { return myNotSent; }
    // What the run reports at its end about the two lists above; empty when both are empty.
    QString Summary() const;

protected:
    void FileComplete(const QString &remotePath, const FolderItem &file, const QByteArray &data, bool customMode,
                      bool isText, bool upload, bool resumed) override;
    void DirectoryCreated(const QString &path) override;
    void ListReceived(const FTPListingPtr &listing, bool allFiles) override;
    void ProtocolError(const FTPResponsePtr &response) override;
    void RenameSuccess(const QString &from, const QString &to) override;
    void ChangedDirectory(const QString &path, bool toParent) override;

private:
    struct Item
    {
        FolderItem file;
        QString rel; // remote names joined by "/"; empty for the site folder
        bool folder = false; // as found when its parent was read
    };

    void GetNextItem();
    void AddFiles(const Item &folder);
    void Push(std::vector<Item> &folders, std::vector<Item> &files);
    // Adds the folder's contents and makes it the server's current folder.
    void EnterFolder(const Item &folder);
    // The children that are published, with the reason reported for each that is not.
    std::vector<Item> PublishedChildren(const Item &folder);
    QString RemotePath(const QString &rel) const;
    QString TemporaryName(const Item &file) const;
    void Report(const QString &message, const QString &path);
    void NotSent(const QString &path, const QString &reason);
    // Whether a child is a regular file, or a folder, of the site; reports the reason when not.
    bool IsPartOfSite(const FolderItem &child, const QString &rel);
    void Stop();
    // Lists a remote folder by its path, so the walk need not enter each folder to compare it.
    void ListFolder(const QString &path);

    std::vector<Item> myItems;
    messageSender *MS = nullptr;
    Item SiteFolder;
    Item CurrentDirectory;
    bool FolderContentsOnly = true;
    bool CreatingFolder = false;
    bool RENAMINGFILE = false;
    QString myRenameFrom;
    QString myRenameTo;
    QSet<QString> publishedDirectories;
    // The names a listing showed, by folder (rel).
    QHash<QString, QSet<QString>> myRemoteNames;
    QStringList myFailed;
    QStringList myNotSent;
    // The site folder with its links resolved: a linked file is sent only when it lies inside.
    QString mySiteRealPath;
    // The file being stored, while its upload runs.
    QString myUploading;
};
