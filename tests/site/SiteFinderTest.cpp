#include "site/SiteFinder.h"

#include "framework/Alerts.h"
#include "sitedb/iwebDb.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray feed(const QByteArray &identity)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
           "  <!-- made by iWeb -->\n  <id>" +
        identity + "</id>\n  <title>Site</title>\n</feed>\n";
}

const QByteArray kRefreshIndex = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=Site/Welcome.html\" />"
                                 "</head><body></body></html>";

class SiteFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.inHibitMsgBox = true;
        db.NewDB(u"Pagelark"_s, FolderItem(data.path()));
        ASSERT_EQ(db.LastErrorCode, 0);
    }

    ScopedRecordingAlerts alerts;
    TempFolder data;
    TempFolder sites;
    iwebDb db;
};

} // namespace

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
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(FolderItem(sites.file(u"T"_s)), db);
    EXPECT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
    EXPECT_EQ(lookup.feedFile.Path(), sites.file(u"T/B/feed.xml"_s));
    EXPECT_EQ(lookup.identity, sites.file(u"T"_s));
}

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

TEST_F(SiteFinderTest, UnreadableFeedsAreReported)
{
    const QByteArray feeds[] = {
        "<feed><id>x</id>", // not well-formed
        "<feed><id>x</id></feed><extra/>", // not well-formed after the identity
        "<feed/>", // the root has no child
        "<feed>\n  <id></id></feed>", // the first child has no child node
        "<feed><author><name>x</name></author></feed>", // the first child holds an element, not text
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

TEST_F(SiteFinderTest, ListsVisibleFoldersAndPagesWithTheirIds)
{
    sites.write(u"S/feed.xml"_s, feed("site"));
    sites.write(u"S/a.html"_s, "x");
    sites.write(u"S/b.HTM"_s, "x");
    sites.write(u"S/c.txt"_s, "x");
    sites.write(u"S/.hidden.html"_s, "x");
    sites.write(u"S/x.h"_s, "x");
    sites.write(u"S/y.htmlbackup"_s, "x");
    sites.write(u"S/noextension"_s, "x");
    sites.write(u"S/Site/Sub/page.html"_s, "x");
    sites.makeFolder(u"S/.git"_s);
    ASSERT_EQ(::symlink("/tmp", QFile::encodeName(sites.file(u"S/link"_s)).constData()), 0);

    const FolderItem site(sites.file(u"S"_s));
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(site, db);
    ASSERT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
    const auto entries = SiteFinder::ListFolder(site, site, lookup.siteId, SiteFinder::kDefaultHTMLExtensions, db);
    QStringList names;
    for (const auto &entry : entries) {
        names.append(entry.displayName);
        EXPECT_EQ(entry.record.WebSiteId(), lookup.siteId);
        EXPECT_GT(entry.record.WebpageId(), 0);
        EXPECT_EQ(entry.record.GetFile().Name(), entry.displayName);
    }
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
    for (const QString &extension : { u"h"_s, u"m"_s, u"ht"_s, u"tml"_s, QString() })
        EXPECT_FALSE(SiteFinder::IsHTMLExtension(extension, preference)) << extension.toStdString();
    EXPECT_TRUE(SiteFinder::IsHTMLExtension(u"php"_s, u"html; php ;"_s));
}

TEST_F(SiteFinderTest, AListingWhoseStoreFailsGivesNoIdsAndLeavesNoRows)
{
    for (const QString &name : { u"S/a.html"_s, u"S/b.html"_s, u"S/c.html"_s })
        sites.write(name, "x");
    const FolderItem site(sites.file(u"S"_s));
    const SiteFinder::SiteLookup lookup = SiteFinder::FindSite(site, db);
    ASSERT_EQ(lookup.status, SiteFinder::SiteLookup::Found);
    db.SQLExecute(u"CREATE TRIGGER full BEFORE INSERT ON pages WHEN NEW.pageName = 'b.html' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    ASSERT_TRUE(db.CommitDB());

    const auto entries = SiteFinder::ListFolder(site, site, lookup.siteId, SiteFinder::kDefaultHTMLExtensions, db);
    ASSERT_EQ(entries.size(), 3u);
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
