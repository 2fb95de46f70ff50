/*
 * Tests PageValues::ApplyTo in two ways. The first works on files: it loads a page, applies a
 * value set, saves it, compares the bytes of repeated runs, and then lets outside programs judge
 * the result. The second works on text in memory and takes the HTMLFileParser setters, called in a
 * fixed order, as the measure of what ApplyTo must produce. Both draw on the same fixtures and
 * value sets, so an entry added to kFixtures is tested both ways.
 */
#include "site/HTMLFileParser.h"
#include "site/PageValues.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Every fixture page under every value set, with the conversion switch on and off: applying once,
// twice and three times gives the same bytes, leaves one tag of each name and one block of each
// kind, and the page reads, to Python's HTML parser and to xmllint, as it did before.
namespace {

struct Fixture
{
    QString file;
    QString encoding; // for Python
    // Whether the page must be well-formed XML after an apply; the other pages are not held to
    // that.
    bool xhtml;
};

const Fixture kFixtures[] = {
    { u"rewrite/xhtml-strict.html"_s, u"utf-8"_s, true },  { u"rewrite/html4-upper.html"_s, u"utf-8"_s, false },
    { u"legacy-1252-crlf.html"_s, u"cp1252"_s, false },    { u"rewrite/earlier-version.html"_s, u"utf-8"_s, false },
    { u"rewrite/earlier-head.html"_s, u"utf-8"_s, false }, { u"rewrite/iso-2022-jp.html"_s, u"iso2022_jp"_s, false },
};

// Keys of the alt texts. trickyValues picks them by index, so the order here decides which text
// goes to which image.
const QString kSources[] = { u"Welcome_files/banner.png"_s, u"Welcome_files/photo.jpg"_s, u"images/logo.gif"_s,
                             u"images/map.gif"_s };

PageValues plainValues()
{
    PageValues values;
    values.footerCode = u"<script type=\"text/javascript\">track();</script>"_s;
    values.title = u"A new title"_s;
    values.description = u"Fresh bread"_s;
    values.keywords = u"bread, coffee"_s;
    values.customTags = { { u"author"_s, u"mine"_s } };
    values.contentLanguage = u"fr"_s;
    values.revisitAfter = u"7 days"_s;
    values.robots = u"follow,index"_s;
    for (const QString &source : kSources)
        values.altTexts.SetValue(source, u"Picture of "_s + source);
    // Closed with a slash because the code enters the page unchanged, and the XHTML fixture has to
    // stay well-formed around it.
    values.headCode = u"<link rel=\"stylesheet\" href=\"extra.css\" />"_s;
    return values;
}

// Markup characters, "$1", backslashes, non-ASCII and emoji in every value; code holding the
// page's closing tags and "-->" in comments and script strings.
PageValues trickyValues()
{
    PageValues values;
    // The CDATA section keeps the closing tags in the script string from breaking the XHTML page.
    // The comment puts a closing body tag ahead of the real one, so a plain search for the first
    // such tag would land inside this block on the next apply.
    values.footerCode = u"<!-- paste right before </body> -->\n<script type=\"text/javascript\">//<![CDATA[\n"
                        u"var t = \"</body> --> </html>\";\n//]]></script>"_s;
    // "$1" and "\1" can name captured groups in regular expression replacements. They must reach
    // the page as plain text, since the title is expected to read back exactly as given here.
    values.title = u"x <b> y & \"q\" 'a' $1 \\1 café 😀"_s;
    values.description = u"a > b"_s;
    values.keywords = u"<&> $1 \\ \"q\" crème"_s;
    values.customTags = { { u"author"_s, u"mine"_s }, { u"café"_s, u"crème & co"_s }, { u"R&D"_s, u"lab <1>"_s } };
    values.contentLanguage = u"de"_s;
    values.revisitAfter = QString();
    values.robots = u"nofollow,noindex"_s;
    values.altTexts.SetValue(kSources[0], u"<b>banner</b> & \"x\""_s);
    values.altTexts.SetValue(kSources[1], u"😀 'single' $1"_s);
    values.altTexts.SetValue(kSources[2], u"a > b \\"_s);
    values.altTexts.SetValue(kSources[3], u"&amp; &lt;"_s);
    values.headCode = u"<!-- paste right before </head> -->\n<script type=\"text/javascript\">//<![CDATA[\n"
                      u"var s = \"</head> --> <body>\";\n//]]></script>\n<link rel=\"shortcut icon\" "
                      u"href=\"/favicon.ico\" />"_s;
    return values;
}

PageValues emptyValues()
{
    PageValues values;
    // Only robots is set here. The test still asks for one title element and for both pairs of
    // code markers, so values without content must not make those disappear.
    values.robots = u"follow,index"_s;
    return values;
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(PAGELARK_SITE_TEST_DATA "/") + name);
    // Opened without text mode, so line ends and the page's own encoding arrive untouched. A
    // missing file throws, which fails the test instead of running it on an empty page.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture");
    return file.readAll();
}

QByteArray applied(const QString &path, const PageValues &values)
{
    // A new parser in each call means that only the file carries anything from one apply to the
    // next. A failed load, save or read gives an empty array, so a caller must check the first
    // result before comparing others with it.
    HTMLFileParser page;
    if (!page.LoadFile(FolderItem(path)))
        return {};
    values.ApplyTo(page);
    if (!page.SaveFile())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Read
{
    QString path;
    QString encoding;
    bool converted;
};

// What Python's HTML parser sees in each page, read in one run; empty without an answer.
QJsonArray structuresOf(const std::vector<Read> &pages)
{
    QJsonArray request;
    for (const Read &page : pages) {
        // Markup typed into the body comes alive with the conversion; the fixtures type only these.
        const QJsonArray ignored = page.converted ? QJsonArray { u"b"_s, u"i"_s } : QJsonArray();
        request.append(
            QJsonObject { { u"path"_s, page.path }, { u"encoding"_s, page.encoding }, { u"ignored"_s, ignored } });
    }
    QProcess process;
    process.start(QStandardPaths::findExecutable(u"python3"_s),
                  { QStringLiteral(PAGELARK_SITE_TEST_SCRIPTS "/page_structure.py") });
    process.write(QJsonDocument(request).toJson());
    // Ends the script's input; a script that reads to the end would otherwise wait until the time
    // limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

bool wellFormedXml(const QString &path)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(u"xmllint"_s), { u"--noout"_s, u"--nonet"_s, path });
    // An exit code has meaning only after a normal exit, so a crash is ruled out first. A timeout
    // counts as not well-formed.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The contents each meta name written by the values must have: one tag, or none for "".
std::vector<std::pair<QString, QString>> expectedMetas(const PageValues &values)
{
    std::vector<std::pair<QString, QString>> metas = {
        { u"description"_s, values.description },
        { u"keywords"_s, values.keywords },
        { u"content-language"_s, values.contentLanguage },
        { u"revisit-after"_s, values.revisitAfter },
        { u"robots"_s, values.robots },
    };
    // The reading is looked up by lower-case names, so "R&D" becomes "r&d". A custom name equal to
    // a fixed one would be listed twice with two contents, which the value sets of the first test
    // avoid.
    for (const auto &[name, content] : values.customTags)
        metas.emplace_back(name.toLower(), content);
    return metas;
}

TEST(PageApplyTable, EveryApplyIsStableAndLeavesThePageWhole)
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"xmllint"_s).isEmpty())
        GTEST_SKIP() << "python3 and xmllint (libxml2-utils) are needed";
    const std::pair<const char *, PageValues> valueSets[] = {
        { "plain", plainValues() },
        { "tricky", trickyValues() },
        { "empty", emptyValues() },
    };
    struct Case
    {
        const Fixture *page;
        std::string name;
        PageValues values;
        qsizetype before; // index of the original page's reading
        qsizetype after; // index of the applied page's reading
    };
    TempFolder folder;
    std::vector<Read> reads;
    std::vector<Case> cases;
    for (const Fixture &page : kFixtures) {
        const QByteArray original = fixture(page.file);
        const QString before = folder.write(page.file + u".original"_s, original);
        // Each fixture adds eight readings: two of the original, without and with ignored tags,
        // and six of applied pages, from three value sets with the switch off and on. The first
        // fixture takes indexes 0 to 7, and the second starts at 8.
        const qsizetype firstRead = qsizetype(reads.size());
        reads.push_back({ before, page.encoding, false });
        reads.push_back({ before, page.encoding, true });
        for (const auto &[setName, baseValues] : valueSets) {
            for (const bool convert : { false, true }) {
                // The last number is the index this case's reading will get, so nothing else may
                // be added to reads before the push below. The first plain case gets 2, its
                // converted twin 3.
                Case c { &page, page.file.toStdString() + " / " + setName + (convert ? " / converted" : ""), baseValues,
                         firstRead + (convert ? 1 : 0), qsizetype(reads.size()) };
                c.values.convertHTML = convert;
                SCOPED_TRACE(c.name);

                // The number gives each case its own file, kept for the reading after the loops.
                // It grows only once the case is stored, so the re-publish below hits the same
                // path.
                const QString path = folder.write(page.file + u"."_s + QString::number(cases.size()), original);
                const QByteArray first = applied(path, c.values);
                // Without this stop, applies that failed each time would compare as equal, empty
                // against empty.
                ASSERT_FALSE(first.isEmpty());
                EXPECT_EQ(applied(path, c.values), first) << "second apply";
                EXPECT_EQ(applied(path, c.values), first) << "third apply";
                // A re-publish brings the original bytes back; the apply gives the same page.
                folder.write(page.file + u"."_s + QString::number(cases.size()), original);
                EXPECT_EQ(applied(path, c.values), first) << "apply after a re-publish";

                const QString text = QString::fromLatin1(first); // the codes are ASCII
                // Every fixture has a head and a body: one block of each kind, holding the code.
                EXPECT_EQ(text.count(HTMLFileParser::kHeadCodeSetMarker, Qt::CaseInsensitive), 1);
                EXPECT_EQ(text.count(HTMLFileParser::kHeadCodeEndMarker, Qt::CaseInsensitive), 1);
                EXPECT_EQ(text.count(HTMLFileParser::kCodeSetMarker, Qt::CaseInsensitive), 1);
                EXPECT_EQ(text.count(HTMLFileParser::kCodeEndMarker, Qt::CaseInsensitive), 1);
                EXPECT_TRUE(text.contains(HTMLFileParser::kHeadCodeSetMarker + c.values.headCode +
                                          HTMLFileParser::kHeadCodeEndMarker));
                EXPECT_TRUE(text.contains(HTMLFileParser::kCodeSetMarker + c.values.footerCode +
                                          HTMLFileParser::kCodeEndMarker));
                if (page.xhtml) {
                    EXPECT_TRUE(wellFormedXml(path));
                }
                reads.push_back({ path, page.encoding, convert });
                cases.push_back(std::move(c));
            }
        }
    }

    const QJsonArray structures = structuresOf(reads);
    // The cases index into this array, so a short or empty answer has to end the test here.
    ASSERT_EQ(structures.size(), qsizetype(reads.size()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject was = structures.at(c.before).toObject();
        const QJsonObject is = structures.at(c.after).toObject();
        EXPECT_EQ(is.value(u"tags"_s).toArray(), was.value(u"tags"_s).toArray());
        EXPECT_EQ(is.value(u"titles"_s).toInt(), 1);
        EXPECT_EQ(is.value(u"title"_s).toString(), c.values.title);
        const QJsonObject metas = is.value(u"metas"_s).toObject();
        for (const auto &[name, content] : expectedMetas(c.values)) {
            // Empty content means no tag. A name absent from the reading also gives an empty
            // array, so the comparison needs no special case.
            const QJsonArray expected = content.isEmpty() ? QJsonArray() : QJsonArray { content };
            EXPECT_EQ(metas.value(name).toArray(), expected) << name.toStdString();
        }
    }
}

// The setters one by one, in the order the one-pass apply stands for.
void applyOneByOne(HTMLFileParser &page, const PageValues &values)
{
    // The order matters because later setters work on what earlier ones left. Conversion runs
    // before the tags and images, so an image typed as text in the body is a real one by the time
    // SetImages runs. Custom tags come after description and keywords but before robots, so when
    // names clash the later call writes last.
    page.SetAnalyticsCode(values.footerCode);
    if (values.convertHTML)
        page.ReplaceHTMLEntityBracketsWithBrackets();
    page.SetTitle(values.title);
    page.SetMetaTags(u"description"_s, values.description, false);
    page.SetMetaTags(u"keywords"_s, values.keywords, false);
    for (const auto &[name, content] : values.customTags)
        page.SetMetaTags(name, content, false);
    page.SetMetaTags(u"content-language"_s, values.contentLanguage, true);
    page.SetMetaTags(u"revisit-after"_s, values.revisitAfter, false);
    page.SetMetaTags(u"robots"_s, values.robots, false);
    page.SetImages(values.altTexts);
    page.SetHeadCode(values.headCode);
}

TEST(PageApplyTable, OnePassGivesTheBytesOfTheSettersOneByOne)
{
    // The fixtures pass through a file once to be decoded. From then on only text is used, which
    // keeps saving and encoding out of this comparison.
    QStringList pages;
    for (const Fixture &page : kFixtures) {
        HTMLFileParser parser;
        TempFolder folder;
        ASSERT_TRUE(parser.LoadFile(FolderItem(folder.write(u"p.html"_s, fixture(page.file)))));
        pages.append(parser.Content());
    }
    // Pages where one change meets another: markup the conversion brings to life, tags named
    // twice or like the page's own, blocks holding tags, and pages missing their head or body.
    pages << u"<head><title>t</title></head><body><p>&lt;img src=\"images/map.gif\"&gt; "
             u"&lt;meta name=\"description\" content=\"typed\"&gt; &lt;title&gt;x&lt;/title&gt;</p></body>"_s
          << u"<head><!--head_code_set--><meta name=\"robots\" content=\"x\"><title>in code</title>"
             u"<!--/head_code_set--></head><body><!--code_set--><img src=\"images/logo.gif\"></body>"_s
          << u"<div><meta name=\"author\" content=\"a\"><img src=\"images/logo.gif\" alt=\"\"></div>"_s
          << u"<HEAD><META NAME=\"ROBOTS\" CONTENT=\"none\"></HEAD><p>&amp;amp;lt;</p></BODY>"_s;
    // These names clash on purpose: author and Author differ only in case, robots is written again
    // later as a fixed name, and the empty description follows one just set. A single pass has to
    // settle them as the separate calls do.
    PageValues twice = trickyValues();
    twice.customTags = {
        { u"author"_s, u"x"_s }, { u"Author"_s, u"y"_s }, { u"robots"_s, u"custom"_s }, { u"description"_s, QString() }
    };
    const PageValues valueSets[] = { plainValues(), trickyValues(), emptyValues(), twice };
    for (const QString &html : std::as_const(pages)) {
        for (const PageValues &base : valueSets) {
            for (const bool convert : { false, true }) {
                PageValues values = base;
                values.convertHTML = convert;
                HTMLFileParser oneByOne;
                oneByOne.LoadString(html);
                applyOneByOne(oneByOne, values);
                HTMLFileParser onePass;
                onePass.LoadString(html);
                values.ApplyTo(onePass);
                EXPECT_EQ(onePass.Content(), oneByOne.Content()) << html.toStdString();
            }
        }
    }
}

} // namespace
