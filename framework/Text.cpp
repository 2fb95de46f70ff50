/*
 * Text helpers that put 1-based positions, with 0 for not found, on top of Qt's 0-based strings.
 * Replace finds its place through InStr, and CountFields and NthField both count what Split
 * returns, so they agree on empty texts and empty separators. The functions keep no state and
 * leave their source unchanged. ReplaceRegex and ReplacePlaceholders build a new string from left
 * to right and do not read inserted text again.
 */
#include "framework/Text.h"

namespace Text {

namespace {

// True when every character of `text` is ASCII and no letter: such a character reads the same in
// any case and no other character folds to it, so an exact search finds what a search ignoring
// case finds, at a fraction of the cost.
bool isCaseless(const QString &text)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'A' (0x41) becomes 0x61 and
    // is caught, while '[' (0x5B) becomes 0x7B, just past 'z', and passes.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || ((u | 0x20) >= u'a' && (u | 0x20) <= u'z'))
            return false;
    }
    return true;
}

} // namespace

int InStr(const QString &source, const QString &find)
{
    return InStr(1, source, find);
}

int InStr(int start, const QString &source, const QString &find)
{
    if (find.isEmpty() || start < 1)
        return 0;
    const Qt::CaseSensitivity cs = isCaseless(find) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Looking for "A" in "abcabc" from 2 starts at index 1, finds index 3 and returns 4. A start
    // past the end finds nothing.
    const qsizetype at = source.indexOf(find, start - 1, cs);
    return at < 0 ? 0 : int(at) + 1;
}

int InStrExact(int start, const QString &source, const QString &find)
{
    if (find.isEmpty() || start < 1)
        return 0;
    const qsizetype at = source.indexOf(find, start - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : int(at) + 1;
}

QString Mid(const QString &source, int start, int length)
{
    // A start below 1 moves to 1 without shortening the length, so Mid("abc", 0, 2) gives "ab".
    if (start < 1)
        start = 1;
    if (start > source.size())
        return {};
    return length < 0 ? source.mid(start - 1) : source.mid(start - 1, length);
}

QString Replace(const QString &source, const QString &find, const QString &replacement)
{
    const int at = InStr(source, find);
    if (at == 0)
        return source;
    QString result = source;
    result.replace(at - 1, find.size(), replacement);
    return result;
}

QString ReplaceAll(const QString &source, const QString &find, const QString &replacement)
{
    if (find.isEmpty())
        return source;
    QString result = source;
    result.replace(find, replacement, Qt::CaseInsensitive);
    return result;
}

QStringList Split(const QString &source, const QString &separator)
{
    // QString::split would give one empty field here; returning none makes CountFields 0. Empty
    // fields inside a text do count: "a,,b" has three.
    if (source.isEmpty())
        return {};
    if (separator.isEmpty())
        return { source };
    return source.split(separator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
}

int CountFields(const QString &source, const QString &separator)
{
    return int(Split(source, separator).size());
}

QString NthField(const QString &source, const QString &separator, int index)
{
    const QStringList fields = Split(source, separator);
    if (index < 1 || index > fields.size())
        return {};
    return fields.at(index - 1);
}

bool EqualsIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QRegularExpression Regex(const QString &pattern, bool dotMatchesLineEnds)
{
    QRegularExpression::PatternOptions options = QRegularExpression::CaseInsensitiveOption;
    if (dotMatchesLineEnds)
        options |= QRegularExpression::DotMatchesEverythingOption;
    return QRegularExpression(pattern, options);
}

QString ReplaceRegex(const QString &source, const QRegularExpression &pattern, const QString &replacement, bool all)
{
    QString result;
    qsizetype copied = 0;
    auto it = pattern.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // copied is the end of the last match, so this adds the untouched text between two
        // matches. For "a1b2" with digits replaced by "#", the parts are "a", "#", "b", "#".
        result += QStringView(source).mid(copied, match.capturedStart() - copied);
        result += replacement;
        copied = match.capturedEnd();
        if (!all)
            break;
    }
    result += QStringView(source).mid(copied);
    return result;
}

QString ReplacePlaceholders(const QString &text, const QStringList &values)
{
    // One pass over the template: a value put in is never read again, so a "^1" in a file name
    // stays as it is.
    QString result;
    result.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at + 1;
        while (text[at] == u'^' && end < text.size() && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        // The longest run of digits that names a value, so "^10" is the eleventh where there is one.
        qsizetype taken = 0;
        // Digits are dropped from the end until the rest names a value: with five values, "^12"
        // gives value 1 followed by a plain "2".
        for (qsizetype last = end; taken == 0 && last > at + 1; --last) {
            const QStringView digits = QStringView(text).sliced(at + 1, last - at - 1);
            bool ok = false;
            const qsizetype index = digits.toLongLong(&ok);
            // Comparing with the number written out refuses leading zeros, so "^01" is read as
            // value 0 followed by "1".
            if (ok && index < values.size() && digits == QString::number(index)) {
                result += values.at(index);
                taken = last - at;
            }
        }
        if (taken == 0) {
            result += text[at];
            taken = 1;
        }
        at += taken;
    }
    return result;
}

QString EscapedBytes(const QByteArray &bytes)
{
    QString shown;
    for (const char c : bytes) {
        // char may be signed; without the cast a byte such as 0xE9 would turn negative and be
        // printed as a wrong number.
        const auto byte = uchar(c);
        if (byte >= 0x20 && byte < 0x7f)
            shown += QChar(byte);
        else
            shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    }
    return shown;
}

} // namespace Text
