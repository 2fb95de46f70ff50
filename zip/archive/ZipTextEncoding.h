#pragma once

#include <QByteArray>
#include <QString>

// The text encodings in which Zip archives store names and comments, converted through glibc's
// iconv. Bytes an encoding does not define decode as U+FFFD; characters it cannot hold are dropped.
enum class ZipTextEncoding {
    UTF8,
    DOSLatinUS, // code page 437, the encoding with Mac OS base value 0x0400
    WinLatin1, // Windows-1252, base value 0x0500
    MacRoman,
};

namespace ZipTextEncodings {

QString Decode(const QByteArray &bytes, ZipTextEncoding encoding);
QByteArray Encode(const QString &text, ZipTextEncoding encoding);
// The iconv name of the encoding.
const char *IconvName(ZipTextEncoding encoding);

} // namespace ZipTextEncodings
