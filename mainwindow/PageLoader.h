#pragma once

#include "framework/Dictionary.h"
#include "mainwindow/EditorValues.h"
#include "mainwindow/SiteValues.h"
#include "site/PageValues.h"
#include "sitedb/iwebDb.h"

#include <optional>

class FolderItem;
class HTMLFileParser;

// Reads what the editor shows for a row: the site's values from the store, and the page's values
// with every stored value winning over the page file's own (custom tags come from the store alone).
namespace PageLoader {

SiteValues LoadSite(iwebDb &db, qint64 siteId);

// None when the file is missing, a folder, empty or unreadable.
std::optional<EditorValues> LoadPage(iwebDb &db, const FolderItem &file, qint64 pageId);

// The same for a page the caller has loaded, so that it can go on to apply to it without reading
// and parsing the file a second time.
EditorValues ReadPage(iwebDb &db, const HTMLFileParser &page, qint64 pageId);

// What a page file says of itself, which the editor shows where the store has no value. It needs
// no store, so that it can be read on another thread.
struct OwnValues
{
    QString title;
    Dictionary<QString> metaData; // as HTMLFileParser::GetMetaData gives it
    Dictionary<QString> images; // as HTMLFileParser::GetImages gives it
    QStringList imagesWithOwnTexts; // as HTMLFileParser::ImageSourcesWithOwnTexts gives it
    Dictionary<QStringList> earlierImageSources; // as HTMLFileParser::EarlierImageSources gives it
    RobotsDirectives robots; // as PageRobots gives it
};
OwnValues ReadOwn(const HTMLFileParser &page);
// ReadPage for a page whose own values the caller has read.
EditorValues ReadPage(iwebDb &db, const OwnValues &page, qint64 pageId);
// The same from the page's values read ahead (usable ones), without the store: on any thread.
EditorValues ReadPage(const iwebDb::PageSnapshot &stored, const OwnValues &page);

// The page's stored values alone, for a page whose file is gone or unreadable.
EditorValues LoadStored(iwebDb &db, qint64 pageId);

} // namespace PageLoader
