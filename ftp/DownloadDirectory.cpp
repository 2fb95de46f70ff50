#include "ftp/DownloadDirectory.h"

#include "app/RuntimeExceptionPlus.h"

using namespace Qt::StringLiterals;

DownloadDirectory::DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode,
                                     bool isText)
    : myPath(remotePath)
    , myFolder(localFolder)
    , myCustom(customMode)
    , myText(isText)
{
    if (!myFolder.IsNil() && !myFolder.Exists())
        myFolder.CreateAsFolder();
}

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
    for (int i = 0; i < visible->Count(); ++i) {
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
    if (CurrentDirectory().compare(myInitial, Qt::CaseInsensitive) != 0)
        ChangeDirectory(myInitial);
}

void DownloadDirectory::RetrieveDirectory(const FTPListItemPtr &item)
{
    FolderItem child = myFolder.Child(item->Name());
    // A local link in place of the folder could lead the download elsewhere.
    if (child.IsSymLink())
        return;
    child.CreateAsFolder();
    if (child.Exists() && child.IsFolder())
        FTPQueue::DownloadDirectory(item->Path(), child, myCustom, myText);
}

void DownloadDirectory::ProtocolError(const FTPResponsePtr &response)
{
    if (Failed())
        return;
    SetFailed(true);
    SetResult(QVariant::fromValue(response));
    Clear();
    if (CurrentDirectory().compare(myInitial, Qt::CaseInsensitive) != 0 && !myInitial.isEmpty())
        ChangeDirectory(myInitial);
}
