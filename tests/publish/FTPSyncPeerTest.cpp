#include "publish/FTPSync.h"
#include "publish/PublishRules.h"

#include "framework/Alerts.h"
#include "tests/ftp/WaitFor.h"
#include "tests/publish/SiteFiles.h"
#include "tests/support/FtpPeer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace SiteFiles;

namespace {

struct PeerCase
{
    FtpPeer::Kind kind;
    bool secure;
};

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
    FTPSync sync;
    QStringList statuses;
    QStringList events;
    ScopedRecordingAlerts alerts;

    void SetUp() override
    {
        if (const QString missing = peer->Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        const QString error = peer->Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        sync.SetTimeout(30);
        sync.onUpdateStatus = [this](const QString &text) { statuses << text; };
        sync.onDone = [this] { events << u"Done"_s; };
        sync.onRunDisconnected = [this] { events << u"RunDisconnected"_s; };
        sync.onLoginFailed = [this](const FTPResponsePtr &) { events << u"LoginFailed"_s; };
        sync.onPreventPublishFile = [](const FolderItem &file, const FTPListItem &entry) {
            return PublishRules::PreventPublishFile(file, &entry);
        };
    }

    QString Site() const { return local.file(u"site"_s); }

    // Runs one publish to its end; the remote paths stored, sorted.
    QStringList Publish()
    {
        statuses.clear();
        events.clear();
        sync.SetPinnedFingerprint(GetParam().secure ? peer->Fingerprint() : QString());
        sync.SyncFolders(u"/"_s, FolderItem(Site()), u"127.0.0.1"_s, peer->User(), peer->Password(), GetParam().secure,
                         peer->Port());
        const bool ended = WaitFor([&] { return !events.isEmpty(); }, 100000);
        EXPECT_TRUE(ended) << Log().toStdString();
        QStringList uploaded;
        for (const QString &status : std::as_const(statuses))
            if (status.startsWith(u"File uploaded:"_s))
                uploaded << status.mid(14);
        uploaded.sort();
        return uploaded;
    }

    QString Log() const
    {
        return (events + statuses).join(u"\n"_s) + u"\n--- server log ---\n"_s + peer->Log().right(4000);
    }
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
        EXPECT_EQ(Publish(), all) << Log().toStdString();
        ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
        EXPECT_EQ(Diff(Site(), peer->Root()), QString()) << Log().toStdString();
        EXPECT_EQ(sync.DataProtected(), GetParam().secure);
    }
    Age(Site(), 600);
    EXPECT_EQ(Publish(), QStringList()) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_TRUE(alerts->shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FTPSyncPeer,
    testing::Values(PeerCase { FtpPeer::Kind::PureFtpd, false }, PeerCase { FtpPeer::Kind::PureFtpd, true },
                    PeerCase { FtpPeer::Kind::Pyftpdlib, false }, PeerCase { FtpPeer::Kind::Pyftpdlib, true },
                    PeerCase { FtpPeer::Kind::Proftpd, false }, PeerCase { FtpPeer::Kind::Proftpd, true }),
    CaseName);
