#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <utime.h>

// Helpers of the publishing tests for the local site and the server's copy of it.
namespace SiteFiles {

inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// diff -r of the two trees, leaving out the names given; empty when they are equal.
inline QString Diff(const QString &a, const QString &b, const QStringList &excluded = {})
{
    QStringList arguments { QStringLiteral("-r") };
    for (const QString &name : excluded)
        arguments << QStringLiteral("-x") << name;
    arguments << a << b;
    QProcess diff;
    diff.setProcessChannelMode(QProcess::MergedChannels);
    diff.start(QStringLiteral("diff"), arguments);
    if (!diff.waitForFinished(30000))
        return QStringLiteral("diff did not finish");
    const QString output = QString::fromLocal8Bit(diff.readAll());
    return diff.exitCode() == 0 ? QString()
                                : output + QStringLiteral("(exit ") + QString::number(diff.exitCode()) + u')';
}

// Dates every file and folder below `path` `secondsAgo` in the past, as a site made a while ago is
// (a negative value dates them in the future, as a file just edited is compared with an upload).
inline void Age(const QString &path, int secondsAgo)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const utimbuf times { time_t(when), time_t(when) };
    ::utime(QFile::encodeName(path).constData(), &times);
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        for (const QString &child : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            Age(path + u'/' + child, secondsAgo);
}

} // namespace SiteFiles
