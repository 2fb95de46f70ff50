#include "tests/ftp/ScriptedFtpServer.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/FtpPeer.h"
#include "tests/support/HttpsServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void Say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

// Not a test of its own: tests/scripts/KilledProgramTest.sh runs it to start every kind of server
// the fixtures start, each with a login in progress, and kills it while they run.
TEST(HeldServers, InsideAProgramThatIsKilled)
{
    if (qEnvironmentVariableIsEmpty("PAGELARK_HOLD_SERVERS"))
        GTEST_SKIP() << "run by tests/scripts/KilledProgramTest.sh, which kills it";
    std::vector<std::unique_ptr<FtpPeer>> peers;
    std::vector<std::unique_ptr<QTcpSocket>> logins;
    for (const FtpPeer::Kind kind : { FtpPeer::Kind::PureFtpd, FtpPeer::Kind::Pyftpdlib, FtpPeer::Kind::Proftpd }) {
        std::unique_ptr<FtpPeer> peer = FtpPeer::Make(kind);
        if (const QString missing = peer->Missing(); !missing.isEmpty()) {
            Say("MISSING " + FtpPeer::Name(kind).toUtf8() + ": " + missing.toUtf8());
            continue;
        }
        ASSERT_EQ(peer->Start(), QString()) << FtpPeer::Name(kind).toStdString();
        // A server that forks for each connection has that child too once it greeted.
        auto login = std::make_unique<QTcpSocket>();
        login->connectToHost(u"127.0.0.1"_s, quint16(peer->Port()));
        ASSERT_TRUE(login->waitForConnected(5000)) << FtpPeer::Name(kind).toStdString();
        while (!login->canReadLine())
            ASSERT_TRUE(login->waitForReadyRead(10000)) << FtpPeer::Name(kind).toStdString();
        Say("SERVER " + FtpPeer::Name(kind).toUtf8() + ' ' + QByteArray::number(peer->Port()));
        peers.push_back(std::move(peer));
        logins.push_back(std::move(login));
    }
    ScriptedFtpServer scripted;
    ASSERT_EQ(scripted.Start({}), QString());
    HttpsServer https;
    ASSERT_GT(https.Port(), 0);
    Say("FOLDER " + qgetenv("PAGELARK_TEST_PRIVATE_FOLDER"));
    // Blocks this thread, the one that started everything, until the program is killed.
    RunInBoundedChild(
        [] {
            Say("HELD");
            while (true)
                ::pause();
            return 0;
        },
        std::chrono::hours(24));
}
