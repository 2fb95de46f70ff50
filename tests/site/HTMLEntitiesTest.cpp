/*
 * Checks the two directions of HTML escaping against fixed strings, then chains them in a round
 * trip. The tables of input and expected output go through one helper, which takes the conversion
 * as a function pointer, so both directions share the same loop. The tests share no state and can
 * run in any order.
 */
#include "site/HTMLEntities.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Case
{
    QString in;
    QString out;
};

// N is deduced from the array, so a new row needs no count. A failed row doesn't stop the rest,
// and the trace names its input.
template<size_t N> void expectEach(const Case (&cases)[N], QString (*convert)(const QString &))
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(convert(c.in), c.out);
    }
}

} // namespace

TEST(HTMLEntities, EncodesMarkupAndEveryNonAsciiCharacter)
{
    EXPECT_EQ(HTMLEntities::EncodingToHTML(u"a & b <c> \"d\" 'e' $1 \\"_s),
              u"a &amp; b &lt;c&gt; &quot;d&quot; 'e' $1 \\"_s);
    // The emoji is two UTF-16 units but must give one number, 128512 (0x1F600).
    EXPECT_EQ(HTMLEntities::EncodingToHTML(u"café € ‰ ǅ 😀"_s), u"caf&eacute; &euro; &permil; &#453; &#128512;"_s);
    // QString equality treats null and empty as equal, so either result passes.
    EXPECT_EQ(HTMLEntities::EncodingToHTML(QString()), QString());
}

TEST(HTMLEntities, EncodesAroundTheNamedCharacters)
{
    const Case cases[] = {
        // The characters of Latin-1 that have names, and those on either side.
        { u"\u009f\u00a0\u00ff\u0100"_s, u"&#159;&nbsp;&yuml;&#256;"_s },
        { u"\u0152\u2666\u2667"_s, u"&OElig;&diams;&#9831;"_s },
        { u"\U0010FFFF"_s, u"&#1114111;"_s },
        // A surrogate without its partner is written as its own number.
        { QString(QChar(0xD800)) + u"x"_s, u"&#55296;x"_s },
        { QString(QChar(0xDC00)) + QString(QChar(0xD800)), u"&#56320;&#55296;"_s },
        { u"&x&"_s, u"&amp;x&amp;"_s },
    };
    expectEach(cases, HTMLEntities::EncodingToHTML);
}

TEST(HTMLEntities, DecodesKnownReferencesOnly)
{
    // Names are case-sensitive, while the hex prefix may be "x" or "X".
    const Case cases[] = {
        { u"caf&eacute; &amp; &lt;b&gt; &quot;"_s, u"café & <b> \""_s },
        { u"&#233;&#xE9;&#XE9;&#128512;"_s, u"ééé😀"_s },
        { u"&Eacute;&EACUTE;"_s, u"É&EACUTE;"_s },
        { u"&amp &bogus; &#; &#x; &#0; &#xD800; &#99999999999; & alone"_s,
          u"&amp &bogus; &#; &#x; &#0; &#xD800; &#99999999999; & alone"_s },
        { u"&amp;amp;"_s, u"&amp;"_s },
        // A reference in any place of a long text, and none at all.
        { u"abcdefgh&lt;"_s, u"abcdefgh<"_s },
        { u"abcdefghi&lt;x"_s, u"abcdefghi<x"_s },
        { u"abcdefghijklmnop"_s, u"abcdefghijklmnop"_s },
    };
    expectEach(cases, HTMLEntities::DecodeCharacterReferences);
}

TEST(HTMLEntities, EncodedTextDecodesToItself)
{
    // The literal "&amp;" becomes "&amp;amp;" when encoded, so decoding must unescape just once.
    const QString text = u"Zoë & \"Ænima\" <3 — ☃ 𝄞 $1 \\ &amp;"_s;
    EXPECT_EQ(HTMLEntities::DecodeCharacterReferences(HTMLEntities::EncodingToHTML(text)), text);
}
