/*
 * Checks how the bytes of a page become text and come back unchanged. Bytes go to Decode, which
 * answers with a text, an encoding and a charset label; the text and the encoding go to Encode,
 * which has to give the first bytes again, so whatever is not a character must travel inside the
 * text. Readable turns such text into what a browser shows, while FirstUnwritable and InPage deal
 * with text that is to be added to a page. The larger tests are tables run through one loop.
 */
#include "site/PageCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ESC $ B and ESC ( B as an ISO-2022-JP page holds them.
const QString kHeldEscapeToJis = u"\xDC1B\xDC24\xDC42"_s;
// A held byte is a lone low surrogate, 0xDC00 plus the byte: 0x1B is U+DC1B, 0x28 is U+DC28 and
// 0x42 is U+DC42. Well-formed UTF-16 has no lone surrogates, so held bytes cannot be mistaken for
// characters.
const QString kHeldEscapeToAscii = u"\xDC1B\xDC28\xDC42"_s;

} // namespace

TEST(PageCodec, ValidUtf8IsReadAsUtf8AndWrittenBackExactly)
{
    const QByteArray bytes = "\xEF\xBB\xBF<p>caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x98\x80\xE2\x80\x9D</p>\r\n";
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    EXPECT_EQ(decoded.encoding, PageCodec::Encoding::Utf8);
    EXPECT_TRUE(decoded.text.contains(u"café “😀”"_s));
    // Encode sees the text and the encoding alone, so the byte order mark has to be held in the
    // text to come out again.
    EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), bytes);
}

// Bytes that declare nothing and are not valid UTF-8 are read as Windows-1252. The run from 0 to
// 255 is not UTF-8 because 0x80, a continuation byte, follows 0x7F instead of a lead byte.
TEST(PageCodec, EveryWindows1252ByteSurvives)
{
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    EXPECT_EQ(decoded.encoding, PageCodec::Encoding::Windows1252);
    // One byte gives one code unit, so the byte value is also the index. Between 0x80 and 0x9F the
    // set differs from Latin-1; from 0xA0 up the two agree, as 0xE9 shows.
    EXPECT_EQ(decoded.text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(decoded.text.at(0x93), QChar(0x201C));
    EXPECT_EQ(decoded.text.at(0xE9), QChar(0xE9));
    // The set assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D; each still needs a code
    // unit of its own for the round trip to hold.
    EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), bytes);
}

TEST(PageCodec, CharactersWithoutAWindows1252ByteBecomeReferences)
{
    // ω is U+03C9, 969 in decimal. The emoji is two code units but one character, U+1F600, so it
    // becomes the single reference 128512 and not one for each surrogate.
    EXPECT_EQ(PageCodec::EncodeWindows1252(u"€ é ω 😀"_s), QByteArray("\x80 \xE9 &#969; &#128512;"));
}

// The set a page declares decides how it is read, whatever its bytes; what it cannot be read as
// keeps the rule for undeclared pages. Every page is written back byte for byte.
TEST(PageCodec, TheDeclaredCharsetDecides)
{
    using PageCodec::Encoding;
    struct Case
    {
        const char *what;
        QByteArray bytes;
        Encoding encoding;
        // The label trimmed and in lower case, so ' LATIN1 ' gives latin1. It is empty when no
        // known label was found; a byte order mark gives the name of its own set.
        QString charset;
        QString text; // a part of the text as read; "" to skip
    };
    // Plain ASCII is valid UTF-8 as well as Windows-1252. A Windows-1252 result for it can only
    // come from the declaration, and a declaration that was passed over shows as Utf8.
    const QByteArray body = "<body><p>caf&eacute;</p></body>";
    // Where bytes can be read two ways, the expected text tells which reading won: E2 80 9C is one
    // quotation mark in UTF-8 but three characters in a page declared windows-1252. The UTF-16
    // samples contain zero bytes, so they pass their length: 2 for the mark, 6 for the tag and 2
    // for 日 make 10.
    const std::vector<Case> cases = {
        { "meta charset, ASCII bytes", "<meta charset=\"iso-8859-1\">" + body, Encoding::Windows1252, u"iso-8859-1"_s,
          QString() },
        { "label spaced and in capitals", "<META CHARSET=' LATIN1 '>" + body, Encoding::Windows1252, u"latin1"_s,
          QString() },
        { "unquoted us-ascii", "<meta charset=us-ascii>" + body, Encoding::Windows1252, u"us-ascii"_s, QString() },
        { "http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\xE2\x80\x9C",
          Encoding::Windows1252, u"windows-1252"_s, u"\u00E2\u20AC\u0153"_s },
        { "content before http-equiv, quoted label",
          "<meta content='text/html;charset=\"ISO-8859-1\"' http-equiv=content-type>", Encoding::Windows1252,
          u"iso-8859-1"_s, QString() },
        { "x-user-defined reads as Windows-1252", "<meta charset=x-user-defined>\x80", Encoding::Windows1252,
          u"x-user-defined"_s, u"\u20AC"_s },
        { "UTF-8 declared over Windows-1252 bytes", "<meta charset=\"utf-8\"><p>caf\xE9 \xC3\xA9</p>",
          Encoding::Utf8KeepingBytes, u"utf-8"_s, u"caf"_s + QChar(0xDCE9) + u" \u00E9"_s },
        { "UTF-16 declared in a page read as bytes", "<meta charset=\"utf-16\"><p>\xC3\xA9</p>", Encoding::Utf8,
          u"utf-16"_s, u"\u00E9"_s },
        { "a set this program does not write", "<meta charset=\"Shift_JIS\"><p>\x93\xFA</p>", Encoding::Undecoded,
          u"shift_jis"_s, QString() },
        { "ISO-2022-JP is read decoded", "<meta charset=\"ISO-2022-JP\"><p>\x1B$BF|K\\8l\x1B(B</p>",
          Encoding::Iso2022Jp, u"iso-2022-jp"_s, u"<p>"_s + kHeldEscapeToJis + u"日本語"_s + kHeldEscapeToAscii },
        { "UTF-16 little-endian after its mark", QByteArray("\xFF\xFE<\0p\0>\0\xE5\x65", 10), Encoding::Utf16LE,
          u"utf-16le"_s, u"\uFEFF<p>日"_s },
        { "UTF-16 big-endian after its mark, over a declaration",
          QByteArray("\xFE\xFF\0<\0m\0e\0t\0a\0 \0c\0h\0a\0r\0s\0e\0t\0=\0u\0t\0f\0-\08\0>\x65\xE5", 44),
          Encoding::Utf16BE, u"utf-16be"_s, u"\uFEFF<meta charset=utf-8>日"_s },
        { "the first known declaration wins",
          "<meta charset=\"klingon\"><meta charset=\"latin1\"><meta charset=\"utf-8\">" + body, Encoding::Windows1252,
          u"latin1"_s, QString() },
        { "a byte order mark wins over a declaration", "\xEF\xBB\xBF<meta charset=\"latin1\"><p>\xC3\xA9</p>",
          Encoding::Utf8, u"utf-8"_s, u"\u00E9"_s },
        { "unknown label, UTF-8 bytes", "<meta charset=\"klingon\"><p>\xC3\xA9</p>", Encoding::Utf8, QString(),
          QString() },
        { "unknown label, other bytes", "<meta charset=\"klingon\"><p>\xE9</p>", Encoding::Windows1252, QString(),
          QString() },
        { "a content without http-equiv", "<meta content=\"text/html; charset=latin1\">" + body, Encoding::Utf8,
          QString(), QString() },
        { "commented out", "<!-- <meta charset=\"latin1\"> -->" + body, Encoding::Utf8, QString(), QString() },
        { "inside another tag's value", "<link title='<meta charset=latin1>'>" + body, Encoding::Utf8, QString(),
          QString() },
        { "after the body tag", "<body><meta charset=\"latin1\"><p>x</p>", Encoding::Utf8, QString(), QString() },
        { "not a meta tag", "<metadata charset=\"latin1\">" + body, Encoding::Utf8, QString(), QString() },
        { "no value", "<meta charset>" + body, Encoding::Utf8, QString(), QString() },
        { "cut off", "<meta charset=\"latin1", Encoding::Utf8, QString(), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PageCodec::Decoded decoded = PageCodec::Decode(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.charset, c.charset);
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(decoded.text.contains(c.text)) << decoded.text.toStdString();
        }
        // Encode is not told the charset. An Undecoded page such as the Shift_JIS one must
        // therefore hold 93 FA in a form that can be written without a converter.
        EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), c.bytes);
    }
}

TEST(PageCodec, BytesThatAreNotUtf8SurviveInADeclaredUtf8Page)
{
    QByteArray bytes = "<meta charset=utf-8>";
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    // Cut sequences, encoded surrogates, overlong forms and code points past U+10FFFF.
    bytes += "\xC3 \xE2\x82 \xF0\x9F\x98 \xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80 \xF0\x90\x82\x80 \xC3\xA9";
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    ASSERT_EQ(decoded.encoding, PageCodec::Encoding::Utf8KeepingBytes);
    // F0 90 82 80 is U+10080, stored as the pair D800 DC80. Its second half is the same code unit
    // that holds a stray byte 0x80, so a low surrogate counts as a held byte only when no high
    // surrogate pairs with it.
    EXPECT_TRUE(decoded.text.endsWith(u"\U00010080 \u00E9"_s));
    EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), bytes);
    // What is added is written as UTF-8 among the kept bytes.
    EXPECT_EQ(PageCodec::Encode(decoded.text + u"é😀"_s, decoded.encoding), bytes + "\xC3\xA9\xF0\x9F\x98\x80");
    // A browser shows a kept byte as the replacement character; a character of the page stays.
    EXPECT_EQ(PageCodec::Readable(u"a"_s + QChar(0xDCE9) + u"\U00010080"_s, decoded.encoding), u"a\uFFFD\U00010080"_s);
    EXPECT_EQ(PageCodec::Readable(u"a"_s + QChar(0xDCE9), PageCodec::Encoding::Utf8), u"a"_s + QChar(0xDCE9));
}

TEST(PageCodec, FindsTheFirstCharacterASetCannotWrite)
{
    using PageCodec::Encoding;
    struct Case
    {
        QString text;
        Encoding encoding;
        // Undecoded names no set by itself, so the label picks the converter there. For klingon,
        // which has none, even é is refused.
        QString charset;
        // One whole character, so both halves of a pair for 😀. No value means that everything can
        // be written.
        std::optional<QString> unwritable;
    };
    // A lone surrogate is refused even where bytes are held in that form, because Encode would
    // write U+DCE9 as the byte E9. In ISO-2022-JP, ¥ and ‾ pass by way of the Roman set, while
    // half-width U+FF71 is refused although a page may contain it.
    const Case cases[] = {
        { u"<p>© Café – €</p>"_s, Encoding::Windows1252, QString(), std::nullopt },
        { u"var s = \"é中😀\";"_s, Encoding::Windows1252, u"latin1"_s, u"中"_s },
        { u"😀 x"_s, Encoding::Windows1252, QString(), u"😀"_s },
        { u"é中😀"_s, Encoding::Utf8, QString(), std::nullopt },
        { u"é中😀"_s, Encoding::Utf8KeepingBytes, u"utf-8"_s, std::nullopt },
        { u"a"_s + QChar(0xD800) + u"b"_s, Encoding::Utf8, QString(), QString(QChar(0xD800)) },
        { u"a"_s + QChar(0xDCE9), Encoding::Utf8KeepingBytes, u"utf-8"_s, QString(QChar(0xDCE9)) },
        { u"plain ASCII"_s, Encoding::Undecoded, u"iso-2022-jp"_s, std::nullopt },
        { u"日本 中"_s, Encoding::Undecoded, u"shift_jis"_s, std::nullopt },
        { u"日本 café"_s, Encoding::Undecoded, u"shift_jis"_s, u"é"_s },
        { u"café ł"_s, Encoding::Undecoded, u"iso-8859-2"_s, std::nullopt },
        { u"ł"_s, Encoding::Undecoded, u"latin2"_s, std::nullopt },
        { u"日本"_s, Encoding::Undecoded, u"x-sjis"_s, std::nullopt },
        { u"Ω"_s, Encoding::Undecoded, u"greek"_s, std::nullopt },
        { u"é"_s, Encoding::Undecoded, u"klingon"_s, u"é"_s },
        { u"café €"_s, Encoding::Undecoded, u"iso-8859-2"_s, u"€"_s },
        { u"日本 中 ¥‾ ア"_s, Encoding::Iso2022Jp, u"iso-2022-jp"_s, std::nullopt },
        { u"日本 café"_s, Encoding::Iso2022Jp, u"iso-2022-jp"_s, u"é"_s },
        { u"\uFF71"_s, Encoding::Iso2022Jp, u"iso-2022-jp"_s, u"\uFF71"_s },
        { u"a\u001B$Bb"_s, Encoding::Iso2022Jp, u"csiso2022jp"_s, u"\u001B"_s },
        { u"😀"_s, Encoding::Iso2022Jp, u"iso-2022-jp"_s, u"😀"_s },
        { u"a"_s + QChar(0xDC1B), Encoding::Iso2022Jp, u"iso-2022-jp"_s, QString(QChar(0xDC1B)) },
        { u"é中😀"_s, Encoding::Utf16LE, u"utf-16le"_s, std::nullopt },
        { u"a"_s + QChar(0xD800), Encoding::Utf16BE, u"utf-16be"_s, QString(QChar(0xD800)) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + c.charset.toStdString());
        EXPECT_EQ(PageCodec::FirstUnwritable(c.text, c.encoding, c.charset), c.unwritable);
    }
    EXPECT_FALSE(PageCodec::AddsOnlyAscii(Encoding::Iso2022Jp, u"iso-2022-jp"_s));
    // For an Undecoded page the answer depends on whether its label has a converter, in step with
    // the table above.
    EXPECT_TRUE(PageCodec::AddsOnlyAscii(Encoding::Undecoded, u"klingon"_s));
    EXPECT_FALSE(PageCodec::AddsOnlyAscii(Encoding::Undecoded, u"shift_jis"_s));
    EXPECT_FALSE(PageCodec::AddsOnlyAscii(Encoding::Windows1252, u"latin1"_s));
    EXPECT_EQ(PageCodec::CharsetName(Encoding::Windows1252, QString()), u"windows-1252"_s);
    EXPECT_EQ(PageCodec::CharsetName(Encoding::Windows1252, u"latin1"_s), u"latin1"_s);
    EXPECT_EQ(PageCodec::CharsetName(Encoding::Utf8, QString()), u"utf-8"_s);
}

// A page in another declared set holds its bytes as they are; what is read from it and added to it
// goes through that set.
TEST(PageCodec, AnotherDeclaredSetIsReadAndWrittenThroughItsConverter)
{
    using PageCodec::Encoding;
    const QByteArray bytes = "<meta charset=\"Shift_JIS\"><title>\x93\xFA\x96\x7B</title>";
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    ASSERT_EQ(decoded.encoding, Encoding::Undecoded);
    // 7 is the length of <title>. The title takes 4 code units, one for each held byte, and
    // becomes two characters only in Readable.
    const QString title = decoded.text.mid(decoded.text.indexOf(u"<title>"_s) + 7, 4);
    EXPECT_EQ(PageCodec::Readable(title, decoded.encoding, decoded.charset), u"日本"_s);
    EXPECT_EQ(PageCodec::Readable(u"plain"_s, decoded.encoding, decoded.charset), u"plain"_s);

    // InPage converts 中 to the bytes 92 86 and holds them as the page's own bytes are held, so
    // that Encode can write both without knowing the charset.
    const QString added = PageCodec::InPage(u"<p>中 x</p>"_s, decoded.encoding, decoded.charset);
    EXPECT_EQ(PageCodec::Encode(decoded.text + added, decoded.encoding), bytes + "<p>\x92\x86 x</p>");
    // A character the set cannot hold is a reference, as a last resort.
    EXPECT_EQ(PageCodec::InPage(u"é"_s, decoded.encoding, decoded.charset), u"&#233;"_s);
    // Other pages take the text as it is.
    EXPECT_EQ(PageCodec::InPage(u"中"_s, Encoding::Utf8, QString()), u"中"_s);
    EXPECT_EQ(PageCodec::InPage(u"é"_s, Encoding::Windows1252, u"latin1"_s), u"é"_s);
}

// An ISO-2022-JP page is read as browsers read it, and written back byte for byte: escapes, the
// Roman and katakana sets, and bytes that read as nothing (shown as the replacement character).
// What is added is written with the escapes it needs and leaves the page in ASCII.
TEST(PageCodec, ISO2022JPIsReadDecodedAndWrittenBackExactly)
{
    using PageCodec::Encoding;
    struct Case
    {
        const char *what;
        QByteArray body;
        QString readable; // the body as a browser shows it
    };
    const Case cases[] = {
        { "kanji", "\x1B$BF|K\\8l\x1B(B", u"日本語"_s },
        { "a quote byte inside a kanji", "<meta name=\"description\" content=\"Sale \x1B$B\"(\x1B(B now\">",
          u"<meta name=\"description\" content=\"Sale ※ now\">"_s },
        { "JIS X 0208-1978 and Roman", "\x1B$@F|\x1B(J\\~\x1B(B\\~", u"日¥‾\\~"_s },
        { "katakana", "\x1B(I1\x1B(B", u"\uFF71"_s },
        { "a line feed in kanji", "\x1B$BF|\nK\\\x1B(B", u"日\uFFFD本"_s },
        { "a pair the set has not", "\x1B$B)!\x1B(B", u"\uFFFD\uFFFD"_s },
        { "an unknown escape and shift bytes",
          "\x1B$(D\x0E\x0F\x80"
          "a",
          u"\uFFFD$(D\uFFFD\uFFFD\uFFFDa"_s },
        { "two escapes in a row, a page ending in kanji", "\x1B(B\x1B$BF|", u"日"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = "<meta charset=iso-2022-jp>" + c.body;
        const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
        ASSERT_EQ(decoded.encoding, Encoding::Iso2022Jp);
        // Readable drops the escapes it understands. Of an unknown one it replaces just the escape
        // byte, so ESC $ ( D shows as U+FFFD followed by $(D.
        EXPECT_EQ(PageCodec::Readable(decoded.text, decoded.encoding, decoded.charset),
                  u"<meta charset=iso-2022-jp>"_s + c.readable);
        EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), bytes);
    }

    struct Added
    {
        const char *what;
        QString text;
        QByteArray bytes;
    };
    // 中 is the pair 43 66, written Cf, between an escape to kanji and one back to ASCII. Yen sign
    // and overline need the Roman set, and the backslash and tilde after them need ASCII again.
    const Added added[] = {
        { "ASCII", u"<p>x</p>"_s, "<p>x</p>" },
        { "kanji among ASCII", u"<p>中 x</p>"_s, "<p>\x1B$BCf\x1B(B x</p>" },
        { "kanji last", u"中"_s, "\x1B$BCf\x1B(B" },
        { "yen sign and overline", u"¥‾\\~"_s, "\x1B(J\\~\x1B(B\\~" },
        { "a character the set has not", u"é中"_s, "&#233;\x1B$BCf\x1B(B" },
        { "the escape character itself", u"\u001B$B"_s, "&#27;$B" },
    };
    const QByteArray page = "<meta charset=iso-2022-jp><p>\x1B$BF|\x1B(B</p>";
    const PageCodec::Decoded decoded = PageCodec::Decode(page);
    for (const Added &a : added) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(PageCodec::Encode(decoded.text + a.text, decoded.encoding), page + a.bytes);
        // In front of the page the addition must end in ASCII, or the markup after it would be
        // read as kanji pairs.
        EXPECT_EQ(PageCodec::Encode(a.text + decoded.text, decoded.encoding), a.bytes + page);
    }
    // Kanji added right after the page's kanji need no escape of their own; ASCII added after an
    // escape that nothing followed takes its place rather than following it.
    const PageCodec::Decoded inKanji = PageCodec::Decode("<meta charset=iso-2022-jp>\x1B$BF|");
    // Cf continues the set that F| was written in. No escape to ASCII follows, so the page ends in
    // kanji as it did before.
    EXPECT_EQ(PageCodec::Encode(inKanji.text + u"中"_s, inKanji.encoding), "<meta charset=iso-2022-jp>\x1B$BF|Cf");
    const PageCodec::Decoded escaped = PageCodec::Decode("<meta charset=iso-2022-jp>\x1B$B");
    // Left in place, ESC $ B would make x the first half of a kanji pair.
    EXPECT_EQ(PageCodec::Encode(escaped.text + u"x"_s, escaped.encoding), "<meta charset=iso-2022-jp>x");
}

// A page that wrote its markup in JIS X 0201 Roman: after an edit that needed ASCII, the page is
// back in its own set once that is needed again, rather than an escape for each of its characters.
TEST(PageCodec, AfterAnEditAPageInRomanIsWrittenInRomanAgain)
{
    // Roman and ASCII differ only at 0x5C and 0x7E, so the markup reads the same under ESC ( J,
    // while a\b is decoded as a¥b and the ~ of the body as ‾.
    const QByteArray page = "<meta charset=iso-2022-jp>\x1B(J<title>a\\b</title><body>~x\\</body>";
    const PageCodec::Decoded decoded = PageCodec::Decode(page);
    ASSERT_EQ(decoded.encoding, PageCodec::Encoding::Iso2022Jp);
    QString edited = decoded.text;
    const qsizetype title = edited.indexOf(u"<title>"_s) + 7;
    edited.replace(title, edited.indexOf(u"</title>"_s) - title, u"T~"_s);
    // T can stay in Roman, then ~ forces an escape to ASCII. The tags after it are the same in
    // both sets and cause no switch; it is the body's ‾ that calls for ESC ( J again.
    EXPECT_EQ(PageCodec::Encode(edited, decoded.encoding),
              "<meta charset=iso-2022-jp>\x1B(J<title>T\x1B(B~</title><body>\x1B(J~x\\</body>");
}

// UTF-16 pages are held as their code units; UTF-32 ones, and the sets that browsers show as a
// single replacement character, are not read at all.
TEST(PageCodec, UTF16IsReadAfterItsMarkAndOtherSetsAreRefused)
{
    using PageCodec::Encoding;
    // 3D D8 00 DE is the pair D83D DE00 for 😀. The last unit, D800, has no partner and has to
    // survive all the same.
    const QByteArray little("\xFF\xFE<\0p\0>\0\x3D\xD8\x00\xDE\x00\xD8", 14);
    const PageCodec::Decoded decoded = PageCodec::Decode(little);
    ASSERT_EQ(decoded.encoding, Encoding::Utf16LE);
    EXPECT_EQ(decoded.text, u"\uFEFF<p>😀"_s + QChar(0xD800));
    EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), little);
    EXPECT_EQ(PageCodec::Encode(decoded.text + u"é"_s, decoded.encoding), little + QByteArray("\xE9\0", 2));
    const PageCodec::Decoded big = PageCodec::Decode(QByteArray("\xFE\xFF\0<", 4));
    EXPECT_EQ(PageCodec::Encode(big.text + u"é"_s, big.encoding), QByteArray("\xFE\xFF\0<\0\xE9", 6));

    struct Case
    {
        QByteArray bytes;
        QString charset;
    };
    // FF FE 00 00 begins with the UTF-16 little-endian mark, so a UTF-32 mark has to be recognised
    // before the shorter one is accepted. The 5-byte page ends in half a code unit and is refused
    // for that.
    const Case refused[] = {
        { QByteArray("\xFF\xFE\0\0<\0\0\0", 8), u"utf-32le"_s },
        { QByteArray("\0\0\xFE\xFF\0\0\0<", 8), u"utf-32be"_s },
        { QByteArray("\xFF\xFE<\0p", 5), u"utf-16le"_s },
        { "<meta charset=\"ISO-2022-KR\"><p>x</p>", u"iso-2022-kr"_s },
        { "<meta http-equiv=Content-Type content=\"text/html; charset=hz-gb-2312\">", u"hz-gb-2312"_s },
        { "<meta charset=iso-2022-cn>", u"iso-2022-cn"_s },
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.charset.toStdString());
        const PageCodec::Decoded read = PageCodec::Decode(c.bytes);
        EXPECT_EQ(read.encoding, Encoding::Unsupported);
        EXPECT_EQ(read.charset, c.charset);
        EXPECT_TRUE(read.text.isEmpty());
    }
}
