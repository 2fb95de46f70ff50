#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The program's text rules, in one place: positions are 1-based, searches, replacements and
// field separators ignore the case of letters, and replacement text is always literal.
namespace Text {

// The line end used when building texts of several lines (alerts, reports).
inline const QString EndOfLine = QStringLiteral("\n");

// 1-based position of the first occurrence of `find` at or after `start`, ignoring case; 0 when absent.
// An empty `find` is never found.
int InStr(const QString &source, const QString &find);
int InStr(int start, const QString &source, const QString &find);

// The same search with case counting (for byte-exact searches).
int InStrExact(int start, const QString &source, const QString &find);

// Up to `length` characters from the 1-based position `start` (to the end when length < 0).
QString Mid(const QString &source, int start, int length = -1);

// Replaces the first occurrence of `find`, ignoring case.
QString Replace(const QString &source, const QString &find, const QString &replacement);
// Replaces every occurrence of `find`, ignoring case, left to right, without rescanning replacements.
QString ReplaceAll(const QString &source, const QString &find, const QString &replacement);

// Fields split at `separator` (ignoring case). CountFields of an empty text is 0.
int CountFields(const QString &source, const QString &separator);
// The 1-based field; "" when out of range.
QString NthField(const QString &source, const QString &separator, int index);
QStringList Split(const QString &source, const QString &separator);

bool EqualsIgnoringCase(const QString &a, const QString &b);

// A Perl-style pattern matched without regard to case; "." matches a line end only on request.
QRegularExpression Regex(const QString &pattern, bool dotMatchesLineEnds = false);

// Replaces the first match (or every match) of `pattern` with `replacement` taken literally:
// "$1" and "\" in the replacement stay as they are.
QString ReplaceRegex(const QString &source, const QRegularExpression &pattern, const QString &replacement,
                     bool all = false);

// Replaces the placeholders "^0", "^1", ... with the given values, in one pass: a value is put in
// as it is, and a "^N" in it is not read as a placeholder.
QString ReplacePlaceholders(const QString &text, const QStringList &values);

// Bytes that may not be text (a file name that is not UTF-8), shown with every byte outside
// printable ASCII written as \xNN, so the user can tell which name is meant.
QString EscapedBytes(const QByteArray &bytes);

} // namespace Text
