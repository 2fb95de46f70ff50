#pragma once

#include "publish/FTPSync.h"
#include "publish/PublishRules.h"

#include "tests/ftp/WaitFor.h"
#include "tests/support/FtpPeer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

// Starts the test's server, or skips the test when its program is not installed here. Called from
// SetUp, whose test body then does not run on a skip.
inline void StartOrSkip(FtpPeer &peer)
{
    if (const QString missing = peer.Missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString error = peer.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

// Stops `sync` as a user does who sees a file going up: once the server has begun to store it at
// `path` (looked at every 10 ms, for at most `milliseconds`). The size the server's copy had when the
// stop had returned; -1 when it was never stored.
inline qint64 StopOnceStoring(FTPSync &sync, const QString &path, int milliseconds = 60000)
{
    qint64 atStop = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (atStop >= 0 || QFileInfo(path).size() == 0)
            return;
        sync.DisconnectFromServer();
        atStop = QFileInfo(path).size();
    });
    watch.start(10);
    WaitFor([&] { return atStop >= 0; }, milliseconds);
    return atStop;
}

// The largest size the file at `path` reaches within `milliseconds`, looked at every 10 ms.
inline qint64 LargestSizeWithin(const QString &path, int milliseconds)
{
    qint64 largest = QFileInfo(path).size();
    // Wakes the event loop, which may have nothing else to wait for.
    QTimer tick;
    tick.start(10);
    WaitFor(
        [&] {
            largest = qMax(largest, QFileInfo(path).size());
            return false;
        },
        milliseconds);
    return largest;
}

// Writes every status of `sync` into `statuses` and each way its run ends into `events`, and lets it
// leave out the files the upload window leaves out.
inline void WriteDownRun(FTPSync &sync, QStringList &statuses, QStringList &events)
{
    sync.onUpdateStatus = [&statuses](const QString &text) { statuses << text; };
    sync.onDone = [&events] { events << QStringLiteral("Done"); };
    sync.onRunDisconnected = [&events] { events << QStringLiteral("RunDisconnected"); };
    sync.onLoginFailed = [&events](const FTPResponsePtr &) { events << QStringLiteral("LoginFailed"); };
    sync.onPreventPublishFile = [](const FolderItem &file, const FTPListItem &entry) {
        return PublishRules::PreventPublishFile(file, &entry);
    };
}

// The remote paths a run's statuses say were stored, sorted.
inline QStringList UploadedPaths(const QStringList &statuses)
{
    QStringList uploaded;
    for (const QString &status : statuses)
        if (status.startsWith(QStringLiteral("File uploaded:")))
            uploaded << status.mid(14);
    uploaded.sort();
    return uploaded;
}

// Whether `status` ends in the line that names a clock marker left on the server; `before` gets what
// comes before that line (the reason a run ended, when it ended by itself).
inline bool NamesALeftMarker(const QString &status, QString *before = nullptr)
{
    QString pattern = QRegularExpression::escape(FTPSync::kProbeLeft());
    pattern.replace(QRegularExpression::escape(QStringLiteral("%1")), QStringLiteral("/(.*/)?\\.wd\\d+-[0-9a-f]{16}"));
    pattern.replace(QRegularExpression::escape(QStringLiteral("%2")), QStringLiteral(".*"));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\A(?:(.*)\n)?") + pattern + QStringLiteral("\\z"),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(status);
    if (before)
        *before = match.captured(1);
    return match.hasMatch();
}

// One publishing connection of a test with every status and end event written down, publishing a
// local site folder to a real server as the upload window does.
struct PublishRun
{
    FTPSync sync;
    QStringList statuses;
    QStringList events;

    PublishRun()
    {
        sync.SetTimeout(30);
        WriteDownRun(sync, statuses, events);
    }

    // Runs one publish of `site` into the server's root to its end; the remote paths stored, sorted.
    QStringList Publish(const FtpPeer &peer, const QString &site, bool secure = false)
    {
        statuses.clear();
        events.clear();
        sync.SetPinnedFingerprint(secure ? peer.Fingerprint() : QString());
        sync.SyncFolders(QStringLiteral("/"), FolderItem(site), QStringLiteral("127.0.0.1"), peer.User(),
                         peer.Password(), secure, peer.Port());
        const bool ended = WaitFor([&] { return !events.isEmpty(); }, 100000);
        EXPECT_TRUE(ended) << Log(peer).toStdString();
        return UploadedPaths(statuses);
    }

    QString Log(const FtpPeer &peer) const
    {
        return (events + statuses).join(u'\n') + QStringLiteral("\n--- server log ---\n") + peer.Log().right(4000);
    }
};
