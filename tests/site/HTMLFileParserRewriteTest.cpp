#include "site/HTMLFileParser.h"

#include <gtest/gtest.h>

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
          u"<head><!--head_code_set-->H<!--/head_code_set--></head><body>x<!--CODE_SET-->F</BODY></html>"_s },
        // The footer goes before the first "</body>", the head code before the first "</head>".
        { u"<HEAD></HEAD></head><body>a</Body>b</body>"_s,
          u"<HEAD><!--head_code_set-->H<!--/head_code_set--></HEAD></head><body>a<!--code_set-->F</Body>b</body>"_s },
        // A marker without its end is no block: a new one is written.
        { u"<head><!--head_code_set-->x</head><body><!--code_set--></body>"_s,
          u"<head><!--head_code_set-->x<!--head_code_set-->H<!--/head_code_set--></head><body><!--code_set-->F</body>"_s },
        { u"<head><!--HEAD_CODE_SET-->a<!--/Head_Code_Set--></head>"_s,
          u"<head><!--HEAD_CODE_SET-->H<!--/Head_Code_Set--></head>"_s },
        // The long s is "s" ignoring case, in the markers as in the pattern they come from.
        { u"<body><!--code_\u017Fet-->old</body>"_s, u"<body><!--code_\u017Fet-->F</body>"_s },
        { u"<p>no closing tags</p>"_s, u"<p>no closing tags</p>"_s },
    };
    for (const Rewrite &c : cases) {
        HTMLFileParser page = pageOf(c.before);
        page.SetAnalyticsCode(u"F"_s);
        page.SetHeadCode(u"H"_s);
        EXPECT_EQ(page.Content(), c.after) << c.before.toStdString();
    }
}

TEST(HTMLFileParserRewrite, CodeBlockInTextThatIsNotValidUtf16IsWrittenAnew)
{
    // The pattern finds no block in such a text: the page gets a second one, as it always has.
    const QString lone(QChar(0xD800));
    HTMLFileParser page = pageOf(u"<body>"_s + lone + u"<!--code_set-->old</body>"_s);
    page.SetAnalyticsCode(u"F"_s);
    EXPECT_EQ(page.Content(), u"<body>"_s + lone + u"<!--code_set-->old<!--code_set-->F</body>"_s);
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

} // namespace
