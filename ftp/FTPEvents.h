#pragma once

#include "framework/FolderItem.h"
#include "ftp/FTPAction.h"
#include "ftp/FTPListing.h"
#include "ftp/FTPSequence.h"

#include <QByteArray>
#include <QString>

#include <functional>

class FTPQueue;

// The completion events that the connection and the queue share, and the tables that choose one
// by the finished item's Name and class.
class FTPEvents
{
public:
    virtual ~FTPEvents() = default;

protected:
    virtual void OperationCompleted(const FTPObjectPtr &item) = 0;
    virtual void ListReceived(const FTPListingPtr &listing, bool allFiles) = 0;
    virtual void RenameSuccess(const QString &from, const QString &to) = 0;
    virtual void GotDirectory(const QString &path) = 0;
    virtual void ChangedDirectory(const QString &path, bool toParent) = 0;
    virtual void FileComplete(const QString &remotePath, const FolderItem &file, const QByteArray &data,
                              bool customMode, bool isText, bool upload, bool resumed) = 0;
    virtual void DirectoryComplete(const QString &remotePath, const FolderItem &localFolder, bool customMode,
                                   bool isText, bool upload) = 0;
    virtual void CustomSuccess(const FTPCommandPtr &command, const FTPResponsePtr &response) = 0;
    virtual void DeleteSuccess(const QString &path, bool isDirectory) = 0;
    virtual void ProtocolError(const FTPResponsePtr &response) = 0;
    virtual void DirectoryCreated(const QString &path) = 0;
    virtual void QueueCompleted(const std::shared_ptr<FTPQueue> &queue) = 0;
    virtual void PermissionsChanged(const QString &path, const QString &permissions) = 0;

    // The event of an action that succeeded; none for a name outside the table ("LOGIN" included).
    void RaiseSuccess(const FTPActionPtr &action, const QString &currentDirectory);
    // The event of a finished sequence: a folder operation's own, or QueueCompleted for a queue.
    // A failed folder operation's reply goes to `failed`.
    void RaiseSequenceEnd(const FTPSequencePtr &sequence, const std::function<void(const FTPResponsePtr &)> &failed);
};
