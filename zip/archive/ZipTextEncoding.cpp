/*
 * Converts text between QString and the byte encodings of Zip names, with UTF-8 as the middle
 * step: Qt converts between QString and UTF-8, iconv between UTF-8 and the other encodings. Text
 * that is to be UTF-8 anyway bypasses iconv. Each conversion opens and closes its own iconv
 * descriptor, so calls share no state.
 */
#include "zip/archive/ZipTextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace ZipTextEncodings {

namespace {

// Converts with iconv, stepping over input that the target cannot take: one byte of undefined
// input becomes `replacement`, one unmappable UTF-8 character is dropped.
QByteArray convert(const QByteArray &input, const char *from, const char *to, const QByteArray &replacement)
{
    iconv_t cd = ::iconv_open(to, from);
    // An encoding iconv does not know gives an empty result, which the caller cannot tell from
    // empty input.
    if (cd == iconv_t(-1))
        return {};
    QByteArray out;
    // One byte of a single-byte code page becomes at most three bytes of UTF-8.
    out.reserve(input.size() * 3 + 8);
    char buffer[1024];
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    while (inLeft > 0) {
        char *o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, qsizetype(o - buffer));
        if (r != size_t(-1))
            continue;
        // The buffer was full: iconv has already moved `in` past what it converted, so the next
        // round continues there.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one input character (a whole UTF-8 sequence when the input is UTF-8).
        size_t skip = 1;
        if (qstrcmp(from, "UTF-8") == 0) {
            const unsigned char lead = static_cast<unsigned char>(*in);
            // The lead byte gives the length: the euro sign, E2 82 AC, starts with 0xE2 and is
            // skipped as 3 bytes.
            skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        }
        // A sequence cut off at the end of the input would otherwise make `inLeft` wrap around.
        skip = qMin(skip, inLeft);
        in += skip;
        inLeft -= skip;
        out.append(replacement);
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char *o = buffer;
    size_t oLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, qsizetype(o - buffer));
    ::iconv_close(cd);
    return out;
}

} // namespace

const char *IconvName(ZipTextEncoding encoding)
{
    switch (encoding) {
    case ZipTextEncoding::DOSLatinUS:
        return "CP437";
    case ZipTextEncoding::WinLatin1:
        return "CP1252";
    case ZipTextEncoding::MacRoman:
        return "MACINTOSH";
    case ZipTextEncoding::UTF8:
        break;
    }
    return "UTF-8";
}

QString Decode(const QByteArray &bytes, ZipTextEncoding encoding)
{
    if (encoding == ZipTextEncoding::UTF8)
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(convert(bytes, IconvName(encoding), "UTF-8", QByteArray("\xEF\xBF\xBD")));
}

QByteArray Encode(const QString &text, ZipTextEncoding encoding)
{
    const QByteArray utf8 = text.toUtf8();
    if (encoding == ZipTextEncoding::UTF8)
        return utf8;
    return convert(utf8, "UTF-8", IconvName(encoding), QByteArray());
}

} // namespace ZipTextEncodings
