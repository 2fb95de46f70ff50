/*
 * Keeps a row's file as a saved reference, resolved on each request.
 */
#include "site/cListItem.h"

void cListItem::SetFolderItem(const FolderItem &item)
{
    if (item.IsNil())
        return;
    // Emptied first, so a refused CreateAlias cannot leave the previous file in place.
    myFile.emplace();
    myFile->CreateAlias(item);
}

FolderItem cListItem::GetFile() const
{
    return myFile ? myFile->ResolveAlias() : FolderItem();
}

QString cListItem::GetProperty(const QString &key) const
{
    return Properties.Lookup(key, QString());
}

void cListItem::SetProperty(const QString &key, const QString &value)
{
    Properties.SetValue(key, value);
}
