/*
 * Checks the conversion between date-times and seconds since the start of 1904, counted in local
 * time, in both directions. The dates are built in the system time zone because the count follows
 * the local wall clock.
 */
#include "framework/Date.h"

#include <QTimeZone>

#include <gtest/gtest.h>

TEST(Date, TotalSecondsCountFrom1904InLocalTime)
{
    const QDateTime start(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
    EXPECT_DOUBLE_EQ(Date::ToTotalSeconds(start), 0.0);
    const QDateTime dayLater(QDate(1904, 1, 2), QTime(0, 0, 1), QTimeZone::systemTimeZone());
    // One day of 86400 seconds plus the one second past midnight.
    EXPECT_DOUBLE_EQ(Date::ToTotalSeconds(dayLater), 86401.0);
    // 1970-01-01 local wall-clock is 2082844800 seconds after 1904-01-01 local wall-clock.
    const QDateTime unixStart(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
    EXPECT_DOUBLE_EQ(Date::ToTotalSeconds(unixStart), 2082844800.0);
}

TEST(Date, ConversionRoundTrips)
{
    const QDateTime when(QDate(2026, 7, 14), QTime(13, 45, 10), QTimeZone::systemTimeZone());
    const double seconds = Date::ToTotalSeconds(when);
    EXPECT_EQ(Date::FromTotalSeconds(seconds), when);
    // The clock is read twice, so the two values may differ slightly.
    EXPECT_NEAR(Date::NowTotalSeconds(), Date::ToTotalSeconds(QDateTime::currentDateTime()), 2.0);
}
