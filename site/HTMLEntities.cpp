/*
 * Turns text into HTML or XML character references and back, working on UTF-16 units throughout.
 * One constant table serves both directions: encoding finds a name by code point, by index or
 * binary search, while decoding goes through a hash built from the same entries. Both directions
 * first look for the earliest character that needs work and return the input as it is when there
 * is none. Encoding then runs one routine twice, to measure and to write, and decoding copies the
 * stretches between references into a new string.
 */
#include "site/HTMLEntities.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

using namespace Qt::StringLiterals;

namespace HTMLEntities {

namespace {

// Pairs a name, written without its "&" and ";", with its character. The view points into a string
// literal, which lives as long as the program, so the entries and the hash keys made from them own
// no memory.
struct NamedReference
{
    QStringView name;
    char32_t codePoint;
};

// The 252 named references of HTML 4.01.
constexpr NamedReference kNamedReferences[] = {
    { u"quot", 0x0022 },    { u"amp", 0x0026 },      { u"lt", 0x003C },      { u"gt", 0x003E },
    { u"nbsp", 0x00A0 },    { u"iexcl", 0x00A1 },    { u"cent", 0x00A2 },    { u"pound", 0x00A3 },
    { u"curren", 0x00A4 },  { u"yen", 0x00A5 },      { u"brvbar", 0x00A6 },  { u"sect", 0x00A7 },
    { u"uml", 0x00A8 },     { u"copy", 0x00A9 },     { u"ordf", 0x00AA },    { u"laquo", 0x00AB },
    { u"not", 0x00AC },     { u"shy", 0x00AD },      { u"reg", 0x00AE },     { u"macr", 0x00AF },
    { u"deg", 0x00B0 },     { u"plusmn", 0x00B1 },   { u"sup2", 0x00B2 },    { u"sup3", 0x00B3 },
    { u"acute", 0x00B4 },   { u"micro", 0x00B5 },    { u"para", 0x00B6 },    { u"middot", 0x00B7 },
    { u"cedil", 0x00B8 },   { u"sup1", 0x00B9 },     { u"ordm", 0x00BA },    { u"raquo", 0x00BB },
    { u"frac14", 0x00BC },  { u"frac12", 0x00BD },   { u"frac34", 0x00BE },  { u"iquest", 0x00BF },
    { u"Agrave", 0x00C0 },  { u"Aacute", 0x00C1 },   { u"Acirc", 0x00C2 },   { u"Atilde", 0x00C3 },
    { u"Auml", 0x00C4 },    { u"Aring", 0x00C5 },    { u"AElig", 0x00C6 },   { u"Ccedil", 0x00C7 },
    { u"Egrave", 0x00C8 },  { u"Eacute", 0x00C9 },   { u"Ecirc", 0x00CA },   { u"Euml", 0x00CB },
    { u"Igrave", 0x00CC },  { u"Iacute", 0x00CD },   { u"Icirc", 0x00CE },   { u"Iuml", 0x00CF },
    { u"ETH", 0x00D0 },     { u"Ntilde", 0x00D1 },   { u"Ograve", 0x00D2 },  { u"Oacute", 0x00D3 },
    { u"Ocirc", 0x00D4 },   { u"Otilde", 0x00D5 },   { u"Ouml", 0x00D6 },    { u"times", 0x00D7 },
    { u"Oslash", 0x00D8 },  { u"Ugrave", 0x00D9 },   { u"Uacute", 0x00DA },  { u"Ucirc", 0x00DB },
    { u"Uuml", 0x00DC },    { u"Yacute", 0x00DD },   { u"THORN", 0x00DE },   { u"szlig", 0x00DF },
    { u"agrave", 0x00E0 },  { u"aacute", 0x00E1 },   { u"acirc", 0x00E2 },   { u"atilde", 0x00E3 },
    { u"auml", 0x00E4 },    { u"aring", 0x00E5 },    { u"aelig", 0x00E6 },   { u"ccedil", 0x00E7 },
    { u"egrave", 0x00E8 },  { u"eacute", 0x00E9 },   { u"ecirc", 0x00EA },   { u"euml", 0x00EB },
    { u"igrave", 0x00EC },  { u"iacute", 0x00ED },   { u"icirc", 0x00EE },   { u"iuml", 0x00EF },
    { u"eth", 0x00F0 },     { u"ntilde", 0x00F1 },   { u"ograve", 0x00F2 },  { u"oacute", 0x00F3 },
    { u"ocirc", 0x00F4 },   { u"otilde", 0x00F5 },   { u"ouml", 0x00F6 },    { u"divide", 0x00F7 },
    { u"oslash", 0x00F8 },  { u"ugrave", 0x00F9 },   { u"uacute", 0x00FA },  { u"ucirc", 0x00FB },
    { u"uuml", 0x00FC },    { u"yacute", 0x00FD },   { u"thorn", 0x00FE },   { u"yuml", 0x00FF },
    { u"OElig", 0x0152 },   { u"oelig", 0x0153 },    { u"Scaron", 0x0160 },  { u"scaron", 0x0161 },
    { u"Yuml", 0x0178 },    { u"fnof", 0x0192 },     { u"circ", 0x02C6 },    { u"tilde", 0x02DC },
    { u"Alpha", 0x0391 },   { u"Beta", 0x0392 },     { u"Gamma", 0x0393 },   { u"Delta", 0x0394 },
    { u"Epsilon", 0x0395 }, { u"Zeta", 0x0396 },     { u"Eta", 0x0397 },     { u"Theta", 0x0398 },
    { u"Iota", 0x0399 },    { u"Kappa", 0x039A },    { u"Lambda", 0x039B },  { u"Mu", 0x039C },
    { u"Nu", 0x039D },      { u"Xi", 0x039E },       { u"Omicron", 0x039F }, { u"Pi", 0x03A0 },
    { u"Rho", 0x03A1 },     { u"Sigma", 0x03A3 },    { u"Tau", 0x03A4 },     { u"Upsilon", 0x03A5 },
    { u"Phi", 0x03A6 },     { u"Chi", 0x03A7 },      { u"Psi", 0x03A8 },     { u"Omega", 0x03A9 },
    { u"alpha", 0x03B1 },   { u"beta", 0x03B2 },     { u"gamma", 0x03B3 },   { u"delta", 0x03B4 },
    { u"epsilon", 0x03B5 }, { u"zeta", 0x03B6 },     { u"eta", 0x03B7 },     { u"theta", 0x03B8 },
    { u"iota", 0x03B9 },    { u"kappa", 0x03BA },    { u"lambda", 0x03BB },  { u"mu", 0x03BC },
    { u"nu", 0x03BD },      { u"xi", 0x03BE },       { u"omicron", 0x03BF }, { u"pi", 0x03C0 },
    { u"rho", 0x03C1 },     { u"sigmaf", 0x03C2 },   { u"sigma", 0x03C3 },   { u"tau", 0x03C4 },
    { u"upsilon", 0x03C5 }, { u"phi", 0x03C6 },      { u"chi", 0x03C7 },     { u"psi", 0x03C8 },
    { u"omega", 0x03C9 },   { u"thetasym", 0x03D1 }, { u"upsih", 0x03D2 },   { u"piv", 0x03D6 },
    { u"ensp", 0x2002 },    { u"emsp", 0x2003 },     { u"thinsp", 0x2009 },  { u"zwnj", 0x200C },
    { u"zwj", 0x200D },     { u"lrm", 0x200E },      { u"rlm", 0x200F },     { u"ndash", 0x2013 },
    { u"mdash", 0x2014 },   { u"lsquo", 0x2018 },    { u"rsquo", 0x2019 },   { u"sbquo", 0x201A },
    { u"ldquo", 0x201C },   { u"rdquo", 0x201D },    { u"bdquo", 0x201E },   { u"dagger", 0x2020 },
    { u"Dagger", 0x2021 },  { u"bull", 0x2022 },     { u"hellip", 0x2026 },  { u"permil", 0x2030 },
    { u"prime", 0x2032 },   { u"Prime", 0x2033 },    { u"lsaquo", 0x2039 },  { u"rsaquo", 0x203A },
    { u"oline", 0x203E },   { u"frasl", 0x2044 },    { u"euro", 0x20AC },    { u"image", 0x2111 },
    { u"weierp", 0x2118 },  { u"real", 0x211C },     { u"trade", 0x2122 },   { u"alefsym", 0x2135 },
    { u"larr", 0x2190 },    { u"uarr", 0x2191 },     { u"rarr", 0x2192 },    { u"darr", 0x2193 },
    { u"harr", 0x2194 },    { u"crarr", 0x21B5 },    { u"lArr", 0x21D0 },    { u"uArr", 0x21D1 },
    { u"rArr", 0x21D2 },    { u"dArr", 0x21D3 },     { u"hArr", 0x21D4 },    { u"forall", 0x2200 },
    { u"part", 0x2202 },    { u"exist", 0x2203 },    { u"empty", 0x2205 },   { u"nabla", 0x2207 },
    { u"isin", 0x2208 },    { u"notin", 0x2209 },    { u"ni", 0x220B },      { u"prod", 0x220F },
    { u"sum", 0x2211 },     { u"minus", 0x2212 },    { u"lowast", 0x2217 },  { u"radic", 0x221A },
    { u"prop", 0x221D },    { u"infin", 0x221E },    { u"ang", 0x2220 },     { u"and", 0x2227 },
    { u"or", 0x2228 },      { u"cap", 0x2229 },      { u"cup", 0x222A },     { u"int", 0x222B },
    { u"there4", 0x2234 },  { u"sim", 0x223C },      { u"cong", 0x2245 },    { u"asymp", 0x2248 },
    { u"ne", 0x2260 },      { u"equiv", 0x2261 },    { u"le", 0x2264 },      { u"ge", 0x2265 },
    { u"sub", 0x2282 },     { u"sup", 0x2283 },      { u"nsub", 0x2284 },    { u"sube", 0x2286 },
    { u"supe", 0x2287 },    { u"oplus", 0x2295 },    { u"otimes", 0x2297 },  { u"perp", 0x22A5 },
    { u"sdot", 0x22C5 },    { u"lceil", 0x2308 },    { u"rceil", 0x2309 },   { u"lfloor", 0x230A },
    { u"rfloor", 0x230B },  { u"lang", 0x2329 },     { u"rang", 0x232A },    { u"loz", 0x25CA },
    { u"spades", 0x2660 },  { u"clubs", 0x2663 },    { u"hearts", 0x2665 },  { u"diams", 0x2666 },
};

// The table is in the order of the code points, and those of Latin-1 from 0xA0 on all have a name,
// at their code point's place from the fifth entry on.
constexpr qsizetype kLatin1From = 4;
// Both lookups in nameOf rest on this layout, so an entry added out of place stops the build
// instead of giving wrong names at run time.
static_assert([] {
    for (size_t i = 1; i < std::size(kNamedReferences); ++i) {
        // The comparison is strict, so a code point listed twice fails as well: each character has
        // exactly one name to be encoded with.
        if (kNamedReferences[i - 1].codePoint >= kNamedReferences[i].codePoint)
            return false;
    }
    // Checks the direct index: 0xA0 must be at entry 4, right after quot, amp, lt and gt, and 0xFF
    // at entry 99.
    for (char32_t c = 0xA0; c <= 0xFF; ++c) {
        if (kNamedReferences[kLatin1From + c - 0xA0].codePoint != c)
            return false;
    }
    return true;
}());

// Serves decoding, the opposite direction to nameOf. Keys compare with case, as they must:
// "Dagger" and "dagger" are different characters.
const QHash<QStringView, char32_t> &codePointsByName()
{
    // Built at the first call and only read afterwards; the language makes the initialization of a
    // local static happen once even when several threads arrive together.
    static const QHash<QStringView, char32_t> table = [] {
        QHash<QStringView, char32_t> result;
        for (const NamedReference &reference : kNamedReferences)
            result.insert(reference.name, reference.codePoint);
        return result;
    }();
    return table;
}

// The name HTML 4 gives the character; empty when it has none.
QStringView nameOf(char32_t codePoint)
{
    // Latin-1 characters need no search. For 0xE9 the index is 4 + 0xE9 - 0xA0 = 77, the entry of
    // "eacute".
    if (codePoint >= 0xA0 && codePoint <= 0xFF)
        return kNamedReferences[kLatin1From + codePoint - 0xA0].name;
    // Finds the first entry not below the code point, which may be a neighbour: 0x03A2 has no name
    // and lands on 0x03A3. The equality test that follows turns such a miss, and a search that
    // runs off the end, into an empty view.
    const auto it = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), codePoint,
                                     [](const NamedReference &r, char32_t c) { return r.codePoint < c; });
    return it != std::end(kNamedReferences) && it->codePoint == codePoint ? it->name : QStringView();
}

// Decides where encoding has to begin and which characters encodeFrom may copy unchanged, so both
// must keep using this one test. Surrogates are above 0x80 and so count as well. The single quote
// does not: encoded values belong between double quotes.
bool needsReference(char16_t c)
{
    return c >= 0x80 || c == u'&' || c == u'<' || c == u'>' || c == u'"';
}

// Writes the text from `from` on with its references at `out`, or only counts the characters when
// `out` is null: both passes take the same steps, so the count is exact. Without `named`, every
// character outside ASCII becomes a numeric reference.
qsizetype encodeFrom(const char16_t *in, qsizetype size, qsizetype from, char16_t *out, bool named)
{
    // Counts the characters produced so far and is also the next write position, which keeps the
    // measuring and the writing pass in step.
    qsizetype length = 0;
    const auto put = [&](QStringView text) {
        if (out)
            std::copy(text.utf16(), text.utf16() + text.size(), out + length);
        length += text.size();
    };
    for (qsizetype i = from; i < size; ++i) {
        const char16_t c = in[i];
        if (!needsReference(c)) {
            if (out)
                out[length] = c;
            ++length;
            continue;
        }
        // The markup characters are settled before `named` is looked at, because their four names
        // are valid in HTML and XML alike.
        const QStringView markup = c == u'&' ? QStringView(u"&amp;")
            : c == u'<'                      ? QStringView(u"&lt;")
            : c == u'>'                      ? QStringView(u"&gt;")
            : c == u'"'                      ? QStringView(u"&quot;")
                                             : QStringView();
        if (!markup.isEmpty()) {
            put(markup);
            continue;
        }
        char32_t codePoint = c;
        // A surrogate pair is one character and must become one reference. The bound on i + 1
        // keeps a high surrogate at the very end from reading past the text, and the extra
        // increment stops the low half from being encoded again.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            codePoint = QChar::surrogateToUcs4(c, in[i + 1]);
            ++i;
        }
        if (const QStringView name = named ? nameOf(codePoint) : QStringView(); !name.isEmpty()) {
            put(u"&");
            put(name);
            put(u";");
            continue;
        }
        // Eight places are enough: the largest code point, 0x10FFFF, is 1114111, seven digits.
        char16_t digits[8];
        char16_t *d = std::end(digits);
        // Division yields the last digit first, so the buffer is filled from its end backwards:
        // 8364 is stored as 4, 6, 3, 8 and reads "8364" from `d` on.
        do {
            *--d = char16_t(u'0' + codePoint % 10);
            codePoint /= 10;
        } while (codePoint != 0);
        put(u"&#");
        put(QStringView(d, std::end(digits)));
        put(u";");
    }
    return length;
}

// Takes the wide type so that the range is checked before the value is narrowed to char32_t;
// otherwise a huge number could wrap round to a valid character. Zero and the surrogate range are
// refused, since neither is a character a reference may stand for.
bool isValidCodePoint(qulonglong codePoint)
{
    return codePoint > 0 && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

void appendCodePoint(QString &out, char32_t codePoint)
{
    // Code points above 0xFFFF do not fit one UTF-16 unit and are stored as a high and then a low
    // surrogate; the order matters.
    if (QChar::requiresSurrogates(codePoint)) {
        out += QChar(QChar::highSurrogate(codePoint));
        out += QChar(QChar::lowSurrogate(codePoint));
    } else {
        out += QChar(char16_t(codePoint));
    }
}

// The character a reference starting at `at` (the "&") stands for, and its length; 0 when none.
std::pair<char32_t, qsizetype> readReference(const QString &text, qsizetype at)
{
    // The longest reference name of HTML 4 has 8 characters, a numeric one at most 10 digits: the
    // ";" is looked for only that far, so a text full of "&" stays quick.
    const qsizetype window = QStringView(text).mid(at + 1, 12).indexOf(u';');
    // The search ran on a view starting after the "&", so its result is moved back to a position
    // in the text. In "x&lt;" with `at` 1, window is 2 and semicolon 4.
    const qsizetype semicolon = window < 0 ? -1 : at + 1 + window;
    // A difference below 3 leaves fewer than two characters between "&" and ";", too few for a
    // name or for "#" with a digit. "&lt;" gives exactly 3.
    if (semicolon < 0 || semicolon - at < 3)
        return { 0, 0 };
    const QStringView body = QStringView(text).mid(at + 1, semicolon - at - 1);
    if (body.startsWith(u'#')) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X');
        const QStringView digits = body.mid(hex ? 2 : 1);
        // The number conversion accepts leading white space and a sign, which a reference may not
        // have, so the first character is checked beforehand. Letters pass here because
        // hexadecimal digits may start with one; the conversion rejects those that do not fit the
        // base.
        if (digits.isEmpty() || !digits.at(0).isLetterOrNumber())
            return { 0, 0 };
        const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 10);
        if (!ok || !isValidCodePoint(value))
            return { 0, 0 };
        // The length covers both "&" and ";", so the caller can skip the whole reference: 6 for
        // "&#233;".
        return { char32_t(value), semicolon - at + 1 };
    }
    const auto it = codePointsByName().constFind(body);
    if (it == codePointsByName().cend())
        return { 0, 0 };
    return { *it, semicolon - at + 1 };
}

// Position of the first "&"; -1 when there is none. Most values read hold none, so the text is
// looked at four characters at a time (a word with a "&" has a character that is 0 after the xor).
qsizetype firstAmpersand(QStringView text)
{
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 word;
        // Copying the bytes reads four characters at once without requiring the text to be aligned
        // for a 64-bit value.
        std::memcpy(&word, in + i, sizeof word);
        const quint64 x = word ^ 0x0026'0026'0026'0026u;
        // Subtracting 1 from a zero lane borrows and sets its top bit, and ~x discards lanes whose
        // top bit was set already. "&" gives 0, then 0xFFFF, a hit; "a" gives 0x47, then 0x46,
        // none. A borrow can mark a neighbouring lane too, but only when a real match lies in the
        // same word.
        if ((x - 0x0001'0001'0001'0001u) & ~x & 0x8000'8000'8000'8000u)
            break;
    }
    // Pins down the exact position inside the word that matched, or checks the up to three
    // characters left over when no word did.
    for (; i < size; ++i) {
        if (in[i] == u'&')
            return i;
    }
    return -1;
}

// The text decoded from its first "&", at `amp`, on.
Q_NEVER_INLINE QString decodeFrom(const QString &text, qsizetype amp)
{
    QString out;
    // Decoding never makes text longer: the shortest reference has four characters and becomes at
    // most two units, so this one allocation suffices.
    out.reserve(text.size());
    // Everything before this position is already in `out`; plain text is appended only when a
    // reference or the end is reached.
    qsizetype copied = 0;
    while (amp >= 0) {
        const auto [codePoint, length] = readReference(text, amp);
        if (length > 0) {
            out += QStringView(text).mid(copied, amp - copied);
            appendCodePoint(out, codePoint);
            copied = amp + length;
            // The search resumes behind the reference, so decoded characters are not read again:
            // "&amp;lt;" becomes "&lt;", not "<".
            amp = text.indexOf(u'&', copied);
        } else {
            // An "&" that starts no reference stays in the uncopied stretch and goes out with the
            // text around it. Moving on by one lets a reference that follows closely, as in
            // "&&lt;", still be found.
            amp = text.indexOf(u'&', amp + 1);
        }
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

namespace {

QString encoded(const QString &text, bool named)
{
    const qsizetype size = text.size();
    const char16_t *in = QStringView(text).utf16();
    qsizetype first = 0;
    // The plain start of the text is skipped once here, so neither pass of encodeFrom has to look
    // at it.
    while (first < size && !needsReference(in[first]))
        ++first;
    // Most values need no reference, or only a few: they are measured first and written once.
    if (first == size)
        return text.isNull() ? u""_s : text; // empty, never null
    // Allocates the exact final size without filling it. For "a<b", first is 1 and the rest
    // measures 5 ("&lt;b"), so 6 characters are reserved.
    QString out(first + encodeFrom(in, size, first, nullptr, named), Qt::Uninitialized);
    char16_t *at = reinterpret_cast<char16_t *>(out.data());
    std::copy(in, in + first, at);
    // Must get the same arguments as the measuring call apart from the output pointer: every
    // uninitialized character is overwritten only if both passes produce the same length.
    encodeFrom(in, size, first, at + first, named);
    return out;
}

} // namespace

QString EncodingToHTML(const QString &text)
{
    return encoded(text, true);
}

// Characters without an XML name come out in decimal, so 0xE9 becomes "&#233;" where
// EncodingToHTML writes "&eacute;".
QString EncodingToXML(const QString &text)
{
    return encoded(text, false);
}

QString DecodeCharacterReferences(const QString &text)
{
    const qsizetype amp = firstAmpersand(text);
    // Without an "&" the string itself is returned, sharing its data rather than copying it, and a
    // null string stays null, unlike in the encoders.
    return amp < 0 ? text : decodeFrom(text, amp);
}

} // namespace HTMLEntities
