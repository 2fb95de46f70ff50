#include "mainwindow/PageApplier.h"
#include "mainwindow/PageLoader.h"
#include "mainwindow/ReapplyBatch.h"
#include "site/HTMLFileParser.h"
#include "site/PageValues.h"
#include "site/SiteFinder.h"
#include "tests/mainwindow/SiteFixture.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

// Pages as other site builders and their owners make them, opened and applied with only the title
// edited, and re-applied with nothing stored: every tag must still mean what it meant. Each row
// names what must stand in the written page and what must not.
namespace {

struct Row
{
    const char *name;
    QByteArray head; // inside <head>, after the title
    QByteArray body; // inside <body>
    std::vector<QByteArray> kept; // each must stand in the written page, byte for byte
    std::vector<QByteArray> absent; // none may
    QByteArray tail = {}; // after </body>, before </html>
};

QByteArray pageOf(const Row &row)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Page</title>\n" + row.head +
        "</head>\n<body>\n" + row.body + "</body>\n" + row.tail + "</html>\n";
}

// Robots, revisit-after and content language.
const Row kMetaRows[] = {
    { "robots none",
      "<meta name=\"robots\" content=\"none\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"nofollow,noindex\"" },
      { "content=\"follow,index\"", ",index\"" } },
    { "robots noindex with noarchive",
      "<meta name=\"robots\" content=\"noindex,noarchive\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"follow,noindex,noarchive\"" },
      {} },
    { "robots with large image previews",
      "<meta name=\"robots\" content=\"index, follow, max-image-preview:large\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"follow,index,max-image-preview:large\"" },
      {} },
    { "robots nosnippet in capitals",
      "<meta name=\"robots\" content=\"NOSNIPPET\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"follow,index,NOSNIPPET\"" },
      {} },
    { "robots nofollow with noimageindex",
      "<meta name=\"robots\" content=\"nofollow, noimageindex\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"nofollow,index,noimageindex\"" },
      {} },
    { "robots max-snippet",
      "<meta name=\"robots\" content=\"max-snippet:-1\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"follow,index,max-snippet:-1\"" },
      {} },
    { "robots all",
      "<meta name=\"robots\" content=\"all, notranslate\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"follow,index,notranslate\"" },
      { "all" } },
    { "robots parted by spaces",
      "<meta name=\"robots\" content=\"noindex nofollow noarchive\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"nofollow,noindex,noarchive\"" },
      { ",index" } },
    { "robots with a date that holds a comma",
      "<meta name=\"robots\" content=\"noindex, unavailable_after: Friday, 25-Jun-2038 15:00:00 PST\">\n",
      "<p>Text</p>\n",
      { "name=\"robots\" content=\"follow,noindex,unavailable_after: Friday, 25-Jun-2038 15:00:00 PST\"" },
      {} },
    // Several robots tags, and directives parted otherwise than by commas: read together, as
    // crawlers read them.
    { "two robots tags, noindex then follow",
      "<meta name=\"robots\" content=\"noindex\">\n<meta name=\"robots\" content=\"follow\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex\">" },
      { "content=\"noindex\"", "content=\"follow\"", ",index" } },
    { "two robots tags, noindex then noarchive",
      "<meta name=\"robots\" content=\"noindex\">\n<meta name=\"robots\" content=\"noarchive\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex,noarchive\">" },
      { "content=\"noindex\"", "content=\"noarchive\"", ",index" } },
    { "two robots tags, noarchive then noindex and nofollow",
      "<meta name=\"robots\" content=\"noarchive\">\n<meta name=\"robots\" content=\"noindex, nofollow\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"nofollow,noindex,noarchive\">" },
      { "content=\"noarchive\"", "content=\"noindex, nofollow\"" } },
    { "a plugin's noindex beside the theme's robots tag",
      "<meta name=\"robots\" content=\"index, follow, max-snippet:-1, max-image-preview:large\" />\n"
      "<meta name='robots' content='noindex, follow' />\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex,max-snippet:-1,max-image-preview:large\">" },
      { "content='noindex, follow'", ",index" } },
    { "an empty robots tag, then noindex",
      "<meta name=\"robots\" content=\"\">\n<meta name=\"robots\" content=\"noindex\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex\">" },
      { "content=\"\"", ",index" } },
    { "robots noindex and a colon directive parted by a space",
      "<meta name=\"robots\" content=\"noindex max-snippet:50\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex,max-snippet:50\">" },
      { ",index" } },
    { "robots noindex nofollow and large image previews parted by spaces",
      "<meta name=\"robots\" content=\"noindex nofollow max-image-preview:large\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"nofollow,noindex,max-image-preview:large\">" },
      { ",index", "\"follow," } },
    { "robots with a space after a colon, then noindex",
      "<meta name=\"robots\" content=\"max-snippet: 20 noindex\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex,max-snippet: 20\">" },
      { ",index" } },
    { "robots parted by semicolons",
      "<meta name=\"robots\" content=\"noindex; nofollow\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"nofollow,noindex\">" },
      { ",index", "noindex;" } },
    { "robots with a date, then noindex parted by a space",
      "<meta name=\"robots\" content=\"unavailable_after: 2038-06-25 noindex\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex,unavailable_after: 2038-06-25\">" },
      { ",index" } },
    { "robots written in capitals by hand",
      "<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, FOLLOW\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex\">" },
      { ",index" } },
    { "robots noindex then index",
      "<meta name=\"robots\" content=\"noindex, index\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,noindex\">" },
      { ",index" } },
    { "robots with empty directives",
      "<meta name=\"robots\" content=\",,noarchive,\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"follow,index,noarchive\">" },
      { ",," } },
    { "robots parted by tabs",
      "<meta name=\"robots\" content=\"noindex,\tnofollow\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"nofollow,noindex\">" },
      { ",index" } },
    { "robots with an empty value before a comma, then none",
      "<meta name=\"robots\" content=\"max-snippet:, none\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"nofollow,noindex,max-snippet:\">" },
      { ",index", "\"follow,", "none" } },
    { "robots with an empty value before a semicolon, then none",
      "<meta name=\"robots\" content=\"max-image-preview:; none\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"robots\" content=\"nofollow,noindex,max-image-preview:\">" },
      { ",index", "\"follow,", "none" } },
    { "a googlebot tag beside the robots tag",
      "<meta name=\"googlebot\" content=\"noindex\">\n<meta name=\"robots\" content=\"nofollow\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"googlebot\" content=\"noindex\">", "<meta name=\"robots\" content=\"nofollow,index\">" },
      {} },
    { "a robots tag for browsers without scripts",
      "<noscript><meta name=\"robots\" content=\"noindex\"></noscript>\n"
      "<meta name=\"robots\" content=\"noarchive\">\n",
      "<p>Text</p>\n",
      { "<noscript><meta name=\"robots\" content=\"noindex\"></noscript>",
        "<meta name=\"robots\" content=\"follow,index,noarchive\">" },
      {} },
    { "revisit after a week",
      "<meta name=\"revisit-after\" content=\"1 week\">\n",
      "<p>Text</p>\n",
      { "name=\"revisit-after\" content=\"1 week\"" },
      { "1 days" } },
    { "revisit after two months",
      "<meta name=\"Revisit-After\" content=\"2 months\">\n",
      "<p>Text</p>\n",
      { "name=\"revisit-after\" content=\"2 months\"" },
      { "2 days" } },
};

// Images and their alternate texts.
const Row kImageRows[] = {
    { "an image with a text of its own", "", "<img src=\"a.png\" alt=\"Own\">\n", { "alt=\"Own\"" }, {} },
    { "one logo named in the header link and decorative in the footer",
      "",
      "<header><a href=\"/\"><img src=\"logo.png\" alt=\"Acme home\"></a></header>\n"
      "<footer><img src=\"logo.png\" alt=\"\"></footer>\n",
      { "<a href=\"/\"><img src=\"logo.png\" alt=\"Acme home\"></a>", "<footer><img src=\"logo.png\" alt=\"\">" },
      {} },
    { "one source with two texts",
      "",
      "<img src=\"a.png\" alt=\"First\">\n<img src=\"a.png\" alt=\"Second\">\n",
      { "<img src=\"a.png\" alt=\"First\">\n<img src=\"a.png\" alt=\"Second\">" },
      {} },
    { "one source with a text and without one",
      "",
      "<img src=\"a.png\" alt=\"Logo\">\n<img src=\"a.png\">\n",
      { "<img src=\"a.png\" alt=\"Logo\">\n<img src=\"a.png\" alt=\"\">" },
      {} },
    { "images without src",
      "",
      "<img srcset=\"cat.png 1x, cat@2x.png 2x\" alt=\"Cat\">\n<img data-src=\"dog.png\" alt=\"Dog\">\n"
      "<picture><source srcset=\"bird.webp\"><img srcset=\"bird.png\" alt=\"Bird\"></picture>\n"
      "<img alt=\"Fox\">\n<img class=\"lazy\">\n",
      { "<img srcset=\"cat.png 1x, cat@2x.png 2x\" alt=\"Cat\">\n<img data-src=\"dog.png\" alt=\"Dog\">",
        "<img srcset=\"bird.png\" alt=\"Bird\">", "<img alt=\"Fox\">\n<img class=\"lazy\">\n" },
      {} },
};

// Descriptions, keywords and the footer block.
const Row kDescriptionRows[] = {
    { "a description of the page's own",
      "<meta name=\"description\" content=\"Own\">\n",
      "<p>Text</p>\n",
      { "content=\"Own\"" },
      {} },
    { "a description only for browsers without scripts",
      "<noscript><meta name=\"description\" content=\"NS\"></noscript>\n",
      "<p>Text</p>\n",
      { "<noscript><meta name=\"description\" content=\"NS\"></noscript>" },
      { "content=\"NS\"><!--head_code_set-->" } },
    { "descriptions in two languages",
      "<meta name=\"description\" lang=\"en\" content=\"Hello\">\n"
      "<meta name=\"description\" lang=\"fr\" content=\"Bonjour\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"description\" lang=\"en\" content=\"Hello\">\n"
        "<meta name=\"description\" lang=\"fr\" content=\"Bonjour\">\n" },
      {} },
    { "two descriptions of one language",
      "<meta name=\"description\" content=\"First\">\n<meta name=\"description\" content=\"Second\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"description\" content=\"First\">\n<meta name=\"description\" content=\"Second\">\n" },
      {} },
    { "a description that is the microdata one too",
      "<meta name=\"description\" itemprop=\"description\" content=\"Own\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"description\" itemprop=\"description\" content=\"Own\">" },
      {} },
    { "a description in a name= tag, after an http-equiv one",
      "<meta http-equiv=\"description\" content=\"HE\">\n<meta name=\"description\" content=\"N\">\n",
      "<p>Text</p>\n",
      { "<meta http-equiv=\"description\" content=\"HE\">\n<meta name=\"description\" content=\"N\">\n" },
      {} },
    { "keywords in two languages",
      "<meta name=\"keywords\" lang=\"en\" content=\"bread\" data-set=\"1\">\n"
      "<meta name=\"keywords\" lang=\"fr\" content=\"pain\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"keywords\" lang=\"en\" content=\"bread\" data-set=\"1\">\n"
        "<meta name=\"keywords\" lang=\"fr\" content=\"pain\">\n" },
      {} },
    { "a comment naming the closing body tag after it",
      "",
      "<p>Text</p>\n",
      { "<!--code_set--><!--/code_set--></body>\n<!-- end </body> -->" },
      { "<!-- end <!--code_set-->" },
      "<!-- end </body> -->\n" },
    { "a script naming the closing body tag after it",
      "",
      "<p>Text</p>\n",
      { "<!--code_set--><!--/code_set--></body>\n<script>var s = \"</body>\";</script>" },
      { "\"<!--code_set-->" },
      "<script>var s = \"</body>\";</script>\n" },
};

std::vector<const Row *> allRows()
{
    std::vector<const Row *> rows;
    for (const auto &table :
         { std::span<const Row>(kMetaRows), std::span<const Row>(kImageRows), std::span<const Row>(kDescriptionRows) })
        for (const Row &row : table)
            rows.push_back(&row);
    return rows;
}

void expectMeaningKept(const Row &row, const QByteArray &written)
{
    for (const QByteArray &kept : row.kept)
        EXPECT_TRUE(written.contains(kept)) << "lost: " << kept.toStdString() << "\nin:\n" << written.toStdString();
    for (const QByteArray &absent : row.absent)
        EXPECT_FALSE(written.contains(absent)) << "written: " << absent.toStdString() << "\nin:\n"
                                               << written.toStdString();
}

class UnchangedPageTest : public SiteFixture
{
};

} // namespace

QString fileOf(size_t index)
{
    return u"Page"_s + QString::number(index) + u".html"_s;
}

TEST_F(UnchangedPageTest, OpeningAndApplyingWithOnlyTheTitleEditedKeepsWhatThePageMeans)
{
    const std::vector<const Row *> rows = allRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->name);
        const PageRecord record = page(fileOf(i), pageOf(*rows[i]));
        // The second time from what the first apply stored and wrote.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
            ASSERT_TRUE(values);
            values->title = u"Edited"_s;
            const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, SiteValues(), *values);
            ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved);
            // The first apply wrote what the second would.
            EXPECT_EQ(result.written, round == 1);
            const QByteArray written = site.read(fileOf(i));
            ASSERT_TRUE(written.contains("<title>Edited</title>"));
            expectMeaningKept(*rows[i], written);
        }
    }
}

TEST_F(UnchangedPageTest, ReapplyingWithNothingStoredKeepsWhatThePageMeans)
{
    const std::vector<const Row *> rows = allRows();
    const auto publish = [&] {
        for (size_t i = 0; i < rows.size(); ++i)
            site.write(fileOf(i), pageOf(*rows[i]));
    };
    publish();
    // The first run stores what the pages say of themselves; the second meets them re-published.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
        ASSERT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        QStringList files;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]->name);
            expectMeaningKept(*rows[i], site.read(fileOf(i)));
            files.append(fileOf(i));
        }
        // Run again on the pages as this run left them: nothing to write.
        const QHash<QString, FileIdentity> before = identitiesOf(site, files);
        ReapplyBatch again(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
        ASSERT_TRUE(again.Prepare());
        while (!again.Tick()) { }
        EXPECT_EQ(identitiesOf(site, files), before);
        publish();
    }
}

// Pages as above with one value changed by the user, applied, then re-published by the site's
// builder and re-applied from the store: the change holds for the whole page, and the rest of
// what the page says stays.
namespace {

struct EditedRow
{
    const char *name;
    QByteArray head; // inside <head>, after the title
    std::function<void(EditorValues &)> edit;
    std::vector<QByteArray> kept;
    std::vector<QByteArray> absent;
};

const EditedRow kEditedRows[] = {
    { "Index checked on a page of two robots tags",
      "<meta name=\"robots\" content=\"noindex, noarchive\">\n<meta name=\"robots\" content=\"follow\">\n",
      [](EditorValues &v) {
          EXPECT_FALSE(v.index);
          v.index = true;
      },
      { "<meta name=\"robots\" content=\"follow,index,noarchive\">" },
      { "noindex", "content=\"follow\"" } },
    { "Index unchecked on a page of two robots tags",
      "<meta name=\"robots\" content=\"index, follow, noarchive\">\n<meta name=\"robots\" content=\"nosnippet\">\n",
      [](EditorValues &v) {
          EXPECT_TRUE(v.index);
          v.index = false;
      },
      { "<meta name=\"robots\" content=\"follow,noindex,noarchive,nosnippet\">" },
      { "content=\"nosnippet\"", "content=\"index", ",index" } },
    { "Follow unchecked on a page of robots tags parted by spaces and semicolons",
      "<meta name=\"robots\" content=\"noarchive max-snippet: 20\">\n<meta name=\"robots\" content=\"follow; "
      "noimageindex\">\n",
      [](EditorValues &v) {
          EXPECT_TRUE(v.follow);
          v.follow = false;
      },
      { "<meta name=\"robots\" content=\"nofollow,index,noarchive,max-snippet: 20,noimageindex\">" },
      { "follow;", "\"follow," } },
    { "Follow checked on a page of an empty value before a comma, then none",
      "<meta name=\"robots\" content=\"max-snippet:, none\">\n",
      [](EditorValues &v) {
          EXPECT_FALSE(v.index);
          EXPECT_FALSE(v.follow);
          v.follow = true;
      },
      { "<meta name=\"robots\" content=\"follow,noindex,max-snippet:\">" },
      { ",index", "none" } },
    { "a description edited where an http-equiv one comes first",
      "<meta http-equiv=\"description\" content=\"HE\">\n<meta name=\"description\" content=\"N\">\n",
      [](EditorValues &v) {
          EXPECT_EQ(v.description, u"N"_s);
          v.description = u"Edited"_s;
      },
      { "<meta http-equiv=\"description\" content=\"HE\">\n<meta name=\"description\" content=\"Edited\">\n" },
      { "content=\"N\"" } },
    { "a description edited where an http-equiv one comes after",
      "<meta name=\"description\" content=\"N\">\n<meta http-equiv=\"description\" content=\"HE\">\n",
      [](EditorValues &v) {
          EXPECT_EQ(v.description, u"N"_s);
          v.description = u"Edited"_s;
      },
      { "<meta name=\"description\" content=\"Edited\">\n<meta http-equiv=\"description\" content=\"HE\">\n" },
      { "content=\"N\"" } },
    { "keywords edited beside http-equiv keywords in capitals",
      "<META HTTP-EQUIV=\"Keywords\" CONTENT=\"old, words\">\n<meta name=\"keywords\" content=\"bread\">\n",
      [](EditorValues &v) {
          EXPECT_EQ(v.keywords, u"bread"_s);
          v.keywords = u"bread, rolls"_s;
      },
      { "<META HTTP-EQUIV=\"Keywords\" CONTENT=\"old, words\">\n<meta name=\"keywords\" content=\"bread, rolls\">\n" },
      { "content=\"bread\"" } },
    { "a description edited where the page has only an http-equiv one",
      "<meta http-equiv=\"description\" content=\"HE\">\n",
      [](EditorValues &v) {
          EXPECT_EQ(v.description, u"HE"_s);
          v.description = u"Edited"_s;
      },
      { "<meta http-equiv=\"description\" content=\"Edited\">" },
      { "content=\"HE\"", "name=\"description\"" } },
};

QByteArray pageOf(const EditedRow &row)
{
    return pageOf(Row { row.name, row.head, "<p>Text</p>\n", {}, {} });
}

void expectEditKept(const EditedRow &row, const QByteArray &written)
{
    expectMeaningKept(Row { row.name, {}, {}, row.kept, row.absent }, written);
}

} // namespace

TEST_F(UnchangedPageTest, AnEditAppliedHoldsForTheWholePage)
{
    for (size_t i = 0; i < std::size(kEditedRows); ++i) {
        const EditedRow &row = kEditedRows[i];
        SCOPED_TRACE(row.name);
        const PageRecord record = page(fileOf(i), pageOf(row));
        std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        row.edit(*values);
        ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), *values).status, PageApplier::ApplyResult::Saved);
        expectEditKept(row, site.read(fileOf(i)));
        // Applied again as stored: nothing more to write.
        values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        const PageApplier::ApplyResult again = PageApplier::ApplyChanges(db, record, SiteValues(), *values);
        EXPECT_EQ(again.status, PageApplier::ApplyResult::Saved);
        EXPECT_FALSE(again.written);
    }
}

TEST_F(UnchangedPageTest, AStoredEditReappliedToTheRepublishedPageHoldsForTheWholePage)
{
    QStringList files;
    for (size_t i = 0; i < std::size(kEditedRows); ++i) {
        const EditedRow &row = kEditedRows[i];
        SCOPED_TRACE(row.name);
        const PageRecord record = page(fileOf(i), pageOf(row));
        std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        row.edit(*values);
        ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), *values).status, PageApplier::ApplyResult::Saved);
        // The site's builder publishes the page anew, as it was.
        site.write(fileOf(i), pageOf(row));
        files.append(fileOf(i));
    }
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    for (size_t i = 0; i < std::size(kEditedRows); ++i) {
        SCOPED_TRACE(kEditedRows[i].name);
        expectEditKept(kEditedRows[i], site.read(fileOf(i)));
    }
    const QHash<QString, FileIdentity> before = identitiesOf(site, files);
    ReapplyBatch again(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(again.Prepare());
    while (!again.Tick()) { }
    EXPECT_EQ(identitiesOf(site, files), before);
}

// Robots values of every shape, as pages may hold them: an unchanged apply writes what a second
// one finds already written.
namespace {

QByteArray randomRobotsValue(std::mt19937 &random)
{
    static const char *const words[] = {
        "index",
        "noindex",
        "follow",
        "nofollow",
        "none",
        "NONE",
        "all",
        "noarchive",
        "NoArchive",
        "nosnippet",
        "foo",
        "Bar",
        "a&amp;b",
        "max-snippet:",
        "max-snippet:20",
        "20",
        "-1",
        "max-image-preview:",
        "max-image-preview:large",
        "large",
        "unavailable_after:",
        "Friday",
        "25-Jun-2038",
        "15:00:00",
        "PST",
        "foo:",
        "x:1",
        ":",
        "noindex:",
        "none:",
    };
    static const char *const separators[] = { ",", ";", " ", ", ", "; ", " ,", "\t", ",,", ",;" };
    const auto pick = [&random](const auto &from) {
        return QByteArray(from[std::uniform_int_distribution<size_t>(0, std::size(from) - 1)(random)]);
    };
    const auto chance = [&random](int percent) { return std::uniform_int_distribution(1, 100)(random) <= percent; };
    QByteArray value = chance(10) ? pick(separators) : QByteArray();
    const int count = std::uniform_int_distribution(1, 10)(random);
    for (int i = 0; i < count; ++i)
        value += (i > 0 ? pick(separators) : QByteArray()) + pick(words);
    return chance(10) ? value + pick(separators) : value;
}

} // namespace

TEST_F(UnchangedPageTest, ASecondUnchangedApplyOfAnyRobotsValueWritesNothing)
{
    std::mt19937 random(61);
    for (int i = 0; i < 3000; ++i) {
        const QByteArray robots = randomRobotsValue(random);
        SCOPED_TRACE(robots.toStdString());
        const QString file = u"Robots"_s + QString::number(i) + u".html"_s;
        const PageRecord record = page(
            file, pageOf(Row { "", "<meta name=\"robots\" content=\"" + robots + "\">\n", "<p>Text</p>\n", {}, {} }));
        QByteArray first;
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            const std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
            ASSERT_TRUE(values);
            const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, SiteValues(), *values);
            ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved);
            if (round == 1) {
                first = site.read(file);
                // It means to search engines what the page did.
                HTMLFileParser written;
                ASSERT_TRUE(written.LoadString(QString::fromUtf8(first)));
                const RobotsDirectives read = PageRobots(written);
                ASSERT_EQ(read.index, values->index);
                ASSERT_EQ(read.follow, values->follow);
            } else {
                ASSERT_EQ(site.read(file), first);
                ASSERT_FALSE(result.written);
            }
        }
    }
}
