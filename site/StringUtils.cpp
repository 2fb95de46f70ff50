/*
 * Cuts or inserts by position, clamping out-of-range positions to the text's ends.
 */
#include "site/StringUtils.h"

#include <algorithm>

namespace StringUtils {

QString ReplaceRange(const QString &source, int start, int length, const QString &replacement)
{
    const qsizetype size = source.size();
    QString result;
    // On "abcdef" with "X", start 2 and length 3 keep one character, skip to offset 4 and give
    // "aXef"; start 2 and length 0 give "abXcdef".
    if (length > 0) {
        const qsizetype from = std::clamp<qsizetype>(start - 1, 0, size);
        const qsizetype to = std::clamp<qsizetype>(qsizetype(start) - 1 + length, from, size);
        result.reserve(size - (to - from) + replacement.size());
        result.append(QStringView(source).left(from)).append(replacement).append(QStringView(source).mid(to));
    } else {
        const qsizetype at = std::clamp<qsizetype>(start, 0, size);
        result.reserve(size + replacement.size());
        result.append(QStringView(source).left(at)).append(replacement).append(QStringView(source).mid(at));
    }
    return result;
}

} // namespace StringUtils
