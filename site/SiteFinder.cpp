/*
 * Turns a published folder into a site id and then into rows. FindSite locates the feed, reads the
 * identity text in it and asks the store for the id; ListFolder takes that id to look up the page
 * ids of the visible children. Feed problems travel as exceptions out of FeedIdentity and become a
 * status in FindSite, while a well-formed feed without identity text is just an empty optional. No
 * state is kept between calls, so the caller carries the site id from one to the other.
 */
#include "site/SiteFinder.h"

#include "app/FileCommands.h"
#include "app/RelativePath.h"
#include "app/RuntimeExceptionPlus.h"
#include "framework/FileReading.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "framework/XmlPrescan.h"
#include "site/HTMLFileParser.h"
#include "site/mURLs.h"
#include "sitedb/iwebDb.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace SiteFinder {

namespace {

const QString kFeedName = u"feed.xml"_s;

bool isVisible(const FolderItem &item)
{
    return !FileCommands::IsInvisibleFile(item, QString());
}

// An existing item that really (links resolved) lies inside the site folder: a link out of the
// site must not lend the site another site's identity.
bool isInSite(const FolderItem &item, const FolderItem &siteFolder)
{
    return FileCommands::FileIsOK(item) && FileReading::IsInsideFolder(item.Path(), siteFolder.Path());
}

// The page that the meta refresh of "index.html" points to, inside the site folder; nil otherwise.
FolderItem refreshTarget(const FolderItem &siteFolder, const FolderItem &index)
{
    HTMLFileParser page;
    // A page that cannot be loaded counts as one without a refresh, so the search goes on in the
    // sub-folders.
    if (!page.LoadFile(index))
        return {};
    Dictionary<QString> metaData;
    page.GetMetaData(metaData);
    const QString content = metaData.Lookup(u"refresh"_s, QString());
    if (content.isEmpty())
        return {};
    // The address is what follows "url=": "0; url=blog/index.html" gives "blog/index.html".
    const QString address = Text::NthField(content, u"url="_s, 2).trimmed();
    if (address.isEmpty())
        return {};
    return mURLs::ResolveRelativeURL(address, siteFolder, siteFolder);
}

[[noreturn]] void malformed(const FolderItem &feedFile, const QString &why)
{
    throw UnsupportedFormatException(feedFile.Path() + u": "_s + why);
}

} // namespace

FolderItem FindFeedFile(const FolderItem &siteFolder)
{
    const FolderItem feed = siteFolder.Child(kFeedName);
    // A "feed.xml" that is missing or links out of the site does not end the search; both fall
    // through to the sub-folders.
    if (isInSite(feed, siteFolder))
        return feed;
    return GetFeedFolderInSubFolder(siteFolder);
}

FolderItem GetFeedFolderInSubFolder(const FolderItem &siteFolder)
{
    const FolderItem index = siteFolder.Child(u"index.html"_s);
    if (!FileCommands::FileIsOK(index))
        return {};

    FolderItem candidate;
    const FolderItem page = refreshTarget(siteFolder, index);
    // The target must exist inside the site before its parent is used: "blog/index.html" makes
    // "blog/feed.xml" the candidate.
    if (isInSite(page, siteFolder))
        candidate = page.Parent().Child(kFeedName);
    if (FileCommands::FileIsOK(candidate)) {
        if (isInSite(candidate, siteFolder))
            return candidate;
        // Cleared so that the last line cannot hand back a feed outside the site when there is no
        // sub-folder to try.
        candidate = {};
    }

    // The first real folder decides, with or without a feed: given "blog" and "photos", "photos"
    // is not looked at. A missing feed is returned as it is, so callers must test that it exists;
    // one that resolves outside the site becomes nil.
    for (const FolderItem &item : siteFolder.Children()) {
        if (isVisible(item) && item.IsFolder() && !item.IsSymLink()) {
            const FolderItem feed = item.Child(kFeedName);
            return FileCommands::FileIsOK(feed) && !isInSite(feed, siteFolder) ? FolderItem() : feed;
        }
    }
    return candidate;
}

QString ReadSiteIdentity(const FolderItem &feedFile, const FolderItem &confinedTo)
{
    const std::optional<QString> identity = FeedIdentity(feedFile, confinedTo);
    // malformed does not return, so the optional holds a value below.
    if (!identity)
        malformed(feedFile, u"no site identity"_s);
    return *identity;
}

std::optional<QString> FeedIdentity(const FolderItem &feedFile, const FolderItem &confinedTo)
{
    if (feedFile.IsNil())
        throw IOException(u"Cannot read a feed that is not there"_s);
    const FileReading::Result read = FileReading::ReadRegularFile(feedFile.Path(), kMaxFeedSize, confinedTo.Path());
    // Tested apart from other read failures so that an oversized feed is reported as an
    // unsupported format, not as an input error.
    if (read.status == FileReading::Result::TooLarge)
        malformed(feedFile, u"the file is too large"_s);
    if (!read)
        throw IOException(u"Cannot read "_s + read.error);
    // Runs on the raw bytes before the XML reader sees them, so an element with too many
    // attributes is refused without being parsed.
    if (const auto refused = XmlPrescan::CheckAttributeCounts(read.data))
        malformed(feedFile, *refused);
    QXmlStreamReader reader(read.data);

    // For "<feed><id>urn:x</id>" the root moves Root to FirstElement, "<id>" moves on to
    // FirstNode, "urn:x" is collected there, and "</id>" ends in Rest.
    enum class Step { Root, FirstElement, FirstNode, Rest };
    Step step = Step::Root;
    QString identity;
    bool haveIdentity = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (step) {
        case Step::Root:
            if (token == QXmlStreamReader::StartElement)
                step = Step::FirstElement;
            break;
        // White space and comments between the root and its first child match neither test and are
        // passed over.
        case Step::FirstElement:
            if (token == QXmlStreamReader::StartElement)
                step = Step::FirstNode;
            else if (token == QXmlStreamReader::EndElement)
                step = Step::Rest; // the root has no child element: no identity
            break;
        // Text may arrive in several pieces, so it is appended: "ab<!--c-->cd" reads as "abcd".
        // Another kind of token closes the node, and blank text, such as the line break between
        // "<channel>" and "<title>", counts as none.
        case Step::FirstNode:
            if (token == QXmlStreamReader::Characters) {
                identity += reader.text();
            } else if (token != QXmlStreamReader::Comment && token != QXmlStreamReader::ProcessingInstruction) {
                // An element first (an RSS channel, an Atom feed starting with <author>): no identity.
                haveIdentity = !identity.trimmed().isEmpty();
                step = Step::Rest;
            }
            break;
        case Step::Rest:
            break;
        }
    }
    // The whole document must be well-formed, not just its beginning.
    if (reader.hasError())
        malformed(feedFile, reader.errorString());
    if (!haveIdentity)
        return std::nullopt;
    // Given back untrimmed, as trimming served only the test for blank text. The store is asked
    // with exactly this text, so trimming it here would change the key of a site.
    return identity;
}

SiteLookup FindSite(const FolderItem &siteFolder, iwebDb &db)
{
    SiteLookup lookup;
    if (!FileCommands::FileIsOK(siteFolder) || !siteFolder.IsFolder()) {
        lookup.status = SiteLookup::FeedUnreadable;
        return lookup;
    }
    try {
        lookup.feedFile = FindFeedFile(siteFolder);
        std::optional<QString> identity;
        // A nil or missing feed is no error: the identity stays empty and the folder's path takes
        // its place below.
        if (FileCommands::FileIsOK(lookup.feedFile)) {
            identity = FeedIdentity(lookup.feedFile, siteFolder);
            // A feed without identity text (RSS, say) is no use for finding the site: the folder
            // opens as one without a feed.
            if (!identity)
                RuntimeExceptionPlus::DebugLog(u"SiteFinder.FindSite: \""_s + lookup.feedFile.Path() +
                                               u"\" names no site; the folder is known by its path."_s);
        }
        lookup.identity = identity ? *identity : siteFolder.Path();
        lookup.siteId = db.GetWebsite(siteFolder.Name(), lookup.identity);
        if (lookup.siteId == -1)
            lookup.status = SiteLookup::DatabaseFailed;
    } catch (const RuntimeException &error) {
        // The status carries no reason, so the message goes to the log.
        RuntimeExceptionPlus::DebugLog(u"SiteFinder.FindSite: "_s + error.Message());
        lookup.status = SiteLookup::FeedUnreadable;
        lookup.siteId = -1;
    }
    return lookup;
}

cListItem MakeSiteRecord(const FolderItem &siteFolder, qint64 siteId)
{
    cListItem record;
    record.SetFolderItem(siteFolder);
    record.SetType(cListItem::kSite);
    record.SetWebSiteId(siteId);
    return record;
}

namespace {

// The extensions of the preference text, without their "." and without empty ones.
QStringList extensionList(const QString &htmlExtensions)
{
    // ".html;.htm;" splits into ".html", ".htm" and an empty piece, and gives "html" and "htm".
    QStringList list;
    for (QString candidate : htmlExtensions.split(u';')) {
        candidate = candidate.trimmed();
        if (candidate.startsWith(u'.'))
            candidate.remove(0, 1);
        if (!candidate.isEmpty())
            list.append(candidate);
    }
    return list;
}

bool isListedExtension(const QString &extension, const QStringList &extensions)
{
    if (extension.isEmpty())
        return false;
    for (const QString &candidate : extensions) {
        if (Text::EqualsIgnoringCase(candidate, extension))
            return true;
    }
    return false;
}

} // namespace

bool IsHTMLExtension(const QString &extension, const QString &htmlExtensions)
{
    return isListedExtension(extension, extensionList(htmlExtensions));
}

std::vector<FolderEntry> ListFolder(const FolderItem &folder, const FolderItem &siteFolder, qint64 siteId,
                                    const QString &htmlExtensions, iwebDb &db)
{
    std::vector<FolderEntry> entries;
    if (!FileCommands::FileIsOK(folder) || !folder.IsFolder())
        return entries;
    // Split once here rather than through IsHTMLExtension, which would split the preference text
    // again for every file.
    const QStringList extensions = extensionList(htmlExtensions);
    for (const FolderItem &item : folder.Children()) {
        if (!isVisible(item))
            continue;
        int type = cListItem::kPage;
        if (item.IsFolder()) {
            // A linked folder could lead out of the site or back to a folder above it, and
            // expanding rows would then never end.
            if (item.IsSymLink())
                continue;
            type = cListItem::kFolder;
        } else if (!isListedExtension(FileCommands::ExtractExtension(item), extensions)) {
            continue;
        }
        FolderEntry entry;
        entry.displayName = item.Name();
        entry.record.SetType(type);
        entry.record.SetWebSiteId(siteId);
        entry.record.SetFolderItem(item);
        entries.push_back(std::move(entry));
    }

    // Every item lies in `folder`: its page name is the folder's, a "/" and its own name. The ids
    // of one listing are found and made together.
    QString prefix = RelativePath::CreateRelativePath(siteFolder, folder, false);
    // "blog" becomes "blog/", so its "a.html" is known as "blog/a.html"; an empty prefix gets no
    // slash, or the name would become "/a.html".
    if (!prefix.isEmpty())
        prefix += u'/';
    QStringList names;
    names.reserve(qsizetype(entries.size()));
    for (const FolderEntry &entry : entries)
        names.append(entry.displayName);
    // Relies on one id for each name, in the order of `names`, even when the store fails: the loop
    // below indexes `ids` by entry.
    const std::vector<qint64> ids = db.GetWebPages(siteId, prefix, names);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].record.SetWebpageId(ids[i]);
    return entries;
}

} // namespace SiteFinder
