/*
 * Checks how an exception gathers a trail of names on its way up through nested handlers, and how
 * the debug log drops old messages. The inner handlers pass the exception to Cascade, which adds
 * one line to its trail and throws it on, so the outermost handler sees the names from the inside
 * out.
 */
#include "app/RuntimeExceptionPlus.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace RuntimeExceptionPlus;

TEST(RuntimeExceptionPlus, CascadeRethrowsTheSameObjectWithItsTrail)
{
    OutOfBoundsException original(u"index 3"_s);
    EXPECT_EQ(stackTrace(original), QString());
    const RuntimeException *seen = nullptr;
    try {
        try {
            try {
                throw NilObjectException(u"inner"_s);
            } catch (RuntimeException &e) {
                Cascade(e, u"X"_s);
            }
        } catch (RuntimeException &e) {
            // Kept to show later that the rethrow made no copy.
            seen = &e;
            Cascade(e, u"Y"_s);
        }
    } catch (RuntimeException &e) {
        EXPECT_EQ(&e, seen);
        EXPECT_EQ(stackTrace(e), u"\nX\nY"_s);
        EXPECT_EQ(type(e), u"NilObjectException"_s);
        EXPECT_EQ(e.Message(), u"inner"_s);
        return;
    }
    FAIL() << "nothing was raised";
}

TEST(RuntimeExceptionPlus, TrailsBelongToTheirObject)
{
    KeyNotFoundException a, b;
    setStackTrace(a, u"\nA"_s);
    EXPECT_EQ(stackTrace(a), u"\nA"_s);
    EXPECT_EQ(stackTrace(b), QString());
    setStackTrace(a, u"\nreplaced"_s);
    EXPECT_EQ(stackTrace(a), u"\nreplaced"_s);
}

TEST(RuntimeExceptionPlus, CascadeOutsideACatchRaisesTheGivenException)
{
    IOException error(u"disk"_s);
    try {
        // No exception is being handled here, so a bare rethrow would end the program; Cascade has
        // to throw the object it was given.
        Cascade(error, u"Preferences.Load"_s);
    } catch (const IOException &e) {
        EXPECT_EQ(stackTrace(e), u"\nPreferences.Load"_s);
        return;
    }
    FAIL();
}

TEST(RuntimeExceptionPlus, DebugLogKeepsTheNewest201)
{
    // One more than the log holds, so message 1 falls out; the newest entry comes first.
    for (int i = 1; i <= 202; ++i)
        DebugLog(u"message "_s + QString::number(i));
    const QStringList log = DebugLogEntries();
    ASSERT_EQ(log.size(), 201);
    EXPECT_EQ(log.first(), u"message 202"_s);
    EXPECT_EQ(log.last(), u"message 2"_s);
}
