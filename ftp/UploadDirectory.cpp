/*
 * Drives a folder upload as a chain of queue callbacks: ask for the current directory, create the
 * remote folder, enter it, then queue its files and nested folders. The starting directory is
 * remembered so that the queue can go back there after success or failure. myFinished tells the
 * change into the new folder from the change back.
 */
#include "ftp/UploadDirectory.h"

#include "ftp/FTPModule.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

UploadDirectory::UploadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText)
    : myPath(remotePath)
    , myFolder(localFolder)
    , myCustom(customMode)
    , myText(isText)
{
}

void UploadDirectory::QueueInitialize()
{
    SetName(u"UPLOAD"_s);
    FTPQueue::GetDirectory();
    CreateDirectory(myPath);
}

void UploadDirectory::GotDirectory(const QString &path)
{
    myInitial = path;
}

void UploadDirectory::DirectoryCreated(const QString &path)
{
    // The path reported back replaces the one asked for, since the children's remote paths are
    // built on it.
    myPath = path;
    ChangeDirectory(path);
}

void UploadDirectory::ChangedDirectory(const QString &, bool)
{
    if (!myFinished)
        ProcessFolder();
}

void UploadDirectory::ProcessFolder()
{
    const QString realPath = QFileInfo(myFolder.Path()).canonicalFilePath();
    // A copy for this branch only: inside /a/b a link to /a is skipped, while two sibling links to
    // one folder elsewhere are both followed.
    QSet<QString> ancestors = myAncestors;
    ancestors.insert(realPath);
    for (const FolderItem &item : myFolder.Children()) {
        const QFileInfo info(item.Path());
        if (item.Name().startsWith(u'.') || !info.isReadable())
            continue;
        if (item.IsFolder()) {
            if (ancestors.contains(info.canonicalFilePath()))
                continue;
            auto nested =
                MakeFTP<UploadDirectory>(FTPModule::RelativeToAbsolute(myPath, item.Name()), item, myCustom, myText);
            nested->myAncestors = ancestors;
            Perform(nested);
        } else {
            UploadFile(item, FTPModule::RelativeToAbsolute(myPath, item.Name()), myCustom, myText);
        }
    }
    myFinished = true;
    if (CurrentDirectory().compare(myInitial, Qt::CaseInsensitive) != 0)
        ChangeDirectory(myInitial);
}

void UploadDirectory::ProtocolError(const FTPResponsePtr &response)
{
    // A later error must not replace the first response, which is kept as the result.
    if (Failed())
        return;
    SetFailed(true);
    SetResult(QVariant::fromValue(response));
    Clear();
    myFinished = true;
    // myInitial is still empty if the error came before GotDirectory.
    if (CurrentDirectory().compare(myInitial, Qt::CaseInsensitive) != 0 && !myInitial.isEmpty())
        ChangeDirectory(myInitial);
}
