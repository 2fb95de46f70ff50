/*
 * Pins ReplaceRange: positions count from 0, length 0 inserts, and a length past the end is cut.
 */
#include "site/StringUtils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StringUtils, ReplaceRangeReplacesOrInserts)
{
    struct Case
    {
        int start;
        int length;
        QString result;
    };
    const Case cases[] = {
        { 2, 3, u"aXef"_s },    { 2, 0, u"abXcdef"_s }, { 0, 0, u"Xabcdef"_s },
        { 6, 0, u"abcdefX"_s }, { 1, 6, u"X"_s },       { 5, 10, u"abcdX"_s },
    };
    for (const Case &c : cases) {
        // Packs the case into one number, so start 5 with length 10 traces as 510.
        SCOPED_TRACE(c.start * 100 + c.length);
        EXPECT_EQ(StringUtils::ReplaceRange(u"abcdef"_s, c.start, c.length, u"X"_s), c.result);
    }
}
