/*
 * Checks two text helpers: both drop NUL characters, but only EscapeSingleQuotes doubles single
 * quotes.
 */
#include "sitedb/StringUtils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StringUtils, EscapeSingleQuotesDoublesQuotesAndDropsNulOnly)
{
    // Joined to the literals below, it puts a NUL in mid-text, where a C string would end.
    const QChar nul(0);
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        { u""_s, u""_s },
        { u"it's"_s, u"it''s"_s },
        { u"''"_s, u"''''"_s },
        { QString(3, nul), u""_s },
        { u"a"_s + nul + u"'b"_s, u"a''b"_s },
        { u"back\\slash \"double\" line\r\nend é 日本"_s, u"back\\slash \"double\" line\r\nend é 日本"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(StringUtils::EscapeSingleQuotes(c.input), c.expected);
    }
}

TEST(StringUtils, StoredTextDropsNulButKeepsQuotes)
{
    // Six characters become five, with the quote still single.
    EXPECT_EQ(StringUtils::StoredText(u"it's"_s + QChar(0) + u"x"_s), u"it'sx"_s);
    EXPECT_EQ(StringUtils::StoredText(u"plain"_s), u"plain"_s);
}
