#include "site/HTMLEntities.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HTMLEntities, EncodesMarkupAndEveryNonAsciiCharacter)
{
    EXPECT_EQ(HTMLEntities::EncodingToHTML(u"a & b <c> \"d\" 'e' $1 \\"_s),
              u"a &amp; b &lt;c&gt; &quot;d&quot; 'e' $1 \\"_s);
    EXPECT_EQ(HTMLEntities::EncodingToHTML(u"café € ‰ ǅ 😀"_s), u"caf&eacute; &euro; &permil; &#453; &#128512;"_s);
    EXPECT_EQ(HTMLEntities::EncodingToHTML(QString()), QString());
}

TEST(HTMLEntities, DecodesKnownReferencesOnly)
{
    struct Case
    {
        QString in;
        QString out;
    };
    const Case cases[] = {
        { u"caf&eacute; &amp; &lt;b&gt; &quot;"_s, u"café & <b> \""_s },
        { u"&#233;&#xE9;&#XE9;&#128512;"_s, u"ééé😀"_s },
        { u"&Eacute;&EACUTE;"_s, u"É&EACUTE;"_s },
        { u"&amp &bogus; &#; &#x; &#0; &#xD800; &#99999999999; & alone"_s,
          u"&amp &bogus; &#; &#x; &#0; &#xD800; &#99999999999; & alone"_s },
        { u"&amp;amp;"_s, u"&amp;"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(HTMLEntities::DecodeCharacterReferences(c.in), c.out);
    }
}

TEST(HTMLEntities, EncodedTextDecodesToItself)
{
    const QString text = u"Zoë & \"Ænima\" <3 — ☃ 𝄞 $1 \\ &amp;"_s;
    EXPECT_EQ(HTMLEntities::DecodeCharacterReferences(HTMLEntities::EncodingToHTML(text)), text);
}
