#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text encoding of page files. A page that declares its character set (a byte order mark, or a
// meta charset or http-equiv Content-Type in its head, read as browsers read them) is read and
// written in that set; any other page is read as UTF-8 when its bytes are valid UTF-8, else as
// Windows-1252. Either way a page is written back the way it was read, so that every byte outside
// an edit survives.
namespace PageCodec {

enum class Encoding {
    Utf8,
    // Declared UTF-8 but holding bytes that are not: each such byte is held as a character of its
    // own (U+DC80 to U+DCFF, never a character of a page) and written back as it was.
    Utf8KeepingBytes,
    Windows1252,
    // Any other declared set (Shift_JIS, ISO-8859-2, ...): the bytes are held as Windows-1252
    // characters and written back as they were; values read from the page and text added to it go
    // through the declared set (InPage, Readable).
    Undecoded,
    // ISO-2022-JP, held decoded with its escapes as characters of their own (see Iso2022Jp).
    Iso2022Jp,
    // After a UTF-16 byte order mark: the page's own code units, the mark among them.
    Utf16LE,
    Utf16BE,
    // A set this program neither reads nor writes: UTF-32, and the sets that browsers show as a
    // single replacement character (ISO-2022-KR, ISO-2022-CN, HZ). Such a page is not loaded.
    Unsupported,
};

struct Decoded
{
    QString text;
    Encoding encoding = Encoding::Utf8;
    // The name of the declared set (lower case), or of the one a byte order mark names; "" when
    // the page declares none.
    QString charset;
};

// `spare` characters of room are kept behind the text, for what the caller is going to add. The
// text is written into `buffer` when it has the room, so that its memory serves again.
Decoded Decode(const QByteArray &bytes, qsizetype spare = 0, QString buffer = {});

// Every byte of Windows-1252 maps to one character and back, the five bytes that the code page
// leaves undefined included (to the control characters of the same number).
QString DecodeWindows1252(const QByteArray &bytes, qsizetype spare = 0);
// A character without a Windows-1252 byte becomes a numeric character reference.
QByteArray EncodeWindows1252(const QString &text);

// A character the encoding cannot write becomes a numeric character reference; callers that must
// not change what code does check with FirstUnwritable first.
QByteArray Encode(const QString &text, Encoding encoding);

// The first character of `text` that a page in that encoding (and declared set) cannot hold as
// itself, if any.
std::optional<QString> FirstUnwritable(QStringView text, Encoding encoding, const QString &charset = {});
// True when nothing but ASCII can be added to a page in that encoding: its declared set has no
// converter here.
bool AddsOnlyAscii(Encoding encoding, const QString &charset);

// `text` as it is to stand in the held text of a page in that encoding and set, for code that goes
// in as it is: for an undecoded page, the declared set's bytes as Windows-1252 characters. A
// character it cannot hold (see FirstUnwritable) becomes a numeric character reference.
QString InPage(const QString &text, Encoding encoding, const QString &charset);

// The name of the set a page of that encoding is written in, for messages: `charset` when the page
// declared one.
QString CharsetName(Encoding encoding, const QString &charset);

// A text read from a page held in that encoding and set, as a browser shows it: a byte kept as it
// was becomes the replacement character; an undecoded page's bytes are read in the declared set.
QString Readable(QString text, Encoding encoding, const QString &charset = {});

} // namespace PageCodec
