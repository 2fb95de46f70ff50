/*
 * Runs the site list against a real database and real site folders, with the folder dialog
 * replaced by a preset choice. The fixture creates the store first, writes one site, then sets up
 * and opens the list, so tests start with a lone header at row 0 and the first added site lands at
 * row 1. Sites come in through the chooser, a direct call or a drop; from there the tests follow
 * rows, ids, selection and alerts. Expanding a row adds its children below it, so later row
 * numbers shift.
 */
#include "site/ui/cSiteList.h"

#include "app/Preferences.h"
#include "framework/Alerts.h"
#include "sitedb/DBGlobals.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Stands in for the dialog, so adding a site needs no user; a test sets choice before it calls
// AddNewWebsite.
class FixedChoiceList : public cSiteList
{
public:
    FolderItem choice;
    FolderItem ChooseFolder() override { return choice; }
};

class cSiteListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Preferences are shared by the whole process, so they are cleared before and after each
        // test.
        Preferences::Reset();
        Preferences::TestSetup();
        // The database pointer is global too. It is filled before the list opens, because the ids
        // of sites and pages come from the store.
        DBGlobals::MyDB = std::make_unique<iwebDb>();
        DBGlobals::MyDB->NewDB(QStringLiteral("Pagelark"), FolderItem(store.path()));
        ASSERT_EQ(DBGlobals::MyDB->LastErrorCode, 0);
        makeSite(QStringLiteral("Site One"), QStringLiteral("urn:site:one"));
        list.SetHierarchical(true);
        list.SetColumnCount(1);
        list.onWebsiteLoaded = [this] { ++loaded; };
        // Opened last, once hierarchy, columns and callback are in place; this is where the header
        // row appears.
        list.EnsureOpen();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the database is let go while its
        // folder still exists.
        DBGlobals::MyDB.reset();
        Preferences::Reset();
    }

    // Writes a feed carrying the given identity and five more files. Three entries are meant to
    // show as rows: a.html, b.HTM and the folder Site. The text file, the hidden page and the feed
    // must stay out.
    FolderItem makeSite(const QString &name, const QString &identity)
    {
        sites.write(name + QStringLiteral("/feed.xml"),
                    QStringLiteral("<feed>\n  <id>%1</id>\n</feed>\n").arg(identity).toUtf8());
        for (const char *file : { "a.html", "b.HTM", "c.txt", ".hidden.html", "Site/Welcome.html" })
            sites.write(name + u'/' + QString::fromLatin1(file), "<html></html>");
        return FolderItem(sites.file(name));
    }

    // Reads down to the end of the list, so it fits the children of a site when that site is the
    // last one.
    QStringList rowTexts(int from) const
    {
        QStringList texts;
        for (int row = from; row < list.ListCount(); ++row)
            texts.append(list.List(row));
        return texts;
    }

    // Database and sites live in separate folders, so store files cannot turn up as site content.
    // Members are destroyed in reverse order, so the list goes before the alerts and folders it
    // was used with.
    TempFolder store;
    TempFolder sites;
    ScopedRecordingAlerts alerts;
    FixedChoiceList list;
    int loaded = 0;
};

TEST_F(cSiteListTest, OpensWithItsHeaderOnly)
{
    ASSERT_EQ(list.ListCount(), 1);
    EXPECT_EQ(list.List(0), QStringLiteral("LOCAL SITES"));
    EXPECT_TRUE(list.IsHeader(0));
    EXPECT_FALSE(list.IsHeader(-1));
    EXPECT_FALSE(list.IsHeader(1));
    EXPECT_TRUE(list.IsDirectory(0));
    EXPECT_EQ(list.GetDirectoryCount(0), 0);
    EXPECT_EQ(list.GetRootDirectoryRow(0), 0);
    // A row outside the list still gives 0 here, while the folder for it is nil.
    EXPECT_EQ(list.GetRootDirectoryRow(-1), 0);
    EXPECT_TRUE(list.GetRootDirectory(-1).IsNil());
}

TEST_F(cSiteListTest, AddedSiteIsSelectedAndExpandedWithIds)
{
    list.choice = FolderItem(sites.file(QStringLiteral("Site One")));
    list.AddNewWebsite();
    EXPECT_EQ(loaded, 1);
    ASSERT_GE(list.ListCount(), 2);
    EXPECT_EQ(list.List(1), QStringLiteral("Site One"));
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_TRUE(list.Expanded(1));
    EXPECT_TRUE(list.IsMainFolder(1));
    const qint64 siteId = list.getWebSiteId(1);
    EXPECT_GT(siteId, 0);
    // The site row stands for the site itself, so it has a site id but no page id.
    EXPECT_EQ(list.getPageId(1), 0);

    const QStringList children = rowTexts(2);
    // Compared as a set, because the order of the children is not part of this check. b.HTM shows
    // that the extension is matched in any case.
    EXPECT_EQ(std::set<QString>(children.begin(), children.end()),
              std::set<QString>({ QStringLiteral("Site"), QStringLiteral("a.html"), QStringLiteral("b.HTM") }));
    std::set<qint64> pageIds;
    for (int row = 2; row < list.ListCount(); ++row) {
        SCOPED_TRACE(qPrintable(list.List(row)));
        EXPECT_EQ(list.getWebSiteId(row), siteId);
        // Folders get a page id as well, not just pages.
        EXPECT_GT(list.getPageId(row), 0);
        pageIds.insert(list.getPageId(row));
        EXPECT_EQ(list.GetRootDirectoryRow(row), 1);
        EXPECT_EQ(list.GetRootDirectory(row), FolderItem(sites.file(QStringLiteral("Site One"))));
        const bool folder = list.List(row) == QStringLiteral("Site");
        // Rows below a site have type 2 for a folder and 3 for a page.
        EXPECT_EQ(list.RowType(row), folder ? 2 : 3);
        EXPECT_EQ(list.IsDirectory(row), folder);
        EXPECT_EQ(list.GetFile(row).Path(), sites.file(QStringLiteral("Site One/") + list.List(row)));
    }
    // Three rows with three different ids; a shared id would shrink the set.
    EXPECT_EQ(pageIds.size(), 3u);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(cSiteListTest, ExpandingAFolderListsItsPagesAndCollapsingDropsThem)
{
    list.AddMainFolder(FolderItem(sites.file(QStringLiteral("Site One"))), -1, true);
    // The row is searched for because the order of children is not fixed; -1 makes the assertion
    // stop the test if the folder is absent.
    int folderRow = -1;
    for (int row = 2; row < list.ListCount(); ++row)
        if (list.List(row) == QStringLiteral("Site"))
            folderRow = row;
    ASSERT_GE(folderRow, 0);
    const int before = list.ListCount();
    list.SetExpanded(folderRow, true);
    // Site holds one page, so exactly one row is added, right below its folder.
    ASSERT_EQ(list.ListCount(), before + 1);
    EXPECT_EQ(list.List(folderRow + 1), QStringLiteral("Welcome.html"));
    const qint64 welcome = list.getPageId(folderRow + 1);
    EXPECT_GT(welcome, 0);

    list.SetExpanded(folderRow, false);
    EXPECT_EQ(list.ListCount(), before);
    list.SetExpanded(folderRow, true);
    EXPECT_EQ(list.getPageId(folderRow + 1), welcome); // the store gives the same id again
    list.SetExpanded(1, false);
    // Collapsing the site also drops the rows of the folder expanded inside it, leaving header and
    // site.
    EXPECT_EQ(list.ListCount(), 2);
    // Counts what lies directly in the folder on disk, not the rows shown: feed.xml, a.html,
    // b.HTM, c.txt, .hidden.html and Site make 6, even while collapsed.
    EXPECT_EQ(list.GetDirectoryCount(1), 6);
}

TEST_F(cSiteListTest, HeaderRowCannotBeSelected)
{
    list.AddMainFolder(FolderItem(sites.file(QStringLiteral("Site One"))), -1, true);
    // Collapsed so that the site at row 1 is the sole ordinary row the selection can fall back to.
    list.SetExpanded(1, false);
    QList<int> clicked;
    list.onItemClicked = [&](int row) { clicked.append(row); };
    list.SetListIndex(0); // by code: the selection moves back to the last ordinary row
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(clicked, QList<int>({ 1 })); // the restored selection is a change of its own
    EXPECT_TRUE(list.MouseDown(5, 5)); // a click on the header is swallowed
    // Lower down the click misses the header and is left to normal handling.
    EXPECT_FALSE(list.MouseDown(5, 40));
}

TEST_F(cSiteListTest, DroppingTwoFoldersAddsTwoSites)
{
    const FolderItem second = makeSite(QStringLiteral("Site Two"), QStringLiteral("urn:site:two"));
    // The page between the two folders is no site and must be passed over without stopping the
    // rest of the drop.
    DragItem drag({ { FolderItem(sites.file(QStringLiteral("Site One"))), {} },
                    { FolderItem(sites.file(QStringLiteral("Site One/a.html"))), {} },
                    { second, {} } });
    list.Event_DropObject(drag, 0);
    EXPECT_EQ(loaded, 2);
    QStringList siteRows;
    QList<qint64> ids;
    for (int row = 0; row < list.ListCount(); ++row)
        if (list.IsMainFolder(row)) {
            siteRows.append(list.List(row));
            ids.append(list.getWebSiteId(row));
        }
    EXPECT_EQ(siteRows, QStringList({ QStringLiteral("Site One"), QStringLiteral("Site Two") }));
    ASSERT_EQ(ids.size(), 2);
    // The two feeds carry different identities, so the store must keep the sites apart.
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(cSiteListTest, UnreadableFeedAddsNoRow)
{
    // The feed exists but its tags are never closed, so reading fails after the folder itself was
    // accepted.
    sites.write(QStringLiteral("Broken/feed.xml"), "<feed><id>unclosed");
    list.AddMainFolder(FolderItem(sites.file(QStringLiteral("Broken"))), -1, true);
    // Just the header is left: a failed site leaves no half-made row behind.
    EXPECT_EQ(list.ListCount(), 1);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Can't read feed.xml file"));
}

} // namespace

TEST_F(cSiteListTest, AddingAListedFolderAgainSelectsItsRow)
{
    const FolderItem second = makeSite(QStringLiteral("Site Two"), QStringLiteral("urn:site:two"));
    list.choice = FolderItem(sites.file(QStringLiteral("Site One")));
    list.AddNewWebsite();
    list.choice = second;
    list.AddNewWebsite();
    const int secondRow = list.ListIndex();
    // The second site must sit below the first; otherwise finding row 1 selected later would prove
    // nothing.
    ASSERT_GT(secondRow, 1);

    // The same folder, also by another spelling of its path.
    for (const QString &path :
         { sites.file(QStringLiteral("Site One")), sites.file(QStringLiteral("Site Two/../Site One/")) }) {
        SCOPED_TRACE(qPrintable(path));
        // Moves the selection away from the first site, so that its return to row 1 comes from the
        // repeated add.
        list.SetListIndex(secondRow);
        list.choice = FolderItem(path);
        list.AddNewWebsite();
        QStringList siteRows;
        for (int row = 0; row < list.ListCount(); ++row)
            if (list.IsMainFolder(row))
                siteRows.append(list.List(row));
        // The spelling through Site Two/.. names the same folder, so comparing plain path text
        // would list Site One twice.
        EXPECT_EQ(siteRows, QStringList({ QStringLiteral("Site One"), QStringLiteral("Site Two") }));
        EXPECT_EQ(list.ListIndex(), 1);
        EXPECT_TRUE(list.Expanded(1));
    }
    // Adding a listed folder again is an ordinary selection, not an error to report.
    EXPECT_TRUE(alerts->shown.isEmpty());
}
