/*
 * Runs an HTML page parser through reads, edits and saves, on pages given as strings or as files
 * in a temporary folder. Many tests compare the whole text or the saved bytes with an expected
 * page, so a stray change outside the edited spot fails as surely as a wrong edit. Edits arrive in
 * three ways: through single setters, through one combined set of changes, or through a filled set
 * of page values that applies itself to the parser. Tables of cases drive the broader rules, with
 * a trace naming the failing row. File tests load, edit, save and then compare the bytes on disk,
 * since decoding and line ends matter only there.
 */
#include "site/HTMLFileParser.h"

#include "site/PageValues.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Gives the file's raw bytes, undecoded, so that tests can check encodings and line ends. A file
// that can't be opened throws, which fails the test at once instead of letting it go on with an
// empty page.
QByteArray fixture(const QString &name)
{
    // The folder is a macro that must expand to a string literal, because it is joined to the
    // slash at compile time.
    QFile file(QStringLiteral(PAGELARK_SITE_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture");
    return file.readAll();
}

// Builds a parser from text alone, with no file behind it. Tests that go on to save load from a
// file instead.
HTMLFileParser pageOf(const QString &html)
{
    HTMLFileParser page;
    page.LoadString(html);
    return page;
}

// Sets every value that the round trip test later looks for in the saved page. The six that become
// meta tags are description, keywords, the custom author, content language, revisit interval and
// robots; that test counts on exactly six.
PageValues fullValues()
{
    PageValues values;
    values.footerCode = u"<script>track();</script>"_s;
    // The "$1" and the backslash would be changed if the title were used as a regular expression's
    // replacement text. The quotes, ampersand and angle bracket need escaping, and the accented
    // letter checks characters outside ASCII.
    values.title = u"Café $1 \\ \"quoted\" & <b>"_s;
    values.description = u"Fresh \"bread\" & café"_s;
    values.keywords = u"bread, café"_s;
    values.customTags = { { u"author"_s, u"Zoë"_s } };
    values.contentLanguage = u"fr"_s;
    values.revisitAfter = u"7 days"_s;
    values.robots = u"index,follow"_s;
    values.altTexts.SetValue(u"Welcome_files/shapeimage_1.png"_s, u"Banner \"é\""_s);
    values.altTexts.SetValue(u"Welcome_files/photo.jpg"_s, u"New photo"_s);
    values.altTexts.SetValue(u"images/logo.gif"_s, u"Logo €"_s);
    values.headCode = u"<link rel=\"icon\" href=\"favicon.ico\">"_s;
    return values;
}

// Start tags of two pages as Python's HTML parser sees them, one per line; empty without Python.
std::pair<QStringList, QStringList> startTags(const QString &first, const QString &second)
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        return {};
    // Prints the tag name and its sorted attribute names but no values, so a tag whose alternate
    // text changed still gives the same line. A link with rel and href prints "link href rel" in
    // whatever order they were written. Self-closed tags go through the same handler, so both
    // spellings of an element print alike.
    const QString script = uR"(
import sys, html.parser
class P(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        print(tag, *sorted(k for k, v in attrs))
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
for index, path in enumerate(sys.argv[1:]):
    if index:
        print("----")
    P().feed(open(path, encoding="utf-8").read())
)"_s;
    QProcess process;
    process.start(python, QStringList { u"-c"_s, script, first, second });
    process.waitForFinished(30000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // The dashes are printed just before the second page's tags. If the process didn't start, or
    // failed before reaching the second page, they are absent and the caller gets two empty lists.
    const qsizetype separator = output.indexOf(u"----\n"_s);
    if (separator < 0)
        return {};
    // The separator with its line feed is five characters long, hence the offset. Each half ends
    // in a line feed, so splitting leaves one empty string at the end of both lists; the two
    // cancel out when sizes are compared.
    return { output.left(separator).split(u'\n'), output.mid(separator + 5).split(u'\n') };
}

} // namespace

TEST(HTMLFileParser, ReadsTheFirstTitleOnlyDecoded)
{
    HTMLFileParser page;
    TempFolder folder;
    ASSERT_TRUE(page.LoadFile(FolderItem(folder.write(u"p.html"_s, fixture(u"xhtml-page.html"_s)))));
    EXPECT_EQ(page.GetTitle(), u"Café & Bar “Le Nord”"_s);
    // The tag name is matched in any case, and a line break inside the title is kept as it is.
    EXPECT_EQ(pageOf(u"<TITLE>Two\nlines</TITLE>"_s).GetTitle(), u"Two\nlines"_s);
    EXPECT_EQ(pageOf(u"<p>no title</p>"_s).GetTitle(), QString());
    // A reference is decoded only if it is complete and stands for a character. The unknown name,
    // the one without a semicolon and the number zero all stay as typed, while hexadecimal 41
    // becomes "A".
    EXPECT_EQ(pageOf(u"<title>&bogus; &amp &#0; &#x41;</title>"_s).GetTitle(), u"&bogus; &amp &#0; A"_s);
}

TEST(HTMLFileParser, SetTitleReplacesOnlyTheFirstTitleText)
{
    // The closing title tag occurs three times here: in the real title, inside a script string and
    // in a drawing. A search that took the last one, or ran greedily, would swallow the script.
    const QString page = u"<head><title>Old</title><script>var s = \"</title>\";</script></head>"
                         u"<body><svg><title>Drawing</title></svg></body>"_s;
    HTMLFileParser parser = pageOf(page);
    // The dollar sign and backslash must arrive literally, while the ampersand and the accented
    // letter are written as references. Reading the title back decodes them to the same text.
    parser.SetTitle(u"$1 \\ & é"_s);
    EXPECT_EQ(parser.Content(),
              QString(page).replace(u"<title>Old</title>"_s, u"<title>$1 \\ &amp; &eacute;</title>"_s));
    EXPECT_EQ(parser.GetTitle(), u"$1 \\ & é"_s);

    // A page without a title isn't given one: setting it leaves the text unchanged.
    HTMLFileParser untitled = pageOf(u"<head></head>"_s);
    untitled.SetTitle(u"New"_s);
    EXPECT_EQ(untitled.Content(), u"<head></head>"_s);

    // An empty title element still counts as a place to write to, and its tags keep their
    // capitals.
    HTMLFileParser empty = pageOf(u"<TITLE></TITLE>"_s);
    empty.SetTitle(u"New"_s);
    EXPECT_EQ(empty.Content(), u"<TITLE>New</TITLE>"_s);
}

TEST(HTMLFileParser, ReadsMetaTags)
{
    // The tags mix capitals, spaces around a name, an http-equiv in place of a name, a repeated
    // description and an element whose name merely begins with "meta".
    HTMLFileParser page = pageOf(u"<head><META NAME=\"Description\" CONTENT=\"A &amp; B\">"
                                 u"<meta name=\" keywords \" content=\"k\">"
                                 u"<meta http-equiv=\"refresh\" content=\"0;url=Site/Welcome.html\">"
                                 u"<meta name=\"description\" content=\"later\"><metadata name=\"x\"></head>"_s);
    // A leftover entry shows that reading replaces what the dictionary held instead of adding to
    // it.
    Dictionary<QString> meta;
    meta.SetValue(u"stale"_s, u"dropped"_s);
    page.GetMetaData(meta);
    EXPECT_FALSE(meta.HasKey(u"stale"_s));
    EXPECT_FALSE(meta.HasKey(u"x"_s));
    // Description, keywords and refresh make three. The second description doesn't count again,
    // and the "metadata" element isn't a meta tag.
    EXPECT_EQ(meta.Count(), 3);
    // The first description is the page's (another may be for another language), read under its
    // name as the setters match it.
    EXPECT_EQ(meta.Value(u"description"_s), u"A & B"_s);
    EXPECT_EQ(meta.Value(u"keywords"_s), u"k"_s);
    // The page writes this name in lower case, so the lookup has to ignore case.
    EXPECT_EQ(meta.Value(u"Refresh"_s), u"0;url=Site/Welcome.html"_s);

    int start = 0;
    int length = 0;
    EXPECT_TRUE(page.HasMetaTag(u"keywords"_s, start, length));
    // The reported range covers the whole tag with both angle brackets, not just its content. The
    // name was found although the page writes it with spaces around it.
    EXPECT_EQ(page.Content().mid(start, length), u"<meta name=\" keywords \" content=\"k\">"_s);
    EXPECT_TRUE(page.HasMetaTag(u"DESCRIPTION"_s, start, length));
    // The opening head tag takes six characters, 0 to 5, so the first meta tag starts at 6. The
    // later description must not be the one reported.
    EXPECT_EQ(start, 6);
    // A miss sets both outputs to -1, overwriting the range left by the search before it. A caller
    // can't rely on old values surviving.
    EXPECT_FALSE(page.HasMetaTag(u"robots"_s, start, length));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(length, -1);
}

// What a page reads is worked out once and kept until its text changes: every way of changing the
// text must show in the next read.
TEST(HTMLFileParser, ReadsFollowEveryChangeOfTheText)
{
    // The second image is typed as character references, so it is plain text at first and y.png is
    // missing from the early reads.
    const QString first = u"<head><title>One</title><meta name=\"a\" content=\"1\"></head>"
                          u"<body><img src=\"x.png\" alt=\"X\"><p>&lt;img src=\"y.png\"&gt;</p></body>"_s;
    HTMLFileParser page = pageOf(first);
    // Captures the page by reference, so every call reads its present state. The result joins the
    // title, then each meta tag as name=content, then each image as source:text, giving "One a=1
    // x.png:X" for the first page. Calling it after each edit also means the next edit starts from
    // a page that has already been read.
    const auto read = [&page] {
        Dictionary<QString> meta;
        page.GetMetaData(meta);
        Dictionary<QString> images;
        page.GetImages(images);
        QStringList parts { page.GetTitle() };
        for (const auto &[name, content] : meta)
            parts << name + u"="_s + content;
        for (const auto &[source, alt] : images)
            parts << source + u":"_s + alt;
        return parts.join(u" "_s);
    };
    EXPECT_EQ(read(), u"One a=1 x.png:X"_s);
    page.SetTitle(u"Two"_s);
    EXPECT_EQ(read(), u"Two a=1 x.png:X"_s);
    page.SetMetaTags(u"b"_s, u"2"_s, false);
    EXPECT_EQ(read(), u"Two a=1 b=2 x.png:X"_s);
    // The conversion brings a typed image tag to life; the alternate texts of the same apply reach it.
    HTMLFileParser::Changes changes;
    changes.convertReferences = true;
    // The alternate texts are optional in a set of changes, so a dictionary has to be put in place
    // before entries can be added through the arrow.
    changes.altTexts = Dictionary<QString>();
    changes.altTexts->SetValue(u"y.png"_s, u"Y"_s);
    page.Apply(changes);
    EXPECT_EQ(read(), u"Two a=1 b=2 x.png:X y.png:Y"_s);
    // This replaces raw text, with no knowledge of titles, yet the title read next must follow it.
    page.ReplaceSimpleText(u"Two"_s, u"Three"_s);
    EXPECT_EQ(read(), u"Three a=1 b=2 x.png:X y.png:Y"_s);
    page.LoadString(first);
    EXPECT_EQ(read(), u"One a=1 x.png:X"_s);
    TempFolder folder;
    ASSERT_TRUE(page.LoadFile(FolderItem(folder.write(u"p.html"_s, "<head><title>File</title></head>"))));
    EXPECT_EQ(read(), u"File"_s);
    // The copy is taken right after a read, when results may already be kept. Changing the
    // original afterwards must leave the copy's title alone, so nothing kept may be shared in a
    // way that lets one parser alter the other.
    const HTMLFileParser copy = page;
    page.SetTitle(u"Changed"_s);
    EXPECT_EQ(copy.GetTitle(), u"File"_s);
    EXPECT_EQ(page.GetTitle(), u"Changed"_s);
}

TEST(HTMLFileParser, SetsMetaTags)
{
    // One call to set a meta tag: the page before, the three arguments, and the full page expected
    // after.
    struct Case
    {
        QString page;
        QString name;
        QString content;
        // Chooses which attribute names a newly written tag. It plays no part in finding the old
        // tag, as the rows for content-language and robots show.
        bool httpEquiv;
        QString expected;
    };
    const std::vector<Case> cases = {
        // Replaced: the old tag goes, the new one stands before "</head>".
        { u"<HEAD><META NAME=\"Author\" CONTENT=\"old\"><title>t</title></HEAD>"_s, u"author"_s, u"A \"new\" café"_s,
          false, u"<HEAD><title>t</title><meta name=\"author\" content=\"A &quot;new&quot; caf&eacute;\"></HEAD>"_s },
        // A description keeps its place and its other attributes.
        { u"<HEAD><META NAME=\"Description\" CONTENT=\"old\"><title>t</title></HEAD>"_s, u"description"_s,
          u"A \"new\" café"_s, false,
          u"<HEAD><META NAME=\"Description\" CONTENT=\"A &quot;new&quot; caf&eacute;\"><title>t</title></HEAD>"_s },
        // Found whichever attribute named it; written with the one asked for.
        { u"<head><meta name=\"content-language\" content=\"en\"></head>"_s, u"content-language"_s, u"fr"_s, true,
          u"<head><meta http-equiv=\"content-language\" content=\"fr\"></head>"_s },
        { u"<head><meta http-equiv=\"robots\" content=\"none\"></head>"_s, u"robots"_s, u"index,follow"_s, false,
          u"<head><meta name=\"robots\" content=\"index,follow\"></head>"_s },
        // Inserted.
        { u"<head>\n</head>"_s, u"keywords"_s, u"a, b"_s, false,
          u"<head>\n<meta name=\"keywords\" content=\"a, b\"></head>"_s },
        // Deleted by an empty content; nothing to delete changes nothing.
        { u"<head><meta name=\"keywords\" content=\"a\">\n</head>"_s, u"keywords"_s, QString(), false,
          u"<head>\n</head>"_s },
        { u"<head></head>"_s, u"keywords"_s, QString(), false, u"<head></head>"_s },
        // Every tag of the name gives way to the one new tag.
        { u"<head><meta name=\"a\" content=\"1\"><meta name=\"a\" content=\"2\"></head>"_s, u"a"_s, u"3"_s, false,
          u"<head><meta name=\"a\" content=\"3\"></head>"_s },
        // A name is escaped like a value.
        { u"<head></head>"_s, u"x\"y"_s, u"v"_s, false, u"<head><meta name=\"x&quot;y\" content=\"v\"></head>"_s },
        // Without "</head>" the page keeps its tag.
        { u"<meta name=\"keywords\" content=\"a\">"_s, u"keywords"_s, u"b"_s, false,
          u"<meta name=\"keywords\" content=\"a\">"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        HTMLFileParser page = pageOf(c.page);
        page.SetMetaTags(c.name, c.content, c.httpEquiv);
        EXPECT_EQ(page.Content(), c.expected);
    }

    // The doctype is in lower case, yet the page must still count as XHTML. New tags then end in "
    // />" instead of ">".
    HTMLFileParser xhtml = pageOf(u"<!doctype html public \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><head></head>"_s);
    ASSERT_TRUE(xhtml.isXHTML);
    xhtml.SetMetaTags(u"robots"_s, u"noindex"_s, false);
    EXPECT_TRUE(xhtml.Content().endsWith(u"<meta name=\"robots\" content=\"noindex\" /></head>"_s));
}

TEST(HTMLFileParser, SetsAlternateTextsBySource)
{
    // Six image tags cover the ways a tag can be written: double and single quotes, capitals, a
    // missing text, a repeated source, a self-closed tag, one ending in a backslash and slash, and
    // one whose source gets no text.
    const QString page = u"<img src=\"a.png\" alt=\"old\"><IMG SRC='b.png'>"
                         u"<img src=\"c.png\" alt=\"keep\" \\/><img src=\"a.png\">"
                         u"<img src=\"d.png\" alt=\"same &amp; kept\"/><img src=\"other.png\" alt=\"o\">"_s;
    HTMLFileParser parser = pageOf(page);
    Dictionary<QString> alts;
    alts.SetValue(u"a.png"_s, u"First & \"A\""_s);
    // This tag quotes its source with single quotes, and the new attribute follows suit. The
    // apostrophe in the text must therefore be written as a reference, or it would end the value
    // early.
    alts.SetValue(u"b.png"_s, u"it's B"_s);
    // The tag for this source ends in a backslash and slash, and such a tag is not edited. It is
    // still read, which is why the text found later is "keep".
    alts.SetValue(u"c.png"_s, u"ignored"_s);
    // Equals the page's text once that is decoded, so the tag keeps its exact spelling.
    alts.SetValue(u"d.png"_s, u"same & kept"_s);
    parser.SetImages(alts);
    EXPECT_EQ(parser.Content(),
              u"<img src=\"a.png\" alt=\"First &amp; &quot;A&quot;\"><IMG SRC='b.png' alt='it&#39;s B'>"
              u"<img src=\"c.png\" alt=\"keep\" \\/><img src=\"a.png\" alt=\"First &amp; &quot;A&quot;\">"
              u"<img src=\"d.png\" alt=\"same &amp; kept\"/><img src=\"other.png\" alt=\"o\">"_s);

    Dictionary<QString> read;
    parser.GetImages(read);
    // Six tags but five sources, because a.png appears twice and shares one entry.
    EXPECT_EQ(read.Count(), 5);
    EXPECT_EQ(read.Value(u"a.png"_s), u"First & \"A\""_s);
    EXPECT_EQ(read.Value(u"b.png"_s), u"it's B"_s);
    EXPECT_EQ(read.Value(u"c.png"_s), u"keep"_s);
}

TEST(HTMLFileParser, CodeBlocksAreReplacedNotRepeated)
{
    // Uppercase head and body tags, to show that the insertion points are found whatever the case.
    HTMLFileParser page = pageOf(u"<HEAD><title>t</title></HEAD><BODY><p>x</p></BODY>"_s);
    page.SetAnalyticsCode(u"one"_s);
    page.SetHeadCode(u"h1"_s);
    // The second call finds the markers left by the first and replaces what lies between them.
    // Code goes in raw, so "$1" and the backslash must come out unchanged and unescaped.
    page.SetAnalyticsCode(u"two $1 \\"_s);
    page.SetHeadCode(u"h2"_s);
    EXPECT_EQ(page.Content(),
              u"<HEAD><title>t</title><!--head_code_set-->h2<!--/head_code_set--></HEAD>"
              u"<BODY><p>x</p><!--code_set-->two $1 \\<!--/code_set--></BODY>"_s);
    // Empty code clears the block but leaves its markers, so a later call fills the same place
    // again instead of adding a second block.
    page.SetAnalyticsCode(QString());
    page.SetHeadCode(QString());
    EXPECT_EQ(page.Content(),
              u"<HEAD><title>t</title><!--head_code_set--><!--/head_code_set--></HEAD>"
              u"<BODY><p>x</p><!--code_set--><!--/code_set--></BODY>"_s);
    page.SetAnalyticsCode(u"back"_s);
    page.SetHeadCode(u"again"_s);
    EXPECT_EQ(page.Content(),
              u"<HEAD><title>t</title><!--head_code_set-->again<!--/head_code_set--></HEAD>"
              u"<BODY><p>x</p><!--code_set-->back<!--/code_set--></BODY>"_s);
}

TEST(HTMLFileParser, ConvertsCharacterReferencesToMarkup)
{
    // Brackets and quotes lose one level of escaping, the name being matched in any case. An
    // escaped ampersand can lose two: "&amp;amp;" becomes "&" and "&amp;amp;amp;" becomes "&amp;".
    // Yet "&amp;lt;" stops at "&lt;", so the order of replacements matters: handling ampersands
    // before brackets would turn it into a real "<".
    const QString original = u"<p>&lt;b&gt; &QUOT;q&quot; &amp;lt; &amp;amp; &amp;amp;amp;</p>"_s;
    HTMLFileParser page = pageOf(original);
    // Copies of a QString share one buffer until one of them is written to, so an edit in place
    // has to detach first.
    const QString before = page.Content();
    page.ReplaceHTMLEntityBracketsWithBrackets();
    EXPECT_EQ(page.Content(), u"<p><b> \"q\" &lt; & &amp;</p>"_s);
    // The text is edited in place, but never under a copy that someone still holds.
    EXPECT_EQ(before, original);
}

TEST(HTMLFileParser, ConversionNeverUnescapesTheAppliedValues)
{
    HTMLFileParser page = pageOf(u"<head><title>t</title></head><body><p>&lt;i&gt;x&lt;/i&gt;</p></body>"_s);
    PageValues values;
    // The conversion and the new values go in together, so the order inside the apply matters.
    // Were the conversion to run last, the description's "say &quot;hi&quot;" would turn into bare
    // quotes and the attribute would end after "say ".
    values.convertHTML = true;
    values.title = u"a < b"_s;
    values.description = u"say \"hi\""_s;
    values.ApplyTo(page);
    Dictionary<QString> meta;
    page.GetMetaData(meta);
    EXPECT_EQ(meta.Value(u"description"_s), u"say \"hi\""_s);
    EXPECT_EQ(page.GetTitle(), u"a < b"_s);
    EXPECT_TRUE(page.Content().contains(u"<p><i>x</i></p>"_s));
}

TEST(HTMLFileParser, FullApplyRoundTripsAndKeepsThePageParsing)
{
    TempFolder folder;
    // The same page is written twice: this copy stays untouched for the comparison of tags at the
    // end, while the other is edited.
    const QString original = folder.write(u"original.html"_s, fixture(u"xhtml-page.html"_s));
    const QString path = folder.write(u"Welcome.html"_s, fixture(u"xhtml-page.html"_s));
    const PageValues values = fullValues();
    // The second pass loads what the first one saved. Applying the same values again must find the
    // earlier tags and blocks and replace them, which is why the markers are later expected
    // exactly once.
    for (int pass = 0; pass < 2; ++pass) {
        HTMLFileParser page;
        ASSERT_TRUE(page.LoadFile(FolderItem(path)));
        values.ApplyTo(page);
        ASSERT_TRUE(page.SaveFile()) << page.LastSaveError().toStdString();
    }

    HTMLFileParser page;
    ASSERT_TRUE(page.LoadFile(FolderItem(path)));
    EXPECT_EQ(page.GetTitle(), values.title);
    Dictionary<QString> meta;
    page.GetMetaData(meta);
    EXPECT_EQ(meta.Value(u"description"_s), values.description);
    EXPECT_EQ(meta.Value(u"keywords"_s), values.keywords);
    EXPECT_EQ(meta.Value(u"author"_s), u"Zoë"_s);
    EXPECT_EQ(meta.Value(u"content-language"_s), u"fr"_s);
    EXPECT_EQ(meta.Value(u"robots"_s), u"index,follow"_s);
    Dictionary<QString> images;
    page.GetImages(images);
    EXPECT_EQ(images.Value(u"Welcome_files/shapeimage_1.png"_s), u"Banner \"é\""_s);
    EXPECT_EQ(images.Value(u"Welcome_files/photo.jpg"_s), u"New photo"_s);
    EXPECT_EQ(page.Content().count(u"<!--code_set-->"_s), 1);
    EXPECT_EQ(page.Content().count(u"<!--head_code_set-->"_s), 1);
    // Two tags in the page show this image, and both must carry the new text with its quotes and
    // accents written as references.
    EXPECT_EQ(page.Content().count(u"shapeimage_1.png\" alt=\"Banner &quot;&eacute;&quot;\""_s), 2);
    // The drawing's title and the script string below both look like places for the page title,
    // and both must come through untouched.
    EXPECT_TRUE(page.Content().contains(u"<svg width=\"10\" height=\"10\"><title>A drawing</title>"_s));
    EXPECT_TRUE(page.Content().contains(u"var label = \"</title>\";"_s));
    EXPECT_TRUE(page.Content().contains(u"<meta name=\"robots\" content=\"index,follow\" />"_s));

    auto [expected, actual] = startTags(original, path);
    // The list is empty without Python and also when the helper got no complete output. The checks
    // above have already run by then; only the comparison of tags is skipped.
    if (expected.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // The same elements, plus the six meta tags, the footer script and the head link of the apply.
    EXPECT_EQ(actual.size(), expected.size() + 8);
    EXPECT_EQ(actual.filter(u"meta"_s).size(), expected.filter(u"meta"_s).size() + 6);
    // Each removal checks that the added tag is there and takes it out, so that the remaining
    // lists can be compared line by line.
    EXPECT_TRUE(actual.removeOne(u"link href rel"_s));
    EXPECT_TRUE(actual.removeOne(u"script"_s));
    // Meta tags are dropped from both lists, as their number was checked above and edited ones may
    // have moved. What remains must match in content and in order.
    expected.removeIf([](const QString &line) { return line.startsWith(u"meta"_s); });
    actual.removeIf([](const QString &line) { return line.startsWith(u"meta"_s); });
    EXPECT_EQ(actual, expected);
}

TEST(HTMLFileParser, LegacyPageKeepsEveryByteOutsideTheEdits)
{
    TempFolder folder;
    // Kept as bytes, because the expected files below are built by replacing bytes in it, without
    // going through the parser's own decoding.
    const QByteArray original = fixture(u"legacy-1252-crlf.html"_s);
    const QString path = folder.write(u"index.htm"_s, original);
    HTMLFileParser page;
    ASSERT_TRUE(page.LoadFile(FolderItem(path)));
    EXPECT_EQ(page.encoding(), PageCodec::Encoding::Windows1252);
    EXPECT_FALSE(page.isXHTML);
    EXPECT_EQ(page.GetTitle(), u"Café – Accueil"_s);
    Dictionary<QString> meta;
    page.GetMetaData(meta);
    EXPECT_EQ(meta.Value(u"Description"_s), u"Café “Le Nord”"_s);

    page.SetAnalyticsCode(u"<p>footer</p>"_s);
    page.SetHeadCode(u"<style></style>"_s);
    page.SetTitle(u"Café – Accueil"_s); // unchanged: stays as written
    ASSERT_TRUE(page.SaveFile());

    QByteArray expected = original;
    // Line ends are the one change a save makes outside the edits: carriage return and line feed
    // pairs become single line feeds.
    expected.replace("\r\n", "\n");
    expected.replace("</BODY>", "<!--code_set--><p>footer</p><!--/code_set--></BODY>");
    expected.replace("</HEAD>", "<!--head_code_set--><style></style><!--/head_code_set--></HEAD>");
    EXPECT_EQ(folder.read(u"index.htm"_s), expected);

    HTMLFileParser again;
    ASSERT_TRUE(again.LoadFile(FolderItem(path)));
    // A second round on the file just saved, so its expected bytes start from the first round's
    // result. Accented letters and the euro sign are written as references, even where the page's
    // own encoding could hold them.
    again.SetMetaTags(u"keywords"_s, u"pain, café, 5 €"_s, false);
    Dictionary<QString> alts;
    alts.SetValue(u"images/logo.gif"_s, u"Logo ‰"_s);
    // None of the replacements below belongs to this source, so this entry must leave no trace of
    // its own in the saved bytes.
    alts.SetValue(u"images/map.gif"_s, u"Plan"_s);
    again.SetImages(alts);
    ASSERT_TRUE(again.SaveFile());
    QByteArray second = expected;
    // The page's keywords tag keeps its place.
    second.replace("<META NAME=\" keywords \" CONTENT=\"old, keywords\">",
                   "<META NAME=\" keywords \" CONTENT=\"pain, caf&eacute;, 5 &euro;\">");
    second.replace("<IMG SRC=\"images/logo.gif\" WIDTH=120 HEIGHT=40 ALT=\"Logo\">",
                   "<IMG SRC=\"images/logo.gif\" WIDTH=120 HEIGHT=40 ALT=\"Logo &permil;\">");
    EXPECT_EQ(folder.read(u"index.htm"_s), second);
}

TEST(HTMLFileParser, PagesWithoutHeadOrBodyAreLeftAlone)
{
    TempFolder folder;
    const QByteArray original = fixture(u"fragment.html"_s);
    const QString path = folder.write(u"fragment.html"_s, original);
    HTMLFileParser page;
    ASSERT_TRUE(page.LoadFile(FolderItem(path)));
    // Each of the four setters needs a place in the page: a closing body tag, a closing head tag
    // or a title. Finding none, they change nothing and report nothing, and the save must give
    // back the same bytes.
    page.SetAnalyticsCode(u"code"_s);
    page.SetHeadCode(u"head"_s);
    page.SetMetaTags(u"description"_s, u"new"_s, false);
    page.SetTitle(u"title"_s);
    ASSERT_TRUE(page.SaveFile());
    EXPECT_EQ(folder.read(u"fragment.html"_s), original);
}

TEST(HTMLFileParser, CarriageReturnsAnEditBringsInAreSavedAsLineFeeds)
{
    // Holds a place for every edit in the table: a head, a title, an image with an empty text, and
    // references for the conversion to turn into a tag.
    const QByteArray page = "<html><head><title>T</title></head><body><img src=\"a.png\" alt=\"\">"
                            "<p>x &lt;b&gt;</p></body></html>\n";
    struct Case
    {
        const char *what;
        std::function<void(HTMLFileParser &)> edit;
    };
    const std::vector<Case> cases {
        { "footer code", [](HTMLFileParser &p) { p.SetAnalyticsCode(u"<script>\r\nfoot()\r</script>"_s); } },
        { "head code", [](HTMLFileParser &p) { p.SetHeadCode(u"<style>\r</style>"_s); } },
        { "title", [](HTMLFileParser &p) { p.SetTitle(u"one\r\ntwo"_s); } },
        { "meta tag", [](HTMLFileParser &p) { p.SetMetaTags(u"description"_s, u"one\rtwo"_s, false); } },
        { "alternate text",
          [](HTMLFileParser &p) {
              Dictionary<QString> alts;
              alts.SetValue(u"a.png"_s, u"one\r\ntwo"_s);
              p.SetImages(alts);
          } },
        { "conversion, then footer code",
          [](HTMLFileParser &p) {
              // The conversion edits the text first and brings in no carriage return itself; the
              // footer code added after it does, and must still be noticed.
              p.ReplaceHTMLEntityBracketsWithBrackets();
              p.SetAnalyticsCode(u"\r"_s);
          } },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TempFolder folder;
        const QString path = folder.write(u"page.html"_s, page);
        HTMLFileParser parser;
        ASSERT_TRUE(parser.LoadFile(FolderItem(path)));
        // Saves once while the text has no carriage return, so those that the edit brings in
        // afterwards must be caught even though the text was already found free of them.
        ASSERT_TRUE(parser.SaveFile()); // nothing to change yet
        testCase.edit(parser);
        // Setters put the text in as given; the line ends change at the save and not before. The
        // check also makes sure that the case really tests something.
        ASSERT_TRUE(parser.Content().contains(u'\r'));
        ASSERT_TRUE(parser.SaveFile());
        const QByteArray saved = folder.read(u"page.html"_s);
        EXPECT_FALSE(saved.contains('\r'));
        // After the save the parser's own text matches the file, so the line ends were changed in
        // memory as well as on disk.
        EXPECT_EQ(QString::fromUtf8(saved), parser.Content());
    }
}

TEST(HTMLFileParser, BytesMadeReadyAheadAreSavedOnlyForTheTextTheyWereMadeOf)
{
    // A page in another encoding, with carriage returns, as a user's editor may leave it.
    const QByteArray page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                            "<title>Caf\xE9</title></head>\r\n<body><p>\xE0 la carte</p></body></html>\r\n";
    using MakeReady = void (fileParser::*)();
    // A step that runs between making the bytes ready and saving them. It receives the method used
    // for making ready, so that a case can call it again.
    struct Case
    {
        const char *what;
        std::function<void(HTMLFileParser &, MakeReady)> afterPrepare;
    };
    // Bytes made ahead are worth using only while the text is unchanged. An edit makes them stale,
    // a second preparation has to replace the first, and a copy assigned back must still save the
    // right page.
    const std::vector<Case> cases {
        { "saved as made ready", [](HTMLFileParser &, MakeReady) {} },
        { "edited after", [](HTMLFileParser &p, MakeReady) { p.SetTitle(u"Bistro \u00e0 vin\r\n"_s); } },
        { "made ready twice",
          [](HTMLFileParser &p, MakeReady ready) {
              p.SetTitle(u"Bistro"_s);
              (p.*ready)();
          } },
        { "copied, and the copy saved", [](HTMLFileParser &p, MakeReady) { p = HTMLFileParser(p); } },
    };
    // Made ready as bytes, or written ahead to the save's temporary file.
    for (const MakeReady ready : { &fileParser::PrepareSave, &fileParser::StageSave }) {
        for (const Case &testCase : cases) {
            SCOPED_TRACE(testCase.what);
            SCOPED_TRACE(ready == &fileParser::StageSave ? "written ahead" : "bytes made ahead");
            // Two folders get the same page. One parser prepares ahead and the other serves as the
            // reference, so the files must match whatever happened in between.
            TempFolder ahead;
            TempFolder plain;
            {
                // Both parsers live in an inner block, so they are destroyed before the folder is
                // listed below.
                HTMLFileParser prepared;
                HTMLFileParser parser;
                ASSERT_TRUE(prepared.LoadFile(FolderItem(ahead.write(u"page.html"_s, page))));
                ASSERT_TRUE(parser.LoadFile(FolderItem(plain.write(u"page.html"_s, page))));
                prepared.SetMetaTags(u"description"_s, u"Caf\u00e9"_s, false);
                parser.SetMetaTags(u"description"_s, u"Caf\u00e9"_s, false);
                (prepared.*ready)();
                testCase.afterPrepare(prepared, ready);
                // The reference parser gets the same step, with the in-memory preparation passed
                // whichever way is under test. Only the case that prepares twice uses it, and
                // there it runs after the last edit.
                testCase.afterPrepare(parser, &fileParser::PrepareSave);
                ASSERT_TRUE(prepared.SaveFile());
                ASSERT_TRUE(parser.SaveFile());
                EXPECT_EQ(ahead.read(u"page.html"_s), plain.read(u"page.html"_s));
                EXPECT_EQ(prepared.Content(), parser.Content());
                EXPECT_FALSE(ahead.read(u"page.html"_s).contains('\r'));
            }
            // Nothing written ahead outlives the parsers.
            EXPECT_EQ(QDir(ahead.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"page.html"_s });
        }
    }
}

// Only a title that is a direct child of the head is the page's: not an icon's, a formula's, a
// template's or one for browsers without scripts.
TEST(HTMLFileParser, OnlyTheHeadsOwnTitleIsReadAndSet)
{
    // An empty title means that the head has none of its own; setting one must then leave the page
    // as it is.
    struct Case
    {
        QString head;
        QString title; // as read
    };
    // Nesting has to be counted: in the row with a template inside a template, the first closing
    // tag ends only the inner one, so the title after it is still not the page's. A self-closed
    // drawing holds nothing, so the title right behind it does count.
    const Case cases[] = {
        { u"<svg><title>Icon</title></svg><title>Real</title>"_s, u"Real"_s },
        { u"<SVG viewBox=\"0 0 1 1\"><g><title>Icon</title></g></SVG><title>Real</title>"_s, u"Real"_s },
        { u"<math><title>M</title></math><title>Real</title>"_s, u"Real"_s },
        { u"<template><title>T</title></template><title>Real</title>"_s, u"Real"_s },
        { u"<template><template></template><title>T</title></template><title>Real</title>"_s, u"Real"_s },
        { u"<noscript><title>N</title></noscript><title>Real</title>"_s, u"Real"_s },
        { u"<svg/><title>Real</title>"_s, u"Real"_s },
        { u"<svg><title>Icon</title></svg>"_s, QString() },
        { u"<title>Real</title><svg><title>Icon</title></svg>"_s, u"Real"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head.toStdString());
        const QString page = u"<html><head>"_s + c.head + u"</head><body><p>x</p></body></html>"_s;
        HTMLFileParser parser = pageOf(page);
        EXPECT_EQ(parser.GetTitle(), c.title);
        parser.SetTitle(u"New"_s);
        // The expected page is found by replacing the one real title, so any change to an icon's
        // or template's title fails the comparison.
        const QString expected =
            c.title.isEmpty() ? page : QString(page).replace(u"<title>Real</title>"_s, u"<title>New</title>"_s);
        EXPECT_EQ(parser.Content(), expected);
    }
}

// The content of a template is kept for scripts: its tags are not the page's own, and the apply
// leaves it as it is, as it does the content of script, style and textarea.
TEST(HTMLFileParser, TemplateContentIsLeftAlone)
{
    // The inner template closes before the escaped bracket and the robots tag, which therefore
    // still belong to the outer one. The outer end tag is in capitals and must be recognised all
    // the same.
    const QString tpl = u"<template id=\"t\"><meta name=\"description\" content=\"tpl\"><img src=\"a.png\">"
                        u"<template><meta name=\"keywords\" content=\"inner\"></template>&lt;b&gt;"
                        u"<meta name=\"robots\" content=\"none\"></TEMPLATE>"_s;
    // Outside the template stand the same image source and another escaped tag, to show that the
    // edits do reach the page's own content.
    const QString page =
        u"<html><head><title>T</title></head><body>"_s + tpl + u"<img src=\"a.png\"><p>&lt;i&gt;</p></body></html>"_s;
    HTMLFileParser parser = pageOf(page);
    Dictionary<QString> meta;
    parser.GetMetaData(meta);
    EXPECT_EQ(meta.Count(), 0);
    int start = 0;
    int length = 0;
    EXPECT_FALSE(parser.HasMetaTag(u"description"_s, start, length));

    HTMLFileParser::Changes changes;
    changes.convertReferences = true;
    // The description is to be added, while the empty contents ask for keywords and robots to be
    // deleted. The template holds a tag of each name, and none of them may be changed or removed.
    changes.metaTags = { { u"description"_s, u"own"_s, false },
                         { u"keywords"_s, QString(), false },
                         { u"robots"_s, QString(), false } };
    Dictionary<QString> alts;
    alts.SetValue(u"a.png"_s, u"A"_s);
    changes.altTexts = alts;
    parser.Apply(changes);
    EXPECT_EQ(parser.Content(),
              u"<html><head><title>T</title><meta name=\"description\" content=\"own\"></head><body>"_s + tpl +
                  u"<img src=\"a.png\" alt=\"A\"><p><i></p></body></html>"_s);
}

// A page that declares UTF-8 but holds other bytes keeps them; its values read as a browser shows
// them, so that applying them unchanged leaves the page as it was.
TEST(HTMLFileParser, BytesADeclaredUtf8PageHoldsSurviveAnApply)
{
    TempFolder folder;
    // The single bytes E9, 93 and 94 aren't valid UTF-8 where they stand, while the pair C3 A9
    // near the end is a proper "é". The page therefore mixes both kinds.
    const QByteArray original = "<html><head><meta charset=\"UTF-8\"><title>Caf\xE9</title>"
                                "<meta name=\"description\" content=\"\xE9t\xE9\"></head>"
                                "<body><img src=\"a.png\" alt=\"\x93x\x94\"> \xC3\xA9</body></html>";
    const QString path = folder.write(u"p.html"_s, original);
    HTMLFileParser page;
    ASSERT_TRUE(page.LoadFile(FolderItem(path)));
    EXPECT_EQ(page.encoding(), PageCodec::Encoding::Utf8KeepingBytes);
    // A byte that can't be decoded reads as the replacement character U+FFFD, yet the parser must
    // still know the byte behind it.
    EXPECT_EQ(page.GetTitle(), u"Caf\uFFFD"_s);
    Dictionary<QString> meta;
    page.GetMetaData(meta);
    EXPECT_EQ(meta.Value(u"description"_s), u"\uFFFDt\uFFFD"_s);
    Dictionary<QString> images;
    page.GetImages(images);
    EXPECT_EQ(images.Value(u"a.png"_s), u"\uFFFDx\uFFFD"_s);

    HTMLFileParser::Changes changes;
    // The title goes back exactly as it was read, replacement character included, and so do the
    // image texts. Taking them for changes would write that character over the original bytes.
    changes.title = page.GetTitle();
    // One real change, so that the save has something to write. Its accented letter goes out as a
    // reference and adds no further bytes outside ASCII.
    changes.metaTags = { { u"keywords"_s, u"clé"_s, false } };
    changes.altTexts = images;
    page.Apply(changes);
    ASSERT_TRUE(page.SaveFile());
    QByteArray expected = original;
    expected.replace("</head>", "<meta name=\"keywords\" content=\"cl&eacute;\"></head>");
    EXPECT_EQ(folder.read(u"p.html"_s), expected);
}

// An image's source is read in the page's set, and an alternate text given under that reading
// lands on its tag, whose other bytes stay.
TEST(HTMLFileParser, ImageSourcesReadInThePagesSet)
{
    struct Case
    {
        const char *charset;
        QByteArray source;
        QString read;
    };
    // The first two rows spell the name in bytes that mean something only in the declared set. The
    // third has a byte invalid in UTF-8, read as U+FFFD. The last shows that references in a
    // source aren't decoded: "&amp;" stays as typed in the name an image goes by.
    const Case cases[] = {
        { "koi8-r", "\xC6\xCF\xD4\xCF.png", u"фото.png"_s },
        { "shift_jis", "\x89\xE6\x91\x9C.png", u"画像.png"_s },
        { "utf-8", "caf\xE9.png", u"caf\uFFFD.png"_s },
        { "iso-8859-1", "caf\xE9&amp;.png", u"café&amp;.png"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charset);
        TempFolder folder;
        const QByteArray original = QByteArray("<html><head><meta charset=\"") + c.charset +
            "\"></head><body><img src=\"" + c.source + "\" width=1></body></html>";
        const QString path = folder.write(u"p.html"_s, original);
        HTMLFileParser page;
        ASSERT_TRUE(page.LoadFile(FolderItem(path)));
        Dictionary<QString> images;
        page.GetImages(images);
        ASSERT_EQ(images.Count(), 1);
        EXPECT_TRUE(images.HasKey(c.read));

        Dictionary<QString> alts;
        // The text is given under the name as read, so the parser has to match that against the
        // decoded source, not against the raw bytes.
        alts.SetValue(c.read, u"new"_s);
        page.SetImages(alts);
        ASSERT_TRUE(page.SaveFile());
        // The new attribute goes at the end of the tag, after the width, and the bytes of the
        // source stay the same.
        EXPECT_EQ(folder.read(u"p.html"_s), QByteArray(original).replace(" width=1>", " width=1 alt=\"new\">"));
    }
}

namespace {

// Collects the image tags in page order, those inside noscript included. The pattern ends a tag at
// the first ">", so it works only for pages without that character in an attribute value, and it
// matches lower-case tags only.
QStringList imageTags(const QString &page)
{
    QStringList tags;
    static const QRegularExpression tag(u"<img[^>]*>"_s);
    for (const QRegularExpressionMatch &match : tag.globalMatch(page))
        tags.append(match.captured());
    return tags;
}

} // namespace

// Lazy-loading scripts give many images one placeholder src and the real address in an attribute
// of their own, and a noscript twin the real src: each image goes by its real address, with its
// twin, and a text given to it lands on those two alone. Texts stored by earlier versions under
// the src it went by then still reach it, unless that src was one row for many images.
TEST(HTMLFileParser, LazyLoadedImagesGoByTheirRealAddress)
{
    // Contains percent signs followed by digits, such as "%20", which Qt's arg() would take for
    // place markers. The bodies below therefore fill in their placeholder with a single arg()
    // call; a second one chained to it would damage this address.
    const QString svg = u"data:image/svg+xml,%3Csvg%20xmlns='http://www.w3.org/2000/svg'%20viewBox='0%200%20"
                        u"1%201'%3E%3C/svg%3E"_s;
    const QString gif = u"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"_s;
    using Rows = std::vector<std::pair<QString, QString>>;
    using Earlier = std::vector<std::pair<QString, QStringList>>;
    // What a page body should read as and, if a source is given, how many tags a new text for it
    // should change.
    struct Case
    {
        const char *name;
        QString body;
        Rows rows; // source, alternate text, in page order
        // For an image now known by its real address, the sources it went by before. It stays
        // empty where there are none to honour.
        Earlier earlier = {};
        // Left empty, the row tests reading only.
        QString given = {}; // the source given a new text
        // Counts every changed tag, so a lazy image and its noscript twin make two.
        int reached = 0; // the tags it lands on
    };
    // An address list stands for its first entry, so " /up/y-300.jpg 300w, ..." gives
    // "/up/y-300.jpg". In the row with thumb-a.jpg two lazy tags and one twin share a.jpg, hence
    // three tags reached. In the last row loading.png stands for two images, and c.jpg is itself
    // the address of another image, so neither can serve as an earlier source: a stored text could
    // not tell which image it was meant for.
    const Case cases[] = {
        { "a shared data: placeholder with data-src and noscript twins",
          u"<img src=\"%1\" data-src=\"logo.png\" alt=\"Digital Plant\">"
          u"<noscript><img src=\"logo.png\" alt=\"Digital Plant\"></noscript>"
          u"<img src=\"%1\" data-src=\"icon-1.svg\" alt=\"\"><noscript><img src=\"icon-1.svg\" alt=\"\"></noscript>"
          u"<img src=\"%1\" data-src=\"icon-2.svg\" alt=\"\"><noscript><img src=\"icon-2.svg\" alt=\"\"></noscript>"
          u"<img class=\"lazy\" src=\"%1\" data-src=\"photo.jpg\" alt=\"A greenhouse\">"
          u"<noscript><img src=\"photo.jpg\" alt=\"A greenhouse\"></noscript>"_s.arg(svg),
          { { u"logo.png"_s, u"Digital Plant"_s },
            { u"icon-1.svg"_s, QString() },
            { u"icon-2.svg"_s, QString() },
            { u"photo.jpg"_s, u"A greenhouse"_s } },
          {},
          u"icon-2.svg"_s,
          2 },
        { "grey.gif with data-original",
          u"<img class=\"lazy\" src=\"img/grey.gif\" data-original=\"img/a.jpg\" alt=\"A\">"
          u"<img class=\"lazy\" src=\"img/grey.gif\" data-original=\"img/b.jpg\" alt=\"B\">"
          u"<noscript><img src=\"img/b.jpg\" alt=\"B\"></noscript>"_s,
          { { u"img/a.jpg"_s, u"A"_s }, { u"img/b.jpg"_s, u"B"_s } },
          {},
          u"img/a.jpg"_s,
          1 },
        { "data-lazy-src and data-lazy-srcset",
          u"<img src=\"%1\" data-lazy-src=\"/up/x.jpg\" data-lazy-srcset=\"/up/x-2.jpg 2x\" alt=\"X\">"
          u"<noscript><img src=\"/up/x.jpg\" alt=\"X\"></noscript>"
          u"<img src=\"%1\" data-lazy-srcset=\" /up/y-300.jpg 300w, /up/y-600.jpg 600w\" alt=\"Y\">"_s.arg(svg),
          { { u"/up/x.jpg"_s, u"X"_s }, { u"/up/y-300.jpg"_s, u"Y"_s } } },
        { "data-srcset only, with a twin of the same srcset",
          u"<img src=\"%1\" data-srcset=\"p-400.jpg 400w, p-800.jpg 800w\" alt=\"P\">"
          u"<noscript><img srcset=\"p-400.jpg 400w, p-800.jpg 800w\" alt=\"P\"></noscript>"
          u"<img src=\"%1\" data-srcset=\"q.jpg\" alt=\"Q\">"_s.arg(gif),
          { { u"p-400.jpg"_s, u"P"_s }, { u"q.jpg"_s, u"Q"_s } },
          {},
          u"p-400.jpg"_s,
          2 },
        { "data-src first, then data-lazy-src, then data-original; an attribute of spaces holds none",
          u"<img src=\"s.gif\" data-original=\"c.jpg\" data-lazy-src=\"b.jpg\" data-src=\"a.jpg\">"
          u"<img src=\"s.gif\" data-src=\" \" data-original=\"d.jpg\" data-srcset=\"e.jpg\">"
          u"<img src=\"s.gif\" data-src=\"\" data-srcset=\"f.jpg\">"_s,
          { { u"a.jpg"_s, QString() }, { u"d.jpg"_s, QString() }, { u"f.jpg"_s, QString() } } },
        { "a placeholder without a lazy address goes by it",
          u"<img src=\"grey.gif\" alt=\"\"><img src=\"grey.gif\" data-original=\"a.jpg\" alt=\"A\">"
          u"<img src=\"%1\" alt=\"Inline\">"_s.arg(gif),
          { { u"grey.gif"_s, QString() }, { u"a.jpg"_s, u"A"_s }, { gif, u"Inline"_s } },
          {},
          u"grey.gif"_s,
          1 },
        { "a src of its own is what earlier versions knew the image by",
          u"<img src=\"thumb-a.jpg\" data-src=\"a.jpg\" alt=\"A\"><noscript><img src=\"a.jpg\" alt=\"A\"></noscript>"
          u"<img src=\"thumb-a.jpg\" data-src=\"a.jpg\" alt=\"A\">"
          u"<img srcset=\"small-b.jpg 1x\" data-src=\"b.jpg\"><img src=\"\" data-src=\"c.jpg\">"_s,
          { { u"a.jpg"_s, u"A"_s }, { u"b.jpg"_s, QString() }, { u"c.jpg"_s, QString() } },
          { { u"a.jpg"_s, { u"thumb-a.jpg"_s } }, { u"b.jpg"_s, { u"small-b.jpg"_s } } },
          u"a.jpg"_s,
          3 },
        { "a placeholder of several addresses, a data: URI and a source of the page's are no earlier source",
          u"<img src=\"loading.png\" data-src=\"a.jpg\"><img src=\"loading.png\" data-src=\"b.jpg\">"
          u"<img src=\"%1\" data-src=\"c.jpg\"><img src=\"c.jpg\" data-src=\"d.jpg\">"_s.arg(gif),
          { { u"a.jpg"_s, QString() },
            { u"b.jpg"_s, QString() },
            { u"c.jpg"_s, QString() },
            { u"d.jpg"_s, QString() } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HTMLFileParser page = pageOf(c.body);
        Dictionary<QString> images;
        page.GetImages(images);
        Rows rows;
        // Rows go into a vector, so the comparison checks the order of the sources as well as
        // their texts.
        for (const auto &[source, alt] : images)
            rows.emplace_back(source, alt);
        EXPECT_EQ(rows, c.rows);
        Earlier earlier;
        for (const auto &[source, sources] : page.EarlierImageSources())
            earlier.emplace_back(source, sources);
        EXPECT_EQ(earlier, c.earlier);
        if (c.given.isEmpty())
            continue;
        Dictionary<QString> alts;
        alts.SetValue(c.given, u"Given"_s);
        page.SetImages(alts);
        // Tag by tag, only those of the source changed, to the given text.
        const QStringList before = imageTags(c.body);
        const QStringList after = imageTags(page.Content());
        // Setting texts must neither add nor remove a tag, and the loop below depends on it, as it
        // pairs the tags by position.
        ASSERT_EQ(after.size(), before.size());
        int reached = 0;
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (after[i] == before[i])
                continue;
            // Each tag that differs is counted and must hold the given text. A tag sharing only
            // the placeholder would push the count too high: with grey.gif given, just the image
            // without a lazy address may change, not the one that goes by a.jpg.
            ++reached;
            EXPECT_TRUE(after[i].contains(u" alt=\"Given\""_s)) << after[i].toStdString();
        }
        EXPECT_EQ(reached, c.reached) << page.Content().toStdString();
    }
}
