#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// ISO-2022-JP, whose bytes mean what the escape sequence before them chose (ASCII, JIS X 0201
// Roman or katakana, JIS X 0208), read as browsers read it. A page is held decoded, with each
// escape sequence and each byte that reads as no character held as characters of their own
// (U+DC00 plus the byte, never a character of a page): the page's bytes come back as they were,
// and what an edit adds gets the escapes it needs.
namespace Iso2022Jp {

QString Decode(const QByteArray &bytes, qsizetype spare = 0);

// Held text as bytes. A character is written in the state the page is in where it can be, else
// after an escape to one that holds it; after such an escape the text is back in ASCII before the
// next character of ASCII, or in the state of the page's own last escape once that is needed
// again. A character that no state holds becomes a numeric character reference.
QByteArray Encode(QStringView text);

// Whether the set holds the character as itself (never U+000E, U+000F or the escape U+001B).
bool Holds(char32_t codePoint);

// A character of held text that stands for a byte of the page.
inline bool IsHeldByte(QChar c)
{
    return c.unicode() >= 0xDC00 && c.unicode() <= 0xDCFF;
}

// Held text as a browser shows it: the escapes go, a byte that reads as no character is the
// replacement character.
QString Readable(QString text);

} // namespace Iso2022Jp
