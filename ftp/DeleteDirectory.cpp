/*
 * Asks for the current folder and the listing of the target, then requests removal of each visible
 * entry and finally of the folder itself. The starting folder is remembered so that both the
 * normal end and a failure can change back to it.
 */
#include "ftp/DeleteDirectory.h"

#include "ftp/DeleteAction.h"

using namespace Qt::StringLiterals;

DeleteDirectory::DeleteDirectory(const QString &remotePath)
    : myPath(remotePath)
{
}

void DeleteDirectory::QueueInitialize()
{
    SetName(u"DELETE"_s);
    FTPQueue::GetDirectory();
    ListFiles(myPath, false);
}

void DeleteDirectory::GotDirectory(const QString &path)
{
    myInital = path;
}

void DeleteDirectory::ListReceived(const FTPListingPtr &listing, bool)
{
    ProcessList(listing);
}

void DeleteDirectory::ProcessList(const FTPListingPtr &listing)
{
    if (!listing)
        return;
    const auto visible = listing->VisibleFiles();
    for (int i = 0; i < visible->Count(); ++i) {
        const auto item = visible->Item(i);
        // A symbolic link is removed itself; its target is never touched.
        Delete(item->Path(), item->IsDirectory());
    }
    // Comes after the entries because RMD needs an empty folder.
    Perform(MakeFTP<DeleteAction>(listing->Path(), true));
    if (CurrentDirectory().compare(myInital, Qt::CaseInsensitive) != 0)
        ChangeDirectory(myInital);
}

void DeleteDirectory::ProtocolError(const FTPResponsePtr &response)
{
    // Acts on the first error alone; a later one must not replace the stored result.
    if (Failed())
        return;
    SetFailed(true);
    SetResult(QVariant::fromValue(response));
    // Comes before the change back, so that the change is not cleared with the rest.
    Clear();
    if (CurrentDirectory().compare(myInital, Qt::CaseInsensitive) != 0 && !myInital.isEmpty())
        ChangeDirectory(myInital);
}
