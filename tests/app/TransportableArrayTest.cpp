/*
 * Checks the list of values by position, its text search, and what it skips when read from or
 * written to XML. Reading outside the range gives null, while changing something there raises an
 * exception. Null places may be stored in memory but are left out of the XML, so positions can
 * shift after saving.
 */
#include "app/TransportableArray.h"
#include "app/TransportManager.h"
#include "app/TransportableInteger.h"
#include "app/TransportableString.h"
#include "framework/RuntimeException.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TransportableArray, ItemsByPosition)
{
    TransportableArray list;
    auto first = std::make_shared<TransportableString>(u"a"_s);
    list.Append(first);
    list.Append(std::make_shared<TransportableInteger>(2));
    EXPECT_EQ(list.Count(), 2);
    // The very object is kept: changing it changes the stored value.
    EXPECT_EQ(list.Item(0), first);
    EXPECT_EQ(list.Item(-1), nullptr);
    EXPECT_EQ(list.Item(2), nullptr);

    list.SetItem(1, std::make_shared<TransportableString>(u"b"_s));
    EXPECT_TRUE(list.HasString(u"B"_s));
    // Index 2 equals the count: SetItem only replaces and does not add a place at the end.
    EXPECT_THROW(list.SetItem(2, first), OutOfBoundsException);
    EXPECT_THROW(list.Remove(-1), OutOfBoundsException);
    // The later item moves up to position 0.
    list.Remove(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.HasString(u"a"_s));
}

TEST(TransportableArray, HasStringLooksAtStringsOnly)
{
    TransportableArray list;
    // An integer does not match its own digits, and the null place after it must be passed over
    // without being read.
    list.Append(std::make_shared<TransportableInteger>(5));
    list.Append(nullptr);
    EXPECT_FALSE(list.HasString(u"5"_s));
    list.Append(std::make_shared<TransportableString>(u"Héllo"_s));
    // Case is ignored for accented letters too, but the whole string has to match.
    EXPECT_TRUE(list.HasString(u"hÉLLO"_s));
    EXPECT_FALSE(list.HasString(u"Hell"_s));
}

TEST(TransportableArray, UnknownChildrenAreSkipped)
{
    const auto document = XmlNode::Parse("<array><string>s</string><mystery>1</mystery><integer>3</integer></array>");
    ASSERT_TRUE(document.has_value());
    const auto list =
        std::dynamic_pointer_cast<TransportableArray>(TransportManager::DecodeTransportableItem(&*document));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<TransportableString>(list->Item(0))->Value, u"s"_s);
    // The skipped element leaves no gap, so the integer is at 1 and not at 2.
    EXPECT_EQ(std::dynamic_pointer_cast<TransportableInteger>(list->Item(1))->Value, 3);
}

TEST(TransportableArray, EmptyPlacesAreNotWritten)
{
    TransportableArray list;
    list.Append(nullptr);
    list.Append(std::make_shared<TransportableInteger>(1));
    const auto element = list.AsXMLElement();
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->ChildCount(), 1);
}
