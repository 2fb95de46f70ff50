#pragma once

#include <QString>

namespace StringUtils {

// The one quoting rule for text put between single quotes in SQL: every single quote doubled,
// every NUL character removed, nothing else touched.
QString EscapeSingleQuotes(const QString &text);

// The value that a text stands for in the database: the text without its NUL characters, as the
// quoting rule would leave it. Used where the value is bound rather than quoted.
QString StoredText(const QString &text);

} // namespace StringUtils
