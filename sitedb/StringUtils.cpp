/*
 * Removes NUL characters from text bound for the database and, where the text will stand between
 * quotes, doubles single quotes, so it's becomes it''s.
 */
#include "sitedb/StringUtils.h"

using namespace Qt::StringLiterals;

namespace StringUtils {

QString EscapeSingleQuotes(const QString &text)
{
    QString result = text;
    result.replace(u'\'', u"''"_s);
    if (result.contains(QChar(0)))
        result.remove(QChar(0));
    return result;
}

QString StoredText(const QString &text)
{
    if (!text.contains(QChar(0)))
        return text;
    QString result = text;
    result.remove(QChar(0));
    return result;
}

} // namespace StringUtils
