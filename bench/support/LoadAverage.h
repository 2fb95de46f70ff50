#pragma once

#include <QByteArray>
#include <QFile>

#include <cstdio>

// Prints the machine's load averages (1, 5 and 15 minutes): figures taken on a busy machine say so.
inline void PrintLoadAverage(const char *when)
{
    QFile file(QStringLiteral("/proc/loadavg"));
    QByteArray load = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QList<QByteArray> fields = load.simplified().split(' ');
    load = fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("unknown");
    std::printf("load average %s: %s\n", when, load.constData());
}
