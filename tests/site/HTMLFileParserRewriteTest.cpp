#include "site/HTMLFileParser.h"
#include "site/PageValues.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;

// The rewrites that find their way through a page with quick searches in place of patterns and
// repeated passes, on the texts where those could part from the plain definitions.
namespace {

struct Rewrite
{
    QString before;
    QString after;
};

HTMLFileParser pageOf(const QString &html)
{
    HTMLFileParser page;
    page.LoadString(html);
    return page;
}

TEST(HTMLFileParserRewrite, ReferenceBracketsAreReplacedAsInSuccessivePasses)
{
    const Rewrite cases[] = {
        { u"&lt;b&gt;x&lt;/b&gt; &quot;q&quot;"_s, u"<b>x</b> \"q\""_s },
        { u"&LT;&Gt;&QUOT;&AmP;"_s, u"<>\"&"_s },
        // An ampersand escaped twice over ends plain; three times, it keeps one escape.
        { u"&amp;amp; &AMP;Amp; &amp;amp;amp;"_s, u"& & &amp;"_s },
        // A reference uncovered by the ampersand pass is not replaced again.
        { u"&amp;lt; &amp;&amp;amp; &amp;quot;"_s, u"&lt; && &quot;"_s },
        { u"&lt &amp &;amp; a&b &"_s, u"&lt &amp &;amp; a&b &"_s },
        // The long s folds to "s" but appears in no reference.
        { u"&ſt; &quo\u017Ft;"_s, u"&ſt; &quo\u017Ft;"_s },
        // A character that only differs from ";" by the case bit is no semicolon.
        { u"&lt\u001B &AMP\u001B &amp;amp\u001B &quot\u001B"_s, u"&lt\u001B &AMP\u001B &amp\u001B &quot\u001B"_s },
    };
    for (const Rewrite &c : cases) {
        HTMLFileParser page = pageOf(c.before);
        page.ReplaceHTMLEntityBracketsWithBrackets();
        EXPECT_EQ(page.Content(), c.after) << c.before.toStdString();
    }
}

TEST(HTMLFileParserRewrite, CodeBlocksAreFoundIgnoringCase)
{
    const Rewrite cases[] = {
        { u"<head></head><body>x<!--CODE_SET-->old</BODY></html>"_s,
          u"<head><!--head_code_set-->H<!--/head_code_set--></head><body>x<!--CODE_SET-->F<!--/code_set--></BODY>"
          u"</html>"_s },
        // The page's own closing tags: the last "</head>" before the body, the last "</body>".
        { u"<HEAD></HEAD></head><body>a</Body>b</body>"_s,
          u"<HEAD></HEAD><!--head_code_set-->H<!--/head_code_set--></head><body>a</Body>b<!--code_set-->F"
          u"<!--/code_set--></body>"_s },
        // A block written without its end marker is found, and gains one.
        { u"<head><!--head_code_set-->x</head><body><!--code_set--></body>"_s,
          u"<head><!--head_code_set-->H<!--/head_code_set--></head><body><!--code_set-->F<!--/code_set--></body>"_s },
        { u"<HEAD><!--head_code_set-->x<script>var s = \"</HEAD>\";</script></HEAD><BODY></BODY>"_s,
          u"<HEAD><!--head_code_set-->H<!--/head_code_set--></HEAD><BODY><!--code_set-->F<!--/code_set--></BODY>"_s },
        { u"<head><!--HEAD_CODE_SET-->a<!--/Head_Code_Set--></head>"_s,
          u"<head><!--HEAD_CODE_SET-->H<!--/Head_Code_Set--></head>"_s },
        // The long s is "s" ignoring case, in the markers as in the closing tags.
        { u"<body><!--code_\u017Fet-->old</body>"_s, u"<body><!--code_\u017Fet-->F<!--/code_set--></body>"_s },
        { u"<p>no closing tags</p>"_s, u"<p>no closing tags</p>"_s },
    };
    for (const Rewrite &c : cases) {
        HTMLFileParser page = pageOf(c.before);
        page.SetAnalyticsCode(u"F"_s);
        page.SetHeadCode(u"H"_s);
        EXPECT_EQ(page.Content(), c.after) << c.before.toStdString();
    }
}

TEST(HTMLFileParserRewrite, CodeBlockInTextThatIsNotValidUtf16IsReplaced)
{
    const QString lone(QChar(0xD800));
    HTMLFileParser page = pageOf(u"<body>"_s + lone + u"<!--code_set-->old</body>"_s);
    page.SetAnalyticsCode(u"F"_s);
    EXPECT_EQ(page.Content(), u"<body>"_s + lone + u"<!--code_set-->F<!--/code_set--></body>"_s);
}

TEST(HTMLFileParserRewrite, MetaTagNamesMatchAsParsed)
{
    const QString page = u"<head><meta name=\"k\u212A\" content=\"1\"><meta name=\"a = b\" content=\"2\">"
                         u"<meta name=\"x\ty\" content=\"3\"><meta name=\" pad \" content=\"4\"><meta content=\"5\">"
                         u"<META HTTP-EQUIV=\"Refresh\" CONTENT=\"6\"></head>"_s;
    struct Case
    {
        QString name;
        QString tag;
    };
    const Case cases[] = {
        { u"KK"_s, u"<meta name=\"k\u212A\" content=\"1\">"_s },
        { u"a=b"_s, u"<meta name=\"a = b\" content=\"2\">"_s },
        { u"x y"_s, u"<meta name=\"x\ty\" content=\"3\">"_s },
        { u"pad"_s, u"<meta name=\" pad \" content=\"4\">"_s },
        { QString(), u"<meta content=\"5\">"_s },
        { u"refresh"_s, u"<META HTTP-EQUIV=\"Refresh\" CONTENT=\"6\">"_s },
        { u"a"_s, QString() },
    };
    const HTMLFileParser parser = pageOf(page);
    for (const Case &c : cases) {
        int start = 0;
        int length = 0;
        EXPECT_EQ(parser.HasMetaTag(c.name, start, length), !c.tag.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(start < 0 ? QString() : page.mid(start, length), c.tag) << c.name.toStdString();
    }
}

// The page after one apply of the values, checked to stay the same through two more.
QString appliedThrice(const QString &html, const PageValues &values)
{
    HTMLFileParser page = pageOf(html);
    values.ApplyTo(page);
    const QString once = page.Content();
    for (int pass = 2; pass <= 3; ++pass) {
        values.ApplyTo(page);
        EXPECT_EQ(page.Content(), once) << "apply " << pass << " of " << html.toStdString();
    }
    return once;
}

PageValues withRobots()
{
    PageValues values;
    values.robots = u"follow,index"_s;
    return values;
}

const QString kRobots = u"<meta name=\"robots\" content=\"follow,index\">"_s;

TEST(HTMLFileParserRewrite, ConversionLeavesTheWrittenValuesEscaped)
{
    PageValues values = withRobots();
    values.convertHTML = true;
    values.title = u"x <b> y"_s;
    values.description = u"a > b"_s;
    values.altTexts.SetValue(u"a.png"_s, u"1 < 2"_s);
    const QString page = u"<head><title>t</title></head><body><p>&lt;i&gt;x&lt;/i&gt; &amp;c</p>"
                         u"<img src=\"a.png\"><script>if (a &lt; b) {}</script><!-- &lt; --></body>"_s;
    EXPECT_EQ(appliedThrice(page, values),
              u"<head><title>x &lt;b&gt; y</title><meta name=\"description\" content=\"a &gt; b\">"_s + kRobots +
                  u"<!--head_code_set--><!--/head_code_set--></head><body><p><i>x</i> &c</p>"
                  u"<img src=\"a.png\" alt=\"1 &lt; 2\"><script>if (a &lt; b) {}</script><!-- &lt; -->"
                  u"<!--code_set--><!--/code_set--></body>"_s);
}

TEST(HTMLFileParserRewrite, CodeHoldingThePageClosingTagsStaysInItsBlock)
{
    PageValues values = withRobots();
    values.title = u"t"_s;
    values.description = u"d"_s;
    values.headCode = u"<!-- paste right before </head> --><script>var h = \"</head>\";</script>"_s;
    values.footerCode = u"<!-- paste right before </body> --><script>var b = \"</body> -->\";</script>"_s;
    const QString page = u"<html><head><title>t</title></head><body><p>x</p></body></html>"_s;
    // The tags go before the head block on the first apply already, and stay there.
    EXPECT_EQ(appliedThrice(page, values),
              u"<html><head><title>t</title><meta name=\"description\" content=\"d\">"_s + kRobots +
                  u"<!--head_code_set-->"_s + values.headCode +
                  u"<!--/head_code_set--></head><body><p>x</p><!--code_set-->"_s + values.footerCode +
                  u"<!--/code_set--></body></html>"_s);
}

TEST(HTMLFileParserRewrite, BlocksWrittenByEarlierVersionsAreReplaced)
{
    PageValues values = withRobots();
    values.headCode = u"new head"_s;
    values.footerCode = u"new foot"_s;
    // Footer blocks had no end marker; an earlier apply also put the tags after the head block,
    // and left code holding "</body>" split in two.
    const QString page = u"<head><!--head_code_set-->old<!--/head_code_set-->"_s + kRobots +
        u"</head><body><p>x</p><!--code_set--><!-- before </body> -->old --></body></html>"_s;
    EXPECT_EQ(appliedThrice(page, values),
              u"<head>"_s + kRobots +
                  u"<!--head_code_set-->new head<!--/head_code_set--></head><body><p>x</p>"
                  u"<!--code_set-->new foot<!--/code_set--></body></html>"_s);
}

TEST(HTMLFileParserRewrite, EveryTagOfTheNameGivesWayToOne)
{
    PageValues values = withRobots();
    values.customTags = { { u"author"_s, u"mine"_s } };
    const QString page = u"<head><meta name=\"author\" content=\"first\">\n<META NAME=\"Author\" CONTENT=\"second\">\n"
                         u"<!-- <meta name=\"author\" content=\"commented\"> -->"
                         u"<script>document.write('<meta name=\"author\" content=\"script\">');</script></head>"_s;
    EXPECT_EQ(appliedThrice(page, values),
              u"<head>\n\n<!-- <meta name=\"author\" content=\"commented\"> -->"
              u"<script>document.write('<meta name=\"author\" content=\"script\">');</script>"
              u"<meta name=\"author\" content=\"mine\">"_s +
                  kRobots + u"<!--head_code_set--><!--/head_code_set--></head>"_s);
}

TEST(HTMLFileParserRewrite, CustomTagNamesAreFoundAsWritten)
{
    PageValues values = withRobots();
    values.customTags = { { u"café"_s, u"1"_s }, { u"R&D"_s, u"2"_s } };
    const QString page = u"<head><meta name=\"caf&#233;\" content=\"old\"></head>"_s;
    const QString written = appliedThrice(page, values);
    EXPECT_EQ(written,
              u"<head><meta name=\"caf&eacute;\" content=\"1\"><meta name=\"R&amp;D\" content=\"2\">"_s + kRobots +
                  u"<!--head_code_set--><!--/head_code_set--></head>"_s);

    HTMLFileParser page2 = pageOf(written);
    page2.SetMetaTags(u"CAFÉ"_s, QString(), false);
    page2.SetMetaTags(u"r&d"_s, QString(), false);
    EXPECT_EQ(page2.Content(), u"<head>"_s + kRobots + u"<!--head_code_set--><!--/head_code_set--></head>"_s);
}

TEST(HTMLFileParserRewrite, ReadsTheTagsTheSettersWrite)
{
    const HTMLFileParser page = pageOf(
        u"<head><meta name=\"description\" content=\"own\"><!-- <meta name=\"keywords\" content=\"comment\"> -->"
        u"<script>document.write('<meta name=\"robots\" content=\"script\">');</script>"
        u"<!--head_code_set--><meta name=\"author\" content=\"code\"><!--/head_code_set--></head>"
        u"<body><img src=\"a.png\" alt=\"A\"><!--code_set--><img src=\"pixel.gif\" alt=\"\"><!--/code_set--></body>"_s);
    Dictionary<QString> meta;
    page.GetMetaData(meta);
    EXPECT_EQ(meta.Count(), 1);
    EXPECT_EQ(meta.Lookup(u"description"_s, QString()), u"own"_s);
    Dictionary<QString> images;
    page.GetImages(images);
    EXPECT_EQ(images.Count(), 1);
    EXPECT_EQ(images.Lookup(u"a.png"_s, QString()), u"A"_s);
}

TEST(HTMLFileParserRewrite, OnlyTheHeadsTitleIsWritten)
{
    const QString cases[] = {
        u"<head><title/></head><body><svg><title>drawing</title></svg></body>"_s,
        u"<head></head><body><svg><title>drawing</title></svg></body>"_s,
        u"<head><!--head_code_set--><title>code</title><!--/head_code_set--></head>"_s,
    };
    for (const QString &html : cases) {
        HTMLFileParser page = pageOf(html);
        EXPECT_EQ(page.GetTitle(), QString()) << html.toStdString();
        page.SetTitle(u"new"_s);
        EXPECT_EQ(page.Content(), html);
    }
}

TEST(HTMLFileParserRewrite, QuotedGreaterThanSignsStayInTheirTags)
{
    Dictionary<QString> alts;
    alts.SetValue(u"a.png"_s, u"new"_s);
    HTMLFileParser page = pageOf(u"<body><img title=\"a > b\" src=\"a.png\"></body>"_s);
    page.SetImages(alts);
    EXPECT_EQ(page.Content(), u"<body><img title=\"a > b\" src=\"a.png\" alt=\"new\"></body>"_s);
}

} // namespace

// The conversion and the other changes of one apply give what the conversion alone, a fresh read of
// its result and then the other changes give; the pages are those where the parts of the page
// could move or change under a conversion that turns only ampersands, or where it brings to life
// markup the page may or may not read as a walk of the typed text alone does.
TEST(HTMLFileParserRewrite, ConversionInOneApplyEqualsAConversionThenAFreshRead)
{
    const QString pages[] = {
        u"<html><head><title>T &amp; U</title><meta name=\"robots\" content=\"x\"></head>"
        u"<body><p>A &amp; B</p><img src=\"a.png\" alt=\"\"><p>C &amp;amp; D</p></body></html>"_s,
        // No body tag; text before the head's end; a script and a comment holding references.
        u"&amp; lead<head><meta name=\"a\" content=\"b\"></head><script>x = \"&amp;\";</script>"
        u"<!-- &amp; --><p>&amp;</p><img src=\"a.png\"><p>&amp;&amp;</p>"_s,
        // Code blocks of an earlier apply, references on both sides of them.
        u"<head><title>x</title><!--head_code_set--><i>&amp;</i><!--/head_code_set--></head>"
        u"<body>&amp;<img src=\"a.png\">&amp;<!--code_set-->&amp;<!--/code_set--></body>"_s,
        // A tag left open at the end: the rest of the page is one text run.
        u"<head></head><body><p>&amp; x</p><img src=\"a.png\"> &amp; <img src=\"b.png\" alt=\"&amp;"_s,
        // An open quote, and references that become markup.
        u"<head></head><body><a href=\"x>&amp;</a> &amp; <img src=\"a.png\"></body>"_s,
        u"<head></head><body>&lt;img src=&quot;a.png&quot;&gt; &amp; <img src=\"a.png\"></body>"_s,
        u"<head></head><body>&amp;lt;b&amp;gt; &amp;</body>"_s,
        // Typed tags the conversion brings to life: images and meta tags among them.
        u"<head><title>T</title></head><body><p>&lt;b&gt;bold&lt;/b&gt; &lt;img src=&quot;a.png&quot;&gt;</p>"
        u"<img src=\"b.png\"><p>&lt;meta name=\"author\" content=\"typed\"&gt;&lt;IMG SRC='a.png' /&gt;</p></body>"_s,
        // "<" as text, and a ">" in a typed tag's quoted value.
        u"<head></head><body><p>1 &lt; 2 &lt;img alt=\"a&gt;b\" src=\"a.png\"&gt; &lt;</p><img src=\"b.png\"></body>"_s,
        // A quote the page left open in a tag, and a quote the conversion brings in after it.
        u"<head></head><body><img src=\"a.png\" alt=\"open><p>x &quot;&gt; &lt;b&gt;</p><img src='b.png'></body>"_s,
        // A typed tag whose only ">" is in a quoted value ends at the page's next tag.
        u"<head></head><body><p>&lt;img src=\"a.png\" alt=\"x&gt;y\"</p><img src=\"b.png\"></body>"_s,
        // A typed quote left open runs on into the page's own markup.
        u"<head></head><body><p>&lt;i title=\"x&gt;</p><img src=\"a.png\" alt=\"\"><p>y\"&gt;z</p></body>"_s,
        // A typed tag without its end, at the end of its text: the page's next tag ends it.
        u"<head></head><body><p>&lt;b</p><img src=\"a.png\"><p>&lt;/</p><img src=\"b.png\"></body>"_s,
        u"<head></head><body><p>x &lt;b<img src=\"a.png\"></p><img src=\"b.png\"></body>"_s,
        // A typed comment, declaration, code block marker and script hide the page's markup.
        u"<head></head><body><p>x &lt;?<img src=\"a.png\"></p><img src=\"b.png\"></body>"_s,
        u"<head></head><body><p>&lt;!-- x</p><img src=\"a.png\"><p>--&gt;</p><img src=\"b.png\"></body>"_s,
        u"<head></head><body><p>&lt;!--code_set--&gt;</p><img src=\"a.png\"><!--code_set-->x</body>"_s,
        u"<head></head><body><p>&lt;script&gt;</p><img src=\"a.png\"><p>&lt;/script&gt;</p></body>"_s,
        // Typed ends of the body and the head, and a page without a body tag.
        u"<head></head><body><p>&lt;/body&gt;&lt;/head&gt;&lt;body&gt;</p><img src=\"a.png\"></body>x&lt;/body&gt;"_s,
        u"<head></head><p>&lt;title&gt;typed&lt;/title&gt;&lt;img src=\"a.png\"&gt;</p>"_s,
        u"<head></head><p>&lt;b&gt;x&lt;/b&gt;&lt;img src=\"a.png\"&gt;</p><img src=\"b.png\">"_s,
        // Tags that move with the conversion, read before it.
        u"<head></head><body><p>&amp;amp;</p><meta name=\"robots\" content=\"x\"><img src=\"a.png\"></body>"_s,
    };
    for (const QString &html : pages) {
        SCOPED_TRACE(html.toStdString());
        HTMLFileParser::Changes changes;
        changes.footerCode = u"<b>foot &amp;</b>"_s;
        changes.title = u"Title & more"_s;
        changes.metaTags = { { u"robots"_s, u"noindex"_s, false }, { u"author"_s, u"Zoë & co"_s, false } };
        changes.altTexts = Dictionary<QString>();
        changes.altTexts->SetValue(u"a.png"_s, u"A & a"_s);
        changes.headCode = u"<i>head</i>"_s;
        changes.convertReferences = true;

        HTMLFileParser once = pageOf(html);
        Dictionary<QString> images;
        Dictionary<QString> metaData;
        once.GetImages(images); // the page read first, as the editor and a re-apply do
        once.GetMetaData(metaData);
        once.Apply(changes);

        HTMLFileParser converted = pageOf(html);
        converted.ReplaceHTMLEntityBracketsWithBrackets();
        HTMLFileParser apart = pageOf(converted.Content());
        changes.convertReferences = false;
        apart.Apply(changes);
        EXPECT_EQ(once.Content(), apart.Content());

        Dictionary<QString> after;
        once.GetImages(after);
        Dictionary<QString> expected;
        pageOf(apart.Content()).GetImages(expected);
        EXPECT_EQ(after.Count(), expected.Count());
        for (const auto &[source, alt] : expected)
            EXPECT_EQ(after.Lookup(source, u"(none)"_s), alt) << source.toStdString();
    }
}

TEST(HTMLFileParserRewrite, WhereThePageStartsInMemoryChangesNothing)
{
    // The searches look at several characters at a time: tags, quotes and references must be
    // found wherever they fall among those.
    const QString page = u"<html><head><title>T</title><meta name=\"robots\" content=\"a>b\"></head>"
                         u"<body><p class='x'>&amp;&lt;i&gt;</p><img src=\"a.png\" alt=\"\"><!--c-->&quot;x"
                         u"<img alt='' src=\"b.png\"/></body></html>"_s;
    HTMLFileParser::Changes changes;
    changes.footerCode = u"<b>foot</b>"_s;
    changes.title = u"Title"_s;
    changes.metaTags = { { u"robots"_s, u"noindex"_s, false } };
    changes.altTexts = Dictionary<QString>();
    changes.altTexts->SetValue(u"a.png"_s, u"A"_s);
    changes.altTexts->SetValue(u"b.png"_s, u"B"_s);
    changes.headCode = u"<i>head</i>"_s;
    changes.convertReferences = true;
    const auto applied = [&changes](const QString &html) {
        HTMLFileParser parser = pageOf(html);
        parser.Apply(changes);
        return parser.Content();
    };
    const QString expected = applied(page);
    for (int shift = 1; shift <= 17; ++shift) {
        const QString lead = QString(shift, u' ');
        EXPECT_EQ(applied(lead + page), lead + expected) << shift;
    }
}

TEST(HTMLFileParserRewrite, ASecondConversionOfTheSameParserFindsTheNewReferences)
{
    // The first conversion only makes "&": the parser moves its layout instead of walking the page,
    // and the second must still find the references the first one uncovered.
    const QString html = u"<html><head><title>x</title></head><body><p>&amp;amp;amp;lt;i&amp;amp;amp;gt;</p>"
                         u"<img src=\"a.png\"></body></html>"_s;
    HTMLFileParser twice = pageOf(html);
    twice.ReplaceHTMLEntityBracketsWithBrackets();
    const QString once = twice.Content();
    twice.ReplaceHTMLEntityBracketsWithBrackets();
    HTMLFileParser fresh = pageOf(once);
    fresh.ReplaceHTMLEntityBracketsWithBrackets();
    EXPECT_EQ(twice.Content(), fresh.Content());
    EXPECT_NE(twice.Content(), once);
}

// A page may give a description or keywords tag for each language, or one that is the microdata
// description too: the first of the page's own is the one read and the one edited, in place, and
// an edit takes the page's other name= tags of its language with it.
TEST(HTMLFileParserRewrite, OnlyTheFirstDescriptionIsReadAndEditedInPlace)
{
    struct Case
    {
        QString tags; // in the head, after the title
        QString name; // "description" or "keywords"
        QString shown; // what the page reads for it
        QString content;
        QString written; // the tags after the apply
    };
    const QString english = u"<meta name=\"description\" lang=\"en\" itemprop=\"description\" id=\"d\" "
                            u"data-x=\"1\" content=\"Hello\">"_s;
    const QString french = u"<meta name=\"description\" lang=\"fr\" content=\"Bonjour\">"_s;
    const QString noscript = u"<noscript><meta name=\"description\" content=\"NS\"></noscript>"_s;
    const Case cases[] = {
        { english + french, u"description"_s, u"Hello"_s, u"Hi & \"bye\""_s,
          QString(english).replace(u"Hello"_s, u"Hi &amp; &quot;bye&quot;"_s) + french },
        { english + french, u"description"_s, u"Hello"_s, QString(), french },
        { french + english, u"description"_s, u"Bonjour"_s, u"Bonjour"_s, french + english },
        { u"<META NAME='Keywords' CONTENT='a' data-k>"_s, u"keywords"_s, u"a"_s, u"b, c"_s,
          u"<META NAME='Keywords' CONTENT='b, c' data-k>"_s },
        { u"<meta name=\"description\" lang=\"en\">"_s, u"description"_s, QString(), u"New"_s,
          u"<meta name=\"description\" lang=\"en\" content=\"New\">"_s },
        { noscript + french, u"description"_s, u"Bonjour"_s, u"Own"_s,
          noscript + u"<meta name=\"description\" lang=\"fr\" content=\"Own\">"_s },
        { noscript, u"description"_s, QString(), u"Own"_s,
          noscript + u"<meta name=\"description\" content=\"Own\">"_s },
        { noscript, u"description"_s, QString(), QString(), noscript },
    };
    // A second tag in the own tag's language (no lang, or the same one) goes with an edit; one in
    // another language or an http-equiv one stays. A content the own tag holds, "" too, is no edit.
    const QString d1 = u"<meta name=\"description\" content=\"d1\">"_s;
    const QString d2 = u"<meta name=\"description\" content=\"d2\">"_s;
    const QString equiv = u"<meta http-equiv=\"description\" content=\"HE text\">"_s;
    const QString german = u"<meta name=\"description\" lang=\"de\" content=\"Hallo\">"_s;
    const QString k1 = u"<meta name=\"keywords\" content=\"k1\">"_s;
    const QString keywordsEquiv = u"<meta http-equiv=\"keywords\" content=\"he\">"_s;
    const Case secondTags[] = {
        { d1 + d2, u"description"_s, u"d1"_s, u"NEW"_s, u"<meta name=\"description\" content=\"NEW\">"_s },
        { d1 + u"</head><head>"_s + d2, u"description"_s, u"d1"_s, u"NEW"_s,
          u"<meta name=\"description\" content=\"NEW\"></head><head>"_s },
        { d1 + d2, u"description"_s, u"d1"_s, QString(), QString() },
        { d1 + equiv + german + d2, u"description"_s, u"d1"_s, QString(), equiv + german },
        { d1 + german, u"description"_s, u"d1"_s, u"NEW"_s, u"<meta name=\"description\" content=\"NEW\">"_s + german },
        { english + u"<meta name=\"description\" lang=\" EN \" content=\"B\">"_s + german + d2, u"description"_s,
          u"Hello"_s, u"Hi"_s, QString(english).replace(u"Hello"_s, u"Hi"_s) + german },
        { k1 + keywordsEquiv + u"<META NAME=\"Keywords\" CONTENT=\"k2\">"_s, u"keywords"_s, u"k1"_s, u"n"_s,
          u"<meta name=\"keywords\" content=\"n\">"_s + keywordsEquiv },
        { equiv + u"<meta name=\"description\" content=\"\">"_s, u"description"_s, QString(), QString(),
          equiv + u"<meta name=\"description\" content=\"\">"_s },
        { u"<meta name=\"description\">"_s + d2, u"description"_s, QString(), QString(),
          u"<meta name=\"description\">"_s + d2 },
        { keywordsEquiv + u"<meta name=\"keywords\" content=\"\">"_s, u"keywords"_s, QString(), QString(),
          keywordsEquiv + u"<meta name=\"keywords\" content=\"\">"_s },
        { u"<meta name=\"keywords\">"_s + k1, u"keywords"_s, QString(), QString(), u"<meta name=\"keywords\">"_s + k1 },
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(secondTags), std::end(secondTags));
    for (const Case &c : all) {
        SCOPED_TRACE(c.tags.toStdString() + " <- " + c.content.toStdString());
        const QString page = u"<head><title>t</title>"_s + c.tags + u"</head><body><p>x</p></body>"_s;
        Dictionary<QString> meta;
        pageOf(page).GetMetaData(meta);
        EXPECT_EQ(meta.Lookup(c.name, QString()), c.shown);
        PageValues values = withRobots();
        values.title = u"t"_s;
        (c.name == u"keywords"_s ? values.keywords : values.description) = c.content;
        // An emptied field removes the tags of its language at the first apply; the next one shows
        // a tag left, of another language or an http-equiv one.
        HTMLFileParser once = pageOf(page);
        values.ApplyTo(once);
        EXPECT_EQ(c.content.isEmpty() ? once.Content() : appliedThrice(page, values),
                  u"<head><title>t</title>"_s + c.written + kRobots +
                      u"<!--head_code_set--><!--/head_code_set--></head><body><p>x</p>"
                      u"<!--code_set--><!--/code_set--></body>"_s);
    }
}

// Inside noscript, a browser that runs scripts reads text: no meta tag there is the page's own.
TEST(HTMLFileParserRewrite, MetaTagsInNoscriptAreNotThePagesOwn)
{
    const QString noscript = u"<noscript><meta name=\"robots\" content=\"noindex\"><meta http-equiv=\"refresh\" "
                             u"content=\"0;url=nojs.html\"><meta name=\"author\" content=\"ns\"></noscript>"_s;
    const QString page = u"<head><title>t</title>"_s + noscript + u"</head><body><p>x</p></body>"_s;
    HTMLFileParser parser = pageOf(page);
    Dictionary<QString> meta;
    parser.GetMetaData(meta);
    EXPECT_EQ(meta.Count(), 0);
    int start = 0;
    int length = 0;
    EXPECT_FALSE(parser.HasMetaTag(u"robots"_s, start, length));
    PageValues values = withRobots();
    values.title = u"t"_s;
    values.customTags = { { u"author"_s, u"me"_s }, { u"refresh"_s, QString() } };
    EXPECT_EQ(appliedThrice(page, values),
              u"<head><title>t</title>"_s + noscript + u"<meta name=\"author\" content=\"me\">"_s + kRobots +
                  u"<!--head_code_set--><!--/head_code_set--></head><body><p>x</p>"
                  u"<!--code_set--><!--/code_set--></body>"_s);
}

// The footer block goes before the page's own "</body>", never into a comment, a script's string
// or other text after it that names one.
TEST(HTMLFileParserRewrite, FooterGoesBeforeThePagesOwnClosingBodyTag)
{
    const QString tails[] = {
        u"\n<!-- end </body> -->"_s,
        u"\n<script>var s = \"</body>\";</script>"_s,
        u"<style>/* </body> */</style>"_s,
        u"<textarea></body></textarea>"_s,
        u"<noscript></body></noscript>"_s,
        u"<iframe></body></iframe>"_s,
        u"<noframes></body></noframes>"_s,
        u"<template></body></template>"_s,
        u"<plaintext></body></plaintext></body>"_s,
    };
    for (const QString &tail : tails) {
        SCOPED_TRACE(tail.toStdString());
        const QString page = u"<html><head><title>t</title></head><body><p>x</p></body>"_s + tail + u"</html>"_s;
        const QString head = u"<html><head><title>t</title>"_s + kRobots +
            u"<!--head_code_set--><!--/head_code_set--></head><body><p>x</p>"_s;
        PageValues values = withRobots();
        values.title = u"t"_s;
        values.footerCode = u"<script>f(\"</body>\");</script>"_s;
        const QString once = appliedThrice(page, values);
        EXPECT_EQ(once,
                  head + u"<!--code_set-->"_s + values.footerCode + u"<!--/code_set--></body>"_s + tail + u"</html>"_s);
        values.footerCode = u"<script>g();</script>"_s;
        EXPECT_EQ(appliedThrice(once, values),
                  head + u"<!--code_set--><script>g();</script><!--/code_set--></body>"_s + tail + u"</html>"_s);
    }

    // A page whose only "</body>" is text has no place for the block, as one without any.
    HTMLFileParser parser = pageOf(u"<html><body><p>x</p><!-- </body> --></html>"_s);
    parser.SetAnalyticsCode(u"code"_s);
    EXPECT_EQ(parser.Content(), u"<html><body><p>x</p><!-- </body> --></html>"_s);
    EXPECT_TRUE(parser.Unplaced() & HTMLFileParser::UnplacedFooterCode);
}
