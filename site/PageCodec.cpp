#include "site/PageCodec.h"

#include <QList>
#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace PageCodec {

namespace {

// 0x80..0x9F; undefined bytes keep their own number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int windows1252Byte(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return int(codePoint);
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

Decoded Decode(const QByteArray &bytes, qsizetype spare, QString buffer)
{
    // A byte order mark is kept as a character so that it is written back.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // UTF-8 never gives more characters than bytes; one buffer serves both the text and the room.
    QString text = std::move(buffer);
    text.resize(0);
    text.reserve(bytes.size() + spare);
    text.resize(bytes.size());
    const QChar *end = utf8.appendToBuffer(text.data(), bytes);
    if (!utf8.hasError()) {
        text.resize(end - text.constData());
        return { std::move(text), Encoding::Utf8 };
    }
    return { DecodeWindows1252(bytes, spare), Encoding::Windows1252 };
}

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

QByteArray Encode(const QString &text, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? text.toUtf8() : EncodeWindows1252(text);
}

} // namespace PageCodec
