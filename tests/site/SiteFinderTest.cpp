/*
 * Checks how a folder on disk is matched to a site in the database and how its contents are
 * listed. FindSite takes a feed.xml from the folder itself, from beside the page that index.html
 * refreshes to, or from the first visible sub-folder; the identity in the feed, or else the
 * folder's path, leads to the site id. That id goes to ListFolder, which gives folders and pages
 * ids of their own. The fixture supplies a new database and an empty place to build the folders
 * in.
 */
#include "site/SiteFinder.h"

#include "framework/Alerts.h"
#include "framework/RuntimeException.h"
#include "sitedb/iwebDb.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The comment and the line breaks ahead of the id are there to be skipped: the first child element
// counts, not the first node. The identity goes in unescaped, so it must not contain XML markup.
QByteArray feed(const QByteArray &identity)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
           "  <!-- made by iWeb -->\n  <id>" +
        identity + "</id>\n  <title>Site</title>\n</feed>\n";
}

// The target is relative: for a folder S it names S/Site/Welcome.html, and the feed is looked for
// next to that page as S/Site/feed.xml.
const QByteArray kRefreshIndex = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=Site/Welcome.html\" />"
                                 "</head><body></body></html>";

// The target is stored as given, so a relative one counts from the folder that holds the link. A
// failed ASSERT_EQ ends this helper alone; the calling test goes on with the failure recorded.
void makeLink(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

class SiteFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.inHibitMsgBox = true;
        db.NewDB(u"Pagelark"_s, FolderItem(data.path()));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // database that could not be made.
        ASSERT_EQ(db.LastErrorCode, 0);
    }

    ScopedRecordingAlerts alerts;
    // The database has a folder of its own, apart from the tested sites, so that its files do not
    // turn up in a listing. As db is declared last it is destroyed first, while this folder still
    // exists.
    TempFolder data;
    TempFolder sites;
    iwebDb db;
};

} // namespace

// The folder's name plays no part once there is a feed: One and Two share an id because both feeds
// say AAA.
TEST_F(SiteFinderTest, FeedIdentityGivesTheSameSiteToEveryCopy)
{
    sites.write(u"One/feed.xml"_s, feed("urn:iweb:AAA"));
    sites.write(u"Two/feed.xml"_s, feed("urn:iweb:AAA"));
    sites.write(u"Three/feed.xml"_s, feed("urn:iweb:BBB"));
    const SiteFinder::SiteLookup one = SiteFinder::FindSite(FolderItem(sites.file(u"One"_s)), db);
    const SiteFinder::SiteLookup two = SiteFinder::FindSite(FolderItem(sites.file(u"Two"_s)), db);
    const SiteFinder::SiteLookup three = SiteFinder::FindSite(FolderItem(sites.file(u"Three"_s)), db);
    EXPECT_EQ(one.status, SiteFinder::SiteLookup::Found);
    EXPECT_EQ(one.identity, u"urn:iweb:AAA"_s);
    EXPECT_GT(one.siteId, 0);
    EXPECT_EQ(two.siteId, one.siteId);
    EXPECT_NE(three.siteId, one.siteId);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// Folder A sorts before Site and has a feed too, so the result shows that the refresh is preferred
// to the first sub-folder.
TEST_F(SiteFinderTest, FollowsTheMetaRefreshOfIndexHtml)
{
    sites.write(u"S/index.html"_s, kRefreshIndex);
    sites.write(u"S/Site/Welcome.html"_s, "<html></html>");
    sites.write(u"S/Site/feed.xml"_s, feed("from-refresh"));
    sites.write(u"S/A/feed.xml"_s, feed("from-first-folder"));
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(FolderItem(sites.file(u"S"_s)), db);
    EXPECT_EQ(lookup.identity, u"from-refresh"_s);
    EXPECT_EQ(lookup.feedFile.Path(), sites.file(u"S/Site/feed.xml"_s));
}

TEST_F(SiteFinderTest, TriesOnlyTheFirstVisibleSubFolder)
{
    sites.write(u"S/index.html"_s, "<html><head></head></html>");
    sites.write(u"S/.hidden/feed.xml"_s, feed("hidden"));
    sites.write(u"S/B/feed.xml"_s, feed("from-first-folder"));
    sites.write(u"S/C/feed.xml"_s, feed("later"));
    EXPECT_EQ(SiteFinder::FindSite(FolderItem(sites.file(u"S"_s)), db).identity, u"from-first-folder"_s);

    // A symbolic link to a folder is not followed, and only the first folder is tried.
    sites.write(u"T/index.html"_s, kRefreshIndex);
    sites.write(u"T/B/page.html"_s, "x");
    sites.write(u"T/C/feed.xml"_s, feed("later"));
    ASSERT_EQ(::symlink(QFile::encodeName(sites.file(u"S/B"_s)).constData(),
                        QFile::encodeName(sites.file(u"T/A"_s)).constData()),
              0);
    // The refresh leads to a Site folder that T does not have. A is a link and is skipped, B is
    // the first real folder but has no feed, and C is not tried. The identity is thus the path of
    // T, while feedFile still names the file looked for in B.
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(FolderItem(sites.file(u"T"_s)), db);
    EXPECT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
    EXPECT_EQ(lookup.feedFile.Path(), sites.file(u"T/B/feed.xml"_s));
    EXPECT_EQ(lookup.identity, sites.file(u"T"_s));
}

// Without a feed the folder's path is the identity, so separate folders get separate sites and
// opening A again finds the same one.
TEST_F(SiteFinderTest, FoldersWithoutFeedGetTheirOwnSite)
{
    sites.write(u"A/page.html"_s, "x");
    sites.write(u"B/page.html"_s, "x");
    sites.write(u"C/index.html"_s, kRefreshIndex);
    const SiteFinder::SiteLookup a = SiteFinder::FindSite(FolderItem(sites.file(u"A"_s)), db);
    const SiteFinder::SiteLookup b = SiteFinder::FindSite(FolderItem(sites.file(u"B"_s)), db);
    const SiteFinder::SiteLookup c = SiteFinder::FindSite(FolderItem(sites.file(u"C"_s)), db);
    for (const auto *lookup : { &a, &b, &c }) {
        EXPECT_EQ(lookup->status, SiteFinder::SiteLookup::Found);
        EXPECT_GT(lookup->siteId, 0);
    }
    EXPECT_NE(a.siteId, b.siteId);
    EXPECT_NE(b.siteId, c.siteId);
    EXPECT_EQ(SiteFinder::FindSite(FolderItem(sites.file(u"A"_s)), db).siteId, a.siteId);
    EXPECT_EQ(a.identity, sites.file(u"A"_s));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// Broken XML is an error, not a missing identity: no site is made and the id is -1. The second
// feed has a complete id and breaks only after its root, so the reader has to go on to the end
// before it may accept what it found.
TEST_F(SiteFinderTest, UnreadableFeedsAreReported)
{
    const QByteArray feeds[] = {
        "<feed><id>x</id>", // not well-formed
        "<feed><id>x</id></feed><extra/>", // not well-formed after the identity
        "", // empty
    };
    int n = 0;
    for (const QByteArray &text : feeds) {
        SCOPED_TRACE(text.toStdString());
        const QString name = u"S"_s + QString::number(n++);
        sites.write(name + u"/feed.xml"_s, text);
        const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(FolderItem(sites.file(name)), db);
        EXPECT_EQ(lookup.status, SiteFinder::SiteLookup::FeedUnreadable);
        EXPECT_EQ(lookup.siteId, -1);
    }
    // A folder that has gone since it was chosen makes no site either.
    EXPECT_EQ(SiteFinder::FindSite(FolderItem(sites.file(u"gone"_s)), db).status,
              SiteFinder::SiteLookup::FeedUnreadable);
}

// A well-formed feed that names no site opens like a folder without a feed: known by its path.
TEST_F(SiteFinderTest, FeedsWithoutIdentityOpenAsFoldersWithoutAFeed)
{
    // Only the first child element is looked at. The last feed has an id, yet its author comes
    // first, so it counts as naming no site.
    const QByteArray feeds[] = {
        "<feed/>", // the root has no child
        "<feed>\n  <id></id></feed>", // the first child has no child node
        "<feed><author><name>x</name></author></feed>", // the first child holds an element, not text
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>\n<title>Blog</title></channel></rss>", // RSS
        "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n  <author><name>Me</name></author>\n  <id>urn:x</id></feed>",
    };
    int n = 0;
    QSet<qint64> ids;
    for (const QByteArray &text : feeds) {
        SCOPED_TRACE(text.toStdString());
        const QString name = u"N"_s + QString::number(n++);
        sites.write(name + u"/feed.xml"_s, text);
        const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(FolderItem(sites.file(name)), db);
        EXPECT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
        EXPECT_GT(lookup.siteId, 0);
        EXPECT_EQ(lookup.identity, sites.file(name));
        ids.insert(lookup.siteId);
        // Asked directly, ReadSiteIdentity answers the same feed with an exception, and its type
        // tells a feed without an identity from one that cannot be read.
        EXPECT_THROW(SiteFinder::ReadSiteIdentity(FolderItem(sites.file(name + u"/feed.xml"_s))),
                     UnsupportedFormatException);
    }
    EXPECT_EQ(ids.size(), qsizetype(std::size(feeds))); // no two such folders share stored values
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(SiteFinderTest, OnlyRegularFilesAreReadAsFeeds)
{
    // A device reports a size of 0 and never ends; a FIFO would block open() for ever.
    sites.makeFolder(u"Zero"_s);
    makeLink(u"/dev/zero"_s, sites.file(u"Zero/feed.xml"_s));
    sites.makeFolder(u"Fifo"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(sites.file(u"Fifo/feed.xml"_s)).constData(), 0600), 0);
    sites.write(u"SubFifo/index.html"_s, kRefreshIndex);
    sites.makeFolder(u"SubFifo/Site"_s);
    sites.write(u"SubFifo/Site/Welcome.html"_s, "<html></html>");
    ASSERT_EQ(::mkfifo(QFile::encodeName(sites.file(u"SubFifo/Site/feed.xml"_s)).constData(), 0600), 0);

    struct Case
    {
        QString name;
        // A FIFO in the site is a feed that cannot be read; a link to a device leads out of the
        // site, so the folder counts as one without a feed.
        SiteFinder::SiteLookup::Status status;
        bool identityIsPath;
    };
    const Case cases[] = {
        { u"Zero"_s, SiteFinder::SiteLookup::Found, true },
        { u"Fifo"_s, SiteFinder::SiteLookup::FeedUnreadable, false },
        { u"SubFifo"_s, SiteFinder::SiteLookup::FeedUnreadable, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const FolderItem site(sites.file(c.name));
        // The body runs under a limit of 30 seconds, as opening a FIFO with no writer would hang
        // the whole run. It answers 0 or 1 and leaves the expectations to the code outside; no
        // answer means that it did not end.
        const auto code = RunInBoundedChild(
            [&] {
                const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(site, db);
                return lookup.status == c.status && (lookup.identity == site.Path()) == c.identityIsPath ? 0 : 1;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value()) << "finding the site did not end";
        EXPECT_EQ(*code, 0);
    }
}

TEST_F(SiteFinderTest, AFeedOutsideTheSiteIsNotItsIdentity)
{
    sites.write(u"Other/Welcome.html"_s, "<html></html>");
    sites.write(u"Other/feed.xml"_s, feed("someone-else"));

    // The meta refresh leads through a link out of the site.
    sites.write(u"Refresh/index.html"_s, kRefreshIndex);
    // Site is now a link to Other, so Refresh/Site/feed.xml exists but really is Other/feed.xml,
    // outside the site.
    makeLink(sites.file(u"Other"_s), sites.file(u"Refresh/Site"_s));
    // The feed itself is such a link.
    sites.makeFolder(u"Linked"_s);
    makeLink(sites.file(u"Other/feed.xml"_s), sites.file(u"Linked/feed.xml"_s));
    // The first sub-folder's feed is such a link.
    sites.write(u"Sub/index.html"_s, "<html><head></head></html>");
    sites.makeFolder(u"Sub/A"_s);
    makeLink(u"../../Other/feed.xml"_s, sites.file(u"Sub/A/feed.xml"_s));

    for (const QString &name : { u"Refresh"_s, u"Linked"_s, u"Sub"_s }) {
        SCOPED_TRACE(name.toStdString());
        const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(FolderItem(sites.file(name)), db);
        EXPECT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
        EXPECT_EQ(lookup.identity, sites.file(name));
        EXPECT_NE(lookup.identity, u"someone-else"_s);
    }

    // A link that stays inside the site is followed.
    sites.write(u"Inside/Real/feed.xml"_s, feed("inside"));
    makeLink(u"Real/feed.xml"_s, sites.file(u"Inside/feed.xml"_s));
    EXPECT_EQ(SiteFinder::FindSite(FolderItem(sites.file(u"Inside"_s)), db).identity, u"inside"_s);
    // Reading a feed confined to a folder refuses one that a link puts outside it.
    EXPECT_THROW(
        SiteFinder::ReadSiteIdentity(FolderItem(sites.file(u"Linked/feed.xml"_s)), FolderItem(sites.file(u"Linked"_s))),
        IOException);
}

TEST_F(SiteFinderTest, AnElementWithTensOfThousandsOfAttributesIsRefused)
{
    // Qt's reader takes seconds on this 870 KB feed and hours on a 16 MB one.
    QByteArray hostile = "<feed><id";
    // The names run from a0 to a79999 and all differ, so the feed is well-formed and is refused
    // for the number of its attributes alone.
    for (int i = 0; i < 80000; ++i)
        hostile += " a" + QByteArray::number(i) + "=\"\"";
    hostile += ">x</id></feed>";
    sites.write(u"Hostile/feed.xml"_s, hostile);
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(FolderItem(sites.file(u"Hostile"_s)), db);
    EXPECT_EQ(lookup.status, SiteFinder::SiteLookup::FeedUnreadable);

    // A real feed's root with its namespace declarations is read.
    QByteArray rich = "<feed xmlns=\"http://www.w3.org/2005/Atom\"";
    // These 40 prefixes and the default namespace make 41 declarations on one element, which the
    // limit has to allow.
    for (int i = 0; i < 40; ++i)
        rich += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
    rich += "><id kind='urn' lang=\"en\">rich</id></feed>";
    sites.write(u"Rich/feed.xml"_s, rich);
    EXPECT_EQ(SiteFinder::FindSite(FolderItem(sites.file(u"Rich"_s)), db).identity, u"rich"_s);
}

TEST_F(SiteFinderTest, ListsVisibleFoldersAndPagesWithTheirIds)
{
    sites.write(u"S/feed.xml"_s, feed("site"));
    sites.write(u"S/a.html"_s, "x");
    sites.write(u"S/b.HTM"_s, "x");
    sites.write(u"S/c.txt"_s, "x");
    sites.write(u"S/.hidden.html"_s, "x");
    // The extension h is a piece of html, and htmlbackup begins with it; neither may make its file
    // a page.
    sites.write(u"S/x.h"_s, "x");
    sites.write(u"S/y.htmlbackup"_s, "x");
    sites.write(u"S/noextension"_s, "x");
    sites.write(u"S/Site/Sub/page.html"_s, "x");
    sites.makeFolder(u"S/.git"_s);
    ASSERT_EQ(::symlink("/tmp", QFile::encodeName(sites.file(u"S/link"_s)).constData()), 0);

    const FolderItem site(sites.file(u"S"_s));
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(site, db);
    ASSERT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
    // The folder to list and the site folder are passed separately, because ids belong to paths
    // below the site folder. Only at the top level, as here, are the two the same.
    const auto entries = SiteFinder::ListFolder(site, site, lookup.siteId, SiteFinder::kDefaultHTMLExtensions, db);
    QStringList names;
    for (const auto &entry : entries) {
        names.append(entry.displayName);
        EXPECT_EQ(entry.record.WebSiteId(), lookup.siteId);
        EXPECT_GT(entry.record.WebpageId(), 0);
        EXPECT_EQ(entry.record.GetFile().Name(), entry.displayName);
    }
    // Folders come before pages, and b.HTM counts as a page whatever its letter case.
    EXPECT_EQ(names, (QStringList { u"Site"_s, u"a.html"_s, u"b.HTM"_s }));
    EXPECT_EQ(entries.at(0).record.GetType(), cListItem::kFolder);
    EXPECT_EQ(entries.at(1).record.GetType(), cListItem::kPage);

    // Ids are keyed by the path from the site folder and stay the same on the next listing.
    const auto sub = SiteFinder::ListFolder(FolderItem(sites.file(u"S/Site"_s)), site, lookup.siteId,
                                            SiteFinder::kDefaultHTMLExtensions, db);
    ASSERT_EQ(sub.size(), 1u);
    const auto page = SiteFinder::ListFolder(FolderItem(sites.file(u"S/Site/Sub"_s)), site, lookup.siteId,
                                             SiteFinder::kDefaultHTMLExtensions, db);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page.at(0).record.WebpageId(), db.GetWebPage(lookup.siteId, u"Site/Sub/page.html"_s));
    EXPECT_EQ(sub.at(0).record.WebpageId(), db.GetWebPage(lookup.siteId, u"Site/Sub"_s));
    const auto again = SiteFinder::ListFolder(site, site, lookup.siteId, SiteFinder::kDefaultHTMLExtensions, db);
    EXPECT_EQ(again.at(1).record.WebpageId(), entries.at(1).record.WebpageId());

    EXPECT_TRUE(SiteFinder::ListFolder(FolderItem(sites.file(u"gone"_s)), site, lookup.siteId,
                                       SiteFinder::kDefaultHTMLExtensions, db)
                    .empty());
}

TEST(SiteFinder, ExtensionsCompareWhole)
{
    const QString preference = SiteFinder::kDefaultHTMLExtensions;
    EXPECT_TRUE(SiteFinder::IsHTMLExtension(u"html"_s, preference));
    EXPECT_TRUE(SiteFinder::IsHTMLExtension(u"HTM"_s, preference));
    // Each of these is a piece of html or htm, and the empty string is a piece of any text, so a
    // search inside the preference string would accept them all.
    for (const QString &extension : { u"h"_s, u"m"_s, u"ht"_s, u"tml"_s, QString() })
        EXPECT_FALSE(SiteFinder::IsHTMLExtension(extension, preference)) << extension.toStdString();
    // Entries are split at semicolons and trimmed, so php matches although spaces stand around it.
    EXPECT_TRUE(SiteFinder::IsHTMLExtension(u"php"_s, u"html; php ;"_s));
}

TEST_F(SiteFinderTest, AListingWhoseStoreFailsGivesNoIdsAndLeavesNoRows)
{
    for (const QString &name : { u"S/a.html"_s, u"S/b.html"_s, u"S/c.html"_s })
        sites.write(name, "x");
    const FolderItem site(sites.file(u"S"_s));
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(site, db);
    ASSERT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
    // The failure hits the second of three pages. ABORT undoes just the failing insert and keeps
    // the transaction's earlier changes, so a row already made for a.html goes away only if the
    // listing rolls back.
    db.SQLExecute(u"CREATE TRIGGER full BEFORE INSERT ON pages WHEN NEW.pageName = 'b.html' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    // The trigger is committed first; left in an open transaction, it would be undone by the same
    // rollback that removes the rows.
    ASSERT_TRUE(db.CommitDB());

    const auto entries = SiteFinder::ListFolder(site, site, lookup.siteId, SiteFinder::kDefaultHTMLExtensions, db);
    ASSERT_EQ(entries.size(), 3u);
    // The listing succeeds or fails as a whole: a.html gets -1 too, since an id from a row that
    // was rolled back would refer to nothing.
    for (const auto &entry : entries)
        EXPECT_EQ(entry.record.WebpageId(), -1) << entry.displayName.toStdString();
    // The rows made before the failure went with it: the next listing makes them anew.
    EXPECT_TRUE(db.GetAllWebPages().isEmpty());

    db.SQLExecute(u"DROP TRIGGER full"_s);
    ASSERT_TRUE(db.CommitDB());
    const auto again = SiteFinder::ListFolder(site, site, lookup.siteId, SiteFinder::kDefaultHTMLExtensions, db);
    ASSERT_EQ(again.size(), 3u);
    for (const auto &entry : again)
        EXPECT_EQ(entry.record.WebpageId(), db.GetWebPage(lookup.siteId, entry.displayName));
    EXPECT_EQ(db.GetAllWebPages(), (QStringList { u"a.html"_s, u"b.html"_s, u"c.html"_s }));
}
