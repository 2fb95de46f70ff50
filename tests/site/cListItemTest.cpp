/*
 * Checks that a new list record starts out empty, that it keeps or drops its file reference by set
 * rules, and that ids, type and header flag come back as stored. The tests share no state.
 */
#include "site/cListItem.h"

#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

TEST(cListItem, FreshRecord)
{
    const cListItem record;
    EXPECT_EQ(record.GetType(), 0);
    EXPECT_EQ(record.WebSiteId(), 0);
    EXPECT_EQ(record.WebpageId(), 0);
    EXPECT_FALSE(record.isHeader());
    EXPECT_TRUE(record.GetFile().IsNil());
    EXPECT_EQ(record.GetProperty(u"any"_s), QString());
}

TEST(cListItem, KeepsItsFileReference)
{
    TempFolder folder;
    const FolderItem page(folder.write(u"a.html"_s, "x"));
    cListItem record;
    record.SetFolderItem(page);
    // An item without a path is ignored, unlike the path to a missing file further down.
    record.SetFolderItem(FolderItem());
    EXPECT_EQ(record.GetFile(), page);

    // The reference outlives the file; a missing item given later leaves none.
    QFile::remove(page.Path());
    EXPECT_EQ(record.GetFile(), page);
    record.SetFolderItem(FolderItem(folder.file(u"missing.html"_s)));
    EXPECT_TRUE(record.GetFile().IsNil());
}

TEST(cListItem, IdsKeepTheirFullRange)
{
    cListItem record;
    // The largest 64-bit value would be cut by a narrower field.
    record.SetWebSiteId(std::numeric_limits<qint64>::max());
    record.SetWebpageId(-1);
    record.SetType(cListItem::kPage);
    record.SetIsHeader(true);
    record.SetProperty(u"Key"_s, u"v"_s);
    EXPECT_EQ(record.WebSiteId(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(record.WebpageId(), -1);
    EXPECT_EQ(record.GetType(), 3);
    EXPECT_TRUE(record.isHeader());
    // Stored as Key and read as key, so the lookup ignores case.
    EXPECT_EQ(record.GetProperty(u"key"_s), u"v"_s);
}
