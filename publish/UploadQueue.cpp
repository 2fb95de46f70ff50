#include "publish/UploadQueue.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/Alerts.h"
#include "framework/Text.h"
#include "ftp/FTPModule.h"
#include "ftp/ListAction.h"
#include "publish/PublishRules.h"
#include "publish/messageSender.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <dirent.h>

using namespace Qt::StringLiterals;

namespace {

bool IsUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when its result is taken.
    [[maybe_unused]] const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

// The names in `folder` whose bytes are not UTF-8. Such a name cannot be written on a server that
// speaks UTF-8, nor even be named to the file system again from its decoded text.
QList<QByteArray> NonUtf8Names(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!IsUtf8(name))
            names << name;
    }
    ::closedir(dir);
    return names;
}

} // namespace

void UploadQueue::UploadItems(const QString &remotePath, const FolderItem &folder, messageSender *sender,
                              bool contentsOnly)
{
    MS = sender;
    publishedDirectories.clear();
    myRemoteNames.clear();
    myFailed.clear();
    myNotSent.clear();
    myUploading.clear();
    myItems.clear();
    mySiteRealPath = QFileInfo(folder.Path()).canonicalFilePath();
    Finished = false;
    myRemotePath = remotePath;
    if (!myRemotePath.startsWith(u'/'))
        myRemotePath.prepend(u'/');
    if (!myRemotePath.endsWith(u'/'))
        myRemotePath.append(u'/');
    FolderContentsOnly = contentsOnly;
    if (!contentsOnly)
        myRemotePath += folder.Name() + u'/';
    SiteFolder = { folder, QString(), true };
    myItems.push_back(SiteFolder);
    GetNextItem();
}

QString UploadQueue::RemotePath(const QString &rel) const
{
    return rel.isEmpty() ? myRemotePath : myRemotePath + rel;
}

void UploadQueue::Report(const QString &message, const QString &path)
{
    if (MS)
        MS->SendMessage(message, path, QVariant());
}

void UploadQueue::NotSent(const QString &path, const QString &reason)
{
    RuntimeExceptionPlus::DebugLog(u"UploadQueue: not sent: "_s + path + u": "_s + reason);
    myNotSent << path + u" ("_s + reason + u')';
    Report(u"Not sent"_s, path);
}

QString UploadQueue::Summary() const
{
    QStringList parts;
    if (!myNotSent.isEmpty())
        parts << u"Publishing finished, but these files were not sent (the next publish tries them again): "_s +
                myNotSent.join(u"; "_s);
    if (!myFailed.isEmpty())
        parts << u"Publishing finished, but these files could not be given their names: "_s + myFailed.join(u", "_s);
    return parts.join(u'\n');
}

bool UploadQueue::IsPartOfSite(const FolderItem &child, const QString &rel)
{
    const QFileInfo info(child.Path());
    if (info.isSymLink()) {
        if (info.isDir()) {
            // A link to a folder may lead out of the site; it is never followed.
            Report(u"Not sent, a link to a folder"_s, RemotePath(rel));
            return false;
        }
        const QString target = info.canonicalFilePath();
        // A broken or looping link has no target; its upload fails and names it.
        if (!target.isEmpty() && target != mySiteRealPath && !target.startsWith(mySiteRealPath + u'/')) {
            NotSent(RemotePath(rel), u"a link to a file outside the site folder"_s);
            return false;
        }
    }
    if (info.exists() && !info.isDir() && !info.isFile()) {
        NotSent(RemotePath(rel), u"not a regular file"_s);
        return false;
    }
    return true;
}

void UploadQueue::Stop()
{
    // Nothing is queued, so the queue completes with Finished false.
    myItems.clear();
}

std::vector<UploadQueue::Item> UploadQueue::PublishedChildren(const Item &folder)
{
    QSet<QString> undecodable;
    for (const QByteArray &raw : NonUtf8Names(folder.file.Path())) {
        if (!PublishRules::IsPublished(QFile::decodeName(raw)))
            continue;
        undecodable.insert(QFile::decodeName(raw));
        NotSent(RemotePath((folder.rel.isEmpty() ? QString() : folder.rel + u'/') + Text::EscapedBytes(raw)),
                u"the name is not UTF-8, which the server's encoding cannot carry"_s);
    }
    std::vector<Item> children;
    for (const FolderItem &child : folder.file.Children()) {
        const QString name = child.Name();
        if (!PublishRules::IsPublished(name) || undecodable.contains(name))
            continue;
        const QString rel = folder.rel.isEmpty() ? name : folder.rel + u'/' + name;
        if (PublishRules::IsUnsafeRemoteName(name)) {
            RuntimeExceptionPlus::DebugLog(u"UploadQueue: name not sent: "_s + rel.toHtmlEscaped());
            Report(u"Not sent, the name cannot be used on a server"_s, RemotePath(folder.rel));
            continue;
        }
        if (!IsPartOfSite(child, rel))
            continue;
        children.push_back({ child, rel, QFileInfo(child.Path()).isDir() });
    }
    return children;
}

void UploadQueue::Push(std::vector<Item> &folders, std::vector<Item> &files)
{
    // Files on top, so a folder's files go up while the server is still in that folder.
    for (Item &folder : folders)
        myItems.push_back(std::move(folder));
    for (Item &file : files)
        myItems.push_back(std::move(file));
}

void UploadQueue::AddFiles(const Item &folder)
{
    std::vector<Item> folders;
    std::vector<Item> files;
    for (Item &child : PublishedChildren(folder))
        (child.folder ? folders : files).push_back(std::move(child));
    Push(folders, files);
}

void UploadQueue::ListFolder(const QString &path)
{
    auto list = MakeFTP<ListAction>(path, true);
    list->SetListByPath(true);
    Perform(FTPActionPtr(list));
}

void UploadQueue::EnterFolder(const Item &folder)
{
    // Stores name the file's folder; entering it once spares each store a change of folder and back.
    AddFiles(folder);
    RuntimeExceptionPlus::DebugLog(u"UploadQueue: entering "_s + RemotePath(folder.rel));
    ChangeDirectory(RemotePath(folder.rel));
}

void UploadQueue::ChangedDirectory(const QString &, bool)
{
    GetNextItem();
}

QString UploadQueue::TemporaryName(const Item &file) const
{
    // A name that neither the server's listing nor the local folder has, so no real file is overwritten.
    const QString parentRel = file.rel.section(u'/', 0, -2);
    QSet<QString> taken = myRemoteNames.value(parentRel);
    for (const FolderItem &sibling : file.file.Parent().Children())
        taken.insert(sibling.Name());
    const QString rest = file.file.Name().mid(1);
    QString candidate = u"_"_s + rest;
    for (int n = 1; taken.contains(candidate); ++n)
        candidate = u"_"_s + QString::number(n) + u'_' + rest;
    return candidate;
}

void UploadQueue::GetNextItem()
{
    RENAMINGFILE = false;
    CreatingFolder = false;
    if (myItems.empty()) {
        Finished = true;
        RuntimeExceptionPlus::DebugLog(u"GetNextItem: Finished Publishing"_s);
        return;
    }
    const Item item = myItems.back();
    myItems.pop_back();
    if (item.file.IsNil() || !item.file.Exists()) {
        Alerts::Inform(kErrorWhileUploadingFilesToYourFtpServer(), kYourWebsiteFolderWasMovedOrAltered());
        Stop();
        return;
    }
    const QString path = RemotePath(item.rel);
    if (item.file.IsFolder()) {
        CurrentDirectory = item;
        const bool known = (item.rel.isEmpty() && FolderContentsOnly) || publishedDirectories.contains(path);
        if (known && doPublishAllFiles) {
            EnterFolder(item);
            return;
        }
        if (known && item.rel.isEmpty() && KnownListing) {
            Report(u"Directory already exists"_s, path);
            ListReceived(std::exchange(KnownListing, nullptr), true);
            return;
        }
        if (known) {
            ListFolder(path);
            Report(u"Directory already exists"_s, path);
            return;
        }
        CreatingFolder = true;
        RuntimeExceptionPlus::DebugLog(u"UploadQueue.GetNextItem: Sending create directory command: "_s + item.rel);
        CreateDirectory(path);
        return;
    }
    // Binary: the server's copy stays byte for byte the local file, so sizes can be compared later.
    if (item.file.Name().startsWith(u' ')) {
        const QString parent = RemotePath(item.rel.section(u'/', 0, -2));
        myRenameFrom = (parent.endsWith(u'/') ? parent : parent + u'/') + TemporaryName(item);
        myRenameTo = path;
        myUploading = path;
        UploadFile(item.file, myRenameFrom, true, false);
        return;
    }
    myRenameFrom.clear();
    myRenameTo.clear();
    myUploading = path;
    UploadFile(item.file, path, true, false);
}

void UploadQueue::DirectoryCreated(const QString &path)
{
    RuntimeExceptionPlus::DebugLog(u"UploadQueue.DirectoryCreated: Directory created at: "_s + path);
    Report(u"Directory created"_s, RemotePath(CurrentDirectory.rel));
    EnterFolder(CurrentDirectory);
}

void UploadQueue::ListReceived(const FTPListingPtr &listing, bool)
{
    QHash<QString, FTPListItemPtr> entries;
    QSet<QString> names;
    if (listing) {
        for (int i = 0; i < listing->Count(); ++i) {
            const FTPListItemPtr entry = listing->Item(i);
            names.insert(entry->Name());
            if (!entries.contains(entry->Name()))
                entries.insert(entry->Name(), entry);
        }
    }
    myRemoteNames.insert(CurrentDirectory.rel, names);
    std::vector<Item> folders;
    std::vector<Item> files;
    for (const Item &child : PublishedChildren(CurrentDirectory)) {
        // Exact names: on a case-sensitive server "Index.html" is another file than "index.html".
        const FTPListItemPtr entry = entries.value(child.file.Name());
        if (child.folder) {
            if (entry && entry->IsDirectory())
                publishedDirectories.insert(RemotePath(child.rel));
            folders.push_back(child);
            continue;
        }
        bool prevented = false;
        if (entry && !entry->IsDirectory()) {
            // The question gets a copy with the shifted date; the listing keeps the server's own.
            auto shifted = std::make_shared<FTPListItem>(*entry);
            if (shifted->LastModified().isValid())
                shifted->LastModified() = shifted->LastModified().addSecs(qint64(TimeOffsetInSeconds));
            prevented = MS &&
                MS->SendMessage(u"PreventPublishFile"_s, QVariant::fromValue(child.file), QVariant::fromValue(shifted));
        }
        if (prevented) {
            if (MS)
                MS->SendMessage(u"Skipping file..."_s, RemotePath(child.rel), QVariant(child.file.Length()));
        } else {
            files.push_back(child);
        }
    }
    const bool sending = !files.empty();
    Push(folders, files);
    const QString folder = RemotePath(CurrentDirectory.rel);
    if (sending && !FTPModule::MatchDirectory(folder, FTPQueue::CurrentDirectory())) {
        // The folder was listed by its path: enter it so that its stores name only the file.
        ChangeDirectory(folder);
        return;
    }
    GetNextItem();
}

void UploadQueue::FileComplete(const QString &remotePath, const FolderItem &, const QByteArray &, bool, bool, bool,
                               bool)
{
    myUploading.clear();
    if (!myRenameTo.isEmpty() && remotePath == myRenameFrom) {
        RuntimeExceptionPlus::DebugLog(
            u"UploadQueue.FileComplete: Changing file name because it starts with a space."_s);
        RENAMINGFILE = true;
        Rename(myRenameFrom, myRenameTo);
        return;
    }
    Report(u"File uploaded"_s, remotePath);
    GetNextItem();
}

void UploadQueue::RenameSuccess(const QString &, const QString &)
{
    Report(u"File uploaded"_s, myRenameTo);
    GetNextItem();
}

void UploadQueue::ProtocolError(const FTPResponsePtr &response)
{
    if (!response) {
        RuntimeExceptionPlus::DebugLog(u"FTPResponse is nil in UploadQueue.ProtocolError"_s);
        Alerts::Inform(u"FTPResponse is nil in UploadQueue.ProtocolError"_s);
        Stop();
        return;
    }
    const int code = response->Code();
    if (!myUploading.isEmpty() && code != 421) {
        // That file failed (the server refused it, or it could not be read or sent whole); the
        // server's answer is what the user sees for it at the end, and the walk goes on.
        const QString path = std::exchange(myUploading, QString());
        NotSent(path, response->Text());
        GetNextItem();
        return;
    }
    myUploading.clear();
    if (RENAMINGFILE) {
        // The file went up under its stand-in name; that item failed, the walk goes on.
        RuntimeExceptionPlus::DebugLog(u"Can't rename file: "_s + response->Message());
        myFailed << myRenameTo;
        Report(u"Could not rename file"_s, myRenameTo);
        GetNextItem();
        return;
    }
    if (CreatingFolder && (code == 550 || code == 250 || code == 521)) {
        CreatingFolder = false;
        const QString path = RemotePath(CurrentDirectory.rel);
        RuntimeExceptionPlus::DebugLog(u"Directory already exists at: "_s + CurrentDirectory.rel);
        if (doPublishAllFiles) {
            Report(u"Directory already exists"_s, path);
            EnterFolder(CurrentDirectory);
        } else {
            ListFolder(path);
            Report(u"Directory already exists"_s, path);
        }
        return;
    }
    RuntimeExceptionPlus::DebugLog(u"UploadQueue.ProtocolError Error: "_s + response->Message());
    Alerts::Inform(response->Message());
    Stop();
}
