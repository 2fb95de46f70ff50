/*
 * Checks the exact bytes of pages after an apply, along with what the database holds and which
 * status and message come back. The tests write a page into the fixture's site, get EditorValues
 * from PageLoader or make them up, and pass them with SiteValues to PageApplier. Where a whole
 * site is run over, the database is committed first, then ReapplyBatch is prepared once and ticked
 * until it reports its end. Expected pages are spelled out in full, so a stray change anywhere in
 * the file fails the comparison.
 */
#include "mainwindow/PageApplier.h"

#include "mainwindow/PageLoader.h"
#include "mainwindow/ReapplyBatch.h"
#include "site/HTMLFileParser.h"
#include "site/SiteFinder.h"
#include "tests/mainwindow/SiteFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

// Pages in ISO-2022-JP and UTF-16 are shown and applied to in their own set, twice over to the same
// bytes; pages in sets that cannot be read, and applies whose changes the page has no place for, are
// refused without writing or storing the page's values.
namespace {

class PageApplierCharsetTest : public SiteFixture
{
protected:
    // Python's own ISO-2022-JP decoder, for a second opinion on what a written page says.
    static std::optional<QString> pythonDecoded(const QString &path)
    {
        QProcess python;
        // Python writes raw UTF-8 bytes to its output, so the locale of the machine has no say in
        // the result.
        python.start(QStandardPaths::findExecutable(u"python3"_s),
                     { u"-c"_s,
                       u"import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read()"
                       u".decode('iso2022_jp').encode('utf-8'))"_s,
                       path });
        // A Python that does not start, takes over 30 seconds, crashes or meets bytes it cannot
        // decode gives no value. Comparing that with the expected text then fails, where an empty
        // string might hide the cause.
        if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(python.readAllStandardOutput());
    }

    static QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
    {
        // No byte order mark is asked for, so the encoder adds none; the texts start with U+FEFF
        // themselves. UTF-32 pages are made here too, through the encoding passed in.
        QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
        return encoder(text);
    }
};

} // namespace

TEST_F(PageApplierCharsetTest, ISO2022JPPagesAreShownAndWrittenInTheirOwnSet)
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        GTEST_SKIP() << "python3 is needed";
    // The description's ※ holds a quote byte; the site code holds kanji and a yen sign.
    const QByteArray head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\">"
                            "<title>\x1B$BF|K\\8l\x1B(B</title>";
    // ESC $ B switches to two-byte characters and ESC ( B back to ASCII. Here 本 is the bytes of
    // "K\", so text between the switches looks like ASCII and must not be searched or replaced as
    // such.
    const QByteArray body = "<body><p>\x1B$BF|K\\8l\x1B(B</p><img src=\"\x1B$BF|\x1B(B.png\" alt=\"\x1B$BK\\\x1B(B\">";
    const QByteArray original =
        head + "<meta name=\"description\" content=\"Sale \x1B$B\"(\x1B(B now\"></head>" + body + "</body></html>";
    const PageRecord record = page(u"page.html"_s, original);
    const QString originalText =
        u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        u"charset=iso-2022-jp\"><title>日本語</title><meta name=\"description\" content=\"Sale "
        u"※ now\"></head><body><p>日本語</p><img src=\"日.png\" alt=\"本\"></body></html>"_s;
    // Has Python confirm the handwritten bytes before anything is applied, so that a slip in the
    // test's own page is not taken for one in the loader.
    ASSERT_EQ(pythonDecoded(record.file.Path()), originalText);

    std::optional<EditorValues> shown = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, u"日本語"_s);
    EXPECT_EQ(shown->description, u"Sale ※ now"_s);
    ASSERT_EQ(shown->images.size(), 1u);
    EXPECT_EQ(shown->images[0], std::pair(u"日.png"_s, u"本"_s));

    // The alternate text is the only page value changed; the title and the description go back
    // just as they were loaded.
    shown->images[0].second = u"New"_s;
    SiteValues siteValues;
    siteValues.headCode = u"<script>var s = \"中\";</script>"_s;
    // ASCII has no yen sign. ISO-2022-JP writes it by switching to ESC ( J, where the backslash
    // byte stands for ¥, and the 100 follows after the switch back.
    siteValues.footerCode = u"<p>¥100</p>"_s;
    // The description reads the same and keeps its bytes.
    const QByteArray expected = head + "<meta name=\"description\" content=\"Sale \x1B$B\"(\x1B(B now\">" +
        "<meta name=\"robots\" content=\"follow,index\">"
        "<!--head_code_set--><script>var s = \"\x1B$BCf\x1B(B\";</script><!--/head_code_set--></head>" +
        QByteArray(body).replace("alt=\"\x1B$BK\\\x1B(B\"", "alt=\"New\"") +
        "<!--code_set--><p>\x1B(J\\\x1B(B100</p><!--/code_set--></body></html>";
    const QString expectedText =
        u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        u"charset=iso-2022-jp\"><title>日本語</title>"
        u"<meta name=\"description\" content=\"Sale ※ now\"><meta name=\"robots\" content=\"follow,index\">"
        u"<!--head_code_set--><script>var s = \"中\";</script><!--/head_code_set--></head><body><p>日本語</p>"
        u"<img src=\"日.png\" alt=\"New\"><!--code_set--><p>¥100</p><!--/code_set--></body></html>"_s;
    // The second round works on the output of the first, which already holds the robots tag and
    // the marked code blocks. They have to be found and replaced in place; adding them again would
    // make the page grow with each apply.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, siteValues, *shown);
        ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved) << result.error.toStdString();
        EXPECT_EQ(site.read(u"page.html"_s), expected);
        EXPECT_EQ(pythonDecoded(record.file.Path()), expectedText);
    }
    const std::optional<EditorValues> again = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title, u"日本語"_s);
    EXPECT_EQ(again->description, u"Sale ※ now"_s);
    EXPECT_EQ(again->images[0], std::pair(u"日.png"_s, u"New"_s));
    EXPECT_EQ(db.GetDescription(record.pageId), u"Sale ※ now"_s);

    // A re-apply run, which reads the page on another thread, makes the same bytes: it finds them
    // there and writes nothing.
    ASSERT_TRUE(db.CommitDB());
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(run.Prepare());
    // Tick() returns true once the run has ended, so calling it over and over is what carries the
    // run to its end.
    while (!run.Tick()) { }
    EXPECT_EQ(run.Applied(), 0);
    EXPECT_EQ(run.UpToDate(), 1);
    EXPECT_TRUE(run.Failures().isEmpty());
    EXPECT_EQ(site.read(u"page.html"_s), expected);
}

TEST_F(PageApplierCharsetTest, UTF16PagesAreShownAndWrittenInTheirOwnSet)
{
    // The same text is encoded in both byte orders. The charset in the page says only utf-16, so
    // the order has to come from the mark at the start: FF FE for little-endian, FE FF for
    // big-endian.
    const QString original = u"\uFEFF<html><head><meta charset=\"utf-16\"><title>Caf\u00E9</title></head>"
                             u"<body><p>\u65E5\u672C</p></body></html>"_s;
    for (const auto encoding : { QStringConverter::Utf16LE, QStringConverter::Utf16BE }) {
        SCOPED_TRACE(encoding == QStringConverter::Utf16LE ? "little-endian" : "big-endian");
        const QString name = encoding == QStringConverter::Utf16LE ? u"le.html"_s : u"be.html"_s;
        const PageRecord record = page(name, utf16(original, encoding));
        std::optional<EditorValues> shown = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, u"Café"_s);
        shown->title = u"Caf\u00E9 \u4E2D"_s;
        shown->description = u"Fresh"_s;
        SiteValues siteValues;
        siteValues.headCode = u"<script>var s = \"\u4E2D\";</script>"_s;
        QString expected = original;
        // In the title, é becomes a named reference and 中 a numeric one, 0x4E2D being 20013,
        // although UTF-16 could hold both. The site's script keeps its 中 as typed, since
        // references are not resolved inside a script. The page's own paragraph is left alone.
        expected.replace(u"<title>Caf\u00E9</title></head>"_s,
                         u"<title>Caf&eacute; &#20013;</title><meta name=\"description\" content=\"Fresh\">"
                         u"<meta name=\"robots\" content=\"follow,index\"><!--head_code_set-->"
                         u"<script>var s = \"\u4E2D\";</script><!--/head_code_set--></head>"_s);
        // With no footer code the pair of markers is still written in front of the body's end tag,
        // just with nothing between.
        expected.replace(u"</body>"_s, u"<!--code_set--><!--/code_set--></body>"_s);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, siteValues, *shown);
            ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved) << result.error.toStdString();
            EXPECT_EQ(site.read(name), utf16(expected, encoding));
        }
        const std::optional<EditorValues> again = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->description, u"Fresh"_s);
    }
}

// A page in a set this program cannot read is not shown from its file and not written, and the apply
// says which set it is; nothing is stored, by the editor or by a re-apply run.
TEST_F(PageApplierCharsetTest, PagesInSetsThatCannotBeReadAreRefused)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString charset;
    };
    // The UTF-32 pages name no set, so only the byte order mark gives them away. The little-endian
    // mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to be tried first.
    // The ISO-2022-KR page is known by the set it names.
    const Case cases[] = {
        { "UTF-32 little-endian",
          utf16(u"\uFEFF<html><head><title>A</title></head></html>"_s, QStringConverter::Utf32LE), u"utf-32le"_s },
        { "UTF-32 big-endian", utf16(u"\uFEFF<html><head><title>A</title></head></html>"_s, QStringConverter::Utf32BE),
          u"utf-32be"_s },
        { "ISO-2022-KR",
          "\x1B$)C<html><head><meta charset=\"iso-2022-kr\"><title>\x0E\x31\x21\x0F</title></head></html>",
          u"iso-2022-kr"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so the page left for the run at the end is the last
        // one, in ISO-2022-KR.
        const PageRecord record = page(u"page.html"_s, c.bytes);
        EXPECT_FALSE(PageLoader::LoadPage(db, record.file, record.pageId));
        EditorValues values;
        values.title = u"New"_s;
        SiteValues siteValues;
        siteValues.headCode = u"<!-- head -->"_s;
        for (int round = 0; round < 2; ++round) {
            const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, siteValues, values);
            EXPECT_EQ(result.status, PageApplier::ApplyResult::PageMissing);
            EXPECT_EQ(result.error,
                      u"The page is written in "_s + c.charset +
                          u", which Pagelark can neither read nor write. Nothing was changed."_s);
            EXPECT_EQ(site.read(u"page.html"_s), c.bytes);
            // Covers both halves of an apply, the page's title and the site's head code; the
            // getters give an empty string where nothing is stored.
            EXPECT_EQ(db.GetTitle(record.pageId), QString());
            EXPECT_EQ(db.GetHeaderCodeForSite(siteId), QString());
        }
    }

    // A readable page next to the refused one shows that a failure does not stop the run: one page
    // is applied and one is listed as failed.
    site.write(u"a.html"_s, "<html><head><title>A</title></head><body>x</body></html>");
    ASSERT_TRUE(db.CommitDB());
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    EXPECT_EQ(run.Applied(), 1);
    ASSERT_EQ(run.Failures().size(), 1);
    EXPECT_EQ(run.Failures()[0].name, u"page.html"_s);
    EXPECT_TRUE(run.Summary().contains(u"page.html: The page is written in iso-2022-kr"_s));
    EXPECT_EQ(site.read(u"page.html"_s), cases[2].bytes);
}

// An apply that cannot put the user's own value into the page (no title element, no "</head>")
// writes nothing and stores none of the page's values; the site's code goes only where there is room.
TEST_F(PageApplierCharsetTest, ChangesThePageHasNoPlaceForAreNotReportedAsSaved)
{
    struct Case
    {
        const char *what;
        QByteArray page;
        QString title;
        QString footerCode;
        QString error; // "" when the apply goes through
    };
    // Only a value of the page's own that finds no place makes the apply fail, as in the first
    // case. The second page has no body end tag, so the footer code is left out and the title
    // still goes in. The third needs no title element, as no title is given. The last lacks the
    // head's end tag but holds the robots tag already, so nothing has to be inserted there.
    const Case cases[] = {
        { "no head and no title", "<html><body><p>x</p></body></html>", u"New"_s, QString(),
          u"Nothing was changed: the page has no title element for the title."_s },
        { "no body end: the title goes in without the footer code",
          "<html><head><title>Old</title></head><body><p>x</p></html>", u"New"_s, u"<p>f</p>"_s, QString() },
        { "no title element, none asked for", "<html><head></head><body><p>x</p></body></html>", QString(), QString(),
          QString() },
        { "no head end, but the tags are there already",
          "<html><title>Old</title><meta name=\"robots\" content=\"follow,index\"><body><p>x</p></body></html>",
          u"New"_s, QString(), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PageRecord record = page(u"page.html"_s, c.page);
        EditorValues values;
        values.title = c.title;
        SiteValues siteValues;
        siteValues.footerCode = c.footerCode;
        const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, siteValues, values);
        EXPECT_EQ(result.error, c.error);
        // The checks after this branch are for refusals: they expect the old bytes and no stored
        // title, which would be wrong for an apply that went through.
        if (c.error.isEmpty()) {
            EXPECT_EQ(result.status, PageApplier::ApplyResult::Saved);
            continue;
        }
        // A page that can be read but lacks the place gives SaveFailed, while one in a set that
        // cannot be read gives PageMissing.
        EXPECT_EQ(result.status, PageApplier::ApplyResult::SaveFailed);
        EXPECT_EQ(site.read(u"page.html"_s), c.page);
        EXPECT_EQ(db.GetTitle(record.pageId), QString());
    }
}
