/*
 * Runs XmlPrescan::CheckAttributeCounts on small documents and expects a message when one element
 * has more attributes than the limit, and no value otherwise. The table uses a limit of 3 to keep
 * its inputs readable, and the second test uses the default limit and UTF-16 input.
 */
#include "framework/XmlPrescan.h"

#include <gtest/gtest.h>

namespace {

// Builds one empty element; element(2) gives <e a0="v" a1="v"/>. The number in each name keeps the
// names distinct.
QByteArray element(int attributes, char quote = '"')
{
    QByteArray text = "<e";
    for (int i = 0; i < attributes; ++i)
        text += " a" + QByteArray::number(i) + '=' + quote + 'v' + quote;
    return text + "/>";
}

} // namespace

TEST(XmlPrescan, CountsTheAttributesOfEachElement)
{
    struct Case
    {
        const char *what;
        QByteArray text;
        bool refused;
    };
    // Forty quotes would make twenty values if they were taken for attributes, far above the limit
    // of 3, so a wrongly counted quote shows as a refusal.
    const QByteArray quotes(40, '"');
    // Two elements with three attributes each pass, because the count starts again with each
    // element. The unterminated tag is refused for its fourth attribute although its end never
    // comes.
    const Case cases[] = {
        { "no attributes", "<?xml version=\"1.0\"?><a><b>text \"quoted\" 'x'</b></a>", false },
        { "at the limit", "<r>" + element(3) + element(3, '\'') + "</r>", false },
        { "over the limit", "<r>" + element(4) + "</r>", true },
        { "over the limit, single quotes", element(4, '\''), true },
        { "other quotes inside values", "<e a='\"\"\"\"' b=\"''''\"/>", false },
        { "quotes in a comment", "<r><!-- " + quotes + " --></r>", false },
        { "quotes in CDATA", "<r><![CDATA[<x " + quotes + ">]]></r>", false },
        { "quotes in a processing instruction", "<?pi " + quotes + "?><r/>", false },
        { "quotes in a declaration", "<!DOCTYPE r [<!ENTITY e " + quotes + ">]><r/>", false },
        { "quotes in text", "<r>" + quotes + "</r>", false },
        { "unterminated tag", "<e a='1' b='2' c='3' d='4'", true },
        { "unterminated comment", "<!-- " + quotes, false },
        { "empty", "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto refused = XmlPrescan::CheckAttributeCounts(c.text, 3);
        EXPECT_EQ(refused.has_value(), c.refused);
        if (refused) {
            EXPECT_TRUE(refused->contains(u"3 attributes")) << refused->toStdString();
        }
    }
}

TEST(XmlPrescan, SeesUtf16Text)
{
    const QString text = QString::fromLatin1(element(300));
    // The size is in bytes, two for each UTF-16 unit. There is no byte order mark, so the check
    // has to cope with the zero bytes between the characters.
    QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_TRUE(XmlPrescan::CheckAttributeCounts(utf16).has_value());
    // Exactly the default limit is accepted, and one attribute more is refused.
    EXPECT_FALSE(XmlPrescan::CheckAttributeCounts(element(XmlPrescan::kMaxAttributesPerElement)).has_value());
    EXPECT_TRUE(XmlPrescan::CheckAttributeCounts(element(XmlPrescan::kMaxAttributesPerElement + 1)).has_value());
}
