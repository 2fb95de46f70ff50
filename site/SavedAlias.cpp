/*
 * Remembers an existing item by its path; a held item that still exists is given back before one
 * rebuilt from that path.
 */
#include "site/SavedAlias.h"

#include "app/FileCommands.h"

FolderItem SavedAlias::ResolveAlias() const
{
    if (FileCommands::FileIsOK(pFile))
        return pFile;
    if (!FileAlias.isEmpty())
        return FolderItem(FileAlias);
    return {};
}

bool SavedAlias::CreateAlias(const FolderItem &item)
{
    if (!FileCommands::FileIsOK(item))
        return false;
    FileAlias = item.Path();
    return true;
}
