/*
 * Writes small HTML pages into a temporary site, runs them through loading, applying and batch
 * re-applying, and compares the bytes that end up on disk. Tables of rows pair a page's markup
 * with byte strings to look for; a test turns a row into a file, and the expect helpers search the
 * result. One page goes through PageLoader::LoadPage, an optional change to the returned values,
 * then PageApplier::ApplyChanges; a whole folder goes through ReapplyBatch, prepared once and
 * ticked to its end. Both ways share the fixture's database, so what an apply stores feeds the
 * later runs of the same test.
 */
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

// One page and what is expected of it. The rows are filled in by position, so the order of the
// fields matters; tail and once have defaults and stand last so that rows without them can stop at
// absent.
struct Row
{
    // Shown in the trace of a failure; it never reaches the page.
    const char *name;
    QByteArray head; // inside <head>, after the title
    QByteArray body; // inside <body>
    std::vector<QByteArray> kept; // each must stand in the written page, byte for byte
    std::vector<QByteArray> absent; // none may
    QByteArray tail = {}; // after </body>, before </html>
    std::vector<QByteArray> once = {}; // each must stand in the written page exactly once
};

// Builds the file for a row. Nothing is escaped or balanced, so a row's head may leave an element
// open or close the head and start a second one, and the page then holds just that.
QByteArray pageOf(const Row &row)
{
    // The title is the same in all the pages, and is not the one the tests set, so finding
    // "Edited" in a file proves that an apply or a re-apply wrote it.
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Page</title>\n" + row.head +
        "</head>\n<body>\n" + row.body + "</body>\n" + row.tail + "</html>\n";
}

// Robots, revisit-after and content language.
const Row kMetaRows[] = {
    { "a noscript element left open around the end of the head",
      "<noscript><p>x\n",
      "<p>Text</p>\n",
      { "<noscript><p>x\n</head>" },
      { "<meta name=\"robots\"" } },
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

// An empty description or keywords tag of the page's own beside another: it stays the page's, and
// the other never takes its place.
const Row kEmptyOwnTagRows[] = {
    { "an empty description after an http-equiv one",
      "<meta http-equiv=\"description\" content=\"HE text\">\n<meta name=\"description\" content=\"\">\n",
      "<p>Text</p>\n",
      { "<meta http-equiv=\"description\" content=\"HE text\">\n<meta name=\"description\" content=\"\">\n" },
      { "name=\"description\" content=\"HE text\"" },
      {},
      { "content=\"HE text\"", "<meta name=\"description\" content=\"\">" } },
    { "a description without content before one with",
      "<meta name=\"description\">\n<meta name=\"description\" content=\"Real description\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"description\">\n<meta name=\"description\" content=\"Real description\">\n" },
      {},
      {},
      { "<meta name=\"description\">", "content=\"Real description\"" } },
    { "empty keywords after http-equiv ones",
      "<meta http-equiv=\"keywords\" content=\"old, words\">\n<meta name=\"keywords\" content=\"\">\n",
      "<p>Text</p>\n",
      { "<meta http-equiv=\"keywords\" content=\"old, words\">\n<meta name=\"keywords\" content=\"\">\n" },
      { "name=\"keywords\" content=\"old, words\"" },
      {},
      { "content=\"old, words\"", "<meta name=\"keywords\" content=\"\">" } },
    { "keywords without content before ones with",
      "<meta name=\"keywords\">\n<meta name=\"keywords\" content=\"bread, rolls\">\n",
      "<p>Text</p>\n",
      { "<meta name=\"keywords\">\n<meta name=\"keywords\" content=\"bread, rolls\">\n" },
      {},
      {},
      { "<meta name=\"keywords\">", "content=\"bread, rolls\"" } },
};

// Lazy-loaded images, as page builders and lazy-loading plugins write them: a placeholder src that
// many share, the real address in an attribute of the script's, and a noscript twin.
const char kSvgPlaceholder[] =
    "data:image/svg+xml,%3Csvg%20xmlns='http://www.w3.org/2000/svg'%20viewBox='0%200%201%201'%3E%3C/svg%3E";
// Stands as the src of photos 3 and 4 in lazyBody(), so their src alone cannot tell them apart.
const char kGifPlaceholder[] = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

// A page exported from a CMS: a logo with a text, twelve decorative icons and the photos.
QByteArray lazyBody()
{
    // The placeholders are char arrays, which + cannot join to a string literal; as QByteArray
    // they can be put together with the markup around them.
    const QByteArray svg = kSvgPlaceholder;
    // The body holds 18 images, the logo, 12 icons and 5 photos, each with a noscript twin: 36 img
    // tags. Changes here must be matched in lazyRows(), which lists the 18 in the same order.
    const QByteArray gif = kGifPlaceholder;
    // The logo has the same placeholder src as the icons but a text of its own, so a text looked
    // up by src would spread "Digital Plant" to twelve images that should stay empty, or the other
    // way round.
    QByteArray body = "<header><a href=\"/\"><img src=\"" + svg +
        "\" data-src=\"/media/logo.png\" alt=\"Digital Plant\" width=\"180\" height=\"40\">"
        "<noscript><img src=\"/media/logo.png\" alt=\"Digital Plant\" width=\"180\" height=\"40\"></noscript>"
        "</a></header>\n<ul class=\"features\">\n";
    // Icon n gets the address /media/icons/icon-n.svg in both its tags, for example icon-7.svg for
    // i = 7. That address is the one thing that sets one icon apart from the next.
    for (int i = 1; i <= 12; ++i) {
        const QByteArray icon = "/media/icons/icon-" + QByteArray::number(i) + ".svg";
        // The empty alt is deliberate content: it marks a decorative image and must come through
        // as it is.
        body += "<li><img class=\"lazyload\" src=\"" + svg + "\" data-src=\"" + icon +
            "\" alt=\"\"><noscript><img src=\"" + icon + "\" alt=\"\"></noscript></li>\n";
    }
    // The five photos name their real address in different ways: data-original for 1 and 2,
    // data-lazy-src for 3, data-srcset for 4 and data-src for 5. Photo 5 alone has a src that no
    // other image shares, /media/thumb-5.jpg, and the test of texts stored under an earlier src
    // depends on that.
    body += "</ul>\n"
            "<img class=\"lazy\" src=\"/media/grey.gif\" data-original=\"/media/photo-1.jpg\" alt=\"Seedlings\">"
            "<noscript><img src=\"/media/photo-1.jpg\" alt=\"Seedlings\"></noscript>\n"
            "<img class=\"lazy\" src=\"/media/grey.gif\" data-original=\"/media/photo-2.jpg\" alt=\"The nursery\">"
            "<noscript><img src=\"/media/photo-2.jpg\" alt=\"The nursery\"></noscript>\n"
            "<img src=\"" +
        gif +
        "\" data-lazy-src=\"/media/photo-3.jpg\" alt=\"Our team\">"
        "<noscript><img src=\"/media/photo-3.jpg\" alt=\"Our team\"></noscript>\n"
        "<img src=\"" +
        gif +
        "\" data-srcset=\"/media/photo-4-400.jpg 400w, /media/photo-4-800.jpg 800w\" sizes=\"100vw\" "
        "alt=\"Tulips\"><noscript><img srcset=\"/media/photo-4-400.jpg 400w, /media/photo-4-800.jpg 800w\" "
        "alt=\"Tulips\"></noscript>\n"
        "<img src=\"/media/thumb-5.jpg\" data-src=\"/media/photo-5.jpg\" alt=\"\">"
        "<noscript><img src=\"/media/photo-5.jpg\" alt=\"\"></noscript>\n";
    return body;
}

// The whole body is the string to be kept, so a single changed byte in any of its tags fails the
// row.
const Row kLazyImageRows[] = {
    { "lazy-loaded images with shared placeholders and noscript twins", "", lazyBody(), { lazyBody() }, {} },
};

// Joins the tables into one list. The pointers stay valid because the tables live as long as the
// program. A new table is tested only once it is named here.
std::vector<const Row *> allRows()
{
    // A row's place in this list also gives its page's file name, so a test must keep to one list
    // while it writes and reads its pages.
    std::vector<const Row *> rows;
    // The tables differ in length and so in type; as spans they share one type and fit into a
    // single list to loop over.
    for (const auto &table :
         { std::span<const Row>(kMetaRows), std::span<const Row>(kImageRows), std::span<const Row>(kDescriptionRows),
           std::span<const Row>(kEmptyOwnTagRows), std::span<const Row>(kLazyImageRows) })
        for (const Row &row : table)
            rows.push_back(&row);
    return rows;
}

// Checks a written page against its row by plain, case-sensitive search through the whole file,
// not only the head. It uses EXPECT throughout, so one bad row reports all its lost and unwanted
// strings and the test goes on to the next row.
void expectMeaningKept(const Row &row, const QByteArray &written)
{
    for (const QByteArray &kept : row.kept)
        EXPECT_TRUE(written.contains(kept)) << "lost: " << kept.toStdString() << "\nin:\n" << written.toStdString();
    // The strings are cut so that a wanted value does not match by accident. ",index" is not found
    // in "follow,noindex", since there an n follows the comma, and "\"follow," with its opening
    // quote is not found in "\"nofollow,".
    for (const QByteArray &absent : row.absent)
        EXPECT_FALSE(written.contains(absent)) << "written: " << absent.toStdString() << "\nin:\n"
                                               << written.toStdString();
    // A search for presence would pass a page in which the tag was written a second time; the
    // count fails both when it is lost and when it is doubled.
    for (const QByteArray &once : row.once)
        EXPECT_EQ(written.count(once), 1) << "not once: " << once.toStdString() << "\nin:\n" << written.toStdString();
}

// Gives these tests a suite name of their own. GoogleTest makes a new object for each test, so
// each starts with a new database and an empty site, and tests can use the same file names without
// meeting each other's pages.
class UnchangedPageTest : public SiteFixture
{
};

} // namespace

// Names the page of a row by its index, 7 giving "Page7.html". The same index must give the same
// name each time, because the page's record is looked up by this relative path and publishing anew
// has to replace the same file.
QString fileOf(size_t index)
{
    return u"Page"_s + QString::number(index) + u".html"_s;
}

// Takes the rows through both ways in turn: first each page alone, applied twice, then all of them
// in one batch over the folder. The batch has to come last, since it relies on the titles the
// applies stored.
TEST_F(UnchangedPageTest, OpeningAndApplyingWithOnlyTheTitleEditedKeepsWhatThePageMeans)
{
    const std::vector<const Row *> rows = allRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->name);
        // The record holds for both rounds: an apply changes what the file contains, not its path
        // or its page id.
        const PageRecord record = page(fileOf(i), pageOf(*rows[i]));
        // The second time from what the first apply stored and wrote.
        for (int round = 1; round <= 2; ++round) {
            // Adds the round to the row's name in a failure message, as the same checks run in
            // both.
            SCOPED_TRACE(round);
            // Loaded anew in each round, so that the second round sees the page the first one
            // wrote along with what it stored.
            std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
            ASSERT_TRUE(values);
            // In the second round this sets the title to what it already is, so that round as a
            // whole changes nothing.
            values->title = u"Edited"_s;
            const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, SiteValues(), *values);
            // Saved is the status even when there was nothing to write, as in the second round;
            // whether the file was touched is told by the written flag alone.
            ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved);
            // The first apply wrote what the second would.
            EXPECT_EQ(result.written, round == 1);
            const QByteArray written = site.read(fileOf(i));
            // Without this the checks below could pass on a page that was never written, since
            // many of the kept strings stand in the original too.
            ASSERT_TRUE(written.contains("<title>Edited</title>"));
            expectMeaningKept(*rows[i], written);
        }
    }
    // The site's builder publishes the pages anew, as they were, and they are re-applied from what
    // the applies stored.
    QStringList files;
    // Puts back the original bytes, with the title "Page" and none of the blocks an apply adds.
    // From here on only the database knows of the edit.
    for (size_t i = 0; i < rows.size(); ++i) {
        site.write(fileOf(i), pageOf(*rows[i]));
        files.append(fileOf(i));
    }
    // The batch is given the folder and the site, not a list of pages, and works through what it
    // finds there.
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    // Comes before the first Tick(), and a failure ends the test here, ahead of the loop below.
    ASSERT_TRUE(run.Prepare());
    // Each Tick() does a part of the work and returns true once the run is finished, so the loop
    // needs no body.
    while (!run.Tick()) { }
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->name);
        const QByteArray written = site.read(fileOf(i));
        // The files were reset to "Page" above, so this title can only have come from the store.
        EXPECT_TRUE(written.contains("<title>Edited</title>"));
        expectMeaningKept(*rows[i], written);
    }
}

// Leaves out the loader and the applier, so the first batch meets pages the database holds no
// values for and has to take them from the pages themselves. It must not fill the gaps with
// defaults that say something else, such as "index" on a page marked noindex.
TEST_F(UnchangedPageTest, ReapplyingWithNothingStoredKeepsWhatThePageMeans)
{
    const std::vector<const Row *> rows = allRows();
    // Writes the original pages over whatever stands in the folder, while the database keeps what
    // the runs have stored.
    const auto publish = [&] {
        for (size_t i = 0; i < rows.size(); ++i)
            site.write(fileOf(i), pageOf(*rows[i]));
    };
    publish();
    // The first run stores what the pages say of themselves; the second meets them re-published.
    for (int round = 1; round <= 2; ++round) {
        // Round 1 runs on original pages with an empty store, round 2 on original pages with a
        // filled one. The publishing at the end of round 1 is what makes the second differ from a
        // mere repeat.
        SCOPED_TRACE(round);
        // A batch object serves one run; each pass over the folder makes and prepares its own.
        ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
        ASSERT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        QStringList files;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]->name);
            // The title is not checked here, since nobody edits it in this test.
            expectMeaningKept(*rows[i], site.read(fileOf(i)));
            files.append(fileOf(i));
        }
        // Run again on the pages as this run left them: nothing to write.
        const QHash<QString, FileIdentity> before = identitiesOf(site, files);
        // This run finds its own kind of output, blocks and rewritten tags included, and must
        // recognise it as up to date.
        ReapplyBatch again(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
        ASSERT_TRUE(again.Prepare());
        while (!again.Tick()) { }
        // Comparing contents would not show a page saved again with equal bytes; the inode and the
        // time of writing do.
        EXPECT_EQ(identitiesOf(site, files), before);
        publish();
    }
}

// Pages as above with one value changed by the user, applied, then re-published by the site's
// builder and re-applied from the store: the change holds for the whole page, and the rest of
// what the page says stays.
namespace {

// A page, one change made to its loaded values, and what the file must then say. Only the head
// varies, as these rows are about tags there. The flag stands after once, so a row that sets it
// must also give once, if only as empty braces.
struct EditedRow
{
    // Serves for the trace only, as in Row.
    const char *name;
    QByteArray head; // inside <head>, after the title
    // Called between loading and applying. It first checks the value it is about to change, which
    // makes each row a test of what the loader reads from the page as well.
    std::function<void(EditorValues &)> edit;
    std::vector<QByteArray> kept;
    std::vector<QByteArray> absent;
    std::vector<QByteArray> once = {}; // each must stand exactly once
    // False for a field the user emptied: the store cannot tell that from one never set, and a
    // re-published page shows its own value again.
    bool holdsWhenRepublished = true;
};

// The lambdas capture nothing and the table is constant, so both tests below can use the same rows
// in any order.
const EditedRow kEditedRows[] = {
    { "Index checked on a page of two robots tags",
      "<meta name=\"robots\" content=\"noindex, noarchive\">\n<meta name=\"robots\" content=\"follow\">\n",
      [](EditorValues &v) {
          // The two tags are read as one: noindex from the first, follow from the second. Checking
          // Index swaps only that directive, giving "follow,index,noarchive" in a single tag, and
          // the second tag has to go or it would stand beside the new one.
          EXPECT_FALSE(v.index);
          v.index = true;
      },
      { "<meta name=\"robots\" content=\"follow,index,noarchive\">" },
      { "noindex", "content=\"follow\"" } },
    { "Index unchecked on a page of two robots tags",
      "<meta name=\"robots\" content=\"index, follow, noarchive\">\n<meta name=\"robots\" content=\"nosnippet\">\n",
      [](EditorValues &v) {
          // The directives the editor has no field for are gathered from both tags in page order,
          // so noarchive from the first comes before nosnippet from the second.
          EXPECT_TRUE(v.index);
          v.index = false;
      },
      { "<meta name=\"robots\" content=\"follow,noindex,noarchive,nosnippet\">" },
      { "content=\"nosnippet\"", "content=\"index", ",index" } },
    { "Follow unchecked on a page of robots tags parted by spaces and semicolons",
      "<meta name=\"robots\" content=\"noarchive max-snippet: 20\">\n<meta name=\"robots\" content=\"follow; "
      "noimageindex\">\n",
      [](EditorValues &v) {
          // The page never says index, so that part is written as the default. The 20 stays with
          // "max-snippet:" although a space parts them, while the space before "max-snippet:" does
          // divide two directives.
          EXPECT_TRUE(v.follow);
          v.follow = false;
      },
      { "<meta name=\"robots\" content=\"nofollow,index,noarchive,max-snippet: 20,noimageindex\">" },
      { "follow;", "\"follow," } },
    { "Follow checked on a page of an empty value before a comma, then none",
      "<meta name=\"robots\" content=\"max-snippet:, none\">\n",
      [](EditorValues &v) {
          // The comma ends the empty value, so none is a directive of its own and not the value of
          // max-snippet: both boxes start unchecked. Checking Follow must drop none altogether, as
          // it also says nofollow, and spell out the half that still holds:
          // "follow,noindex,max-snippet:".
          EXPECT_FALSE(v.index);
          EXPECT_FALSE(v.follow);
          v.follow = true;
      },
      { "<meta name=\"robots\" content=\"follow,noindex,max-snippet:\">" },
      { ",index", "none" } },
    { "a description edited where an http-equiv one comes first",
      "<meta http-equiv=\"description\" content=\"HE\">\n<meta name=\"description\" content=\"N\">\n",
      [](EditorValues &v) {
          // The tag with name= gives the description even though the http-equiv one comes first,
          // and the edit goes to the tag the value was read from.
          EXPECT_EQ(v.description, u"N"_s);
          v.description = u"Edited"_s;
      },
      { "<meta http-equiv=\"description\" content=\"HE\">\n<meta name=\"description\" content=\"Edited\">\n" },
      { "content=\"N\"" } },
    { "a description edited where an http-equiv one comes after",
      "<meta name=\"description\" content=\"N\">\n<meta http-equiv=\"description\" content=\"HE\">\n",
      [](EditorValues &v) {
          // The same two tags the other way round: the kind of tag decides, not its place.
          EXPECT_EQ(v.description, u"N"_s);
          v.description = u"Edited"_s;
      },
      { "<meta name=\"description\" content=\"Edited\">\n<meta http-equiv=\"description\" content=\"HE\">\n" },
      { "content=\"N\"" } },
    { "keywords edited beside http-equiv keywords in capitals",
      "<META HTTP-EQUIV=\"Keywords\" CONTENT=\"old, words\">\n<meta name=\"keywords\" content=\"bread\">\n",
      [](EditorValues &v) {
          // Attribute names and values in capitals are still recognised, but that tag is not the
          // one edited, so it must keep its capitals byte for byte.
          EXPECT_EQ(v.keywords, u"bread"_s);
          v.keywords = u"bread, rolls"_s;
      },
      { "<META HTTP-EQUIV=\"Keywords\" CONTENT=\"old, words\">\n<meta name=\"keywords\" content=\"bread, rolls\">\n" },
      { "content=\"bread\"" } },
    { "a description edited where the page has only an http-equiv one",
      "<meta http-equiv=\"description\" content=\"HE\">\n",
      [](EditorValues &v) {
          // With no name= tag to prefer, the http-equiv one supplies the value and takes the edit
          // itself. Adding a name= tag instead would leave the page with two descriptions that
          // disagree.
          EXPECT_EQ(v.description, u"HE"_s);
          v.description = u"Edited"_s;
      },
      { "<meta http-equiv=\"description\" content=\"Edited\">" },
      { "content=\"HE\"", "name=\"description\"" } },
    // A page may give a second description or keywords tag in its language (a theme's and an SEO
    // plugin's): an edit leaves the one tag search engines read. Those of other languages stay.
    { "a description edited where a theme and a plugin each give one",
      "<meta name=\"description\" content=\"d1\">\n<meta name=\"description\" content=\"d2\">\n",
      [](EditorValues &v) {
          // The first of the two is shown and edited, the second removed. The once entry counts
          // "name=\"description\"" and so also catches an added third tag, whatever its content.
          EXPECT_EQ(v.description, u"d1"_s);
          v.description = u"NEW"_s;
      },
      { "<meta name=\"description\" content=\"NEW\">\n" },
      { "content=\"d1\"", "content=\"d2\"" },
      { "name=\"description\"" } },
    { "a description edited where the second stands in a second head",
      "<meta name=\"description\" content=\"d1\">\n</head>\n<head>\n<meta name=\"description\" content=\"d2\">\n",
      [](EditorValues &v) {
          // The head text closes the first head and opens another, so a search for duplicates that
          // stopped at the first </head> would leave d2 in place. The markup between the two heads
          // has to stay.
          EXPECT_EQ(v.description, u"d1"_s);
          v.description = u"NEW"_s;
      },
      { "<meta name=\"description\" content=\"NEW\">\n</head>\n<head>\n" },
      { "content=\"d1\"", "content=\"d2\"" },
      { "name=\"description\"" } },
    { "keywords edited where two name= ones stand around an http-equiv one",
      "<meta name=\"keywords\" content=\"k1\">\n<meta http-equiv=\"keywords\" content=\"he\">\n"
      "<meta name=\"keywords\" content=\"k2\">\n",
      [](EditorValues &v) {
          // The duplicate is found past the http-equiv tag between them, which stays. That tag
          // does not upset the count, since "http-equiv=\"keywords\"" does not contain
          // "name=\"keywords\"".
          EXPECT_EQ(v.keywords, u"k1"_s);
          v.keywords = u"bread, rolls"_s;
      },
      { "<meta name=\"keywords\" content=\"bread, rolls\">\n<meta http-equiv=\"keywords\" content=\"he\">\n" },
      { "content=\"k1\"", "content=\"k2\"" },
      { "name=\"keywords\"" } },
    { "an English description edited beside a German one and one without lang",
      "<meta name=\"description\" lang=\"en\" content=\"Hello\">\n<meta name=\"description\" lang=\"de\" "
      "content=\"Hallo\">\n<meta name=\"description\" content=\"Old hello\">\n",
      [](EditorValues &v) {
          // The edit keeps the lang attribute of the tag it lands on. The tag without lang counts
          // as another of the same language and goes, as it would otherwise still give the old
          // text; the German one is left alone.
          EXPECT_EQ(v.description, u"Hello"_s);
          v.description = u"Hi"_s;
      },
      { "<meta name=\"description\" lang=\"en\" content=\"Hi\">\n"
        "<meta name=\"description\" lang=\"de\" content=\"Hallo\">\n" },
      { "content=\"Hello\"", "Old hello" } },
    { "a description emptied beside another, an http-equiv one and a German one",
      "<meta name=\"description\" content=\"d1\">\n<meta http-equiv=\"description\" content=\"HE\">\n"
      "<meta name=\"description\" lang=\"de\" content=\"Hallo\">\n<meta name=\"description\" content=\"d2\">\n",
      [](EditorValues &v) {
          // Emptying removes d1 and d2 together: if d2 stayed, it would become the page's
          // description. The http-equiv text must not be copied in to fill the gap, and the single
          // name= tag counted is the German one, so no empty tag is left behind either.
          EXPECT_EQ(v.description, u"d1"_s);
          v.description.clear();
      },
      { "<meta http-equiv=\"description\" content=\"HE\">\n<meta name=\"description\" lang=\"de\" "
        "content=\"Hallo\">\n" },
      { "content=\"d1\"", "content=\"d2\"" },
      { "name=\"description\"" },
      false },
};

// Fits the row into the other overload, which reads only the head, body and tail; the expectations
// are left empty because they play no part in building the page.
QByteArray pageOf(const EditedRow &row)
{
    return pageOf(Row { row.name, row.head, "<p>Text</p>\n", {}, {} });
}

// Hands the row's expectations to the check used for unedited pages. The empty braces before once
// fill the place of tail, which has to be given to reach the last field.
void expectEditKept(const EditedRow &row, const QByteArray &written)
{
    expectMeaningKept(Row { row.name, {}, {}, row.kept, row.absent, {}, row.once }, written);
}

} // namespace

// Applies each edit to a page of its own and checks the file at once, then loads and applies
// again. The row whose field is emptied runs here too, since the page is not published anew in
// between.
TEST_F(UnchangedPageTest, AnEditAppliedHoldsForTheWholePage)
{
    // The index is needed for the file name, hence no loop over the rows themselves.
    for (size_t i = 0; i < std::size(kEditedRows); ++i) {
        const EditedRow &row = kEditedRows[i];
        SCOPED_TRACE(row.name);
        const PageRecord record = page(fileOf(i), pageOf(row));
        std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        // The expectations inside the lambda report under the row's name, as the trace is already
        // set.
        row.edit(*values);
        ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), *values).status, PageApplier::ApplyResult::Saved);
        // Looked at before the second apply, which would otherwise be able to mend what the first
        // left wrong.
        expectEditKept(row, site.read(fileOf(i)));
        // Applied again as stored: nothing more to write.
        values = PageLoader::LoadPage(db, record.file, record.pageId);
        // The values are loaded again, not reused, so they come from the written page and the
        // store. A value that changed on its way through either would show as a second write.
        ASSERT_TRUE(values);
        const PageApplier::ApplyResult again = PageApplier::ApplyChanges(db, record, SiteValues(), *values);
        EXPECT_EQ(again.status, PageApplier::ApplyResult::Saved);
        EXPECT_FALSE(again.written);
    }
}

// Works in three passes: all pages are edited, applied and put back; one batch runs over them;
// then a second batch must leave them untouched. The checks wait until the whole batch is done,
// because it handles the folder as one.
TEST_F(UnchangedPageTest, AStoredEditReappliedToTheRepublishedPageHoldsForTheWholePage)
{
    QStringList files;
    for (size_t i = 0; i < std::size(kEditedRows); ++i) {
        const EditedRow &row = kEditedRows[i];
        SCOPED_TRACE(row.name);
        // No file is written for such a row, so the loop that reads the results has to pass over
        // it by the same condition, and its name must stay out of the list of files.
        if (!row.holdsWhenRepublished)
            continue;
        const PageRecord record = page(fileOf(i), pageOf(row));
        std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        // From here on the edit lives only in the database, once the page is overwritten below.
        row.edit(*values);
        ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), *values).status, PageApplier::ApplyResult::Saved);
        // The site's builder publishes the page anew, as it was.
        site.write(fileOf(i), pageOf(row));
        // Holds just the pages that exist, because identityOf() fails the test for a path it
        // cannot stat.
        files.append(fileOf(i));
    }
    // One run for all the pages: each must be given its own stored values and none of its
    // neighbours'.
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    for (size_t i = 0; i < std::size(kEditedRows); ++i) {
        SCOPED_TRACE(kEditedRows[i].name);
        if (kEditedRows[i].holdsWhenRepublished)
            expectEditKept(kEditedRows[i], site.read(fileOf(i)));
    }
    // Taken after the first batch, whose writes are expected; only those of the second would be
    // wrong.
    const QHash<QString, FileIdentity> before = identitiesOf(site, files);
    ReapplyBatch again(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(again.Prepare());
    while (!again.Tick()) { }
    EXPECT_EQ(identitiesOf(site, files), before);
}

// Lazy-loaded images: each is a row of its own, and a text given to one lands on it and its twin.
namespace {

// Gives the same bytes at each call, so tests may keep one copy and compare or publish it again
// later.
QByteArray lazyPage()
{
    return pageOf(Row { "lazy", {}, lazyBody(), {}, {} });
}

// The rows the editor shows for lazyPage(), as the page gives them.
std::vector<std::pair<QString, QString>> lazyRows()
{
    // One row for each image in page order, 1 + 12 + 5 = 18 for the 36 img tags: a noscript twin
    // gets no row of its own, and the source is the real address, not the placeholder.
    std::vector<std::pair<QString, QString>> rows { { u"/media/logo.png"_s, u"Digital Plant"_s } };
    // A null QString compares equal to an empty one, so this matches an alt that is there but
    // empty.
    for (int i = 1; i <= 12; ++i)
        rows.emplace_back(u"/media/icons/icon-%1.svg"_s.arg(i), QString());
    // Photo 4 has no single address, so the first candidate of its srcset, the 400w one, stands
    // for it. Photo 5 must stay last, since tests reach it with back().
    rows.insert(rows.end(),
                { { u"/media/photo-1.jpg"_s, u"Seedlings"_s },
                  { u"/media/photo-2.jpg"_s, u"The nursery"_s },
                  { u"/media/photo-3.jpg"_s, u"Our team"_s },
                  { u"/media/photo-4-400.jpg"_s, u"Tulips"_s },
                  { u"/media/photo-5.jpg"_s, QString() } });
    return rows;
}

// Lists the img tags of a page, each from "<img" to the next ">". That is enough for lazyBody(),
// where no attribute holds a bare ">": the SVG placeholder has it written as %3E.
QList<QByteArray> imageTagsOf(const QByteArray &page)
{
    QList<QByteArray> tags;
    // The length takes in the closing ">": a tag starting at 10 whose ">" is at 16 gives 16 + 1 -
    // 10 = 7 bytes. The next search starts one byte on, or it would find the same tag for ever.
    for (qsizetype at = page.indexOf("<img"); at >= 0; at = page.indexOf("<img", at + 1))
        tags.append(page.mid(at, page.indexOf('>', at) + 1 - at));
    return tags;
}

// Runs one batch over the whole folder, so it also handles pages a test wrote earlier. A failed
// ASSERT returns from this function only; the failure is recorded, but the calling test goes on.
void reapply(iwebDb &db, const TempFolder &site, qint64 siteId)
{
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
}

} // namespace

// Edits one icon out of the thirteen images that share a placeholder. Its lazy tag and its twin
// must both change, and nothing else may.
TEST_F(UnchangedPageTest, ATextGivenToOneLazyImageLandsOnItAndItsTwinAlone)
{
    const QByteArray published = lazyPage();
    const PageRecord record = page(u"lazy.html"_s, published);
    std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(values);
    // Checks the order and the sources as well as the texts, so an icon wrongly listed under its
    // placeholder would show here before any edit is made.
    EXPECT_EQ(values->images, lazyRows());
    EXPECT_TRUE(values->imagesWithOwnTexts.isEmpty());
    // Bound by reference, so setting alt changes the values that are applied below.
    for (auto &[source, alt] : values->images) {
        if (source == u"/media/icons/icon-7.svg"_s)
            alt = u"Seven"_s;
    }
    ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), *values).status, PageApplier::ApplyResult::Saved);
    const QByteArray applied = site.read(u"lazy.html"_s);
    const QList<QByteArray> before = imageTagsOf(published);
    const QList<QByteArray> after = imageTagsOf(applied);
    // The loop below walks both lists by one index, so they must be equally long; it also shows
    // that no img tag was added or lost.
    ASSERT_EQ(after.size(), before.size());
    QList<QByteArray> changed;
    // The tags are compared by position: the logo's are 0 and 1, those of icon n are 2n and 2n +
    // 1, so icon 7 should differ at 14 and 15 and nowhere else.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (after[i] != before[i])
            changed.append(after[i]);
    }
    // Both tags of the icon end in these bytes, one after data-src=" and the other after src=",
    // which lets one string serve the two checks below.
    const QByteArray icon = "/media/icons/icon-7.svg\" alt=\"Seven\">";
    // Ends the test on any other count, as the next lines index the first two entries.
    ASSERT_EQ(changed.size(), 2) << applied.toStdString();
    // The lazy tag comes first and must keep its class and its placeholder src: only the alt is
    // new.
    EXPECT_TRUE(changed[0].startsWith("<img class=\"lazyload\" src=\"data:") && changed[0].endsWith(icon));
    EXPECT_EQ(changed[1], "<img src=\"" + icon);

    // Applied again as loaded: nothing to write.
    values = PageLoader::LoadPage(db, record.file, record.pageId);
    // The text is now in the page and in the store under the icon's real address, and the two have
    // to agree for this apply to find nothing to do.
    ASSERT_TRUE(values);
    const PageApplier::ApplyResult again = PageApplier::ApplyChanges(db, record, SiteValues(), *values);
    EXPECT_EQ(again.status, PageApplier::ApplyResult::Saved);
    EXPECT_FALSE(again.written);

    // Published anew and re-applied from the store: the bytes of the first apply, and a second run
    // writes nothing.
    site.write(u"lazy.html"_s, published);
    // The text for icon 7 is gone from the file here, so the batch has to find the image again
    // from the stored source alone.
    reapply(db, site, siteId);
    // Compares the whole file, so the two ways of writing a page may not differ even in white
    // space or in the blocks they add.
    EXPECT_EQ(site.read(u"lazy.html"_s), applied);
    const QHash<QString, FileIdentity> identities = identitiesOf(site, { u"lazy.html"_s });
    reapply(db, site, siteId);
    EXPECT_EQ(identitiesOf(site, { u"lazy.html"_s }), identities);
}

// Earlier versions stored texts under the src: the one of an image's own still reaches it (and its
// twin), the placeholders' reach none, whether the page is opened and applied or re-applied.
TEST_F(UnchangedPageTest, TextsStoredUnderAnImagesEarlierSrcReachItUnlessItWasAPlaceholder)
{
    // Used for three files, so any difference between them comes from what was stored or how it
    // was applied, not from the page.
    const QByteArray published = lazyPage();
    // Keyed by src. It holds a text that must be ignored for each placeholder and one for a
    // thumbnail that belongs to a single image.
    Dictionary<QString> earlier;
    // Each of these is the src of several images: the SVG of 13, the GIF of 2 and grey.gif of 2. A
    // text stored under one could not say which image it was meant for, and must not replace the
    // texts the page itself gives.
    for (const char *placeholder : { kSvgPlaceholder, kGifPlaceholder, "/media/grey.gif" })
        earlier.SetValue(QString::fromLatin1(placeholder), u"Company logo"_s);
    // Only photo 5 has this src, so the text can be carried over to its real address,
    // /media/photo-5.jpg.
    earlier.SetValue(u"/media/thumb-5.jpg"_s, u"Tomatoes"_s);
    // What the page is once the user gives the photo that text.
    QByteArray expected;
    {
        // The wanted result is produced by the applier itself on a page with no earlier texts. The
        // block keeps its record and values apart from those of the loop below.
        const PageRecord given = page(u"given.html"_s, published);
        std::optional<EditorValues> values = PageLoader::LoadPage(db, given.file, given.pageId);
        ASSERT_TRUE(values);
        // The last row is photo 5, as in lazyRows().
        values->images.back().second = u"Tomatoes"_s;
        ASSERT_EQ(PageApplier::ApplyChanges(db, given, SiteValues(), *values).status, PageApplier::ApplyResult::Saved);
        expected = site.read(u"given.html"_s);
        // The two counts check the model page before anything is compared with it: the new text
        // must stand on the photo and its twin, and the logo must still have its own in both tags.
        ASSERT_EQ(expected.count("alt=\"Tomatoes\""), 2);
        ASSERT_EQ(expected.count("Digital Plant"), 2);
    }
    // Each way gets a file, and with it a page id, of its own, so the texts moved to new sources
    // by the first way cannot help the second.
    for (const bool reapplied : { false, true }) {
        SCOPED_TRACE(reapplied ? "re-applied" : "opened and applied");
        const QString name = reapplied ? u"reapplied.html"_s : u"applied.html"_s;
        const PageRecord record = page(name, published);
        // Stored before the page has been loaded even once, as if left by an earlier apply.
        ASSERT_TRUE(db.SetImages(record.pageId, earlier));
        if (reapplied) {
            // Takes in the other pages in the folder too; only this one is looked at afterwards.
            reapply(db, site, siteId);
        } else {
            const std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
            ASSERT_TRUE(values);
            std::vector<std::pair<QString, QString>> rows = lazyRows();
            // The only difference from the page's own rows. "Company logo" must not turn up on any
            // image, including the icons, whose texts are empty and might seem free to fill.
            rows.back().second = u"Tomatoes"_s;
            EXPECT_EQ(values->images, rows);
            // Nothing is edited between loading and applying, so "Tomatoes" can reach the file
            // only from the stored texts.
            ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), *values).status,
                      PageApplier::ApplyResult::Saved);
        }
        // The page does not contain its own file name, so pages of different names can be compared
        // byte for byte.
        EXPECT_EQ(site.read(name), expected);
        // The texts are stored under the images' sources now.
        Dictionary<QString> stored;
        db.GetImages(record.pageId, stored);
        // The empty default makes a missing key fail this line in the same way as a wrong text.
        EXPECT_EQ(stored.Lookup(u"/media/photo-5.jpg"_s, QString()), u"Tomatoes"_s);
        // The old key has to go, not just gain a partner, or the store would hold two texts for
        // one image.
        EXPECT_FALSE(stored.HasKey(u"/media/thumb-5.jpg"_s));
        EXPECT_FALSE(stored.HasKey(QString::fromLatin1(kSvgPlaceholder)));
    }
}

// Robots values of every shape, as pages may hold them: an unchanged apply writes what a second
// one finds already written.
namespace {

// Strings together 1 to 10 words with random separators, now and then with one more at either end.
// The generator is passed by reference so that its state moves on from call to call; a copy would
// give the same value each time.
QByteArray randomRobotsValue(std::mt19937 &random)
{
    // Besides whole directives there are loose parts, which become a value or a directive of their
    // own depending on what precedes them, as 20 does after "max-snippet:" or after "index". None
    // holds a quotation mark, since the value goes between two; "a&amp;b" tests that an entity is
    // not escaped a second time.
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
    // The doubled ones leave an empty directive between two words, and the mixed ones put two
    // kinds of separator side by side.
    static const char *const separators[] = { ",", ";", " ", ", ", "; ", " ,", "\t", ",,", ",;" };
    // Takes either array, as each has its own length. The distribution includes both ends, hence
    // the - 1: 9 separators give the indexes 0 to 8.
    const auto pick = [&random](const auto &from) {
        return QByteArray(from[std::uniform_int_distribution<size_t>(0, std::size(from) - 1)(random)]);
    };
    // Draws from 1 to 100, both included, so chance(10) holds for ten of the hundred numbers.
    const auto chance = [&random](int percent) { return std::uniform_int_distribution(1, 100)(random) <= percent; };
    // A leading separator gives a value that starts with an empty directive.
    QByteArray value = chance(10) ? pick(separators) : QByteArray();
    const int count = std::uniform_int_distribution(1, 10)(random);
    // A separator is drawn only from the second word on, so three words have two between them.
    for (int i = 0; i < count; ++i)
        value += (i > 0 ? pick(separators) : QByteArray()) + pick(words);
    return chance(10) ? value + pick(separators) : value;
}

} // namespace

// There is no expected text for a random value, so two properties are checked instead: the written
// tag means what the loaded page meant, and a second apply finds nothing left to change. A
// rewriting that only settles after several rounds would fail here.
TEST_F(UnchangedPageTest, ASecondUnchangedApplyOfAnyRobotsValueWritesNothing)
{
    // The fixed seed repeats the same values from run to run of one build. Another standard
    // library may draw others, since the distributions are not laid down to the number.
    std::mt19937 random(61);
    for (int i = 0; i < 3000; ++i) {
        // The row below has no name, so the value itself goes into the trace; it is all that is
        // needed to repeat a failure.
        const QByteArray robots = randomRobotsValue(random);
        SCOPED_TRACE(robots.toStdString());
        const QString file = u"Robots"_s + QString::number(i) + u".html"_s;
        const PageRecord record = page(
            file, pageOf(Row { "", "<meta name=\"robots\" content=\"" + robots + "\">\n", "<p>Text</p>\n", {}, {} }));
        // Declared outside the rounds because the second compares its file with what the first
        // wrote.
        QByteArray first;
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            // Constant, as nothing is edited: any change in the tag comes from reading it and
            // writing it back.
            const std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
            ASSERT_TRUE(values);
            const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, SiteValues(), *values);
            ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved);
            if (round == 1) {
                first = site.read(file);
                // It means to search engines what the page did.
                HTMLFileParser written;
                // The written page is parsed afresh and read by PageRobots(), so the check does
                // not depend on how the directives are ordered or parted.
                ASSERT_TRUE(written.LoadString(QString::fromUtf8(first)));
                const RobotsDirectives read = PageRobots(written);
                // In this round the values were loaded from the page as published, with nothing
                // stored yet, so they stand for its original meaning. ASSERT stops at the first
                // bad value instead of reporting many of the 3000.
                ASSERT_EQ(read.index, values->index);
                ASSERT_EQ(read.follow, values->follow);
            } else {
                // The bytes are compared as well as the flag, so a page that was changed while
                // being reported as unwritten would still be noticed.
                ASSERT_EQ(site.read(file), first);
                ASSERT_FALSE(result.written);
            }
        }
    }
}
