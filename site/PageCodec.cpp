/*
 * Turns a page's bytes into text and back, so that what an edit leaves alone can be written as it
 * was. Decode settles the set in a fixed order: byte order mark, then the meta declaration found
 * by a scan of the raw bytes, then UTF-8 if the bytes are valid, else Windows-1252. The encoding
 * and charset label it returns go with the text into the other functions, as only they tell how
 * the characters stand for bytes. A set left to a converter is held one Windows-1252 character per
 * byte, so added text passes through InPage before it joins the page, and Readable undoes that for
 * display. FirstUnwritable works on text before InPage, not on held text.
 */
#include "site/PageCodec.h"

#include "site/Iso2022Jp.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace PageCodec {

namespace {

// 0x80..0x9F; undefined bytes keep their own number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte that DecodeWindows1252 would read as this character, or -1 if no byte gives it. The
// table is searched by value and the index is the offset from 0x80: U+20AC is at index 0 and gives
// 0x80, U+0178 is at index 31 and gives 0x9F.
int windows1252Byte(char32_t codePoint)
{
    // Code points 0x80 to 0x9F are left to the table. U+0080 is not in it and gives -1, since byte
    // 0x80 is the euro sign, while U+0081 stands at index 1 and gives 0x81.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return int(codePoint);
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

namespace {

// What a label names, by the labels browsers accept (the WHATWG encoding standard), with the
// name of the converter of any other set.
enum class Label { Unknown, Utf8, Utf16, Windows1252, UserDefined, Iso2022Jp, Replacement, Other };

// One row of the label table. The views point at string literals, so they stay valid for the whole
// run.
struct KnownLabel
{
    std::string_view label;
    Label names;
    std::string_view converter; // for Label::Other
};

// Labels must be in lower case, since knownLabel compares them exactly. The search is linear, so
// the order of rows has no effect. Several labels share a converter: "latin5" and "iso-8859-9"
// both lead to windows-1254.
constexpr KnownLabel kLabels[] = {
    { "866", Label::Other, "ibm866" },
    { "ansi_x3.4-1968", Label::Windows1252, "" },
    { "arabic", Label::Other, "iso-8859-6" },
    { "ascii", Label::Windows1252, "" },
    { "big5", Label::Other, "big5" },
    { "big5-hkscs", Label::Other, "big5" },
    { "chinese", Label::Other, "gbk" },
    { "cn-big5", Label::Other, "big5" },
    { "cp1250", Label::Other, "windows-1250" },
    { "cp1251", Label::Other, "windows-1251" },
    { "cp1252", Label::Windows1252, "" },
    { "cp1253", Label::Other, "windows-1253" },
    { "cp1254", Label::Other, "windows-1254" },
    { "cp1255", Label::Other, "windows-1255" },
    { "cp1256", Label::Other, "windows-1256" },
    { "cp1257", Label::Other, "windows-1257" },
    { "cp1258", Label::Other, "windows-1258" },
    { "cp819", Label::Windows1252, "" },
    { "cp866", Label::Other, "ibm866" },
    { "cseuckr", Label::Other, "euc-kr" },
    { "cseucpkdfmtjapanese", Label::Other, "euc-jp" },
    { "csgb2312", Label::Other, "gbk" },
    { "csibm866", Label::Other, "ibm866" },
    { "csiso2022jp", Label::Iso2022Jp, "" },
    { "csiso2022kr", Label::Replacement, "" },
    { "csisolatin1", Label::Windows1252, "" },
    { "csisolatin2", Label::Other, "iso-8859-2" },
    { "cskoi8r", Label::Other, "koi8-r" },
    { "csmacintosh", Label::Other, "macintosh" },
    { "csshiftjis", Label::Other, "shift_jis" },
    { "csunicode", Label::Utf16, "" },
    { "cyrillic", Label::Other, "iso-8859-5" },
    { "dos-874", Label::Other, "windows-874" },
    { "euc-jp", Label::Other, "euc-jp" },
    { "euc-kr", Label::Other, "euc-kr" },
    { "gb18030", Label::Other, "gb18030" },
    { "gb2312", Label::Other, "gbk" },
    { "gbk", Label::Other, "gbk" },
    { "greek", Label::Other, "iso-8859-7" },
    { "hebrew", Label::Other, "iso-8859-8" },
    { "hz-gb-2312", Label::Replacement, "" },
    { "ibm819", Label::Windows1252, "" },
    { "ibm866", Label::Other, "ibm866" },
    { "iso-10646-ucs-2", Label::Utf16, "" },
    { "iso-2022-cn", Label::Replacement, "" },
    { "iso-2022-cn-ext", Label::Replacement, "" },
    { "iso-2022-jp", Label::Iso2022Jp, "" },
    { "iso-2022-kr", Label::Replacement, "" },
    { "iso-8859-1", Label::Windows1252, "" },
    { "iso-8859-10", Label::Other, "iso-8859-10" },
    { "iso-8859-11", Label::Other, "windows-874" },
    { "iso-8859-13", Label::Other, "iso-8859-13" },
    { "iso-8859-14", Label::Other, "iso-8859-14" },
    { "iso-8859-15", Label::Other, "iso-8859-15" },
    { "iso-8859-16", Label::Other, "iso-8859-16" },
    { "iso-8859-2", Label::Other, "iso-8859-2" },
    { "iso-8859-3", Label::Other, "iso-8859-3" },
    { "iso-8859-4", Label::Other, "iso-8859-4" },
    { "iso-8859-5", Label::Other, "iso-8859-5" },
    { "iso-8859-6", Label::Other, "iso-8859-6" },
    { "iso-8859-7", Label::Other, "iso-8859-7" },
    { "iso-8859-8", Label::Other, "iso-8859-8" },
    { "iso-8859-8-i", Label::Other, "iso-8859-8-i" },
    { "iso-8859-9", Label::Other, "windows-1254" },
    { "iso-ir-100", Label::Windows1252, "" },
    { "iso-ir-58", Label::Other, "gbk" },
    { "iso8859-1", Label::Windows1252, "" },
    { "iso8859-11", Label::Other, "windows-874" },
    { "iso8859-15", Label::Other, "iso-8859-15" },
    { "iso8859-2", Label::Other, "iso-8859-2" },
    { "iso8859-5", Label::Other, "iso-8859-5" },
    { "iso8859-6", Label::Other, "iso-8859-6" },
    { "iso8859-7", Label::Other, "iso-8859-7" },
    { "iso8859-8", Label::Other, "iso-8859-8" },
    { "iso8859-9", Label::Other, "windows-1254" },
    { "iso88591", Label::Windows1252, "" },
    { "iso_8859-1", Label::Windows1252, "" },
    { "iso_8859-15", Label::Other, "iso-8859-15" },
    { "iso_8859-1:1987", Label::Windows1252, "" },
    { "iso_8859-2", Label::Other, "iso-8859-2" },
    { "koi", Label::Other, "koi8-r" },
    { "koi8", Label::Other, "koi8-r" },
    { "koi8-r", Label::Other, "koi8-r" },
    { "koi8-ru", Label::Other, "koi8-u" },
    { "koi8-u", Label::Other, "koi8-u" },
    { "koi8_r", Label::Other, "koi8-r" },
    { "korean", Label::Other, "euc-kr" },
    { "ks_c_5601-1987", Label::Other, "euc-kr" },
    { "ks_c_5601-1989", Label::Other, "euc-kr" },
    { "ksc5601", Label::Other, "euc-kr" },
    { "ksc_5601", Label::Other, "euc-kr" },
    { "l1", Label::Windows1252, "" },
    { "l2", Label::Other, "iso-8859-2" },
    { "l5", Label::Other, "windows-1254" },
    { "l9", Label::Other, "iso-8859-15" },
    { "latin1", Label::Windows1252, "" },
    { "latin2", Label::Other, "iso-8859-2" },
    { "latin3", Label::Other, "iso-8859-3" },
    { "latin4", Label::Other, "iso-8859-4" },
    { "latin5", Label::Other, "windows-1254" },
    { "latin6", Label::Other, "iso-8859-10" },
    { "latin9", Label::Other, "iso-8859-15" },
    { "logical", Label::Other, "iso-8859-8-i" },
    { "mac", Label::Other, "macintosh" },
    { "macintosh", Label::Other, "macintosh" },
    { "ms932", Label::Other, "shift_jis" },
    { "ms_kanji", Label::Other, "shift_jis" },
    { "replacement", Label::Replacement, "" },
    { "shift-jis", Label::Other, "shift_jis" },
    { "shift_jis", Label::Other, "shift_jis" },
    { "sjis", Label::Other, "shift_jis" },
    { "tis-620", Label::Other, "windows-874" },
    { "ucs-2", Label::Utf16, "" },
    { "unicode", Label::Utf16, "" },
    { "unicode-1-1-utf-8", Label::Utf8, "" },
    { "unicode11utf8", Label::Utf8, "" },
    { "unicode20utf8", Label::Utf8, "" },
    { "unicodefeff", Label::Utf16, "" },
    { "unicodefffe", Label::Utf16, "" },
    { "us-ascii", Label::Windows1252, "" },
    { "utf-16", Label::Utf16, "" },
    { "utf-16be", Label::Utf16, "" },
    { "utf-16le", Label::Utf16, "" },
    { "utf-8", Label::Utf8, "" },
    { "utf8", Label::Utf8, "" },
    { "visual", Label::Other, "iso-8859-8" },
    { "windows-1250", Label::Other, "windows-1250" },
    { "windows-1251", Label::Other, "windows-1251" },
    { "windows-1252", Label::Windows1252, "" },
    { "windows-1253", Label::Other, "windows-1253" },
    { "windows-1254", Label::Other, "windows-1254" },
    { "windows-1255", Label::Other, "windows-1255" },
    { "windows-1256", Label::Other, "windows-1256" },
    { "windows-1257", Label::Other, "windows-1257" },
    { "windows-1258", Label::Other, "windows-1258" },
    { "windows-31j", Label::Other, "shift_jis" },
    { "windows-874", Label::Other, "windows-874" },
    { "windows-949", Label::Other, "euc-kr" },
    { "x-cp1250", Label::Other, "windows-1250" },
    { "x-cp1251", Label::Other, "windows-1251" },
    { "x-cp1252", Label::Windows1252, "" },
    { "x-cp1253", Label::Other, "windows-1253" },
    { "x-cp1254", Label::Other, "windows-1254" },
    { "x-cp1255", Label::Other, "windows-1255" },
    { "x-cp1256", Label::Other, "windows-1256" },
    { "x-cp1257", Label::Other, "windows-1257" },
    { "x-cp1258", Label::Other, "windows-1258" },
    { "x-euc-jp", Label::Other, "euc-jp" },
    { "x-gbk", Label::Other, "gbk" },
    { "x-mac-cyrillic", Label::Other, "x-mac-cyrillic" },
    { "x-mac-roman", Label::Other, "macintosh" },
    { "x-mac-ukrainian", Label::Other, "x-mac-cyrillic" },
    { "x-sjis", Label::Other, "shift_jis" },
    { "x-unicode20utf8", Label::Utf8, "" },
    { "x-user-defined", Label::UserDefined, "" },
    { "x-x-big5", Label::Other, "big5" },
};

// The five space bytes of HTML; a vertical tab is not one of them.
bool isSpaceByte(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Lowers ASCII letters by setting bit 0x20 ('A' 0x41 becomes 'a' 0x61). Bytes from 0x80 up pass
// unchanged whatever the locale, so text in an unknown set is not altered.
char lowerByte(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}

bool isAsciiLetterByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The outcome of looking up a label. `charset` is the page's own label in lower case, not the
// converter's name, and stays empty when `names` is Unknown.
struct Declared
{
    Label names = Label::Unknown;
    QString charset;
};

// Expects a label already trimmed and in lower case. The result points into the static table, or
// is null for a label that is not there.
const KnownLabel *knownLabel(std::string_view lower)
{
    for (const KnownLabel &known : kLabels) {
        if (known.label == lower)
            return &known;
    }
    return nullptr;
}

// The label with spacing around it trimmed, ignoring case.
Declared labelled(std::string_view label)
{
    while (!label.empty() && isSpaceByte(label.front()))
        label.remove_prefix(1);
    // A label of nothing but spaces ends up empty here, matches no row and so counts as unknown.
    while (!label.empty() && isSpaceByte(label.back()))
        label.remove_suffix(1);
    std::string lower(label);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerByte);
    const KnownLabel *known = knownLabel(lower);
    if (!known)
        return {};
    // " Latin1 " gives Windows1252 with the charset "latin1". Only a label equal to a table row
    // gets here, so it is plain ASCII.
    return { known->names, QString::fromLatin1(lower.data(), qsizetype(lower.size())) };
}

// The set a Content-Type value names after "charset=", as browsers find it.
Declared charsetOfContent(std::string_view content)
{
    // In "text/html; charset=utf-8" the word is found at 11, `at` moves to 18 where the equals
    // sign stands, and the label is read from 19.
    size_t at = 0;
    for (;;) {
        size_t found = std::string_view::npos;
        // Adding 7 to `i` rather than taking 7 from the size keeps the unsigned arithmetic from
        // wrapping around on a value shorter than the word.
        for (size_t i = at; i + 7 <= content.size(); ++i) {
            size_t k = 0;
            while (k < 7 && lowerByte(content[i + k]) == "charset"[k])
                ++k;
            if (k == 7) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos)
            return {};
        at = found + 7;
        while (at < content.size() && isSpaceByte(content[at]))
            ++at;
        // Without an equals sign the search goes on after this word, so "charset charset=utf-8"
        // still gives utf-8.
        if (at < content.size() && content[at] == '=')
            break;
    }
    ++at;
    while (at < content.size() && isSpaceByte(content[at]))
        ++at;
    if (at >= content.size())
        return {};
    const char opener = content[at];
    if (opener == '"' || opener == '\'') {
        // The label ends at the same kind of quote that opened it. A quote never closed declares
        // nothing, rather than taking the rest of the value as a label.
        const size_t close = content.find(opener, at + 1);
        if (close == std::string_view::npos)
            return {};
        return labelled(content.substr(at + 1, close - at - 1));
    }
    // An unquoted label ends at a space or semicolon, so that "charset=gbk; x" gives "gbk".
    size_t end = at;
    while (end < content.size() && !isSpaceByte(content[end]) && content[end] != ';')
        ++end;
    return labelled(content.substr(at, end - at));
}

// Reads the attributes of a tag from `at` as browsers do when they look for a page's set, names
// and values in lower case.
class AttributeReader
{
public:
    // Keeps a reference to the caller's position and a pointer into the bytes: both must outlive
    // the reader, and the bytes must not change meanwhile. The caller's `at` moves along with each
    // read.
    AttributeReader(const QByteArray &bytes, qsizetype &at)
        : m_data(bytes.constData())
        , m_size(bytes.size())
        , m_at(at)
    {
    }

    // False at the end of the tag, or of the bytes (then `ended`).
    bool next(std::string &name, std::string &value)
    {
        // Both strings are the caller's and are reused from one attribute to the next. After a
        // false result they may hold a partial attribute and must not be used.
        name.clear();
        value.clear();
        while (m_at < m_size && (isSpaceByte(m_data[m_at]) || m_data[m_at] == '/'))
            ++m_at;
        if (m_at >= m_size) {
            ended = true;
            return false;
        }
        // The closing '>' is left unread, so the caller's position rests on it.
        if (m_data[m_at] == '>')
            return false;
        for (;; ++m_at) {
            if (m_at >= m_size) {
                ended = true;
                return false;
            }
            const char c = m_data[m_at];
            // An equals sign counts as a separator only once the name has a character. "=x=1"
            // therefore gives the name "=x" and the value "1".
            if (c == '=' && !name.empty()) {
                ++m_at;
                return readValue(value);
            }
            if (isSpaceByte(c))
                break;
            // An attribute without a value. The '/' or '>' stays unread: the next call skips the
            // slash or ends the tag at the bracket.
            if (c == '/' || c == '>')
                return true;
            name += lowerByte(c);
        }
        // Spaces may stand between a name and its equals sign, so "charset = gbk" reads like
        // "charset=gbk".
        while (m_at < m_size && isSpaceByte(m_data[m_at]))
            ++m_at;
        if (m_at >= m_size) {
            ended = true;
            return false;
        }
        // What follows the spaces is the next attribute or the end of the tag; it is left for the
        // next call, and this attribute has an empty value.
        if (m_data[m_at] != '=')
            return true;
        ++m_at;
        return readValue(value);
    }

    // Tells a tag that was closed from bytes that ran out inside it, since next returns false for
    // both. Callers stop scanning in the second case, as nothing is left to read.
    bool ended = false;

private:
    // Starts just after the equals sign. False means only that the bytes ran out; an empty value
    // is still a success.
    bool readValue(std::string &value)
    {
        while (m_at < m_size && isSpaceByte(m_data[m_at]))
            ++m_at;
        if (m_at >= m_size) {
            ended = true;
            return false;
        }
        const char opener = m_data[m_at];
        if (opener == '"' || opener == '\'') {
            // Inside quotes a '>' or a space belongs to the value. The closing quote is stepped
            // over, so that the next call does not read it as the start of a name.
            for (++m_at; m_at < m_size; ++m_at) {
                if (m_data[m_at] == opener) {
                    ++m_at;
                    return true;
                }
                value += lowerByte(m_data[m_at]);
            }
            ended = true;
            return false;
        }
        // "charset=>" has an empty value; the bracket stays unread so that the next call ends the
        // tag there.
        if (opener == '>')
            return true;
        // A slash does not end an unquoted value: in "content=a/b" the value is "a/b".
        for (; m_at < m_size; ++m_at) {
            const char c = m_data[m_at];
            if (isSpaceByte(c) || c == '>')
                return true;
            value += lowerByte(c);
        }
        ended = true;
        return false;
    }

    const char *m_data;
    qsizetype m_size;
    // A reference, not a copy: this is how metaDeclares and declaredIn learn where the tag ended.
    qsizetype &m_at;
};

// Compares without regard to ASCII case, but lowers only the page's bytes, so `ascii` must be
// given in lower case. `at` must lie between 0 and the size.
bool hasBytesAt(const QByteArray &bytes, qsizetype at, std::string_view ascii)
{
    // Checked before the loop, as every index it passes to at() has to be within the bytes.
    if (bytes.size() - at < qsizetype(ascii.size()))
        return false;
    for (size_t i = 0; i < ascii.size(); ++i) {
        if (lowerByte(bytes.at(at + qsizetype(i))) != ascii[i])
            return false;
    }
    return true;
}

// The meta element at `at` (its "<meta" read): the set it declares, if it declares a known one.
Declared metaDeclares(const QByteArray &bytes, qsizetype &at, bool &ended)
{
    AttributeReader reader(bytes, at);
    // Names read so far: the first attribute of a name counts and repeats are skipped, so
    // "charset=gbk charset=utf-8" declares gbk.
    std::vector<std::string> seen;
    std::string name;
    std::string value;
    bool gotPragma = false;
    // Three states: empty while nothing has named a set, true when the set came from `content` and
    // counts only beside http-equiv="content-type", false when it came from a charset attribute,
    // which counts alone. The check waits until all attributes are read because http-equiv may
    // come after content.
    std::optional<bool> needPragma;
    std::optional<Declared> charset;
    while (reader.next(name, value)) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        if (name == "http-equiv") {
            gotPragma = gotPragma || value == "content-type";
        } else if (name == "content") {
            // A charset attribute wins over `content` in either order: one read earlier blocks
            // this branch, and one read later overwrites what was stored here.
            if (!charset) {
                Declared found = charsetOfContent(value);
                if (found.names != Label::Unknown) {
                    charset = std::move(found);
                    needPragma = true;
                }
            }
        } else if (name == "charset") {
            // Stored even when the label is unknown. That discards a set found in `content`, and
            // the test after the loop then rejects the whole element.
            charset = labelled(value);
            needPragma = false;
        }
    }
    ended = reader.ended;
    if (!needPragma || (*needPragma && !gotPragma) || !charset || charset->names == Label::Unknown)
        return {};
    return *charset;
}

// The set the page declares in a meta element, found as browsers find it before they read a page,
// but up to the body tag rather than within the first 1024 bytes: browsers follow a later
// declaration in the head too.
Declared declaredIn(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    qsizetype at = bytes.indexOf('<');
    std::string name;
    std::string value;
    while (at >= 0 && at < size) {
        if (hasBytesAt(bytes, at, "<!--")) {
            // The search starts at the two dashes of the opening, so "<!-->" is a complete
            // comment. Starting after them would swallow everything up to some later "-->".
            const qsizetype close = bytes.indexOf("-->", at + 2);
            if (close < 0)
                break;
            at = bytes.indexOf('<', close + 3);
            continue;
        }
        // The byte after the name has to be a space or slash, or "<metadata" would be read as a
        // meta element; that one is handled as an ordinary tag below.
        if (hasBytesAt(bytes, at, "<meta") && at + 5 < size &&
            (isSpaceByte(bytes.at(at + 5)) || bytes.at(at + 5) == '/')) {
            at += 5;
            bool ended = false;
            Declared declared = metaDeclares(bytes, at, ended);
            if (declared.names != Label::Unknown)
                return declared;
            if (ended)
                break;
            // metaDeclares left `at` on the '>' of the element, so this finds the next tag and not
            // a '<' inside one of its attributes.
            at = bytes.indexOf('<', at);
            continue;
        }
        const bool endTag = at + 1 < size && bytes.at(at + 1) == '/';
        const qsizetype nameAt = at + (endTag ? 2 : 1);
        if (nameAt < size && isAsciiLetterByte(bytes.at(nameAt))) {
            // Only an opening body tag ends the scan. "</body" does not, nor does a longer name
            // such as "<bodyx", because of the test on the byte after the name.
            if (!endTag && hasBytesAt(bytes, nameAt, "body") &&
                (nameAt + 4 >= size || isSpaceByte(bytes.at(nameAt + 4)) || bytes.at(nameAt + 4) == '>' ||
                 bytes.at(nameAt + 4) == '/'))
                break;
            at = nameAt;
            while (at < size && !isSpaceByte(bytes.at(at)) && bytes.at(at) != '>')
                ++at;
            // The attributes are read just to find the true end of the tag. In <a title="<meta
            // charset=gbk>"> a plain search for the next '<' would take the quoted text for a
            // declaration.
            AttributeReader reader(bytes, at);
            while (reader.next(name, value)) { }
            if (reader.ended)
                break;
            at = bytes.indexOf('<', at);
            continue;
        }
        // Doctypes, processing instructions and end tags without a letter are skipped up to the
        // first '>'. An encoding named in an XML declaration is thus not looked at.
        if (at + 1 < size && (bytes.at(at + 1) == '!' || bytes.at(at + 1) == '/' || bytes.at(at + 1) == '?')) {
            const qsizetype close = bytes.indexOf('>', at + 1);
            if (close < 0)
                break;
            at = bytes.indexOf('<', close + 1);
            continue;
        }
        // A '<' that opens no markup, as in "a < b", is passed over one byte at a time.
        at = bytes.indexOf('<', at + 1);
    }
    return {};
}

// Byte values 0x80 to 0xFF raised by 0xDC00. Lower bytes are valid UTF-8 by themselves and are
// never held this way.
bool isKeptByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// UTF-8 in which every byte that starts no valid sequence is kept as a character of its own.
QString decodeUtf8KeepingBytes(const QByteArray &bytes, qsizetype spare)
{
    QString text;
    // Reserving before resizing leaves `spare` free places behind the text. The size in use is the
    // most that can be needed: a sequence of one to three bytes gives one code unit, and one of
    // four gives two.
    text.reserve(bytes.size() + spare);
    text.resize(bytes.size());
    QChar *out = text.data();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            *out++ = QChar(char16_t(lead));
            ++at;
            continue;
        }
        // Number of continuation bytes the lead asks for. It stays 0 for bytes that cannot start a
        // sequence (0x80 to 0xC1, and 0xF5 up), which marks them invalid below.
        int more = 0;
        // The range allowed for the first continuation byte only; later ones may be anything from
        // 0x80 to 0xBF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            codePoint = lead & 0x0F;
            // E0 followed by less than A0 would be an overlong form, and ED followed by more than
            // 9F would be a surrogate. Refusing surrogates also keeps valid input from ever
            // producing a character that looks like a kept byte.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            codePoint = lead & 0x07;
            // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // A sequence cut off by the end of the bytes is invalid; the test also keeps the reads
        // below within the data.
        bool valid = more > 0 && at + more < size;
        if (valid) {
            for (int k = 1; k <= more; ++k) {
                const unsigned char c = data[at + k];
                if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
                    valid = false;
                    break;
                }
                // Each continuation byte adds six bits: C3 A9 starts with 3, and (3 << 6) | 0x29
                // gives 0xE9.
                codePoint = (codePoint << 6) | (c & 0x3F);
            }
        }
        // Only the lead is kept and the scan resumes at the very next byte, so nothing after it is
        // lost. E2 82 41 gives U+DCE2, U+DC82 and "A".
        if (!valid) {
            *out++ = QChar(char16_t(0xDC00 + lead));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            *out++ = QChar(QChar::highSurrogate(codePoint));
            *out++ = QChar(QChar::lowSurrogate(codePoint));
        } else {
            *out++ = QChar(char16_t(codePoint));
        }
        at += more + 1;
    }
    text.resize(out - text.constData());
    return text;
}

// The inverse of decodeUtf8KeepingBytes. Stretches between kept bytes are converted in one piece,
// and each kept character goes out as its single byte.
QByteArray encodeUtf8KeepingBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + text.size() / 4);
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        // A low surrogate right after a high one is half of a real character and stays in the
        // stretch. U+1F480 is D83D DC80; without this test its second half would be written as the
        // byte 0x80.
        if (!isKeptByte(c) || (i > 0 && data[i - 1].isHighSurrogate()))
            continue;
        bytes += QStringView(data + plainFrom, i - plainFrom).toUtf8();
        bytes += char(c - 0xDC00);
        plainFrom = i + 1;
    }
    // The stretch after the last kept byte, or the whole text if there was none.
    bytes += QStringView(data + plainFrom, size - plainFrom).toUtf8();
    return bytes;
}

// Tries strict UTF-8 first. If that fails, `charset` decides: empty means the page declared
// nothing and is read as Windows-1252, otherwise it stays UTF-8 and its stray bytes are kept.
Decoded decodeUtf8(const QByteArray &bytes, qsizetype spare, QString buffer, QString charset)
{
    // A byte order mark is kept as a character so that it is written back.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // UTF-8 never gives more characters than bytes; one buffer serves both the text and the room.
    QString text = std::move(buffer);
    // Emptied first, so that if reserve has to allocate, it does not copy the old contents along.
    text.resize(0);
    text.reserve(bytes.size() + spare);
    text.resize(bytes.size());
    const QChar *end = utf8.appendToBuffer(text.data(), bytes);
    if (!utf8.hasError()) {
        // The text was sized for one character per byte, so it is cut to what the decoder wrote.
        text.resize(end - text.constData());
        return { std::move(text), Encoding::Utf8, std::move(charset) };
    }
    // Without a declaration invalid UTF-8 suggests a single-byte page: 63 61 66 E9 becomes "café".
    // The partly decoded text is dropped and the bytes are read afresh.
    if (charset.isEmpty())
        return { DecodeWindows1252(bytes, spare), Encoding::Windows1252, QString() };
    return { decodeUtf8KeepingBytes(bytes, spare), Encoding::Utf8KeepingBytes, std::move(charset) };
}

// The page's own code units, the byte order mark among them.
QString decodeUtf16(const QByteArray &bytes, qsizetype spare, bool littleEndian)
{
    // Expects an even number of bytes, which Decode checks. Units are copied without looking at
    // surrogates, so an unpaired one survives the round trip.
    QString text;
    text.reserve(bytes.size() / 2 + spare);
    text.resize(bytes.size() / 2);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    QChar *out = text.data();
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        // In little-endian order the bytes FF FE give 0xFF | (0xFE << 8), which is U+FEFF; the
        // mark therefore stays as the first character.
        const char16_t first = data[at];
        const char16_t second = data[at + 1];
        *out++ = QChar(char16_t(littleEndian ? first | (second << 8) : (first << 8) | second));
    }
    return text;
}

// Adds no byte order mark of its own: the one decodeUtf16 left in the text is written like any
// other unit.
QByteArray encodeUtf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

// A result without text; the charset says which set stood in the way.
Decoded unsupported(QString charset)
{
    return { QString(), Encoding::Unsupported, std::move(charset) };
}

} // namespace

// `spare` is room reserved behind the text for later additions. `buffer` lends its storage to the
// UTF-8 path and is not used by the others.
Decoded Decode(const QByteArray &bytes, qsizetype spare, QString buffer)
{
    // A byte order mark decides before any declaration, as it does for browsers. A UTF-32 one
    // starts like UTF-16's: browsers would read such a page as UTF-16, and nobody can read it so.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeUtf8(bytes, spare, std::move(buffer), u"utf-8"_s);
    // Has to come before the UTF-16 test, whose FF FE would match these bytes too. The explicit
    // length is needed because a plain string would end at its first zero byte.
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return unsupported(u"utf-32le"_s);
    if (bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return unsupported(u"utf-32be"_s);
    for (const bool littleEndian : { true, false }) {
        if (!bytes.startsWith(littleEndian ? "\xFF\xFE" : "\xFE\xFF"))
            continue;
        // The mark names the set, so a meta declaration in such a page is not consulted.
        const QString charset = littleEndian ? u"utf-16le"_s : u"utf-16be"_s;
        // A byte left over is no code unit: the page cannot be written back as it was.
        if (bytes.size() % 2 != 0)
            return unsupported(charset);
        return { decodeUtf16(bytes, spare, littleEndian), littleEndian ? Encoding::Utf16LE : Encoding::Utf16BE,
                 charset };
    }
    Declared declared = declaredIn(bytes);
    switch (declared.names) {
    case Label::Utf8:
    case Label::Utf16: // a page read as bytes cannot be UTF-16: browsers take it for UTF-8
        return decodeUtf8(bytes, spare, std::move(buffer), std::move(declared.charset));
    case Label::Windows1252:
    case Label::UserDefined: // browsers take it for Windows-1252
        return { DecodeWindows1252(bytes, spare), Encoding::Windows1252, std::move(declared.charset) };
    case Label::Iso2022Jp:
        return { Iso2022Jp::Decode(bytes, spare), Encoding::Iso2022Jp, std::move(declared.charset) };
    case Label::Replacement:
        return unsupported(std::move(declared.charset));
    case Label::Other:
        // The bytes are not converted here, only held one character each; the charset label is
        // what later leads InPage and Readable to the converter.
        return { DecodeWindows1252(bytes, spare), Encoding::Undecoded, std::move(declared.charset) };
    case Label::Unknown:
        break;
    }
    // The empty charset is what lets decodeUtf8 fall back to Windows-1252.
    return decodeUtf8(bytes, spare, std::move(buffer), QString());
}

// One character for each byte, and no byte fails. EncodeWindows1252 gives the same bytes back,
// which is what lets a page in some other set be held this way.
QString DecodeWindows1252(const QByteArray &bytes, qsizetype spare)
{
    QString text;
    text.reserve(bytes.size() + spare);
    text.resize(bytes.size());
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QByteArray EncodeWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Whole code points are needed so that a surrogate pair becomes one reference: U+1F600 is
    // written as "&#128512;", not as two halves.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const int byte = windows1252Byte(codePoint);
        if (byte >= 0)
            bytes.append(char(byte));
        else
            bytes.append("&#" + QByteArray::number(codePoint) + ';');
    }
    return bytes;
}

// The encoding must be the one Decode returned with the text, as the same character can stand for
// different bytes under another.
QByteArray Encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8KeepingBytes:
        return encodeUtf8KeepingBytes(text);
    case Encoding::Iso2022Jp:
        return Iso2022Jp::Encode(text);
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return encodeUtf16(text, encoding == Encoding::Utf16LE);
    // An undecoded page is held as Windows-1252 characters, so the same writer restores its bytes.
    // A character added without InPage would be treated as Windows-1252 too, not as the declared
    // set.
    case Encoding::Windows1252:
    case Encoding::Undecoded:
    case Encoding::Unsupported:
        break;
    }
    return EncodeWindows1252(text);
}

namespace {

// The name of the converter of a declared set other than UTF-8 and Windows-1252; "" for none.
QByteArray converterName(const QString &charset)
{
    // The label is matched exactly, which works because Decode stores it trimmed and in lower
    // case. "sjis" gives "shift_jis".
    const QByteArray label = charset.toLatin1();
    const KnownLabel *known = knownLabel(std::string_view(label.constData(), size_t(label.size())));
    if (!known || known->names != Label::Other)
        return {};
    return QByteArray(known->converter.data(), qsizetype(known->converter.size()));
}

// Which sets Qt can convert depends on how it was built, so a label in the table may still lack a
// converter. Both directions are required: InPage encodes and Readable decodes.
bool hasConverter(const QString &charset)
{
    const QByteArray name = converterName(charset);
    return !name.isEmpty() && QStringEncoder(name.constData(), QStringConverter::Flag::Stateless).isValid() &&
        QStringDecoder(name.constData(), QStringConverter::Flag::Stateless).isValid();
}

// The bytes of one character in the declared set, when the set holds it: read back, they must give
// the same character.
std::optional<QByteArray> bytesIn(QStringView character, const QString &charset)
{
    const QByteArray name = converterName(charset);
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    // A missing converter gives the same result as a character outside the set, so InPage needs no
    // separate case for it.
    if (!encoder.isValid() || !decoder.isValid())
        return std::nullopt;
    const QByteArray bytes = encoder(character);
    if (encoder.hasError() || bytes.isEmpty())
        return std::nullopt;
    // An encoder may put a similar character in place of one it lacks without reporting an error;
    // the comparison catches that.
    const QString back = decoder(bytes);
    if (decoder.hasError() || back != character)
        return std::nullopt;
    return bytes;
}

// Calls `visit` for each character of `text` outside ASCII (a surrogate pair as one), with its
// position and length; stops when it returns false.
template<typename Visit> void forEachNonAscii(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80)
            continue;
        // An unpaired surrogate is passed on with length 1, so a visitor has to expect one.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (!visit(i, pair ? 2 : 1))
            return;
        // Steps over the second half, which would otherwise be visited again as a lone surrogate.
        if (pair)
            ++i;
    }
}

} // namespace

std::optional<QString> FirstUnwritable(QStringView text, Encoding encoding, const QString &charset)
{
    std::optional<QString> found;
    // Handled apart because here some ASCII characters cannot be written either, and
    // forEachNonAscii would pass over them.
    if (encoding == Encoding::Iso2022Jp) {
        // The set's own controls are not characters of its text either.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            // Every character the set holds is a single code unit.
            if (pair || !Iso2022Jp::Holds(text.at(i).unicode()) || text.at(i).isSurrogate())
                return text.mid(i, pair ? 2 : 1).toString();
        }
        return std::nullopt;
    }
    // Worked out once for the whole text, since the check builds an encoder and a decoder.
    const bool converts = encoding == Encoding::Undecoded && hasConverter(charset);
    forEachNonAscii(text, [&](qsizetype at, qsizetype length) {
        const QStringView character = text.mid(at, length);
        bool writable = false;
        switch (encoding) {
        case Encoding::Utf8:
        case Encoding::Utf8KeepingBytes:
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            // A pair is a full character and can be written in every Unicode form; a lone
            // surrogate is no character and cannot.
            writable = length == 2 || !character.at(0).isSurrogate();
            break;
        case Encoding::Iso2022Jp:
        // ISO-2022-JP has already returned above. For an unsupported page `writable` stays false,
        // so the first character outside ASCII is reported.
        case Encoding::Unsupported:
            break;
        case Encoding::Windows1252:
            // For a pair this looks up the high surrogate, which no byte stands for, so characters
            // beyond U+FFFF count as unwritable.
            writable = windows1252Byte(character.at(0).unicode()) >= 0;
            break;
        case Encoding::Undecoded:
            writable = converts && bytesIn(character, charset).has_value();
            break;
        }
        if (!writable)
            found = character.toString();
        // False stops the walk, which is why `found` holds the first such character and not the
        // last.
        return writable;
    });
    return found;
}

// True when the page's set has no converter here, so that InPage can turn characters outside ASCII
// only into numeric references.
bool AddsOnlyAscii(Encoding encoding, const QString &charset)
{
    return encoding == Encoding::Undecoded && !hasConverter(charset);
}

// Puts text to be added into the form the page is held in. With Shift_JIS, U+3042 has the bytes 82
// A0 and becomes U+201A U+00A0, which Encode writes as 82 A0 again. A character the set lacks
// becomes a reference; U+3042 would be "&#12354;".
QString InPage(const QString &text, Encoding encoding, const QString &charset)
{
    if (encoding != Encoding::Undecoded)
        return text;
    QString out;
    // End of the part already carried over; the ASCII between two visited characters is copied
    // from here.
    qsizetype copied = 0;
    forEachNonAscii(text, [&](qsizetype at, qsizetype length) {
        out += QStringView(text).mid(copied, at - copied);
        const QStringView character = QStringView(text).mid(at, length);
        if (const std::optional<QByteArray> bytes = bytesIn(character, charset))
            out += DecodeWindows1252(*bytes);
        else
            out += u"&#"_s + QString::number(character.toUcs4().value(0)) + u';';
        copied = at + length;
        return true;
    });
    // Every visit leaves `copied` at 1 or more, so 0 means that the text was all ASCII and can be
    // returned unchanged.
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// The page's own label comes first. Without one Decode ends in Windows-1252 or plain UTF-8, and
// the encoding tells which.
QString CharsetName(Encoding encoding, const QString &charset)
{
    if (!charset.isEmpty())
        return charset;
    return encoding == Encoding::Windows1252 ? u"windows-1252"_s : u"utf-8"_s;
}

// Gives text for display only: bytes that read as nothing turn into replacement characters, so the
// result must not go back into Encode.
QString Readable(QString text, Encoding encoding, const QString &charset)
{
    if (encoding == Encoding::Iso2022Jp)
        return Iso2022Jp::Readable(std::move(text));
    if (encoding == Encoding::Undecoded) {
        bool ascii = true;
        // The assignment is also the return value, so the walk stops at the first character
        // outside ASCII.
        forEachNonAscii(text, [&ascii](qsizetype, qsizetype) { return ascii = false; });
        // ASCII text is returned without building a converter. When there is none for the set, the
        // Windows-1252 reading of the bytes is what gets shown.
        if (ascii || !hasConverter(charset))
            return text;
        QStringDecoder decoder(converterName(charset).constData(), QStringConverter::Flag::Stateless);
        // Goes back to the page's bytes and reads them in the declared set, undoing InPage: U+201A
        // U+00A0 becomes 82 A0 and, in Shift_JIS, U+3042.
        return decoder(EncodeWindows1252(text));
    }
    if (encoding != Encoding::Utf8KeepingBytes)
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The same pair test as in encodeUtf8KeepingBytes, so that the low half of a real
        // character is not replaced. Each kept byte becomes one replacement character, so the
        // length of the text does not change.
        if (isKeptByte(text.at(i).unicode()) && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace PageCodec
