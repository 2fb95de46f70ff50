/*
 * Converts between QDateTime and a count of seconds by treating the local clock reading as UTC,
 * which keeps daylight-saving shifts out of the arithmetic.
 */
#include "framework/Date.h"

#include <QTimeZone>

#include <cmath>

namespace Date {

namespace {

const QDateTime &epoch()
{
    static const QDateTime start(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc());
    return start;
}

} // namespace

double ToTotalSeconds(const QDateTime &when)
{
    const QDateTime local = when.toLocalTime();
    // The local wall-clock reading, counted as if it were UTC.
    const QDateTime wall(local.date(), local.time(), QTimeZone::utc());
    return double(epoch().msecsTo(wall)) / 1000.0;
}

QDateTime FromTotalSeconds(double totalSeconds)
{
    // 86400.0 gives 1904-01-02 00:00 on the local clock; the cast drops fractions of a
    // millisecond.
    const QDateTime wall = epoch().addMSecs(qint64(totalSeconds * 1000.0));
    return QDateTime(wall.date(), wall.time(), QTimeZone::systemTimeZone());
}

double NowTotalSeconds()
{
    return std::floor(ToTotalSeconds(QDateTime::currentDateTime()));
}

} // namespace Date
