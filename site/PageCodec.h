#pragma once

#include <QByteArray>
#include <QString>

// The text encoding of page files. A page is read as UTF-8 when its bytes are valid UTF-8, else as
// Windows-1252, and written back the way it was read, so that every byte outside an edit survives.
namespace PageCodec {

enum class Encoding { Utf8, Windows1252 };

struct Decoded
{
    QString text;
    Encoding encoding = Encoding::Utf8;
};

// `spare` characters of room are kept behind the text, for what the caller is going to add. The
// text is written into `buffer` when it has the room, so that its memory serves again.
Decoded Decode(const QByteArray &bytes, qsizetype spare = 0, QString buffer = {});

// Every byte of Windows-1252 maps to one character and back, the five bytes that the code page
// leaves undefined included (to the control characters of the same number).
QString DecodeWindows1252(const QByteArray &bytes, qsizetype spare = 0);
// A character without a Windows-1252 byte becomes a numeric character reference.
QByteArray EncodeWindows1252(const QString &text);

QByteArray Encode(const QString &text, Encoding encoding);

} // namespace PageCodec
