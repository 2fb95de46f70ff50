#pragma once

#include "mainwindow/EditorValues.h"
#include "mainwindow/SiteValues.h"

#include <optional>

class FolderItem;
class HTMLFileParser;
class iwebDb;

// Reads what the editor shows for a row: the site's values from the store, and the page's values
// with every stored value winning over the page file's own (custom tags come from the store alone).
namespace PageLoader {

SiteValues LoadSite(iwebDb &db, qint64 siteId);

// None when the file is missing, a folder, empty or unreadable.
std::optional<EditorValues> LoadPage(iwebDb &db, const FolderItem &file, qint64 pageId);

// The same for a page the caller has loaded, so that it can go on to apply to it without reading
// and parsing the file a second time.
EditorValues ReadPage(iwebDb &db, const HTMLFileParser &page, qint64 pageId);

// The page's stored values alone, for a page whose file is gone or unreadable.
EditorValues LoadStored(iwebDb &db, qint64 pageId);

} // namespace PageLoader
