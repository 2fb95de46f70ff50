/*
 * Checks a dictionary that ignores the case of its keys but remembers their order and spelling,
 * and how it reads and writes its items as XML. Values are set and looked up directly first, then
 * read from a document with damaged items, then written to an element. An item without a usable
 * key or value is dropped, and the rest of the document is still read.
 */
#include "app/TransportableDictionary.h"
#include "app/TransportManager.h"
#include "app/TransportableInteger.h"
#include "app/TransportableString.h"
#include "framework/RuntimeException.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives null when the document holds some other type of value, which the caller has to check.
std::shared_ptr<TransportableDictionary> decode(const QByteArray &xml)
{
    const auto document = XmlNode::Parse(xml);
    EXPECT_TRUE(document.has_value()) << xml.constData();
    return std::dynamic_pointer_cast<TransportableDictionary>(TransportManager::DecodeTransportableItem(&*document));
}

} // namespace

TEST(TransportableDictionary, KeysIgnoreCaseAndKeepOrder)
{
    TransportableDictionary dict;
    auto value = std::make_shared<TransportableInteger>(1);
    dict.SetValue(u"Main_Left"_s, value);
    dict.SetValue(u"b"_s, std::make_shared<TransportableInteger>(2));
    // The same key in other letters: the value becomes 3, but the key keeps its first spelling and
    // its place, so the count stays 2.
    dict.SetValue(u"MAIN_LEFT"_s, std::make_shared<TransportableInteger>(3));
    EXPECT_EQ(dict.Count(), 2);
    EXPECT_EQ(dict.Key(0), u"Main_Left"_s);
    EXPECT_EQ(dict.Key(1), u"b"_s);
    EXPECT_THROW(dict.Key(2), OutOfBoundsException);
    EXPECT_EQ(std::dynamic_pointer_cast<TransportableInteger>(dict.Value(u"main_left"_s))->Value, 3);
    EXPECT_TRUE(dict.HasKey(u"B"_s));
    EXPECT_EQ(dict.Value(u"none"_s), nullptr);
    // The second argument comes back as the same object when the key is missing, and is ignored
    // when the key exists.
    EXPECT_EQ(dict.LookUp(u"none"_s, value), value);
    EXPECT_NE(dict.LookUp(u"b"_s, value), value);
}

TEST(TransportableDictionary, ReadingItems)
{
    // Of these items three survive: "dup" with its later value 2, "reversed" with 7 and "last"
    // with 8. The others lack a key, have an empty one, or have no value that can be decoded.
    const auto dict = decode("<dictionary>"
                             "<item><key>dup</key><integer>1</integer></item>"
                             "<item><key>dup</key><integer>2</integer></item>"
                             "<item><key>unknown</key><mystery>x</mystery></item>"
                             "<item><integer>5</integer></item>"
                             "<item><key></key><integer>6</integer></item>"
                             "<item><key>novalue</key></item>"
                             "<item><integer>7</integer><KEY>reversed</KEY></item>"
                             "<item><key>first</key><key>last</key><string>a</string><integer>8</integer></item>"
                             "</dictionary>");
    ASSERT_TRUE(dict);
    EXPECT_EQ(std::dynamic_pointer_cast<TransportableInteger>(dict->Value(u"dup"_s))->Value, 2);
    EXPECT_FALSE(dict->HasKey(u"unknown"_s));
    EXPECT_FALSE(dict->HasKey(u"novalue"_s));
    // The key and the value element may come in either order; the last of each counts.
    EXPECT_EQ(std::dynamic_pointer_cast<TransportableInteger>(dict->Value(u"reversed"_s))->Value, 7);
    // The second key in the item replaced this one, so it is not stored at all.
    EXPECT_FALSE(dict->HasKey(u"first"_s));
    EXPECT_EQ(std::dynamic_pointer_cast<TransportableInteger>(dict->Value(u"last"_s))->Value, 8);
    EXPECT_EQ(dict->Count(), 3);
}

TEST(TransportableDictionary, WritesItemsInKeyOrder)
{
    TransportableDictionary dict;
    // Set before "a", so that sorted output would differ from the order of insertion.
    dict.SetValue(u"z"_s, std::make_shared<TransportableString>(u"1"_s));
    dict.SetValue(u"a"_s, std::make_shared<TransportableString>(u"2"_s));
    const auto element = dict.AsXMLElement();
    ASSERT_TRUE(element.has_value());
    ASSERT_EQ(element->ChildCount(), 2);
    const XmlNode *item = element->Child(0);
    EXPECT_EQ(item->Name(), u"item"_s);
    // The key comes before the value, although the reader takes either order.
    ASSERT_EQ(item->ChildCount(), 2);
    EXPECT_EQ(item->Child(0)->Name(), u"key"_s);
    // The text of an element is a child node of its own, hence the extra step.
    EXPECT_EQ(item->Child(0)->FirstChild()->Value(), u"z"_s);
    EXPECT_EQ(item->Child(1)->Name(), u"string"_s);
}
