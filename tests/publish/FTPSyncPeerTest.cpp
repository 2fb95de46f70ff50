#include "framework/Alerts.h"
#include "tests/publish/PublishRun.h"
#include "tests/publish/SiteFiles.h"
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
