#pragma once

#include <QString>

namespace StringUtils {

// Positional edit of a text, counted in characters. With length > 0 the `length` characters from
// the 1-based `start` are replaced; with length 0 the replacement is inserted after the first
// `start` characters (0 inserts at the beginning).
QString ReplaceRange(const QString &source, int start, int length, const QString &replacement);

} // namespace StringUtils
