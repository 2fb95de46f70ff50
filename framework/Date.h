#pragma once

#include <QDateTime>

// Stored dates count seconds since 1904-01-01 00:00 in local wall-clock time, as the settings
// file has always kept them. These helpers convert between that count and QDateTime.
namespace Date {

double ToTotalSeconds(const QDateTime &when);
QDateTime FromTotalSeconds(double totalSeconds);
double NowTotalSeconds();

} // namespace Date
