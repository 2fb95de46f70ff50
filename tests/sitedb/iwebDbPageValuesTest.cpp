/*
 * Checks how iwebDb keeps the values of a page: title, description, keywords, meta tags, custom
 * tags and images. Tests write through db, then read back through its getters or count rows over
 * the fixture's raw() connection, which tells apart states the getters report alike, such as an
 * empty row and no row. The fixture supplies page, its site and a list of alerts that should stay
 * empty. Later tests cover writes that must change nothing and page ids that must be refused.
 */
#include "sitedb/iwebDb.h"
#include "tests/sitedb/StoreFixture.h"

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

class iwebDbPageValuesTest : public OnePageStoreFixture
{
protected:
    // The condition goes into the SQL as it stands, so callers quote their own literals, and a
    // condition of 1 counts the whole table.
    int rowCount(const QString &table, const QString &condition)
    {
        // The two-argument arg() fills both places in one pass, so a percent sign inside the
        // condition is not taken for another placeholder.
        return raw().value(u"SELECT count(*) FROM %1 WHERE %2"_s.arg(table, condition)).toInt();
    }
};

} // namespace

TEST_F(iwebDbPageValuesTest, AwkwardTextRoundTripsThroughEveryPageValue)
{
    for (const QString &text : awkwardTexts()) {
        SCOPED_TRACE(text.toStdString());
        Dictionary<QString> images;
        // Each value gets its own suffix, so one stored in the wrong column or tag cannot pass for
        // the right one.
        images.SetValue(text, text + u" alt"_s);
        ASSERT_TRUE(db->SetTitle(page, text));
        ASSERT_TRUE(db->SetDescription(page, text + u"d"_s));
        ASSERT_TRUE(db->SetKeywords(page, text + u"k"_s));
        ASSERT_TRUE(db->SetMetaTag(page, text, text + u"m"_s));
        // The custom tag from the text before would still be there and make the lists below longer
        // than one. Plain tags may pile up, since they are read by exact name.
        ASSERT_TRUE(db->RemoveCustomMetaTags(page));
        ASSERT_TRUE(db->SetMetaTag(page, u"$"_s + text, text + u"c"_s));
        ASSERT_TRUE(db->SetImages(page, images));
        reopen();
        EXPECT_EQ(db->GetTitle(page), text);
        EXPECT_EQ(db->GetDescription(page), text + u"d"_s);
        EXPECT_EQ(db->GetKeywords(page), text + u"k"_s);
        // The combined read has to agree with the three single getters above.
        const iwebDb::PageTexts texts = db->GetPageTexts(page);
        EXPECT_EQ(texts.title, text);
        EXPECT_EQ(texts.description, text + u"d"_s);
        EXPECT_EQ(texts.keywords, text + u"k"_s);
        EXPECT_EQ(db->GetMetaTag(page, text), text + u"m"_s);
        QStringList names, contents;
        db->GetCustomTags(page, names, contents);
        EXPECT_EQ(names, QStringList { u"$"_s + text });
        EXPECT_EQ(contents, QStringList { text + u"c"_s });
        Dictionary<QString> read;
        db->GetImages(page, read);
        // Stops here when the count is wrong, because the reads below need an entry at index 0.
        ASSERT_EQ(read.Count(), 1);
        EXPECT_EQ(read.Key(0), text);
        EXPECT_EQ(read.ValueAt(0), text + u" alt"_s);
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(iwebDbPageValuesTest, NulCharactersAreDroppedAsTheQuotingRuleDoes)
{
    // Seven characters go in with the NUL in the middle, and the six of "before" must come out:
    // the text is neither cut at the NUL nor refused. The tag name below is treated alike, so it
    // is found as plain "robots".
    const QString withNul = u"be"_s + QChar(0) + u"fore"_s;
    ASSERT_TRUE(db->SetTitle(page, withNul));
    ASSERT_TRUE(db->SetMetaTag(page, u"ro"_s + QChar(0) + u"bots"_s, withNul));
    reopen();
    EXPECT_EQ(db->GetTitle(page), u"before"_s);
    EXPECT_EQ(db->GetMetaTag(page, u"robots"_s), u"before"_s);
}

TEST_F(iwebDbPageValuesTest, AMetaTagIsUpdatedInPlaceAndNamesCompareExactly)
{
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"follow,index"_s));
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"nofollow,noindex"_s));
    EXPECT_EQ(rowCount(u"metatags"_s, u"name = 'robots'"_s), 1);
    // A name differing only in case makes a second row and leaves the first alone, while a third
    // spelling finds neither.
    ASSERT_TRUE(db->SetMetaTag(page, u"Robots"_s, u"other"_s));
    EXPECT_EQ(rowCount(u"metatags"_s, u"pageid = %1"_s.arg(page)), 2);
    EXPECT_EQ(db->GetMetaTag(page, u"robots"_s), u"nofollow,noindex"_s);
    EXPECT_EQ(db->GetMetaTag(page, u"Robots"_s), u"other"_s);
    EXPECT_EQ(db->GetMetaTag(page, u"ROBOTS"_s), u""_s);

    // Empty content is still stored as a row. The getter answers the same for a missing tag, so
    // only the row count shows it.
    ASSERT_TRUE(db->SetMetaTag(page, u"revisit-after"_s, u""_s));
    EXPECT_EQ(rowCount(u"metatags"_s, u"name = 'revisit-after'"_s), 1);
    EXPECT_EQ(db->GetMetaTag(page, u"revisit-after"_s), u""_s);

    // The same name on another page finds nothing, as tags belong to their page.
    const qint64 other = db->GetWebPage(site, u"Other.html"_s);
    EXPECT_EQ(db->GetMetaTag(other, u"robots"_s), u""_s);
}

TEST_F(iwebDbPageValuesTest, CustomTagsKeepTheirOrderAndDropEmptyContent)
{
    // A name without the leading $ is not a custom tag, so it must survive both rounds of removal
    // below.
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"follow,index"_s));
    // An Apply: remove, then the list in order, then the fixed names.
    auto apply = [&](const std::vector<std::pair<QString, QString>> &list) {
        ASSERT_TRUE(db->RemoveCustomMetaTags(page));
        for (const auto &[name, content] : list)
            ASSERT_TRUE(db->SetMetaTag(page, u"$"_s + name, content));
    };
    // The second zeta updates the row of the first, so it keeps first place but reads 3. The tag
    // with empty content gets a row but is left out of the lists.
    apply({ { u"zeta"_s, u"1"_s },
            { u"alpha"_s, u"2"_s },
            { u"empty"_s, u""_s },
            { u"zeta"_s, u"3"_s },
            { u"mid"_s, u"4"_s } });
    // The lists start filled to show that GetCustomTags appends to what it is given, which is why
    // they are cleared before the next read.
    QStringList names { u"$kept"_s }, contents { u"k"_s };
    db->GetCustomTags(page, names, contents);
    EXPECT_EQ(names, (QStringList { u"$kept"_s, u"$zeta"_s, u"$alpha"_s, u"$mid"_s }));
    EXPECT_EQ(contents, (QStringList { u"k"_s, u"3"_s, u"2"_s, u"4"_s }));
    EXPECT_EQ(rowCount(u"metatags"_s, u"name = '$empty'"_s), 1);

    // Order follows the rows, so mid comes before alpha only because the old rows were removed
    // first. Updated in place, alpha would have stayed ahead.
    apply({ { u"mid"_s, u"5"_s }, { u"alpha"_s, u"6"_s } });
    names.clear();
    contents.clear();
    db->GetCustomTags(page, names, contents);
    EXPECT_EQ(names, (QStringList { u"$mid"_s, u"$alpha"_s }));
    EXPECT_EQ(contents, (QStringList { u"5"_s, u"6"_s }));
    EXPECT_EQ(rowCount(u"metatags"_s, u"name = '$empty'"_s), 0);
    EXPECT_EQ(db->GetMetaTag(page, u"robots"_s), u"follow,index"_s);
}

TEST_F(iwebDbPageValuesTest, ImagesAreReplacedAsAWhole)
{
    Dictionary<QString> images;
    images.SetValue(u"Home_files/b.png"_s, u"Bee"_s);
    images.SetValue(u"Home_files/a.png"_s, u"Ay"_s);
    ASSERT_TRUE(db->SetImages(page, images));
    Dictionary<QString> second;
    second.SetValue(u"Home_files/c.png"_s, u"Sea"_s);
    ASSERT_TRUE(db->SetImages(page, second));

    Dictionary<QString> read;
    // Unlike GetCustomTags, GetImages empties what it is given, so the stale entry must be gone.
    read.SetValue(u"stale"_s, u"gone"_s);
    db->GetImages(page, read);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Key(0), u"Home_files/c.png"_s);
    EXPECT_EQ(read.ValueAt(0), u"Sea"_s);

    // Two rows for one path are read as a single entry, and the later row gives the alternate
    // text.
    raw().exec(u"INSERT INTO images (pageId, imagePath, alt) VALUES (%1, 'Home_files/c.png', 'Later')"_s.arg(page));
    db->GetImages(page, read);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.ValueAt(0), u"Later"_s);

    // An empty dictionary is a valid value that removes the page's images.
    ASSERT_TRUE(db->SetImages(page, Dictionary<QString>()));
    EXPECT_EQ(rowCount(u"images"_s, u"pageId = %1"_s.arg(page)), 0);
    db->GetImages(page, read);
    EXPECT_EQ(read.Count(), 0);
}

TEST_F(iwebDbPageValuesTest, StoringTheStoredValuesAgainWritesNothing)
{
    // These names have no $. SetCustomMetaTags puts it in front, as the conditions further down
    // show.
    const std::vector<std::pair<QString, QString>> tags { { u"author"_s, u"Zoë"_s }, { u"copyright"_s, u"2026"_s } };
    Dictionary<QString> images;
    images.SetValue(u"Home_files/a.png"_s, u"Ay"_s);
    images.SetValue(u"Home_files/b.png"_s, QString());
    // A failed ASSERT returns from this lambda only, not from the test.
    const auto storeAll = [&] {
        ASSERT_TRUE(db->SetTitle(page, u"Title"_s));
        ASSERT_TRUE(db->SetDescription(page, QString()));
        ASSERT_TRUE(db->SetKeywords(page, u"a, b"_s));
        ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"follow,index"_s));
        ASSERT_TRUE(db->SetCustomMetaTags(page, tags));
        ASSERT_TRUE(db->SetImages(page, images));
    };
    storeAll();
    // Another connection sees a new data version after every commit that wrote something (an
    // update to the same value writes nothing).
    RawSQLite other(dbPath());
    // SQLite's data_version moves only for commits made by other connections, and its values
    // compare only within one connection. So it is always read through other, which never writes.
    const auto version = [&other] { return other.value(u"PRAGMA data_version"_s); };
    const QString before = version();
    storeAll();
    EXPECT_EQ(version(), before);

    // One write that differs from what is stored. The changes run in order on the same page, each
    // starting from what the one before left.
    struct Change
    {
        const char *what;
        std::function<bool()> write;
        QString table;
        QString condition; // true once the change is stored
    };
    Dictionary<QString> otherAlt;
    otherAlt.SetValue(u"Home_files/a.png"_s, u"Ay"_s);
    otherAlt.SetValue(u"Home_files/b.png"_s, u"Bee"_s);
    // The same paths in reverse. Storing them must renumber the rows, since the order of images is
    // the order of their ids.
    Dictionary<QString> otherOrder;
    otherOrder.SetValue(u"Home_files/b.png"_s, QString());
    otherOrder.SetValue(u"Home_files/a.png"_s, u"Ay"_s);
    const std::vector<Change> changes {
        { "title", [&] { return db->SetTitle(page, u"Other"_s); }, u"pages"_s, u"title = 'Other'"_s },
        { "empty description over NULL",
          [&] {
              // This update moves the data version by itself, so the condition is what proves that
              // the setter replaced NULL with an empty string. The getter shows both as empty.
              raw().exec(u"UPDATE pages SET description = NULL WHERE id = %1"_s.arg(page));
              return db->SetDescription(page, QString());
          },
          u"pages"_s, u"description = ''"_s },
        { "meta tag", [&] { return db->SetMetaTag(page, u"robots"_s, u"nofollow,index"_s); }, u"metatags"_s,
          u"content = 'nofollow,index'"_s },
        { "custom tag order",
          [&] {
              return db->SetCustomMetaTags(page, { tags[1], tags[0] });
          },
          u"metatags"_s, u"name = '$author' AND id > (SELECT id FROM metatags WHERE name = '$copyright')"_s },
        { "alternate text", [&] { return db->SetImages(page, otherAlt); }, u"images"_s, u"alt = 'Bee'"_s },
        { "image order", [&] { return db->SetImages(page, otherOrder); }, u"images"_s,
          u"imagePath = 'Home_files/a.png' AND id > (SELECT id FROM images WHERE imagePath = 'Home_files/b.png')"_s },
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        const QString previous = version();
        ASSERT_TRUE(change.write());
        EXPECT_NE(version(), previous);
        EXPECT_EQ(rowCount(change.table, change.condition), 1);
    }
}

TEST_F(iwebDbPageValuesTest, SettingCustomTagsLeavesWhatRemovingAndSettingEachLeaves)
{
    using Tags = std::vector<std::pair<QString, QString>>;
    const qint64 second = db->GetWebPage(site, u"Other.html"_s);
    ASSERT_GT(second, 0);
    // Ids are left out because they differ between the pages, but they still set the order, so a
    // tag in another place counts as a difference.
    const auto rowsOf = [&](qint64 id) {
        return raw().rows(u"SELECT name, content FROM metatags WHERE pageid = %1 ORDER BY id"_s.arg(id));
    };
    // Each list is stored over what the one before left.
    const std::vector<Tags> lists {
        { { u"zeta"_s, u"1"_s }, { u"alpha"_s, u"2"_s }, { u"empty"_s, QString() }, { u"zeta"_s, u"3"_s } },
        { { u"zeta"_s, u"3"_s }, { u"alpha"_s, u"2"_s }, { u"empty"_s, QString() } },
        { { u"Zeta"_s, u"3"_s }, { u"alpha"_s, u"2"_s }, { u"empty"_s, QString() } },
        { { u"nul\0name"_s, u"x\0y"_s } },
        {},
        { { u"alpha"_s, u"2"_s }, { u"alpha"_s, u"2"_s } },
    };
    // Both pages hold a plain tag that neither way of storing may touch. It shows up in the
    // compared rows too.
    for (qint64 id : { page, second })
        ASSERT_TRUE(db->SetMetaTag(id, u"robots"_s, u"follow,index"_s));
    // The first list folds to zeta 3, alpha 2 and empty, which is just what the second list asks
    // for again. The third changes only the case of one name, and the fifth leaves no custom tags.
    for (const Tags &list : lists) {
        ASSERT_TRUE(db->RemoveCustomMetaTags(page));
        for (const auto &[name, content] : list)
            ASSERT_TRUE(db->SetMetaTag(page, u"$"_s + name, content));
        ASSERT_TRUE(db->SetCustomMetaTags(second, list));
        EXPECT_EQ(rowsOf(second), rowsOf(page));
    }
}

TEST_F(iwebDbPageValuesTest, ANewPageReadsEmpty)
{
    EXPECT_EQ(db->GetTitle(page), u""_s);
    EXPECT_EQ(db->GetDescription(page), u""_s);
    EXPECT_EQ(db->GetKeywords(page), u""_s);
    // A new row holds NULL; so does a page id without a row.
    for (const qint64 id : { page, page + 1000, qint64(-1) }) {
        const iwebDb::PageTexts texts = db->GetPageTexts(id);
        EXPECT_TRUE(texts.title.isEmpty() && texts.description.isEmpty() && texts.keywords.isEmpty()) << id;
    }
    EXPECT_EQ(db->GetMetaTag(page, u"robots"_s), u""_s);
    Dictionary<QString> images;
    db->GetImages(page, images);
    EXPECT_EQ(images.Count(), 0);
    // Reading something that is not there is no error.
    EXPECT_EQ(db->LastErrorCode, 0);
}

TEST_F(iwebDbPageValuesTest, NothingIsStoredUnderTheMissingPageId)
{
    Dictionary<QString> images;
    images.SetValue(u"a.png"_s, u"A"_s);
    EXPECT_FALSE(db->SetTitle(-1, u"T"_s));
    EXPECT_FALSE(db->SetDescription(-1, u"D"_s));
    EXPECT_FALSE(db->SetKeywords(-1, u"K"_s));
    EXPECT_FALSE(db->RemoveCustomMetaTags(-1));
    EXPECT_FALSE(db->SetMetaTag(-1, u"robots"_s, u"follow,index"_s));
    // The refusal also sets an error code, besides returning false.
    EXPECT_NE(db->LastErrorCode, 0);
    EXPECT_FALSE(db->SetImages(-1, images));
    EXPECT_EQ(rowCount(u"metatags"_s, u"1"_s), 0);
    EXPECT_EQ(rowCount(u"images"_s, u"1"_s), 0);

    // Rows an earlier version left under the sentinel are not shown for an unrelated page.
    raw().exec(u"INSERT INTO metatags (pageid, name, content) VALUES (-1, '$old', 'leftover')"_s);
    QStringList names, contents;
    db->GetCustomTags(-1, names, contents);
    EXPECT_TRUE(names.isEmpty());
    // The row matches both the id and the name, so the empty answer shows that reads turn the id
    // -1 away as well.
    EXPECT_EQ(db->GetMetaTag(-1, u"$old"_s), u""_s);
}

TEST_F(iwebDbPageValuesTest, WritesForAPageIdWithoutARowAreRefusedAndLeaveNoRows)
{
    const qint64 removed = db->GetWebPage(site, u"Gone.html"_s);
    // Makes sure the row deleted next is a new one and not the fixture's own page.
    ASSERT_GT(removed, page);
    raw().exec(u"DELETE FROM pages WHERE id = %1"_s.arg(removed));
    Dictionary<QString> images;
    images.SetValue(u"a.png"_s, u"A"_s);
    // The low 32 bits of the second id are 0 and those of the last are -1, so an id cut short
    // anywhere would turn into another value.
    for (const qint64 id : { qint64(0), qint64(1) << 62, removed, std::numeric_limits<qint64>::max() }) {
        SCOPED_TRACE(id);
        const struct
        {
            const char *operation;
            std::function<bool()> write;
        } writes[] = {
            { "SetTitle", [&] { return db->SetTitle(id, u"T"_s); } },
            { "SetDescription", [&] { return db->SetDescription(id, u"D"_s); } },
            { "SetKeywords", [&] { return db->SetKeywords(id, u"K"_s); } },
            { "SetMetaTag", [&] { return db->SetMetaTag(id, u"robots"_s, u"follow,index"_s); } },
            { "SetMetaTag custom", [&] { return db->SetMetaTag(id, u"$author"_s, u"Ann"_s); } },
            { "RemoveCustomMetaTags", [&] { return db->RemoveCustomMetaTags(id); } },
            { "SetImages", [&] { return db->SetImages(id, images); } },
        };
        for (const auto &w : writes) {
            SCOPED_TRACE(w.operation);
            EXPECT_FALSE(w.write());
            // Each kind of write reports its refusal with the same code.
            EXPECT_EQ(db->LastErrorCode, 21);
        }
    }
    EXPECT_EQ(rowCount(u"metatags"_s, u"1"_s), 0);
    EXPECT_EQ(rowCount(u"images"_s, u"1"_s), 0);
    // Only the fixture's page is left, so no refused write brought the deleted row back.
    EXPECT_EQ(rowCount(u"pages"_s, u"1"_s), 1);
    EXPECT_TRUE(alerts->shown.isEmpty());

    // The page that has a row takes every value.
    EXPECT_TRUE(db->SetMetaTag(page, u"$author"_s, u"Ann"_s));
    EXPECT_TRUE(db->SetImages(page, images));
    EXPECT_TRUE(db->SetTitle(page, u"T"_s));
    EXPECT_EQ(rowCount(u"metatags"_s, u"pageid = %1"_s.arg(page)), 1);
    EXPECT_EQ(rowCount(u"images"_s, u"pageId = %1"_s.arg(page)), 1);
}
