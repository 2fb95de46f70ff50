#pragma once

#include "ftp/FTPQueue.h"

#include <QSet>

// Copies a local folder into a new remote folder, depth first.
class UploadDirectory : public FTPQueue
{
public:
    UploadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText);

    const FolderItem &LocalFolder() const { return myFolder; }
    const QString &RemotePath() const { return myPath; }
    bool CustomMode() const { return myCustom; }
    bool IsText() const { return myText; }

protected:
    void QueueInitialize() override;
    void GotDirectory(const QString &path) override;
    void DirectoryCreated(const QString &path) override;
    void ChangedDirectory(const QString &path, bool toParent) override;
    void ProtocolError(const FTPResponsePtr &response) override;

private:
    void ProcessFolder();

    QString myPath;
    FolderItem myFolder;
    bool myCustom = false;
    QString myInitial;
    bool myFinished = false;
    bool myText = false;
    // Real paths of the folders above, so a link back to one of them is not followed.
    QSet<QString> myAncestors;
};
