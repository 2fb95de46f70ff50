/*
 * Checks that settings values survive being written as XML and read back, and that the reader
 * copes with odd or damaged text. Most checks go through three helpers: one decodes a piece of
 * XML, one also demands a certain type, and one saves a value and decodes the result. Scalars come
 * first, then files, wrappers and nested containers, and last the independence of copies. The
 * tests share no state, so they can run in any order.
 */
#include "app/TransportManager.h"
#include "app/TransportableArray.h"
#include "app/TransportableBinary.h"
#include "app/TransportableBoolean.h"
#include "app/TransportableColor.h"
#include "app/TransportableDictionary.h"
#include "app/TransportableDouble.h"
#include "app/TransportableFolderItem.h"
#include "app/TransportableInt64.h"
#include "app/TransportableInteger.h"
#include "app/TransportableString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Decodes one value element given as XML text.
TransportableItemPtr decode(const QString &xml)
{
    // Text that is not well-formed fails the test here, so a null result expected by a caller can
    // only come from the decoder.
    const auto document = XmlNode::Parse(xml.toUtf8());
    EXPECT_TRUE(document.has_value()) << xml.toStdString();
    return document ? TransportManager::DecodeTransportableItem(&*document) : nullptr;
}

// Writes a value as a settings document and reads it back.
template<typename T> std::shared_ptr<T> roundTrip(const T &value)
{
    const QByteArray xml = TransportManager::Save(value);
    const auto document = XmlNode::Parse(xml);
    EXPECT_TRUE(document.has_value()) << xml.constData();
    // The cast gives null when the decoder made another type, so each round trip checks the type
    // as well as the value.
    auto decoded = std::dynamic_pointer_cast<T>(TransportManager::DecodeTransportableItem(&*document));
    EXPECT_TRUE(decoded) << xml.constData();
    return decoded;
}

// Like decode, but a value of another type is a failure and comes back as null.
template<typename T> std::shared_ptr<T> decodeAs(const QString &xml)
{
    auto value = std::dynamic_pointer_cast<T>(decode(xml));
    EXPECT_TRUE(value) << qPrintable(xml);
    return value;
}

} // namespace

TEST(TransportManager, TypeCodesAreDistinctAndInt64IsNotAString)
{
    // The codes are spelled out as numbers, so that reordering or renumbering them in the program
    // shows up here. The 64-bit integer has 11, apart from the string's 10.
    const std::pair<TransportableItemPtr, int> cases[] = {
        { std::make_shared<TransportableInteger>(), 2 },    { std::make_shared<TransportableDouble>(), 3 },
        { std::make_shared<TransportableBoolean>(), 4 },    { std::make_shared<TransportableArray>(), 5 },
        { std::make_shared<TransportableDictionary>(), 6 }, { std::make_shared<TransportableColor>(), 7 },
        { std::make_shared<TransportableFolderItem>(), 8 }, { std::make_shared<TransportableBinary>(), 9 },
        { std::make_shared<TransportableString>(), 10 },    { std::make_shared<TransportableInt64>(), 11 },
    };
    for (const auto &[value, code] : cases)
        EXPECT_EQ(value->Type(), code);
}

TEST(TransportManager, ScalarsRoundTrip)
{
    // These hold what XML handling can spoil: markup characters that need escaping, outer spaces
    // that could be trimmed, a line break, a tab, and an emoji that takes two UTF-16 units.
    for (const QString &text :
         { u""_s, u"plain"_s, u"  spaced  "_s, u"<&>\"' ünïcødé 日本 😀"_s, u"two\nlines"_s, u"tab\there"_s }) {
        SCOPED_TRACE(qPrintable(text));
        EXPECT_EQ(roundTrip(TransportableString(text))->Value, text);
    }
    for (const qint32 number : { 0, 1, -1, 42, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min() })
        EXPECT_EQ(roundTrip(TransportableInteger(number))->Value, number);
    // The shifted value needs more than 32 bits. The smallest value has no positive counterpart,
    // so a reader that builds the digits first and negates them afterwards would overflow.
    for (const qint64 number : { qint64(0), qint64(-5), qint64(1) << 40, std::numeric_limits<qint64>::max(),
                                 std::numeric_limits<qint64>::min() })
        EXPECT_EQ(roundTrip(TransportableInt64(number))->Value, number);
    // The comparison is exact, so the text must carry enough digits to restore the same double:
    // one third written as 0.333333 would fail.
    for (const double number : { 0.0, -0.5, 1.0 / 3.0, 1e300, -2.5e-300, 820454400.123, 6.0 })
        EXPECT_EQ(roundTrip(TransportableDouble(number))->Value, number);
    for (const bool flag : { true, false })
        EXPECT_EQ(roundTrip(TransportableBoolean(flag))->Value, flag);
    for (const RGBColor color : { RGBColor { 0, 0, 0 }, RGBColor { 255, 128, 0 }, RGBColor { 1, 2, 3 } })
        EXPECT_EQ(roundTrip(TransportableColor(color))->Value, color);
    // Every byte value once, including zero and bytes that are not valid UTF-8, which could not
    // stand in the XML as plain text.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += char(i);
    // The 1000 bytes become 1336 Base64 characters, so this value also runs over many lines.
    for (const QByteArray &bytes : { QByteArray(), QByteArray("x"), allBytes, QByteArray(1000, '\xff') })
        EXPECT_EQ(roundTrip(TransportableBinary(bytes))->Value, bytes);
    // The test does not create this file; the value must come back without relying on one.
    const FolderItem file(u"/tmp/some folder/ünïcødé.txt"_s);
    EXPECT_EQ(roundTrip(TransportableFolderItem(file))->Value, file);
}

TEST(TransportManager, WrittenTextForms)
{
    // These forms are fixed because stored settings depend on them. A boolean is written as a
    // digit although words are also read, and the 64-bit number lies outside the 32-bit range.
    const std::pair<std::shared_ptr<TransportableItem>, QString> cases[] = {
        { std::make_shared<TransportableInteger>(-42), u"<integer>-42</integer>"_s },
        { std::make_shared<TransportableInt64>(-9000000000), u"<int64>-9000000000</int64>"_s },
        { std::make_shared<TransportableBoolean>(true), u"<boolean>1</boolean>"_s },
        { std::make_shared<TransportableBoolean>(false), u"<boolean>0</boolean>"_s },
        { std::make_shared<TransportableColor>(RGBColor { 255, 128, 0 }), u"<color>255,128,0</color>"_s },
        { std::make_shared<TransportableString>(u"a<b"_s), u"<string>a&lt;b</string>"_s },
    };
    // Only a part is compared, since Save puts the element inside a whole document.
    for (const auto &[value, expected] : cases)
        EXPECT_TRUE(QString::fromUtf8(TransportManager::Save(*value)).contains(expected)) << expected.toStdString();
}

TEST(TransportManager, Base64IsBrokenIntoLinesOf76)
{
    // 200 bytes give 67 groups of 4 characters, 268 in all: three full lines of 76 and a last one
    // of 40.
    const QByteArray bytes(200, 'a');
    const QString text = TransportManager::EncodeBase64Lines(bytes);
    const QStringList lines = text.split(u'\n');
    // A line break after the last line would make a fifth, empty entry here.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[2].size(), 76);
    // Without the breaks the text is ordinary Base64, so the breaks are the only addition.
    EXPECT_EQ(QString(text).remove(u'\n'), QString::fromLatin1(bytes.toBase64()));
    // The reader takes Base64 with or without line ends, also CR LF.
    EXPECT_EQ(decodeAs<TransportableBinary>(u"<binary>YWJj\r\nZGVm\n</binary>"_s)->Value, "abcdef");
    EXPECT_EQ(decodeAs<TransportableBinary>(u"<binary>YWJjZGVm</binary>"_s)->Value, "abcdef");
}

TEST(TransportManager, ScalarTextIsRead)
{
    struct Case
    {
        QString xml;
        // A predicate instead of a value, so that one table can hold expectations for four
        // different types.
        std::function<bool(const TransportableItemPtr &)> check;
    };
    auto integer = [](qint32 expected) {
        // The expected value is captured by copy, because the check runs long after the outer call
        // has returned.
        return [expected](const TransportableItemPtr &v) {
            return std::dynamic_pointer_cast<TransportableInteger>(v)->Value == expected;
        };
    };
    auto boolean = [](bool expected) {
        return [expected](const TransportableItemPtr &v) {
            return std::dynamic_pointer_cast<TransportableBoolean>(v)->Value == expected;
        };
    };
    auto color = [](RGBColor expected) {
        return [expected](const TransportableItemPtr &v) {
            return std::dynamic_pointer_cast<TransportableColor>(v)->Value == expected;
        };
    };
    auto real = [](double expected) {
        return [expected](const TransportableItemPtr &v) {
            return std::dynamic_pointer_cast<TransportableDouble>(v)->Value == expected;
        };
    };
    // Reading never fails on bad text; it takes what it can. An integer may have a fraction or an
    // exponent, so 3.9 gives 3 and 1e3 gives 1000, and a number too large stops at the limit. Text
    // without a leading number gives 0. Colour parts are held to 0 to 255, so 300,-5,9 becomes
    // 255,0,9; missing parts are 0 and a fourth is ignored.
    const Case cases[] = {
        // Leading numbers.
        { u"<integer>42abc</integer>"_s, integer(42) },
        { u"<integer>abc</integer>"_s, integer(0) },
        { u"<integer>-17</integer>"_s, integer(-17) },
        { u"<integer>+8 px</integer>"_s, integer(8) },
        { u"<integer>3.9</integer>"_s, integer(3) },
        { u"<integer>1e3</integer>"_s, integer(1000) },
        { u"<integer>99999999999</integer>"_s, integer(std::numeric_limits<qint32>::max()) },
        { u"<integer></integer>"_s, integer(0) },
        { u"<integer/>"_s, integer(0) },
        { u"<double>2.5e3xyz</double>"_s, real(2500) },
        { u"<double>.5</double>"_s, real(0.5) },
        { u"<double>-</double>"_s, real(0) },
        { u"<double>nan</double>"_s, real(0) },
        // Boolean spellings.
        { u"<boolean>1</boolean>"_s, boolean(true) },
        { u"<boolean>T</boolean>"_s, boolean(true) },
        { u"<boolean>t</boolean>"_s, boolean(true) },
        { u"<boolean>TRUE</boolean>"_s, boolean(true) },
        { u"<boolean>True</boolean>"_s, boolean(true) },
        { u"<boolean>yes</boolean>"_s, boolean(false) },
        { u"<boolean>2</boolean>"_s, boolean(false) },
        { u"<boolean>0</boolean>"_s, boolean(false) },
        { u"<boolean></boolean>"_s, boolean(false) },
        // Colours with missing or odd parts.
        { u"<color>255,128,0</color>"_s, color({ 255, 128, 0 }) },
        { u"<color>12</color>"_s, color({ 12, 0, 0 }) },
        { u"<color>1,2</color>"_s, color({ 1, 2, 0 }) },
        { u"<color>1,2,3,4</color>"_s, color({ 1, 2, 3 }) },
        { u"<color>x,7,y</color>"_s, color({ 0, 7, 0 }) },
        { u"<color>300,-5,9</color>"_s, color({ 255, 0, 9 }) },
        { u"<color/>"_s, color({ 0, 0, 0 }) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.xml));
        const TransportableItemPtr value = decode(c.xml);
        // Stops at a missing value, because the checks read through the pointer.
        ASSERT_TRUE(value);
        EXPECT_TRUE(c.check(value));
    }
}

TEST(TransportManager, Int64KeepsAllDigits)
{
    // This is 2 to the power 53 plus 1, the first whole number a double cannot hold. Reading it by
    // way of a double would give a last digit of 2.
    EXPECT_EQ(decodeAs<TransportableInt64>(u"<int64>9007199254740993</int64>"_s)->Value, 9007199254740993LL);
    // Below the 64-bit range, so it stops at the smallest value instead of wrapping around.
    EXPECT_EQ(decodeAs<TransportableInt64>(u"<int64>-99999999999999999999</int64>"_s)->Value,
              std::numeric_limits<qint64>::min());
}

TEST(TransportManager, EmptyScalarElementsKeepInitialValues)
{
    // A null and an empty QString compare equal, so this does not tell them apart.
    EXPECT_EQ(decodeAs<TransportableString>(u"<string/>"_s)->Value, QString());
    EXPECT_TRUE(decodeAs<TransportableBinary>(u"<binary/>"_s)->Value.isEmpty());
    EXPECT_TRUE(decodeAs<TransportableFolderItem>(u"<file/>"_s)->Value.IsNil());
    // Save information that is not an absolute path resolves to no file.
    EXPECT_TRUE(decodeAs<TransportableFolderItem>(u"<file>cmVsYXRpdmU=</file>"_s)->Value.IsNil());
    // An empty string is still written as an element and reads back empty.
    EXPECT_EQ(roundTrip(TransportableString())->Value, QString());
}

TEST(TransportManager, FileValueWithoutFileIsLeftOut)
{
    TransportableFolderItem none;
    // An empty optional means that there is nothing to write, which containers have to allow for.
    EXPECT_FALSE(none.AsXMLElement().has_value());

    TransportableDictionary dict;
    // The value exists but has no written form, while the next one is a null pointer; both must
    // vanish together with their keys.
    dict.SetValue(u"file"_s, std::make_shared<TransportableFolderItem>());
    dict.SetValue(u"nothing"_s, nullptr);
    dict.SetValue(u"kept"_s, std::make_shared<TransportableInteger>(1));
    const auto back = roundTrip(dict);
    // Counted in the copy: of the three keys set, only the integer's comes back.
    EXPECT_EQ(back->Count(), 1);
    EXPECT_FALSE(back->HasKey(u"file"_s));
    EXPECT_FALSE(back->HasKey(u"nothing"_s));
    EXPECT_TRUE(back->HasKey(u"kept"_s));
}

TEST(TransportManager, DecoderNamesAndWrappers)
{
    // A null node is allowed and gives no value, so a caller may pass on a child that was not
    // found.
    EXPECT_EQ(TransportManager::DecodeTransportableItem(nullptr), nullptr);
    // Names are compared ignoring case.
    EXPECT_EQ(decodeAs<TransportableString>(u"<STRING>x</STRING>"_s)->Value, u"x"_s);
    // A wrapped and an unwrapped dictionary decode alike.
    const auto wrapped = decodeAs<TransportableDictionary>(
        u"<?xml version=\"1.0\"?><TransportableItem><dictionary><item><key>a</key><integer>1</integer></item>"
        "</dictionary></TransportableItem>"_s);
    const auto bare =
        decodeAs<TransportableDictionary>(u"<dictionary><item><key>a</key><integer>1</integer></item></dictionary>"_s);
    ASSERT_TRUE(wrapped && bare);
    // The saved documents are compared, which covers keys, values and order in one step.
    EXPECT_EQ(TransportManager::Save(*wrapped), TransportManager::Save(*bare));
    // Unknown names and an empty wrapper give no value.
    EXPECT_EQ(decode(u"<unknown>1</unknown>"_s), nullptr);
    // The XML itself is well-formed; the wrapper just has no child to decode.
    EXPECT_EQ(decode(u"<TransportableItem/>"_s), nullptr);
}

TEST(TransportManager, EmptyDictionaryDocument)
{
    const QByteArray xml = TransportManager::Save(TransportableDictionary());
    EXPECT_TRUE(xml.contains("<TransportableItem>")) << xml.constData();
    // The closing bracket is left out on purpose, so both the short form and a pair of tags match.
    EXPECT_TRUE(xml.contains("<dictionary")) << xml.constData();
    EXPECT_EQ(roundTrip(TransportableDictionary())->Count(), 0);
}

TEST(TransportManager, NestedValuesRoundTrip)
{
    // The nesting alternates down to a single string: dictionary, array, dictionary, array,
    // string. This makes each container type read and write the other.
    TransportableDictionary top;
    auto list = std::make_shared<TransportableArray>();
    auto inner = std::make_shared<TransportableDictionary>();
    inner->SetValue(u"deep"_s, std::make_shared<TransportableArray>());
    // Value hands out the stored object itself, so appending to it changes the array inside the
    // dictionary.
    std::dynamic_pointer_cast<TransportableArray>(inner->Value(u"deep"_s))
        ->Append(std::make_shared<TransportableString>(u"bottom"_s));
    list->Append(std::make_shared<TransportableInteger>(7));
    list->Append(inner);
    list->Append(std::make_shared<TransportableColor>(RGBColor { 1, 2, 3 }));
    top.SetValue(u"list"_s, list);
    top.SetValue(u"flag"_s, std::make_shared<TransportableBoolean>(true));

    const auto back = roundTrip(top);
    // A null copy must stop the test before it is read through below.
    ASSERT_TRUE(back);
    // Written again, the copy gives the same document.
    EXPECT_EQ(TransportManager::Save(*back), TransportManager::Save(top));
    // Something that Save left out would be missing from both documents above, so the copy is also
    // followed down to its deepest value.
    const auto backList = std::dynamic_pointer_cast<TransportableArray>(back->Value(u"list"_s));
    ASSERT_TRUE(backList);
    ASSERT_EQ(backList->Count(), 3);
    // The dictionary was added second, after the integer, and must keep that place.
    const auto backInner = std::dynamic_pointer_cast<TransportableDictionary>(backList->Item(1));
    ASSERT_TRUE(backInner);
    const auto deep = std::dynamic_pointer_cast<TransportableArray>(backInner->Value(u"deep"_s));
    ASSERT_TRUE(deep);
    // The search ignores case, so the stored "bottom" is found.
    EXPECT_TRUE(deep->HasString(u"BOTTOM"_s));
}

TEST(TransportManager, IndentedFilesReadLikeCompactOnes)
{
    // Line ends and indents between elements must not count as values, while the spaces inside the
    // string belong to it and stay.
    const auto dict = decodeAs<TransportableDictionary>(u"<TransportableItem>\n  <dictionary>\n    <item>\n"
                                                        "      <key>k</key>\n      <string> v </string>\n"
                                                        "    </item>\n  </dictionary>\n</TransportableItem>\n"_s);
    ASSERT_TRUE(dict);
    ASSERT_EQ(dict->Count(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<TransportableString>(dict->Value(u"k"_s))->Value, u" v "_s);
}

TEST(TransportManager, CopySharesNothing)
{
    TransportableArray list;
    auto text = std::make_shared<TransportableString>(u"before"_s);
    list.Append(text);
    const auto copy = std::dynamic_pointer_cast<TransportableArray>(TransportManager::Copy(list));
    ASSERT_TRUE(copy);
    // The list still holds this very object, so a copy that shared it would now contain "after".
    text->Value = u"after"_s;
    copy->Append(std::make_shared<TransportableInteger>(1));
    EXPECT_TRUE(copy->HasString(u"before"_s));
    // Appending to the copy must not lengthen the original.
    EXPECT_EQ(list.Count(), 1);
    // A file value without a file has no written form, and its copy is null.
    EXPECT_EQ(TransportManager::Copy(TransportableFolderItem()), nullptr);
}
