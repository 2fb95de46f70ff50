/*
 * Lists a remote folder and requests a download for the files in it and a further
 * DownloadDirectory for its subfolders, each with a local folder of its own. The starting folder
 * is noted first, and both the normal end and a failure change back to it. The mode options and a
 * growing depth count are handed down to the nested instances.
 */
#include "ftp/DownloadDirectory.h"

#include "app/RuntimeExceptionPlus.h"

#include <QFile>

using namespace Qt::StringLiterals;

DownloadDirectory::DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode,
                                     bool isText, int depth)
    : myPath(remotePath)
    , myFolder(localFolder)
    , myCustom(customMode)
    , myText(isText)
    , myDepth(depth)
{
    if (!myFolder.IsNil() && !myFolder.Exists())
        myFolder.CreateAsFolder();
}

// Accepts a name only as a single path component: "a.txt" passes, while "..", "a/b" and a name
// with a null character do not.
bool DownloadDirectory::IsSafeLocalName(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(QChar(0));
}

void DownloadDirectory::QueueInitialize()
{
    SetName(u"DOWNLOAD"_s);
    FTPQueue::GetDirectory();
    ListFiles(myPath, false);
}

void DownloadDirectory::GotDirectory(const QString &path)
{
    myInitial = path;
}

void DownloadDirectory::ListReceived(const FTPListingPtr &listing, bool)
{
    ProcessList(listing);
}

void DownloadDirectory::ProcessList(const FTPListingPtr &listing)
{
    if (!listing)
        return;
    const auto visible = listing->VisibleFiles();
    // RetrieveDirectory can fail the whole download from inside the loop, so Failed is asked
    // before each entry.
    for (int i = 0; i < visible->Count() && !Failed(); ++i) {
        const auto item = visible->Item(i);
        if (!IsSafeLocalName(item->Name())) {
            RuntimeExceptionPlus::DebugLog(u"DownloadDirectory: skipping unsafe name from the server: "_s +
                                           item->Name());
            continue;
        }
        if (item->IsFile())
            DownloadFile(item->Path(), myFolder.Child(item->Name()), myCustom, myText);
        else if (item->IsDirectory())
            RetrieveDirectory(item);
    }
    // ProtocolError has already dealt with the change back.
    if (Failed())
        return;
    if (CurrentDirectory().compare(myInitial, Qt::CaseInsensitive) != 0)
        ChangeDirectory(myInitial);
}

void DownloadDirectory::RetrieveDirectory(const FTPListItemPtr &item)
{
    // At depth 63 a child gets 64 and is followed; at 64 it would get 65 and is refused. The path
    // is measured in encoded bytes, where one character may take several, against 4096 - 256 =
    // 3840.
    FolderItem child = myFolder.Child(item->Name());
    // A server can list folders without end; past what a local path can hold the download stops.
    if (myDepth + 1 > kMaxDepth || QFile::encodeName(child.Path()).size() > kMaxLocalFolderPath) {
        const QString why = u"Stopped downloading at \"%1\": the folders on the server are nested more than %2 "
                            "deep or make local paths longer than %3 bytes."_s.arg(item->Path())
                                .arg(kMaxDepth)
                                .arg(kMaxLocalFolderPath);
        RuntimeExceptionPlus::DebugLog(u"DownloadDirectory: "_s + why);
        ProtocolError(std::make_shared<FTPResponse>(0, why));
        return;
    }
    // A local link in place of the folder could lead the download elsewhere.
    if (child.IsSymLink())
        return;
    // The outcome is checked below because a file may already have that name, or the creation may
    // fail.
    child.CreateAsFolder();
    if (child.Exists() && child.IsFolder())
        Perform(FTPSequencePtr(MakeFTP<::DownloadDirectory>(item->Path(), child, myCustom, myText, myDepth + 1)));
}

void DownloadDirectory::ProtocolError(const FTPResponsePtr &response)
{
    if (Failed())
        return;
    SetFailed(true);
    SetResult(QVariant::fromValue(response));
    // Cleared before the change back is asked for, so that the change itself is not dropped.
    // myInitial is empty if the error came before GotDirectory.
    Clear();
    if (CurrentDirectory().compare(myInitial, Qt::CaseInsensitive) != 0 && !myInitial.isEmpty())
        ChangeDirectory(myInitial);
}
