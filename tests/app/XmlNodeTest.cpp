/*
 * Checks the XML tree from both ends: Parse, which turns bytes into nodes, and ToXml, which turns
 * nodes back into bytes. The parsing tests look at the refusal or at the tree they get; the
 * writing tests build a tree with Element, Text and AppendChild, then compare the bytes or parse
 * them again. A successful Parse holds a #document node, so the root element is its first child.
 */
#include "app/XmlNode.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(XmlNode, RefusesMalformedAndHostileDocuments)
{
    // Both DOCTYPE cases must fail even though the first one declares its entity properly and the
    // second never uses its external file.
    const QByteArray cases[] = {
        "",
        "<a>",
        "<a><b></a>",
        "<a/><b/>",
        "text only",
        "<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
    };
    for (const QByteArray &xml : cases) {
        SCOPED_TRACE(xml.constData());
        QString error;
        EXPECT_FALSE(XmlNode::Parse(xml, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<a>";
    for (int i = 0; i < 1000; ++i)
        deep += "</a>";
    // The tags balance, so it is the depth of 1000 that gets refused. This call also leaves out
    // the error pointer.
    EXPECT_FALSE(XmlNode::Parse(deep).has_value());

    // Qt's reader slows down with the square of an element's attribute count.
    QByteArray attributes = "<a";
    for (int i = 0; i < 80000; ++i)
        attributes += " x" + QByteArray::number(i) + "=''";
    QString error;
    // The names x0 to x79999 are all different and the syntax is right, so only the count can be
    // at fault, and the message must say so.
    EXPECT_FALSE(XmlNode::Parse(attributes + "/>", &error).has_value());
    EXPECT_TRUE(error.contains(u"attributes"_s)) << error.toStdString();
}

TEST(XmlNode, ParsesTextAndDropsSeparatingWhiteSpace)
{
    const auto document =
        XmlNode::Parse("<?xml version=\"1.0\"?>\n<!-- note -->\n<a>\n  <b>x &amp; <![CDATA[<y>]]></b>\n"
                       "  <c>  </c>\n</a>");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->Name(), u"#document"_s);
    const XmlNode *a = document->FirstChild();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Name(), u"a"_s);
    // The line breaks and indents around b and c make no nodes of their own; otherwise this count
    // would be above 2.
    ASSERT_EQ(a->ChildCount(), 2);
    // Plain text, the entity and the CDATA section must arrive joined in a single text node.
    EXPECT_EQ(a->Child(0)->FirstChild()->Value(), u"x & <y>"_s);
    // White space that is an element's whole content is data and stays.
    EXPECT_EQ(a->Child(1)->FirstChild()->Value(), u"  "_s);
    EXPECT_EQ(a->Child(2), nullptr);
    EXPECT_EQ(a->Child(-1), nullptr);
}

TEST(XmlNode, WrittenTextReadsBack)
{
    XmlNode root = XmlNode::Element(u"root"_s);
    XmlNode text = XmlNode::Element(u"t"_s);
    // A bare carriage return would be read back as a line feed under XML's line-end rule, and a
    // bare ]]> is not allowed in text, so both only survive if the writer escapes them.
    const QString value = u"line1\r\nline2\ttab ]]> <&> \"q\" 'a' ünï"_s;
    text.AppendChild(XmlNode::Text(value));
    root.AppendChild(text);
    const auto back = XmlNode::Parse(root.ToXml());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->FirstChild()->FirstChild()->FirstChild()->Value(), value);
}

TEST(XmlNode, WritesCompactly)
{
    XmlNode root = XmlNode::Element(u"dictionary"_s);
    for (int i = 0; i < 3; ++i) {
        XmlNode item = XmlNode::Element(u"item"_s);
        XmlNode key = XmlNode::Element(u"key"_s);
        key.AppendChild(XmlNode::Text(u"k"_s));
        item.AppendChild(key);
        root.AppendChild(item);
    }
    const QByteArray xml = root.ToXml();
    EXPECT_TRUE(
        xml.trimmed().endsWith("<dictionary><item><key>k</key></item><item><key>k</key></item><item><key>k</key></item>"
                               "</dictionary>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST(XmlNode, CharactersXmlCannotHoldAreLeftOut)
{
    XmlNode root = XmlNode::Element(u"t"_s);
    // U+0001 and U+FFFF lie outside XML's character range and vanish, while the unpaired U+D800 is
    // replaced: seven characters go in and five come back.
    root.AppendChild(XmlNode::Text(u"a"_s + QChar(1) + u"b"_s + QChar(0xFFFF) + u"c"_s + QChar(0xD800) + u"d"_s));
    const auto back = XmlNode::Parse(root.ToXml());
    ASSERT_TRUE(back.has_value());
    // A lone surrogate is no character either; it comes back as the replacement character.
    EXPECT_EQ(back->FirstChild()->FirstChild()->Value(), u"abc"_s + QChar(0xFFFD) + u"d"_s);
}
