/*
 * Checks the string helpers of Text against literal inputs and results. Positions and field
 * numbers count from 1, so 0 can mean "not found" and an empty string "no such field". Searching,
 * replacing and splitting ignore case here, with InStrExact as the exception. Replacement texts
 * are expected to go in literally, whether the search was for plain text, a regular expression or
 * a numbered placeholder.
 */
#include "framework/Text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Text, InStrIsOneBasedAndIgnoresCase)
{
    struct Case
    {
        int start;
        const char *source;
        const char *find;
        int expected;
    };
    // Positions count characters of the whole source, not bytes and not from the start: searching
    // "abcabc" from 2 skips the match at 1 and answers 4. A start of 0, a start past the end and
    // an empty needle give 0. In the "?>" row the first two characters take three and two bytes in
    // UTF-8 but count as one each, which puts the needle at 10.
    const Case cases[] = {
        { 1, "Hello World", "world", 7 },
        { 1, "Hello World", "WORLD", 7 },
        { 1, "Hello World", "xyz", 0 },
        { 1, "abcabc", "ABC", 1 },
        { 2, "abcabc", "abc", 4 },
        { 7, "abcabc", "abc", 0 },
        { 1, "abc", "", 0 },
        { 1, "", "a", 0 },
        { 0, "abc", "a", 0 },
        // Needles without letters: found only as they are, also among characters that fold.
        { 1, "\xe2\x84\xaa\xc5\xbf <?= x ?>", "?>", 10 },
        { 2, "a b\tc", " ", 2 },
        { 1, "a b\tc", "\t", 4 },
        // Needles with letters still ignore case, the Kelvin sign reads as "k".
        { 1, "x\xe2\x84\xaa", "K", 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + c.find);
        EXPECT_EQ(Text::InStr(c.start, QString::fromUtf8(c.source), QString::fromUtf8(c.find)), c.expected);
    }
    EXPECT_EQ(Text::InStr(u"<TITLE>x</title>"_s, u"</TITLE>"_s), 9);
    // The capital A rules out position 1, so the exact search goes on to the second word.
    EXPECT_EQ(Text::InStrExact(1, u"Abc abc"_s, u"abc"_s), 5);
}

TEST(Text, ReplaceFirstAndAllIgnoringCase)
{
    EXPECT_EQ(Text::Replace(u"a-B-b-c"_s, u"b"_s, u"x"_s), u"a-x-b-c"_s);
    EXPECT_EQ(Text::ReplaceAll(u"a-B-b-c"_s, u"b"_s, u"x"_s), u"a-x-x-c"_s);
    EXPECT_EQ(Text::Replace(u"abc"_s, u"z"_s, u"x"_s), u"abc"_s);
    // The replacement is not searched again.
    EXPECT_EQ(Text::ReplaceAll(u"aaa"_s, u"a"_s, u"AA"_s), u"AAAAAA"_s);
    // An empty search text matches nothing and leaves the input as it was.
    EXPECT_EQ(Text::ReplaceAll(u"abc"_s, QString(), u"x"_s), u"abc"_s);
}

TEST(Text, FieldsSplitAtASeparatorIgnoringCase)
{
    const QString content = u"0;URL=Site/index.html"_s;
    EXPECT_EQ(Text::NthField(content, u"url="_s, 2), u"Site/index.html"_s);
    // Neighbouring separators enclose an empty field that counts: a, b, empty, c.
    EXPECT_EQ(Text::CountFields(u"a;b;;c"_s, u";"_s), 4);
    // Qt compares a null and an empty QString as equal, so this holds for an empty field as well
    // as for a missing one below.
    EXPECT_EQ(Text::NthField(u"a;b;;c"_s, u";"_s, 3), QString());
    EXPECT_EQ(Text::NthField(u"a;b"_s, u";"_s, 3), QString());
    EXPECT_EQ(Text::NthField(u"a;b"_s, u";"_s, 0), QString());
    // An empty text has no fields, while a text without the separator is one field, as "7" shows
    // below.
    EXPECT_EQ(Text::CountFields(QString(), u";"_s), 0);
    EXPECT_EQ(Text::NthField(u"7 days"_s, u" "_s, 1), u"7"_s);
    EXPECT_EQ(Text::NthField(u"7"_s, u" "_s, 1), u"7"_s);
}

TEST(Text, MidIsOneBased)
{
    EXPECT_EQ(Text::Mid(u"abcdef"_s, 2, 3), u"bcd"_s);
    EXPECT_EQ(Text::Mid(u"abcdef"_s, 4), u"def"_s);
    EXPECT_EQ(Text::Mid(u"abc"_s, 9), QString());
}

TEST(Text, RegexReplacementIsLiteral)
{
    const QRegularExpression re = Text::Regex(u"<title>(.*)</title>"_s);
    // The greedy group runs from the first opening tag to the last closing one, so the whole page
    // is a single match and is replaced once.
    const QString page = u"<TITLE>old</TITLE><title>two</title>"_s;
    // Greedy by default, case ignored; "$1" and "\" are kept as typed.
    EXPECT_EQ(Text::ReplaceRegex(page, re, u"<title>$1 \\1 C:\\x</title>"_s), u"<title>$1 \\1 C:\\x</title>"_s);
    const QRegularExpression lazy = Text::Regex(u"<b>.*?</b>"_s);
    // Without the fourth argument only the first match is replaced; with true, as below, both are.
    EXPECT_EQ(Text::ReplaceRegex(u"<b>1</b><b>2</b>"_s, lazy, u"$0"_s), u"$0<b>2</b>"_s);
    EXPECT_EQ(Text::ReplaceRegex(u"<b>1</b><b>2</b>"_s, lazy, u"x"_s, true), u"xx"_s);
}

TEST(Text, DotMatchesLineEndsOnlyOnRequest)
{
    const QString text = u"<!--code_set-->\nfooter\n</body>"_s;
    // The text has line breaks between the marker and the closing tag, which a dot does not cross
    // unless the second argument of Regex is true.
    EXPECT_FALSE(Text::Regex(u"code_set-->.*</body>"_s).match(text).hasMatch());
    EXPECT_TRUE(Text::Regex(u"code_set-->.*</body>"_s, true).match(text).hasMatch());
}

TEST(Text, PlaceholdersAreReplaced)
{
    EXPECT_EQ(Text::ReplacePlaceholders(u"^0 version ^1 of ^0"_s, { u"Pagelark"_s, u"2.0"_s }),
              u"Pagelark version 2.0 of Pagelark"_s);
    QStringList many;
    for (int i = 0; i < 11; ++i)
        many << QString::number(i * 100);
    EXPECT_EQ(Text::ReplacePlaceholders(u"^10 ^1"_s, many), u"1000 100"_s);
    // A value goes in as it is, placeholders of its own and all.
    EXPECT_EQ(Text::ReplacePlaceholders(u"^0 holds \"^1\" (^2)"_s, { u"/opt/a^2"_s, u"a^0^1.txt"_s, u"^10"_s }),
              u"/opt/a^2 holds \"a^0^1.txt\" (^10)"_s);
    // With two values, "^01" is read as "^0" followed by a plain 1. An index without a value and a
    // lone caret stay as typed.
    EXPECT_EQ(Text::ReplacePlaceholders(u"^01 ^2 ^"_s, { u"a"_s, u"b"_s }), u"a1 ^2 ^"_s);
}

TEST(Text, EscapedBytesShowsWhatIsNotPrintableAscii)
{
    EXPECT_EQ(Text::EscapedBytes(QByteArray("caf\xe9.html")), u"caf\\xE9.html"_s);
    // Escapes have two upper case hex digits per byte: the tab becomes \x09 and the delete
    // character \x7F.
    EXPECT_EQ(Text::EscapedBytes(QByteArray("a\tb\x7f", 4)), u"a\\x09b\\x7F"_s);
    EXPECT_EQ(Text::EscapedBytes(QByteArray("plain name.txt")), u"plain name.txt"_s);
}
