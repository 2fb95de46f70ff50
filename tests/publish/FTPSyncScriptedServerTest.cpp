// FTPSync against the tests' own scripted FTP server, for what no real server does on request.
#include "publish/FTPSync.h"
#include "publish/PublishRules.h"

#include "framework/Alerts.h"
#include "ftp/ListAction.h"
#include "tests/ftp/ScriptedFtpServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/publish/PublishRun.h"
#include "tests/publish/SiteFiles.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

// Dates a file or folder `secondsAgo` in the past.
void Age(const QString &path, qint64 secondsAgo)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const utimbuf times { time_t(when), time_t(when) };
    ::utime(QFile::encodeName(path).constData(), &times);
}

QJsonObject Rule(const QString &verb, int nth, const QJsonObject &what)
{
    QJsonObject rule = what;
    rule.insert(u"verb"_s, verb);
    if (nth > 0)
        rule.insert(u"nth"_s, nth);
    return rule;
}

QJsonObject Script(const QList<QJsonObject> &rules, const QJsonObject &base = {})
{
    QJsonObject script = base;
    QJsonArray array;
    for (const QJsonObject &rule : rules)
        array.append(rule);
    script.insert(u"rules"_s, array);
    return script;
}

class FTPSyncScripted : public testing::Test
{
protected:
    ScriptedFtpServer server;
    TempFolder local;
    FTPSync sync;
    QStringList statuses;
    QStringList events;
    ScopedRecordingAlerts alerts;

    void SetUp() override
    {
        sync.SetTimeout(20);
        WriteDownRun(sync, statuses, events);
    }

    void TearDown() override
    {
        ListAction::SetListingLimits({});
        // A marker's removal still under way would reach into the next test.
        WaitFor([] { return FTPSync::ProbeRemovalsUnderWay() == 0; }, 30000);
    }

    void StartServer(const QJsonObject &script)
    {
        const QString error = server.Start(script);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // A site made ten minutes ago, with a folder the server lacks.
    void MakeSite()
    {
        local.write(u"site/index.html"_s, "<html><body>Home, long enough to be cut short</body></html>\n");
        local.write(u"site/sub/page.html"_s, "<p>page</p>\n");
        for (const QString &path : { u"site/index.html"_s, u"site/sub/page.html"_s, u"site/sub"_s, u"site"_s })
            Age(local.file(path), 600);
    }

    // Runs one publish to its end; returns the remote paths stored.
    QStringList Publish(const QString &remote, int waitMs = 30000)
    {
        statuses.clear();
        events.clear();
        sync.SyncFolders(remote, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"secret"_s, false,
                         server.Port());
        const bool ended = WaitFor([&] { return !events.isEmpty(); }, waitMs);
        EXPECT_TRUE(ended) << Log().toStdString();
        return UploadedPaths(statuses);
    }

    QString Log() { return (events + statuses + server.Commands()).join(u"\n"_s); }

    QStringList Markers() const
    {
        return QDir(server.Root()).entryList({ u".wd*"_s }, QDir::Hidden | QDir::Files | QDir::System);
    }
    // The commands received so far that begin with `prefix`.
    QStringList CommandsStarting(const QString &prefix)
    {
        QStringList found;
        for (const QString &command : server.Commands())
            if (command.startsWith(prefix))
                found << command;
        return found;
    }
};

} // namespace

// --- A stop while a slow host takes a file ------------------------------------------------------------

// Such a host reads the upload to its end and does not look at the control connection meanwhile, so
// it takes whatever the kernel still holds of a data connection that was only closed.
TEST_F(FTPSyncScripted, AStopEndsTheFileInFlightAtOnce)
{
    constexpr int kRate = 20000; // bytes a second
    constexpr int kBuffer = 4096;
    constexpr qsizetype kFile = 1024 * 1024;
    StartServer(Script({ Rule(u"STOR"_s, 0, { { u"session"_s, 1 }, { u"read_rate"_s, kRate } }) },
                       { { u"receive_buffer"_s, kBuffer } }));
    MakeSite();
    local.write(u"site/big.bin"_s, SiteFiles::RandomBytes(kFile, 3));
    Age(local.file(u"site/big.bin"_s), 600);
    const QString remote = server.Root() + u"/big.bin"_s;
    sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"secret"_s, false,
                     server.Port());
    const qint64 atStop = StopOnceStoring(sync, remote);
    ASSERT_GE(atStop, 0) << Log().toStdString();
    // What the server's own small buffer held may still come in, a piece at a time; the kernel here
    // sends nothing more, and the server learns that the data broke off.
    ASSERT_TRUE(WaitFor(
        [&] { return !server.StoreEnds().isEmpty() && server.StoreEnds().last().startsWith(u"big.bin "_s); }, 10000))
        << Log().toStdString();
    EXPECT_TRUE(server.StoreEnds().last().startsWith(u"big.bin broken "_s))
        << server.StoreEnds().join(u'\n').toStdString();
    EXPECT_LE(QFileInfo(remote).size(), atStop + 2 * kBuffer + kRate / 10);

    // The copy cut short has another size than the file, so the next publish sends it whole.
    EXPECT_TRUE(Publish(u"/"_s).contains(u"/big.bin"_s)) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(SiteFiles::Diff(local.file(u"site"_s), server.Root()), QString());
}

// --- A server that closes the connection at any step ------------------------------------------------

namespace {

struct Closing
{
    const char *step;
    const char *verb;
    int nth;
    QJsonObject what; // the rule's action
    const char *event; // the event that ends the run
    const char *text; // a part of the last status
    // The clock marker stays: the server treats the first DELE of every session so, and the
    // marker's removal over a login of its own meets it too.
    bool markerStays = false;
};

const QJsonObject k421 { { u"reply"_s, u"421 Service closing control connection"_s }, { u"close"_s, true } };

const Closing kClosing[] = {
    { "login", "PASS", 1, k421, "LoginFailed", "Service closing control connection" },
    { "PWD", "PWD", 2, k421, "RunDisconnected", "Service closing control connection" },
    { "first LIST", "LIST", 1, k421, "RunDisconnected", "Service closing control connection" },
    { "probe STOR", "STOR", 1, k421, "RunDisconnected", "Service closing control connection" },
    { "probe LIST", "LIST", 2, k421, "RunDisconnected", "Service closing control connection" },
    { "probe DELE", "DELE", 1, k421, "RunDisconnected", "Service closing control connection", true },
    { "MKD", "MKD", 1, k421, "RunDisconnected", "Service closing control connection" },
    { "STOR", "STOR", 2, k421, "RunDisconnected", "Service closing control connection" },
    { "dropped at the probe's LIST", "LIST", 2, { { u"drop"_s, true } }, "RunDisconnected", "TCP Error" },
    { "dropped at the probe's DELE", "DELE", 1, { { u"drop"_s, true } }, "RunDisconnected", "TCP Error", true },
    { "listing cut short", "LIST", 1, { { u"cut_after"_s, 10 } }, "RunDisconnected", "TCP Error" },
    { "store cut short", "STOR", 2, { { u"cut_after"_s, 10 } }, "RunDisconnected", "TCP Error" },
};

void PrintTo(const Closing &c, std::ostream *os)
{
    *os << c.step;
}

class ServerCloses : public FTPSyncScripted, public testing::WithParamInterface<Closing>
{
};

} // namespace

TEST_P(ServerCloses, EndsTheRunWithItsText)
{
    const Closing &c = GetParam();
    StartServer(Script({ Rule(QString::fromLatin1(c.verb), c.nth, c.what) }));
    MakeSite();
    Publish(u"/"_s);
    EXPECT_EQ(events, QStringList { QString::fromLatin1(c.event) }) << Log().toStdString();
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().contains(QString::fromLatin1(c.text))) << Log().toStdString();
    EXPECT_FALSE(sync.IsWorking());
    EXPECT_FALSE(sync.IsConnected());
    EXPECT_TRUE(sync.IsIdle());
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Nothing happens later either (a second end, a late time-out).
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(events.size(), 1) << Log().toStdString();
    // A marker the run stored is removed once the run has ended; one that cannot be is named.
    ASSERT_TRUE(WaitFor([] { return FTPSync::ProbeRemovalsUnderWay() == 0; }, 30000)) << Log().toStdString();
    EXPECT_EQ(Markers().size(), c.markerStays ? 1 : 0) << Log().toStdString();
    // Named under the reason the run ended with.
    QString before;
    EXPECT_EQ(NamesALeftMarker(statuses.last(), &before), c.markerStays) << Log().toStdString();
    if (c.markerStays) {
        EXPECT_TRUE(before.contains(QString::fromLatin1(c.text))) << Log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ServerCloses, testing::ValuesIn(kClosing),
                         [](const testing::TestParamInfo<Closing> &info) {
                             QString name = QString::fromLatin1(info.param.step);
                             name.replace(u' ', u'_').remove(u'\'');
                             return name.toStdString();
                         });

// --- The clock marker ------------------------------------------------------------------------------

// A slow server: the marker's data has arrived, but the file is written and the store answered only
// when the test lets it. The user stops meanwhile; the marker appears after the run is gone.
TEST_F(FTPSyncScripted, AMarkerAServerWritesAfterAStopIsRemovedByTheNextPublish)
{
    const QString release = local.file(u"release"_s);
    StartServer(Script({ Rule(u"STOR"_s, 1, { { u"hold_until"_s, release } }) }));
    MakeSite();
    sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"secret"_s, false,
                     server.Port());
    // Stopped once the marker's data has reached the server: a stop before it would leave none.
    ASSERT_TRUE(WaitFor([&] { return !server.HeldStores().isEmpty(); }, 20000)) << Log().toStdString();
    // Stored by its name in the folder, deleted by its path.
    const QString marker = u'/' + CommandsStarting(u"STOR "_s).constFirst().mid(5);
    ASSERT_TRUE(marker.startsWith(u"/.wd"_s)) << marker.toStdString();
    sync.DisconnectFromServer();
    EXPECT_FALSE(sync.IsWorking());
    // The marker is asked for by its path at once, over a login of its own; it is not there yet.
    ASSERT_TRUE(WaitFor([] { return FTPSync::ProbeRemovalsUnderWay() == 0; }, 30000)) << Log().toStdString();
    EXPECT_EQ(CommandsStarting(u"DELE "_s), QStringList { u"DELE "_s + marker }) << Log().toStdString();
    EXPECT_EQ(CommandsStarting(u"USER "_s).size(), 2) << Log().toStdString();
    // Not stored as far as the run knows, and refused: most likely there is none, and nothing is said.
    EXPECT_FALSE(statuses.isEmpty() || NamesALeftMarker(statuses.last())) << Log().toStdString();
    EXPECT_TRUE(events.isEmpty());

    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitFor([&] { return Markers() == QStringList { marker.mid(1) }; }, 20000)) << Log().toStdString();

    // The next publish to the server deletes it by its path before its own probe, and leaves none.
    EXPECT_EQ(Publish(u"/"_s).size(), 2) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    const QStringList deletes = CommandsStarting(u"DELE "_s);
    ASSERT_EQ(deletes.size(), 3) << Log().toStdString();
    EXPECT_EQ(deletes[1], u"DELE "_s + marker);
    EXPECT_TRUE(Markers().isEmpty()) << Log().toStdString();

    // Tried once more, it is not asked for again.
    EXPECT_EQ(Publish(u"/"_s), QStringList()) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(CommandsStarting(u"DELE "_s).filter(marker).size(), 2) << Log().toStdString();
    EXPECT_TRUE(Markers().isEmpty()) << Log().toStdString();
}

// Stopped while the server holds the marker's store, and started again at once as the window's
// Upload does. The stopped run's clean-up login is answered only once the new run has stored its own
// marker, so its end falls inside the new run: the new run goes on to its end all the same.
TEST_F(FTPSyncScripted, AStopDuringTheMarkersStoreEndsNoRunStartedAfterIt)
{
    const QString storeHeld = local.file(u"store held"_s);
    const QString removalHeld = local.file(u"removal held"_s);
    StartServer(Script({ Rule(u"STOR"_s, 1, { { u"session"_s, 1 }, { u"hold_until"_s, storeHeld } }),
                         Rule(u"DELE"_s, 1, { { u"session"_s, 2 }, { u"wait_until"_s, removalHeld } }) }));
    MakeSite();
    const auto release = [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); };
    sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"secret"_s, false,
                     server.Port());
    // The store has reached the server, which answers it only when told.
    ASSERT_TRUE(WaitFor([&] { return server.HeldStores().size() == 1; }, 20000)) << Log().toStdString();
    ASSERT_EQ(CommandsStarting(u"STOR .wd"_s).size(), 1) << Log().toStdString();
    sync.DisconnectFromServer();
    ASSERT_FALSE(sync.IsWorking());
    sync.onProgressChange = [&](const QString &, const QString &) {
        if (CommandsStarting(u"STOR .wd"_s).size() == 2)
            release(removalHeld);
    };
    EXPECT_EQ(Publish(u"/"_s).size(), 2) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_TRUE(sync.ClockOffsetKnown()) << Log().toStdString();
    EXPECT_TRUE(QFile::exists(removalHeld));
    // Whatever the stopped run's clean-up still brings: the run has ended once.
    ASSERT_TRUE(WaitFor([] { return FTPSync::ProbeRemovalsUnderWay() == 0; }, 30000)) << Log().toStdString();
    release(storeHeld);
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
}

// The user keeps files named like clock markers, ".wd" and a second's number, for every second
// from the last marker stored on: a run stores its own over none of them and deletes none.
TEST_F(FTPSyncScripted, FilesNamedLikeMarkersAreNeitherStoredOverNorDeleted)
{
    StartServer({});
    MakeSite();
    EXPECT_EQ(Publish(u"/"_s).size(), 2) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    const QStringList stores = CommandsStarting(u"STOR .wd"_s);
    ASSERT_EQ(stores.size(), 1) << Log().toStdString();
    const qint64 last = QRegularExpression(u"\\d+"_s).match(stores[0]).captured().toLongLong();
    ASSERT_GT(last, 0) << stores[0].toStdString();
    QStringList kept;
    const qint64 first = last + 1;
    for (qint64 second = first; second <= std::max(first, QDateTime::currentSecsSinceEpoch()) + 60; ++second) {
        const QString name = u".wd"_s + QString::number(second);
        QFile file(server.Root() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's " + name.toUtf8());
        kept << name;
    }
    kept.sort();

    EXPECT_EQ(Publish(u"/"_s), QStringList()) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_TRUE(sync.ClockOffsetKnown()) << Log().toStdString();
    EXPECT_EQ(Markers(), kept) << Log().toStdString();
    for (const QString &name : std::as_const(kept)) {
        QFile file(server.Root() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), "the user's " + name.toUtf8());
    }
    EXPECT_FALSE(std::any_of(statuses.begin(), statuses.end(), [](const QString &status) {
        return NamesALeftMarker(status);
    })) << Log().toStdString();
}

namespace {

struct ProbeFailure
{
    const char *step;
    const char *verb;
    int nth;
    const char *reply;
    // The run's marker stays on the server (the server refuses to delete it) and is named.
    bool markerStays;
};

void PrintTo(const ProbeFailure &f, std::ostream *os)
{
    *os << f.step;
}

const ProbeFailure kProbeFailures[] = {
    { "store refused", "STOR", 1, "452 No room", false },
    { "listing refused", "LIST", 2, "450 Folder busy", false },
    { "delete refused", "DELE", 1, "550 Permission denied", true },
};

class ProbeStepFails : public FTPSyncScripted, public testing::WithParamInterface<ProbeFailure>
{
};

} // namespace

// A refused step of the probe does not end the run; the marker it stored is deleted by its path
// over the same connection, and one the server will not delete is named and tried by the next run.
TEST_P(ProbeStepFails, TheRunGoesOnAndRemovesTheMarker)
{
    const ProbeFailure &f = GetParam();
    StartServer(Script({ Rule(QString::fromLatin1(f.verb), f.nth, { { u"reply"_s, QString::fromLatin1(f.reply) } }) }));
    MakeSite();
    QFile foreign(server.Root() + u"/.wd12345"_s);
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    EXPECT_EQ(Publish(u"/"_s).size(), 2) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_FALSE(sync.ClockOffsetKnown());
    EXPECT_EQ(CommandsStarting(u"USER "_s).size(), 1) << Log().toStdString();
    const QStringList stores = CommandsStarting(u"STOR .wd"_s);
    ASSERT_EQ(stores.size(), 1) << Log().toStdString();
    const QString marker = u'/' + stores[0].mid(5);
    EXPECT_EQ(CommandsStarting(u"DELE "_s), QStringList { u"DELE "_s + marker }) << Log().toStdString();
    const auto named = std::count_if(statuses.begin(), statuses.end(), [&](const QString &status) {
        return NamesALeftMarker(status) && status.contains(marker);
    });
    EXPECT_EQ(named, f.markerStays ? 1 : 0) << Log().toStdString();
    QStringList expected { u".wd12345"_s };
    if (f.markerStays)
        expected.prepend(marker.mid(1));
    expected.sort();
    EXPECT_EQ(Markers(), expected) << Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, ProbeStepFails, testing::ValuesIn(kProbeFailures),
                         [](const testing::TestParamInfo<ProbeFailure> &info) {
                             return QString::fromLatin1(info.param.step).replace(u' ', u'_').toStdString();
                         });

// A run that never stored a marker, or whose marker is gone already, logs in no second time.
TEST_F(FTPSyncScripted, NoSecondLoginWithoutAMarkerToRemove)
{
    MakeSite();
    ScriptedFtpServer refusing;
    ASSERT_EQ(refusing.Start(Script({ Rule(u"PASS"_s, 0, { { u"reply"_s, u"530 Login incorrect"_s } }) })), QString());
    sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"wrong"_s, false,
                     refusing.Port());
    ASSERT_TRUE(WaitFor([&] { return !events.isEmpty(); }, 20000)) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"LoginFailed"_s });

    // Stopped during the walk.
    StartServer({});
    bool stopped = false;
    sync.onUpdateStatus = [&](const QString &text) {
        statuses << text;
        if (!stopped && text.startsWith(u"Directory created:"_s)) {
            stopped = true;
            sync.DisconnectFromServer();
        }
    };
    sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"secret"_s, false,
                     server.Port());
    ASSERT_TRUE(WaitFor([&] { return stopped; }, 20000)) << Log().toStdString();
    // Whatever the event loop still brings: no login.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(FTPSync::ProbeRemovalsUnderWay(), 0);
    EXPECT_EQ(refusing.Commands().filter(QRegularExpression(u"^USER "_s)).size(), 1) << Log().toStdString();
    EXPECT_EQ(CommandsStarting(u"USER "_s).size(), 1) << Log().toStdString();
    EXPECT_EQ(CommandsStarting(u"DELE "_s).size(), 1) << Log().toStdString();
    EXPECT_TRUE(Markers().isEmpty());
}

TEST_F(FTPSyncScripted, NamesInADosListingKeepTheirBlanks)
{
    StartServer(QJsonObject { { u"listing"_s, u"dos"_s } });
    const QStringList names { u" leading.txt"_s, u"name with  two spaces.html"_s, u"folder  two/ inner.html"_s };
    for (const QString &name : names)
        local.write(u"site/"_s + name, name.toUtf8() + '\n');
    for (const QString &path : { u"site/ leading.txt"_s, u"site/name with  two spaces.html"_s,
                                 u"site/folder  two/ inner.html"_s, u"site/folder  two"_s, u"site"_s })
        Age(local.file(path), 600);
    EXPECT_EQ(Publish(u"/"_s).size(), names.size()) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    for (const QString &name : names)
        EXPECT_TRUE(QFileInfo::exists(server.Root() + u'/' + name)) << name.toStdString();

    // The listing names them as they are, so nothing is sent again.
    EXPECT_EQ(Publish(u"/"_s), QStringList()) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s });
}

// --- The server's answer to PWD -----------------------------------------------------------------------

namespace {

class OddCurrentFolder : public FTPSyncScripted, public testing::WithParamInterface<const char *>
{
};

} // namespace

TEST_P(OddCurrentFolder, EndsTheRunBeforeAnythingIsSent)
{
    const QString answer = QString::fromUtf8(GetParam());
    StartServer(Script({ Rule(u"PWD"_s, 0, { { u"reply"_s, answer } }) }));
    MakeSite();
    QDir().mkpath(server.Root() + u"/www"_s);
    for (const QString &remote : { u"/www"_s, QString() }) {
        SCOPED_TRACE(remote.toStdString());
        Publish(remote);
        EXPECT_EQ(events, QStringList { u"RunDisconnected"_s }) << Log().toStdString();
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_TRUE(statuses.last().contains(answer)) << Log().toStdString();
        EXPECT_FALSE(sync.IsWorking());
        for (const QString &command : server.Commands())
            EXPECT_FALSE(command.startsWith(u"STOR"_s) || command.startsWith(u"MKD"_s) ||
                         command.startsWith(u"DELE"_s) || command.startsWith(u"LIST"_s))
                << command.toStdString();
        EXPECT_EQ(QDir(server.Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList { u"www"_s });
        EXPECT_TRUE(QDir(server.Root() + u"/www"_s).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, OddCurrentFolder,
                         testing::Values("257 \"\" is the current directory", "257 \"/www is the current directory",
                                         "257 \"www\" is the current directory", "257 \"/www/../www\" is current",
                                         "257 \"/./www\" is current", "257 is the current directory"));

TEST_F(FTPSyncScripted, AQuoteInTheFolderNameIsDoubledInPWD)
{
    StartServer({});
    MakeSite();
    // The server answers PWD with 257 "/we""ird" as RFC 959 has it.
    QDir().mkpath(server.Root() + u"/we\"ird"_s);
    Publish(u"/we\"ird"_s);
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(sync.ResolvedPath(), u"/we\"ird"_s);
    EXPECT_TRUE(QFileInfo::exists(server.Root() + u"/we\"ird/sub/page.html"_s)) << Log().toStdString();
    EXPECT_TRUE(server.Commands().contains(u"PWD"_s));
}

// --- Clock offsets ------------------------------------------------------------------------------------

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDecades = 50 * 365 * 24 * kHour;

struct Clock
{
    const char *what;
    qint64 clockOffset; // added to every listed date
    qint64 markerOffset; // added to the marker's listed date only
    bool known;
    double hours;
};

void PrintTo(const Clock &c, std::ostream *os)
{
    *os << c.what;
}

const Clock kClocks[] = {
    { "server 25 hours behind", -25 * kHour, 0, true, 25 }, { "server 3 hours ahead", 3 * kHour, 0, true, -3 },
    { "server 27 hours ahead", 27 * kHour, 0, false, 0 },   { "server 27 hours behind", -27 * kHour, 0, false, 0 },
    { "server decades ahead", kDecades, 0, false, 0 },      { "marker decades in the past", 0, -kDecades, false, 0 },
    { "marker decades ahead", 0, kDecades, false, 0 },
};

class ServerClock : public FTPSyncScripted, public testing::WithParamInterface<Clock>
{
};

} // namespace

TEST_P(ServerClock, NoChangedFileIsLeftOutOnADateThatCannotBeTrusted)
{
    const Clock &c = GetParam();
    StartServer(
        QJsonObject { { u"clock_offset"_s, double(c.clockOffset) }, { u"marker_offset"_s, double(c.markerOffset) } });
    // changed: edited here after its copy went up, same size. current: went up after the last edit.
    // future: its copy is dated decades ahead, which no clock gives.
    const struct
    {
        QString name;
        qint64 remoteAge;
        qint64 localAge;
    } files[] = { { u"changed.html"_s, kHour, 600 },
                  { u"current.html"_s, 300, 1200 },
                  { u"future.html"_s, -kDecades, 1200 } };
    for (const auto &file : files) {
        local.write(u"site/"_s + file.name, "<p>here " + file.name.toUtf8() + "</p>\n");
        Age(local.file(u"site/"_s + file.name), file.localAge);
        QFile remote(server.Root() + u'/' + file.name);
        ASSERT_TRUE(remote.open(QIODevice::WriteOnly));
        remote.write("<p>there" + file.name.toUtf8() + "</p>\n");
        remote.close();
        Age(remote.fileName(), file.remoteAge);
    }
    Age(local.file(u"site"_s), 1200);

    QStringList expected { u"/changed.html"_s, u"/future.html"_s };
    if (!c.known)
        expected.insert(1, u"/current.html"_s);
    EXPECT_EQ(Publish(u"/"_s), expected) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(sync.ClockOffsetKnown(), c.known);
    EXPECT_DOUBLE_EQ(sync.GMTOffset(), c.hours);
    EXPECT_EQ(statuses.contains(FTPSync::kClockOffsetUnknown()), !c.known) << Log().toStdString();
    // The marker is gone in every case.
    EXPECT_TRUE(QDir(server.Root()).entryList({ u".wd*"_s }, QDir::Hidden | QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Offsets, ServerClock, testing::ValuesIn(kClocks),
                         [](const testing::TestParamInfo<Clock> &info) {
                             return QString::fromLatin1(info.param.what).replace(u' ', u'_').toStdString();
                         });

// --- Listings without bound ---------------------------------------------------------------------------

namespace {

struct Unbounded
{
    const char *what;
    const char *mode;
    int nth; // 1: the folder's first listing; 2: the clock probe's
    const char *reason; // a part of the last status
};

void PrintTo(const Unbounded &u, std::ostream *os)
{
    *os << u.what;
}

const Unbounded kUnbounded[] = {
    { "huge first listing", "huge", 1, "lines" },          { "huge probe listing", "huge", 2, "lines" },
    { "endless first listing", "endless", 1, "bytes" },    { "endless probe listing", "endless", 2, "bytes" },
    { "trickled first listing", "trickle", 1, "seconds" }, { "trickled probe listing", "trickle", 2, "seconds" },
};

class UnboundedListing : public FTPSyncScripted, public testing::WithParamInterface<Unbounded>
{
protected:
    void SetUp() override
    {
        FTPSyncScripted::SetUp();
        // Small bounds keep the test short: 5000 lines, 1 MiB and 2 seconds are each beyond them.
        ListAction::SetListingLimits({ .bytes = 1024 * 1024, .lines = 1000, .seconds = 2 });
    }
};

} // namespace

TEST_P(UnboundedListing, EndsTheRunWithItsReason)
{
    const Unbounded &u = GetParam();
    StartServer(Script(
        { Rule(u"LIST"_s, u.nth,
               { { u"mode"_s, QString::fromLatin1(u.mode) }, { u"lines"_s, 5000 }, { u"interval_ms"_s, 500 } }) }));
    MakeSite();
    Publish(u"/"_s);
    EXPECT_EQ(events, QStringList { u"RunDisconnected"_s }) << Log().toStdString();
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().contains(QString::fromLatin1(u.reason))) << Log().toStdString();
    EXPECT_TRUE(statuses.last().contains(u"listing"_s)) << Log().toStdString();
    EXPECT_FALSE(sync.IsWorking());
    EXPECT_FALSE(sync.IsConnected());
    EXPECT_TRUE(alerts->shown.isEmpty());
    for (const QString &command : server.Commands())
        EXPECT_FALSE(command.startsWith(u"MKD"_s)) << command.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Listings, UnboundedListing, testing::ValuesIn(kUnbounded),
                         [](const testing::TestParamInfo<Unbounded> &info) {
                             return QString::fromLatin1(info.param.what).replace(u' ', u'_').toStdString();
                         });

TEST_F(FTPSyncScripted, ListingsWithinTheBoundsAreRead)
{
    ListAction::SetListingLimits({ .bytes = 1024 * 1024, .lines = 1000, .seconds = 20 });
    StartServer(Script({ Rule(u"LIST"_s, 1, { { u"mode"_s, u"huge"_s }, { u"lines"_s, 999 } }) }));
    MakeSite();
    EXPECT_EQ(Publish(u"/"_s).size(), 2) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
}

TEST_F(FTPSyncScripted, IsWorkingFromTheStartOfARunToItsEnd)
{
    StartServer({});
    MakeSite();
    EXPECT_FALSE(sync.IsWorking());
    QList<bool> working;
    sync.onUpdateStatus = [&](const QString &text) {
        statuses << text;
        working << sync.IsWorking();
    };
    EXPECT_EQ(Publish(u"/"_s).size(), 2) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s });
    EXPECT_FALSE(working.contains(false)) << Log().toStdString();
    EXPECT_FALSE(sync.IsWorking());

    // The owner's Stop ends it too.
    sync.onUpdateStatus = [&](const QString &text) {
        statuses << text;
        if (text == u"Syncing files..."_s)
            sync.DisconnectFromServer();
    };
    statuses.clear();
    sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"secret"_s, false,
                     server.Port());
    EXPECT_TRUE(sync.IsWorking());
    ASSERT_TRUE(WaitFor([&] { return statuses.contains(u"Syncing files..."_s); }, 20000)) << Log().toStdString();
    EXPECT_FALSE(sync.IsWorking());
    sync.SetIsWorking(true);
    EXPECT_TRUE(sync.IsWorking());
}

// --- A listed name with a carriage return in it ---------------------------------------------------

namespace {

struct Form
{
    const char *what;
    const char *listing; // the scripted server's listing form
    // A listing line for a current copy of `name` of `size` bytes, dated `when`.
    QString (*line)(const QString &name, qint64 size, const QDateTime &when);
};

QString UnixLine(const QString &name, qint64 size, const QDateTime &when)
{
    return u"-rw-r--r-- 1 o g "_s + QString::number(size) + u' ' + QLocale::c().toString(when, u"MMM d HH:mm"_s) +
        u' ' + name;
}

QString DosLine(const QString &name, qint64 size, const QDateTime &when)
{
    return QLocale::c().toString(when, u"MM-dd-yy  hh:mmAP"_s) + u"                   "_s + QString::number(size) +
        u' ' + name;
}

const Form kForms[] = { { "Unix", "unix", UnixLine }, { "DOS", "dos", DosLine } };

void PrintTo(const Form &form, std::ostream *os)
{
    *os << form.what;
}

class FTPSyncListedName : public FTPSyncScripted, public testing::WithParamInterface<Form>
{
};

} // namespace

// The server holds a file whose name is a CR and then a listing line of its own, for a current copy
// of the page the server lacks. The page is sent all the same.
TEST_P(FTPSyncListedName, ACarriageReturnInANameForgesNoEntry)
{
    const Form &form = GetParam();
    StartServer(QJsonObject { { u"listing"_s, QString::fromLatin1(form.listing) } });
    const QByteArray page = "<html><body>About us</body></html>\n";
    local.write(u"site/about.html"_s, page);
    Age(local.file(u"site/about.html"_s), 600);
    Age(local.file(u"site"_s), 600);
    const QString forged = u"x\r"_s + form.line(u"about.html"_s, page.size(), QDateTime::currentDateTime());
    QFile odd(server.Root() + u'/' + forged);
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly)) << odd.errorString().toStdString();
    odd.close();

    EXPECT_EQ(Publish(u"/"_s), QStringList { u"/about.html"_s }) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    QFile sent(server.Root() + u"/about.html"_s);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly)) << Log().toStdString();
    EXPECT_EQ(sent.readAll(), page);
    EXPECT_TRUE(QFileInfo::exists(odd.fileName()));
    EXPECT_TRUE(alerts->shown.isEmpty());

    // Now the page is there, and the odd name still matches nothing here.
    EXPECT_EQ(Publish(u"/"_s), QStringList()) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Listings, FTPSyncListedName, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form> &info) { return std::string(info.param.what); });
