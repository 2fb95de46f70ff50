/*
 * Checks how values stored in the database and the markup of a page combine into what the editor
 * shows, and how site-wide values are read back. The page tests write an HTML file through the
 * fixture, may store values under that page's id, then load it and compare. The rules for which
 * source wins run as a table whose rows carry head markup, an optional store step and a check.
 * Storing has to come before loading, because the check sees just the result of that one load.
 */
#include "mainwindow/PageLoader.h"

#include "mainwindow/FaviconFile.h"
#include "tests/mainwindow/SiteFixture.h"

using namespace Qt::StringLiterals;

namespace {

class PageLoaderTest : public SiteFixture
{
protected:
    // A failed load is recorded but does not stop the test: value_or hands back default values, so
    // the comparisons that follow run without reading an empty optional. A fatal ASSERT would not
    // compile here, since it needs a function that returns void.
    EditorValues load(const PageRecord &record)
    {
        std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
        EXPECT_TRUE(values.has_value());
        return values.value_or(EditorValues());
    }
};

} // namespace

TEST_F(PageLoaderTest, PageValuesShowWhenNothingIsStored)
{
    // The entity in the title and the capitals in KEYWORDS are deliberate: the expected values
    // need entities decoded and meta names matched without regard to case.
    const PageRecord record = page(u"Home.html"_s,
                                   iwebPage("Home &amp; Garden",
                                            "  <meta name=\"description\" content=\"Plants\" />\n"
                                            "  <meta name=\"KEYWORDS\" content=\"soil, seeds\" />\n"));
    const EditorValues values = load(record);
    EXPECT_EQ(values.title, u"Home & Garden"_s);
    EXPECT_EQ(values.originalTitle, u"Home & Garden"_s);
    EXPECT_EQ(values.description, u"Plants"_s);
    EXPECT_EQ(values.keywords, u"soil, seeds"_s);
    // No robots tag at all: index and follow.
    EXPECT_TRUE(values.index);
    EXPECT_TRUE(values.follow);
    EXPECT_FALSE(values.revisit);
    EXPECT_EQ(values.revisitDays, QString());
    EXPECT_FALSE(values.languageOn);
    // The language field is filled with a default even while languageOn is false.
    EXPECT_EQ(values.language, u"en"_s);
    EXPECT_TRUE(values.customTags.empty());
    // Fatal on purpose, because the next lines index into the list. The images come from the
    // markup iwebPage builds, as the head text passed in has none.
    ASSERT_EQ(values.images.size(), 2u);
    EXPECT_EQ(values.images[0].first, u"Home_files/shapeimage_1.png"_s);
    EXPECT_EQ(values.images[1].second, QString());
}

TEST_F(PageLoaderTest, StoredValuesWinOverThePagesOwn)
{
    struct Case
    {
        const char *what;
        QByteArray head;
        // May be left empty for rows that test the page's own values. Calling an empty
        // std::function throws, so the loop tests it first.
        std::function<void(iwebDb &, qint64)> store;
        std::function<void(const EditorValues &)> check;
    };
    const std::vector<Case> cases = {
        { "title of one space wins",
          {},
          [](iwebDb &db, qint64 id) { db.SetTitle(id, u" "_s); },
          [](const EditorValues &v) {
              // A single space counts as a stored title, so the test for "nothing stored" must not
              // trim. originalTitle still reports the page's own title.
              EXPECT_EQ(v.title, u" "_s);
              EXPECT_EQ(v.originalTitle, u"Page"_s);
          } },
        { "description", "<meta name=\"description\" content=\"old\" />",
          [](iwebDb &db, qint64 id) { db.SetDescription(id, u"new"_s); },
          [](const EditorValues &v) { EXPECT_EQ(v.description, u"new"_s); } },
        { "keywords", "<meta name=\"keywords\" content=\"old\" />",
          [](iwebDb &db, qint64 id) { db.SetKeywords(id, u"new"_s); },
          [](const EditorValues &v) { EXPECT_EQ(v.keywords, u"new"_s); } },
        { "page robots in capitals",
          "<meta name=\"ROBOTS\" content=\"NOINDEX,NOFOLLOW\" />",
          {},
          [](const EditorValues &v) {
              EXPECT_FALSE(v.index);
              EXPECT_FALSE(v.follow);
          } },
        { "page robots from two tags",
          "<meta name=\"robots\" content=\"noindex\" /><meta name=\"robots\" content=\"follow\" />",
          {},
          [](const EditorValues &v) {
              // Directives add up across tags: the first clears index, the second leaves follow
              // on. Reading just the last tag would leave index true.
              EXPECT_FALSE(v.index);
              EXPECT_TRUE(v.follow);
          } },
        { "page robots parted by a space before a colon directive",
          "<meta name=\"robots\" content=\"noindex max-snippet:50\" />",
          {},
          [](const EditorValues &v) {
              // A space ends a directive too. Taking all the text before the colon as one name
              // would give "noindex max-snippet" and miss noindex.
              EXPECT_FALSE(v.index);
              EXPECT_TRUE(v.follow);
          } },
        { "page robots after a colon directive with a space",
          "<meta name=\"robots\" content=\"max-snippet: 20 noindex\" />",
          {},
          [](const EditorValues &v) {
              // The value after a colon may itself follow a space, so 20 belongs to max-snippet
              // and noindex must still be recognised after it.
              EXPECT_FALSE(v.index);
              EXPECT_TRUE(v.follow);
          } },
        { "page robots parted by a semicolon",
          "<meta name=\"robots\" content=\"noindex; nofollow\" />",
          {},
          [](const EditorValues &v) {
              EXPECT_FALSE(v.index);
              EXPECT_FALSE(v.follow);
          } },
        { "page description of the name= tag over an http-equiv one",
          "<meta http-equiv=\"description\" content=\"HE\" /><meta name=\"description\" content=\"N\" />",
          {},
          [](const EditorValues &v) { EXPECT_EQ(v.description, u"N"_s); } },
        { "page keywords of the name= tag over an http-equiv one",
          "<META HTTP-EQUIV=\"Keywords\" CONTENT=\"old\"><meta name=\"keywords\" content=\"new\" />",
          {},
          [](const EditorValues &v) { EXPECT_EQ(v.keywords, u"new"_s); } },
        { "stored robots wins", "<meta name=\"robots\" content=\"index,nofollow\" />",
          [](iwebDb &db, qint64 id) { db.SetMetaTag(id, u"robots"_s, u"follow,noindex"_s); },
          [](const EditorValues &v) {
              // The stored text replaces the page's directives as a whole: the page says
              // index,nofollow, and both flags come out reversed. Merging the two could let the
              // page's nofollow through.
              EXPECT_FALSE(v.index);
              EXPECT_TRUE(v.follow);
          } },
        { "stored revisit is split at the space", "<meta name=\"Revisit-After\" content=\"3 days\" />",
          [](iwebDb &db, qint64 id) { db.SetMetaTag(id, u"revisit-after"_s, u"10 days"_s); },
          [](const EditorValues &v) {
              // "10 days" gives "10", and the page's own 3 is ignored.
              EXPECT_TRUE(v.revisit);
              EXPECT_EQ(v.revisitDays, u"10"_s);
          } },
        { "page revisit in any case",
          "<meta name=\"REVISIT-AFTER\" content=\"7 days\" />",
          {},
          [](const EditorValues &v) {
              EXPECT_TRUE(v.revisit);
              EXPECT_EQ(v.revisitDays, u"7"_s);
          } },
        { "page language",
          "<meta http-equiv=\"Content-Language\" content=\"de\" />",
          {},
          [](const EditorValues &v) {
              EXPECT_TRUE(v.languageOn);
              EXPECT_EQ(v.language, u"de"_s);
          } },
        { "stored language wins", "<meta http-equiv=\"content-language\" content=\"de\" />",
          [](iwebDb &db, qint64 id) { db.SetMetaTag(id, u"content-language"_s, u"FR"_s); },
          [](const EditorValues &v) { EXPECT_EQ(v.language, u"FR"_s); } },
        { "custom tags come from the store alone", "<meta name=\"author\" content=\"from page\" />",
          [](iwebDb &db, qint64 id) {
              // A leading $ marks a custom tag in the store and is stripped in the result. The tag
              // with an empty value is dropped, which leaves one entry.
              db.SetMetaTag(id, u"$author"_s, u"staff"_s);
              db.SetMetaTag(id, u"$empty"_s, QString());
          },
          [](const EditorValues &v) {
              ASSERT_EQ(v.customTags.size(), 1u);
              EXPECT_EQ(v.customTags[0], std::make_pair(u"author"_s, u"staff"_s));
          } },
        { "stored alternate text wins, an empty one does not",
          {},
          [](iwebDb &db, qint64 id) {
              // The page decides which images are listed and the store supplies their text, so
              // gone.png adds no third entry.
              Dictionary<QString> images;
              images.SetValue(u"Home_files/shapeimage_1.png"_s, QString());
              images.SetValue(u"Home_files/shapeimage_2.jpg"_s, u"A red barn"_s);
              images.SetValue(u"Home_files/gone.png"_s, u"not on the page"_s);
              db.SetImages(id, images);
          },
          [](const EditorValues &v) {
              ASSERT_EQ(v.images.size(), 2u);
              EXPECT_EQ(v.images[0].second, QString());
              EXPECT_EQ(v.images[1].second, u"A red barn"_s);
          } },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Counting up first names the files p1.html, p2.html and so on, so no row reuses the file
        // of an earlier one.
        const PageRecord record = page(u"p%1.html"_s.arg(++n), iwebPage("Page", c.head + "\n"));
        if (c.store)
            c.store(db, record.pageId);
        // A failed ASSERT inside a check returns from that lambda alone, so the remaining rows
        // still run.
        c.check(load(record));
    }
}

TEST_F(PageLoaderTest, MissingEmptyOrFolderGivesNothing)
{
    site.write(u"empty.html"_s, QByteArray());
    site.makeFolder(u"Folder"_s);
    for (const QString &name : { u"missing.html"_s, u"empty.html"_s, u"Folder"_s }) {
        SCOPED_TRACE(name.toStdString());
        // No page record is made here, so the id is just a fixed number; the state of the file
        // decides the result.
        EXPECT_FALSE(PageLoader::LoadPage(db, FolderItem(site.file(name)), 1).has_value());
    }
}

TEST_F(PageLoaderTest, SiteValuesComeFromTheStore)
{
    EXPECT_TRUE(db.SetConvertHTMLinTextBoxes(siteId, true));
    EXPECT_TRUE(db.SetHeaderCode(siteId, u"<script>head()</script>"_s));
    EXPECT_TRUE(db.SetAnalyticsCode(siteId, u"<script>foot()</script>"_s));
    // Unequal sides would expose swapped dimensions or scaling to a square. The fill matters
    // because a new QImage has uninitialised pixels.
    QImage icon(20, 10, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    EXPECT_TRUE(db.SaveFaviconData(FaviconFile::ToPNG(icon), siteId));

    const SiteValues values = PageLoader::LoadSite(db, siteId);
    EXPECT_TRUE(values.convertHTML);
    EXPECT_EQ(values.headCode, u"<script>head()</script>"_s);
    EXPECT_EQ(values.footerCode, u"<script>foot()</script>"_s);
    EXPECT_EQ(values.favicon.size(), QSize(20, 10));

    // For an id with nothing stored, LoadSite returns default values, unlike LoadPage, which
    // returns an empty optional when it cannot load.
    const SiteValues none = PageLoader::LoadSite(db, siteId + 100);
    EXPECT_FALSE(none.convertHTML);
    EXPECT_TRUE(none.headCode.isEmpty());
    EXPECT_TRUE(none.favicon.isNull());
}
