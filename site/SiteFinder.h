#pragma once

#include "framework/FolderItem.h"
#include "framework/Localized.h"
#include "site/cListItem.h"

#include <QString>

#include <optional>
#include <vector>

class iwebDb;

// Finding which site a published folder holds and listing its folders and pages with their ids.
// Plain functions without any widget, for the site list and the re-apply batch.
namespace SiteFinder {

PAGELARK_TEXT("cSiteList", kCantReadFeed, "Can't read feed.xml file")
PAGELARK_TEXT("cSiteList", kCouldNotAddWebsite, "Could not add website to database.")

// The value of the preference "HTML_Extensions" when it is missing.
inline const QString kDefaultHTMLExtensions = QStringLiteral(".html;.htm;");
// Feeds are small; a larger file is refused rather than read.
constexpr qint64 kMaxFeedSize = 16 * 1024 * 1024;

// The site folder's "feed.xml"; when it has none, GetFeedFolderInSubFolder's answer. The result
// may be nil or missing: the folder then has no feed. A feed that a link puts outside the site
// folder is not the site's.
FolderItem FindFeedFile(const FolderItem &siteFolder);

// Only when the folder holds "index.html": the "feed.xml" beside the page that its meta refresh
// points to, else the "feed.xml" of the first visible sub-folder by name (symbolic links to
// folders are not followed). Nil when there is no "index.html".
FolderItem GetFeedFolderInSubFolder(const FolderItem &siteFolder);

// The text of the first child node of the root's first child element. Raises
// UnsupportedFormatException for a feed that is not well-formed XML, is too large, has an element
// with far more attributes than any feed has, or has no such text; and IOException when it cannot
// be read, is not a regular file, or (with `confinedTo`) really lies outside that folder.
QString ReadSiteIdentity(const FolderItem &feedFile, const FolderItem &confinedTo = {});
// The same, with nothing for a well-formed feed that holds no such text (an RSS feed, an Atom feed
// whose first element is not its id).
std::optional<QString> FeedIdentity(const FolderItem &feedFile, const FolderItem &confinedTo = {});

struct SiteLookup
{
    enum Status {
        Found, // siteId is the site's
        FeedUnreadable, // tell the user kCantReadFeed(); add no row
        DatabaseFailed, // tell the user kCouldNotAddWebsite(); add no row
    };
    Status status = Found;
    qint64 siteId = -1;
    // The feed's identity, or for a folder without a feed its absolute path.
    QString identity;
    FolderItem feedFile;
};

// The site id of a folder, from the store: by its feed's identity, or for a folder without a feed
// (or with a feed that names no site) by its absolute path, so that no two such folders share stored values. A folder
// that is not there (any more) is FeedUnreadable. Nothing is shown: the caller tells the user.
SiteLookup FindSite(const FolderItem &siteFolder, iwebDb &db);

// The record of a site row.
cListItem MakeSiteRecord(const FolderItem &siteFolder, qint64 siteId);

// True when the extension (without its ".") is one of the ";"-separated extensions of the
// preference text, whole and ignoring case; an empty extension never is.
bool IsHTMLExtension(const QString &extension, const QString &htmlExtensions);

struct FolderEntry
{
    QString displayName;
    cListItem record;
};

// The rows of an expanded site or folder row: its visible sub-folders (type 2) and its visible
// files whose extension is one of `htmlExtensions` (type 3), sorted by name, each with the site id
// and the page id that the store gives for its path relative to `siteFolder` (-1 when the store
// failed). Nothing for a folder that is gone. Symbolic links to folders are not followed.
std::vector<FolderEntry> ListFolder(const FolderItem &folder, const FolderItem &siteFolder, qint64 siteId,
                                    const QString &htmlExtensions, iwebDb &db);

} // namespace SiteFinder
