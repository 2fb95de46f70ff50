#pragma once

#include "framework/FolderItem.h"

#include <QtGlobal>

// Which page (or site or folder) the editor shows: its own record, so that a write always goes to
// the page that was loaded, whatever happened to the rows of the site list meanwhile.
struct PageRecord
{
    FolderItem file; // the page file, or the folder of a site or folder row
    qint64 pageId = 0;
    qint64 siteId = -1; // below 0: no site values are read or stored
    FolderItem siteFolder;
    bool page = true; // false for a site or folder row, whose values are the site's alone

    bool operator==(const PageRecord &other) const = default;
};
