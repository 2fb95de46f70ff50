#include "framework/Dictionary.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Dictionary, KeysIgnoreCaseAndKeepInsertionOrder)
{
    Dictionary<QString> attributes;
    attributes.SetValue(u"src"_s, u"a.png"_s);
    attributes.SetValue(u"ALT"_s, u"first"_s);
    attributes.SetValue(u"width"_s, u"10"_s);
    attributes.SetValue(u"alt"_s, u"second"_s);

    ASSERT_EQ(attributes.Count(), 3);
    EXPECT_EQ(attributes.Key(0), u"src"_s);
    EXPECT_EQ(attributes.Key(1), u"ALT"_s); // first spelling kept
    EXPECT_EQ(attributes.ValueAt(1), u"second"_s);
    EXPECT_TRUE(attributes.HasKey(u"Alt"_s));
    EXPECT_EQ(attributes.Value(u"SRC"_s), u"a.png"_s);
    EXPECT_EQ(attributes.Lookup(u"height"_s, u"none"_s), u"none"_s);
}

TEST(Dictionary, RemoveKeepsTheOrderOfTheRest)
{
    Dictionary<int> d;
    for (int i = 0; i < 5; ++i)
        d.SetValue(QString(QChar(u'a' + i)), i);
    d.Remove(u"B"_s);
    ASSERT_EQ(d.Count(), 4);
    QString keys;
    for (const auto &[key, value] : d)
        keys += key;
    EXPECT_EQ(keys, u"acde"_s);
    EXPECT_EQ(d.Value(u"e"_s), 4);
}

TEST(Dictionary, MissingKeysAndPositionsRaise)
{
    Dictionary<int> d;
    d.SetValue(u"x"_s, 1);
    EXPECT_THROW(d.Value(u"y"_s), KeyNotFoundException);
    EXPECT_THROW(d.Remove(u"y"_s), KeyNotFoundException);
    EXPECT_THROW(d.Key(1), OutOfBoundsException);
    EXPECT_THROW(d.ValueAt(-1), OutOfBoundsException);
}
