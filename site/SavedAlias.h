#pragma once

#include "framework/FolderItem.h"

#include <QString>

// A stored reference to a file or folder, from which a new file item is rebuilt on every request.
// The reference is the item's absolute path: rows live only in memory, for one run.
class SavedAlias
{
public:
    virtual ~SavedAlias() = default;

    // Nil when no reference was made; else the item the reference names, which need not exist.
    virtual FolderItem ResolveAlias() const;
    // False, changing nothing, for a nil or missing item.
    virtual bool CreateAlias(const FolderItem &item);

protected:
    QString FileAlias;
    FolderItem pFile;
};
