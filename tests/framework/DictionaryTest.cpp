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

TEST(Dictionary, SmallAndLargeDictionariesFindKeysAlike)
{
    // Sizes on both sides of the point where lookups change from a scan to a hash, and removals that
    // cross it back.
    for (const int size : { 1, 7, 8, 9, 30 }) {
        SCOPED_TRACE(size);
        Dictionary<int> d;
        for (int i = 0; i < size; ++i)
            d.SetValue(u"Key\u00c4"_s + QString::number(i), i);
        d.SetValue(u"\u212a"_s, -1); // the Kelvin sign folds to "k"
        for (int i = 0; i < size; ++i) {
            const QString other = u"kEY\u00e4"_s + QString::number(i);
            ASSERT_TRUE(d.HasKey(other));
            d.SetValue(other, i * 10);
        }
        ASSERT_EQ(d.Count(), size + 1);
        EXPECT_EQ(d.Value(u"K"_s), -1);
        EXPECT_EQ(d.Lookup(u"key\u00e4"_s + QString::number(size), -2), -2);

        for (int i = 0; i < size; i += 2)
            d.Remove(u"KEY\u00c4"_s + QString::number(i));
        QStringList keys;
        for (const auto &[key, value] : d)
            keys << key;
        QStringList expected;
        for (int i = 1; i < size; i += 2)
            expected << u"Key\u00c4"_s + QString::number(i);
        expected << u"\u212a"_s;
        EXPECT_EQ(keys, expected);
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(d.Lookup(u"key\u00e4"_s + QString::number(i), -2), i % 2 ? i * 10 : -2);
        d.SetValue(u"k"_s, 5);
        EXPECT_EQ(d.Count(), int(expected.size()));
        EXPECT_EQ(d.Key(d.Count() - 1), u"\u212a"_s);
    }
}

TEST(Dictionary, LongKeysDifferingOnlyInCaseAreOneKey)
{
    // Keys that share a long start and differ in case late, or only in their last letter, on both
    // sides of the point where lookups change from a scan to a hash.
    for (const int size : { 2, 12 }) {
        SCOPED_TRACE(size);
        Dictionary<int> d;
        for (int i = 0; i < size; ++i)
            d.SetValue(u"Page_files/shape_%1.PNG"_s.arg(i), i);
        d.SetValue(u"Page_files/shape_0.PNf"_s, -1);
        ASSERT_EQ(d.Count(), size + 1);
        for (int i = 0; i < size; ++i) {
            EXPECT_EQ(d.Lookup(u"page_FILES/SHAPE_%1.png"_s.arg(i), -2), i);
            EXPECT_EQ(d.Lookup(u"Page_files/shape_%1.PNH"_s.arg(i), -2), -2);
        }
        // An ASCII key is found by a spelling outside ASCII that folds to it.
        d.SetValue(u"Kelvin"_s, 7);
        EXPECT_EQ(d.Lookup(u"\u212aELVIN"_s, -2), 7);
        d.SetValue(u"\u212aelvin"_s, 8);
        EXPECT_EQ(d.Count(), size + 2);
        EXPECT_EQ(d.Key(d.Count() - 1), u"Kelvin"_s);
        EXPECT_EQ(d.Value(u"kelvin"_s), 8);
    }
}
