#include "framework/Alerts.h"
#include "ftp/DeleteAction.h"
#include "ftp/ListAction.h"
#include "ftp/UploadAction.h"
#include "publish/FTPGMTOffset.h"
#include "tests/publish/PublishRun.h"
#include "tests/publish/SiteFiles.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>

using namespace Qt::StringLiterals;
using namespace SiteFiles;

namespace {

struct PeerCase
{
    FtpPeer::Kind kind;
    bool secure;
};

void PrintTo(const PeerCase &peer, std::ostream *out)
{
    *out << FtpPeer::Name(peer.kind).toStdString() << (peer.secure ? " with TLS" : " plain");
}

std::string CaseName(const testing::TestParamInfo<PeerCase> &info)
{
    QString name = FtpPeer::Name(info.param.kind).remove(u'-') + (info.param.secure ? u"TLS"_s : u"Plain"_s);
    return name.toStdString();
}

// Publishing to each real server the tests can start, plain and with explicit TLS (the server's
// self-signed certificate trusted the way a user pins it).
class FTPSyncPeer : public testing::TestWithParam<PeerCase>
{
protected:
    std::unique_ptr<FtpPeer> peer = FtpPeer::Make(GetParam().kind);
    TempFolder local;
    PublishRun run;
    ScopedRecordingAlerts alerts;

    void SetUp() override { StartOrSkip(*peer); }

    QString Site() const { return local.file(u"site"_s); }
    QStringList Publish() { return run.Publish(*peer, Site(), GetParam().secure); }
    std::string Log() const { return run.Log(*peer).toStdString(); }
};

} // namespace

TEST_P(FTPSyncPeer, SendsEveryFileWholeEachTimeAndNothingOnceCurrent)
{
    const QStringList all { u"/empty.html"_s, u"/index.html"_s, u"/media/big.bin"_s, u"/media/nothing.dat"_s };
    local.write(u"site/index.html"_s, "<html>\n<body>Home</body>\n</html>\n");
    local.write(u"site/empty.html"_s, "");
    local.write(u"site/media/nothing.dat"_s, "");
    for (quint32 round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // New content of the same size, dated after the server's copy: every file goes up again.
        local.write(u"site/media/big.bin"_s, RandomBytes(20 * 1024 * 1024, round));
        Age(Site(), -120);
        EXPECT_EQ(Publish(), all) << Log();
        ASSERT_EQ(run.events, QStringList { u"Done"_s }) << Log();
        EXPECT_EQ(Diff(Site(), peer->Root()), QString()) << Log();
        EXPECT_EQ(run.sync.DataProtected(), GetParam().secure);
    }
    Age(Site(), 600);
    EXPECT_EQ(Publish(), QStringList()) << Log();
    EXPECT_EQ(run.events, QStringList { u"Done"_s }) << Log();
    EXPECT_TRUE(alerts->shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FTPSyncPeer,
    testing::Values(PeerCase { FtpPeer::Kind::PureFtpd, false }, PeerCase { FtpPeer::Kind::PureFtpd, true },
                    PeerCase { FtpPeer::Kind::Pyftpdlib, false }, PeerCase { FtpPeer::Kind::Pyftpdlib, true },
                    PeerCase { FtpPeer::Kind::Proftpd, false }, PeerCase { FtpPeer::Kind::Proftpd, true }),
    CaseName);

// --- Stop during the clock probe ----------------------------------------------------------------------

namespace {

// Where the user presses Stop: at a step of the clock probe, or once the walk has begun (the marker
// is gone by then).
enum class StopAt { StoreBegun, StoreSending, Listing, Deleting, Walking };

struct StopCase
{
    StopAt at;
    const char *name;
};

const StopCase kStops[] = { { StopAt::StoreBegun, "StoreBegun" },
                            { StopAt::StoreSending, "StoreSending" },
                            { StopAt::Listing, "Listing" },
                            { StopAt::Deleting, "Deleting" },
                            { StopAt::Walking, "Walking" } };

void PrintTo(const StopCase &stop, std::ostream *out)
{
    *out << stop.name;
}

using StopParam = std::tuple<PeerCase, StopCase>;

class FTPSyncPeerStop : public testing::TestWithParam<StopParam>
{
protected:
    std::unique_ptr<FtpPeer> peer = FtpPeer::Make(std::get<0>(GetParam()).kind);
    const bool secure = std::get<0>(GetParam()).secure;
    const StopAt at = std::get<1>(GetParam()).at;
    TempFolder local;
    PublishRun run;
    ScopedRecordingAlerts alerts;

    void SetUp() override { StartOrSkip(*peer); }

    QString Site() const { return local.file(u"site"_s); }
    QStringList Markers() const
    {
        return QDir(peer->Root()).entryList({ u".wd*"_s }, QDir::Hidden | QDir::Files | QDir::System);
    }
    std::string Log() const { return run.Log(*peer).toStdString(); }

    // Whether the run is at the step this case stops at.
    bool AtStep(bool transferring)
    {
        const FTPActionPtr action = run.sync.CurrentAction();
        if (!std::dynamic_pointer_cast<FTPGMTOffset>(run.sync.CurrentSequence()))
            return false;
        switch (at) {
        case StopAt::StoreBegun:
            return !transferring && std::dynamic_pointer_cast<UploadAction>(action);
        case StopAt::StoreSending:
            return transferring && std::dynamic_pointer_cast<UploadAction>(action);
        case StopAt::Listing:
            return !transferring && std::dynamic_pointer_cast<ListAction>(action);
        case StopAt::Deleting:
            return !transferring && std::dynamic_pointer_cast<DeleteAction>(action);
        case StopAt::Walking:
            return false;
        }
        return false;
    }
};

} // namespace

TEST_P(FTPSyncPeerStop, LeavesNoMarkerOfItsOwnAndRemovesNoOther)
{
    local.write(u"site/index.html"_s, "<html>\n<body>Home</body>\n</html>\n");
    local.write(u"site/about.html"_s, "<p>about</p>\n");
    Age(Site(), 600);
    // Named like a marker, and the server's user may delete it, but no run of this program stored it.
    const QString foreign = peer->Root() + u"/.wd12345"_s;
    QFile other(foreign);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's\n");
    other.close();
    peer->GiveToServer(foreign);

    bool stopped = false;
    const auto stopIf = [&](bool now) {
        if (stopped || !now)
            return;
        stopped = true;
        run.sync.DisconnectFromServer();
    };
    run.sync.onProgressChange = [&](const QString &, const QString &) { stopIf(AtStep(false)); };
    // From the event loop, as a click comes: not from inside the data connection's own event.
    run.sync.onTransferProgress = [&](double, double, double) {
        if (AtStep(true))
            QTimer::singleShot(0, &run.sync, [&] { stopIf(true); });
    };
    run.sync.onUpdateStatus = [&](const QString &text) {
        run.statuses << text;
        stopIf(at == StopAt::Walking && text.startsWith(u"File uploaded:"_s));
    };
    run.sync.SetPinnedFingerprint(secure ? peer->Fingerprint() : QString());
    run.sync.SyncFolders(u"/"_s, FolderItem(Site()), u"127.0.0.1"_s, peer->User(), peer->Password(), secure,
                         peer->Port());
    // A run that ends before the step (a refused login) ends the wait too.
    WaitFor([&] { return stopped || !run.events.isEmpty(); }, 60000);
    ASSERT_TRUE(stopped) << Log();
    EXPECT_FALSE(run.sync.IsConnected());
    EXPECT_FALSE(run.sync.IsWorking());
    ASSERT_TRUE(WaitFor([] { return FTPSync::ProbeRemovalsUnderWay() == 0; }, 60000)) << Log();
    EXPECT_EQ(Markers(), QStringList { u".wd12345"_s }) << Log();
    EXPECT_TRUE(run.events.isEmpty()) << Log();

    // The next publish finds none either and sends the site whole.
    run.Publish(*peer, Site(), secure);
    ASSERT_EQ(run.events, QStringList { u"Done"_s }) << Log();
    EXPECT_EQ(Diff(Site(), peer->Root(), { u".wd12345"_s }), QString()) << Log();
    EXPECT_EQ(Markers(), QStringList { u".wd12345"_s }) << Log();
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("someone else's\n"));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FTPSyncPeerStop,
    testing::Combine(
        testing::Values(PeerCase { FtpPeer::Kind::PureFtpd, false }, PeerCase { FtpPeer::Kind::PureFtpd, true },
                        PeerCase { FtpPeer::Kind::Pyftpdlib, false }, PeerCase { FtpPeer::Kind::Pyftpdlib, true },
                        PeerCase { FtpPeer::Kind::Proftpd, false }, PeerCase { FtpPeer::Kind::Proftpd, true }),
        testing::ValuesIn(kStops)),
    [](const testing::TestParamInfo<StopParam> &info) {
        const PeerCase &peer = std::get<0>(info.param);
        return (FtpPeer::Name(peer.kind).remove(u'-') + (peer.secure ? u"TLS"_s : u"Plain"_s)).toStdString() + "_" +
            std::get<1>(info.param).name;
    });

// --- Stop while a file is in flight -------------------------------------------------------------------

namespace {

// A slow or busy host: it takes uploads far more slowly than this computer hands them to the kernel,
// whose buffers on both ends then hold much of the file.
constexpr int kSlowRate = 32; // kilobytes a second
constexpr qsizetype kBigFile = 2 * 1024 * 1024;
// What the server had read from the connection before the stop may still reach its file: one piece,
// at most a second's worth at this rate.
constexpr qint64 kOneRead = kSlowRate * 1024;

class FTPSyncPeerStopInFlight : public FTPSyncPeer
{
protected:
    void SetUp() override
    {
        peer->SetUploadRate(kSlowRate);
        StartOrSkip(*peer);
    }
};

} // namespace

TEST_P(FTPSyncPeerStopInFlight, NothingMoreArrivesAndTheNextPublishSendsTheFileWhole)
{
    local.write(u"site/index.html"_s, "<html>\n<body>Home</body>\n</html>\n");
    local.write(u"site/big.bin"_s, RandomBytes(kBigFile, 7));
    Age(Site(), 600);
    const QString remote = peer->Root() + u"/big.bin"_s;
    run.sync.SetPinnedFingerprint(GetParam().secure ? peer->Fingerprint() : QString());
    run.sync.SyncFolders(u"/"_s, FolderItem(Site()), u"127.0.0.1"_s, peer->User(), peer->Password(), GetParam().secure,
                         peer->Port());
    const qint64 atStop = StopOnceStoring(run.sync, remote);
    ASSERT_GE(atStop, 0) << Log();
    EXPECT_FALSE(run.sync.IsConnected());
    EXPECT_FALSE(run.sync.IsWorking());
    // The server would take the rest of a file still fed to it at its own pace, long after this.
    const qint64 largest = LargestSizeWithin(remote, 6000);
    EXPECT_LE(largest, atStop + kOneRead) << Log();
    EXPECT_LT(largest, kBigFile) << Log();
    EXPECT_TRUE(run.events.isEmpty()) << Log();

    // At full speed again, the next publish finds the copy cut short by its size and sends it whole.
    peer->Stop();
    peer->SetUploadRate(0);
    ASSERT_EQ(peer->Start(), QString());
    EXPECT_EQ(Publish(), QStringList { u"/big.bin"_s }) << Log();
    EXPECT_EQ(run.events, QStringList { u"Done"_s }) << Log();
    EXPECT_EQ(Diff(Site(), peer->Root()), QString()) << Log();
    EXPECT_TRUE(alerts->shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FTPSyncPeerStopInFlight,
    testing::Values(PeerCase { FtpPeer::Kind::PureFtpd, false }, PeerCase { FtpPeer::Kind::PureFtpd, true },
                    PeerCase { FtpPeer::Kind::Pyftpdlib, false }, PeerCase { FtpPeer::Kind::Pyftpdlib, true },
                    PeerCase { FtpPeer::Kind::Proftpd, false }, PeerCase { FtpPeer::Kind::Proftpd, true }),
    CaseName);
