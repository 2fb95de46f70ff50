/*
 * Checks how HTMLParse splits a tag into ordered name and value pairs, which flags it sets on the
 * way, and how a tag is turned back into text. RecreateTag writes the tag anew from the pairs and
 * from what ParseTag left in the parser, while SetAttribute edits the original text with the spans
 * ParseTag recorded, so ParseTag comes first in both. The table tests use a fresh parser for each
 * row, which keeps one tag's state out of the next.
 */
#include "site/HTMLParse.h"

#include "framework/Alerts.h"
#include "site/HTMLEntities.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// Keeps the attributes in iteration order, so a comparison checks their order and the spelling of
// their names as well as the values.
Pairs pairsOf(const HTMLParse::Attributes &attributes)
{
    Pairs pairs;
    for (const auto &[key, value] : attributes)
        pairs.emplace_back(key, value);
    return pairs;
}

struct TagCase
{
    const char *tag;
    Pairs attributes;
};

} // namespace

TEST(HTMLParse, SplitsTagsIntoAttributes)
{
    // Names match without regard to case. A repeated name keeps its first place and spelling but
    // takes the last value: ALT="first" alt="second" gives the single pair ALT, second. A name
    // without "=" is kept with an empty value, and a slash or question mark at its end is dropped,
    // as in b/ and c?.
    const std::vector<TagCase> cases = {
        { R"(<meta name="description" content="A site">)",
          { { u"name"_s, u"description"_s }, { u"content"_s, u"A site"_s } } },
        { R"(<meta name = "keywords" content= "a, b">)",
          { { u"name"_s, u"keywords"_s }, { u"content"_s, u"a, b"_s } } },
        { "<img src='a.png' alt='An image'>", { { u"src"_s, u"a.png"_s }, { u"alt"_s, u"An image"_s } } },
        { "<img src=pic.png>", { { u"src"_s, u"pic.png"_s } } },
        { "<img width=10 src=pic.png>", { { u"width"_s, u"10"_s }, { u"src"_s, u"pic.png"_s } } },
        { R"(<input disabled type="text">)", { { u"disabled"_s, u""_s }, { u"type"_s, u"text"_s } } },
        // Kept so that a rebuilt tag loses nothing.
        { R"(<img src="a.png" ismap>)", { { u"src"_s, u"a.png"_s }, { u"ismap"_s, u""_s } } },
        { "<img\n\tsrc=\"a.png\"\r\n\talt=\"Two\r\nlines\">",
          { { u"src"_s, u"a.png"_s }, { u"alt"_s, u"Two lines"_s } } },
        { R"(<img src="<?php echo "a.png"; ?>" alt="x">)",
          { { u"src"_s, uR"(<?php echo "a.png"; ?>)"_s }, { u"alt"_s, u"x"_s } } },
        { R"(<img ALT="first" alt="second">)", { { u"ALT"_s, u"second"_s } } },
        { R"(<img src="a.png" alt="x" />)", { { u"src"_s, u"a.png"_s }, { u"alt"_s, u"x"_s } } },
        { R"(img src="a.png">)", { { u"src"_s, u"a.png"_s } } },
        { R"(<a href="x.html>)", { { u"href"_s, u"x.html"_s } } },
        // Line ends and tabs read as spaces; spacing of any kind around "=" goes, elsewhere it stays.
        { "<img alt\r\n=\r\n\"x\"\r\r\nsrc\v=\va.png\v>", { { u"alt"_s, u"x"_s }, { u"src"_s, u"a.png\v"_s } } },
        // An unclosed value ends where the tag's ">" would be.
        { R"(<a href="x.html)", { { u"href"_s, u"x.htm"_s } } },
        { R"(<a href='<?PHP echo 'x'; ?>' title="t">)",
          { { u"href"_s, u"<?PHP echo 'x'; ?>"_s }, { u"title"_s, u"t"_s } } },
        // Server code without its end: the value stops at the first quote.
        { R"(<a href="<?php echo "x">)", { { u"href"_s, u"<?php echo "_s } } },
        { R"(<a b= "<?php ?>" c=<?php "?>">)",
          { { u"b"_s, u"<?php ?>"_s }, { u"c"_s, u"<?php"_s }, { u"\"?>\""_s, u""_s } } },
        { "<input a b/ c?>", { { u"a"_s, u""_s }, { u"b"_s, u""_s }, { u"c"_s, u""_s } } },
        // After a closing quote the scan resumes at the next space.
        { R"(<a b="1"c=2 d>)", { { u"b"_s, u"1"_s }, { u"d"_s, u""_s } } },
        { "<img \xc3\x84LT=\"x\" \xc3\xa4lt=\"y\">", { { u"\u00c4LT"_s, u"y"_s } } },
        { "", {} },
    };
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.tag);
        HTMLParse parser;
        EXPECT_EQ(pairsOf(parser.ParseTag(QString::fromUtf8(c.tag))), c.attributes);
    }
}

TEST(HTMLParse, SetsTheTagFlags)
{
    // An ending tag keeps its slash in TagName and loses it in ActualTagName, so a comparison of
    // names must pick the right one.
    HTMLParse end;
    EXPECT_EQ(end.ParseTag(u"</title>"_s).Count(), 0);
    EXPECT_TRUE(end.IsEndingTag);
    EXPECT_EQ(end.TagName, u"/title"_s);
    EXPECT_EQ(end.ActualTagName, u"title"_s);

    // The whole inside of a comment becomes the name, dashes included, and a=b is not split off as
    // an attribute.
    HTMLParse comment;
    EXPECT_EQ(comment.ParseTag(u"<!-- a=b c=d -->"_s).Count(), 0);
    EXPECT_TRUE(comment.IsComment);
    EXPECT_EQ(comment.ActualTagName, u"!-- a=b c=d --"_s);

    HTMLParse selfClosing;
    selfClosing.ParseTag(u"<br/>"_s);
    EXPECT_EQ(selfClosing.TagName, u"br"_s);
    EXPECT_TRUE(selfClosing.IsXHTMLTag);

    // The flag speaks for the whole tag: one double-quoted value among single-quoted ones is
    // enough to turn it off.
    HTMLParse single;
    single.ParseTag(u"<img src='a.png'>"_s);
    EXPECT_TRUE(single.useSingleQuote);
    HTMLParse mixed;
    mixed.ParseTag(uR"(<img src='a.png' alt="b">)"_s);
    EXPECT_FALSE(mixed.useSingleQuote);
}

TEST(HTMLParse, RebuildsTags)
{
    struct Rebuild
    {
        const char *tag;
        const char *rebuilt;
    };
    // A rebuilt tag has one quote style. Single quotes stay only if the tag had no double-quoted
    // value; a mixed tag and the unquoted src=a.png both come back in double quotes. Spacing
    // becomes regular too: alt="x"/> gains a space before the slash.
    const std::vector<Rebuild> cases = {
        { R"(<IMG SRC="a.png" ALT="x">)", R"(<IMG SRC="a.png" ALT="x">)" },
        { R"(<img src="a.png" alt="x"/>)", R"(<img src="a.png" alt="x" />)" },
        { "<img src='a.png' alt='x'>", "<img src='a.png' alt='x'>" },
        { R"(<img src='a.png' alt="x">)", R"(<img src="a.png" alt="x">)" },
        { "<img src=a.png>", R"(<img src="a.png">)" },
        { R"(<img src="a.png" alt="" ismap>)", R"(<img src="a.png" alt="" ismap="">)" },
        { R"(<?xml version="1.0"?>)", R"(<?xml version="1.0"?>)" },
        // A value read from between single quotes may hold a double quote.
        { R"(<img title='say "hi"' src="a.png">)", R"(<img title="say &quot;hi&quot;" src="a.png">)" },
        // Server code keeps its quotes.
        { R"(<img src="<?php echo "a.png"; ?>">)", R"(<img src="<?php echo "a.png"; ?>">)" },
        { "<img src='<?php echo 'a'; ?>' alt='it&#39;s'>", "<img src='<?php echo 'a'; ?>' alt='it&#39;s'>" },
        { R"(<?XML version="1.0"?>)", R"(<?XML version="1.0"?>)" },
        { "<!---->", "<!---->" },
        { "", "<>" },
    };
    for (const Rebuild &c : cases) {
        SCOPED_TRACE(c.tag);
        HTMLParse parser;
        // The tag name and quote style are not among the pairs but stay in the parser, so the
        // parser that read the tag must also rebuild it.
        const HTMLParse::Attributes attributes = parser.ParseTag(QString::fromUtf8(c.tag));
        EXPECT_EQ(parser.RecreateTag(attributes), QString::fromUtf8(c.rebuilt));
    }
}

TEST(HTMLParse, QuotesNewValuesSafely)
{
    HTMLParse single;
    // The tag's single quotes also apply to values added later, so an apostrophe in a new value
    // must become a reference or it would end the value early.
    HTMLParse::Attributes attributes = single.ParseTag(u"<img src='a.png'>"_s);
    attributes.SetValue(u"alt"_s, u"it's"_s);
    EXPECT_EQ(single.RecreateTag(attributes), u"<img src='a.png' alt='it&#39;s'>"_s);
    // Quotes around server code are written as they are, before and after it as references.
    attributes.SetValue(u"alt"_s, u"it's <?php echo 'x'; ?> 'y' <?PHP 'z'"_s);
    // Server code that is never closed runs to the end of the value. So 'z' keeps its quotes, and
    // the attribute's own closing quote follows it directly.
    EXPECT_EQ(single.RecreateTag(attributes),
              u"<img src='a.png' alt='it&#39;s <?php echo 'x'; ?> &#39;y&#39; <?PHP 'z''>"_s);

    HTMLParse doubleQuoted;
    attributes = doubleQuoted.ParseTag(uR"(<img src="a.png">)"_s);
    attributes.SetValue(u"alt"_s, u"a \"b\""_s);
    attributes.SetValue(u"title"_s, QString());
    EXPECT_EQ(doubleQuoted.RecreateTag(attributes), uR"(<img src="a.png" alt="a &quot;b&quot;" title="">)"_s);
}

TEST(HTMLParse, HelperOperations)
{
    HTMLParse parser;
    // A value ends at a second colon, so "font: a:b" gives a. The empty piece between the two
    // semicolons yields no pair, and spaces around names and values are trimmed.
    const HTMLParse::Attributes style = parser.ParseCSS(u"color: red; margin :0;;font: a:b"_s);
    EXPECT_EQ(pairsOf(style), (Pairs { { u"color"_s, u"red"_s }, { u"margin"_s, u"0"_s }, { u"font"_s, u"a"_s } }));
    EXPECT_EQ(parser.DictVal(style, u"COLOR"_s, u"none"_s), u"red"_s);
    EXPECT_EQ(parser.DictVal(style, u"width"_s, u"none"_s), u"none"_s);
    EXPECT_FALSE(parser.ParseHTML(u"<p>"_s));

    ScopedRecordingAlerts alerts;
    EXPECT_TRUE(parser.GetHTMLFileEncoding().isEmpty());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.first().message, u"HTMLParese.GetHTMLFileEncoding Not IMplemented"_s);
}

// Setting one attribute changes only its own characters: spacing, tabs, line ends, case and the
// other values of the tag stay as written.
TEST(HTMLParse, SetsOneAttributeInPlace)
{
    struct Case
    {
        const char *tag;
        const char *value;
        const char *expected;
    };
    // An existing quoted value is replaced within its own quotes, a bare alt gains a value, and a
    // missing one is added at the end, before a closing slash. An unquoted value gains quotes,
    // since "a b" would otherwise read as two attributes. Repeats of the name are removed along
    // with the space before them. In src=a.png/ the slash belongs to the value, so alt goes after
    // it.
    const std::vector<Case> cases = {
        { R"(<img src="a.png" title="1 + 1 = 2">)", "x", R"(<img src="a.png" title="1 + 1 = 2" alt="x">)" },
        { "<img\n  src=\"a.png\"\r\n\tclass=\"a\tb\" />", "x",
          "<img\n  src=\"a.png\"\r\n\tclass=\"a\tb\" alt=\"x\" />" },
        { R"(<img alt = "old" src = "a.png">)", "new", R"(<img alt = "new" src = "a.png">)" },
        { "<img ALT='old' src='a.png'>", "it's", "<img ALT='it&#39;s' src='a.png'>" },
        { "<img alt=old src=a.png>", "a b", R"(<img alt="a b" src=a.png>)" },
        { R"(<img alt="one" src="a.png" Alt="two" alt='three'>)", "x", R"(<img alt="x" src="a.png">)" },
        { R"(<img src="a.png" alt>)", "x", R"(<img src="a.png" alt="x">)" },
        { R"(<img src="a.png" alt ismap>)", "x", R"(<img src="a.png" alt="x" ismap>)" },
        { R"(<img src="a.png" ismap>)", "x", R"(<img src="a.png" ismap alt="x">)" },
        { "<img src=a.png/>", "x", R"(<img src=a.png/ alt="x">)" },
        { R"(<img src="a.png"/>)", "x", R"(<img src="a.png" alt="x"/>)" },
        { "<img/>", "x", R"(<img alt="x"/>)" },
        { "<img>", "x", R"(<img alt="x">)" },
        { R"(<img src="<?php echo "a"; ?>" alt="old">)", "", R"(<img src="<?php echo "a"; ?>" alt="">)" },
        { R"(<img alt="" src="a.png">)", "\"q\"", R"(<img alt="&quot;q&quot;" src="a.png">)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        HTMLParse parser;
        std::vector<HTMLParse::AttributeSpan> spans;
        // The spans belong to exactly this text, so the same string goes to ParseTag and
        // SetAttribute. The changed tag has to be parsed again.
        const QString tag = QString::fromUtf8(c.tag);
        const HTMLParse::Attributes attributes = parser.ParseTag(tag, spans);
        const QString changed = parser.SetAttribute(tag, spans, u"alt"_s, QString::fromUtf8(c.value));
        EXPECT_EQ(changed, QString::fromUtf8(c.expected));
        // The tag reads as before, but for the new value.
        HTMLParse again;
        HTMLParse::Attributes expected = attributes;
        expected.SetValue(u"alt"_s, QString::fromUtf8(c.value));
        HTMLParse::Attributes read = again.ParseTag(changed);
        // The edited tag holds references where the value had quotes, so alt is decoded before
        // comparing. The other attributes are compared as written, which shows any change to them.
        read.SetValue(u"alt"_s, HTMLEntities::DecodeCharacterReferences(read.Lookup(u"alt"_s, QString())));
        EXPECT_EQ(pairsOf(read), pairsOf(expected));
    }
}
