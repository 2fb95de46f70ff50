#include "framework/XmlPrescan.h"

using namespace Qt::StringLiterals;

namespace XmlPrescan {

namespace {

// The position just past `terminator` at or after `from`, or the end of the text.
qsizetype skipPast(const QByteArray &text, qsizetype from, const char *terminator)
{
    const qsizetype found = text.indexOf(terminator, from);
    return found < 0 ? text.size() : found + qsizetype(qstrlen(terminator));
}

bool startsAt(const QByteArray &text, qsizetype at, const char *literal)
{
    return QByteArrayView(text).sliced(at).startsWith(QByteArrayView(literal));
}

} // namespace

std::optional<QString> CheckAttributeCounts(const QByteArray &text, int maxAttributes)
{
    // Counts the quoted values inside each start tag. UTF-16 and UTF-32 text keeps its ASCII
    // characters as single bytes beside zero bytes, so the same look works for them.
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype open = text.indexOf('<', i);
        if (open < 0)
            break;
        i = open + 1;
        if (startsAt(text, i, "!--")) {
            i = skipPast(text, i + 3, "-->");
            continue;
        }
        if (startsAt(text, i, "![CDATA[")) {
            i = skipPast(text, i + 8, "]]>");
            continue;
        }
        if (i < size && text[i] == '?') {
            i = skipPast(text, i + 1, "?>");
            continue;
        }
        if (i < size && (text[i] == '!' || text[i] == '/')) {
            i = skipPast(text, i, ">");
            continue;
        }
        int attributes = 0;
        char quote = 0;
        for (; i < size; ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
                if (++attributes > maxAttributes)
                    return u"An element has more than %1 attributes."_s.arg(maxAttributes);
            } else if (c == '>') {
                ++i;
                break;
            }
        }
    }
    return std::nullopt;
}

} // namespace XmlPrescan
