// The list action against the tests' own scripted server: the bounds on a listing hold for every
// owner of a connection, not only for a publish.
#include "ftp/ListAction.h"
#include "ftp/FTPSocket.h"

#include "tests/ftp/ScriptedFtpServer.h"
#include "tests/ftp/WaitFor.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Connects one socket to a scripted server whose listings have a chosen length. A listing ends in
// exactly one of the two pointers: the listing when it was within the limits, the failure when it
// was not.
class ListActionServer : public testing::Test
{
protected:
    ScriptedFtpServer server;
    FTPSocket socket;
    FTPListingPtr listing;
    FTPResponsePtr failure;

    void SetUp() override
    {
        socket.SetTimeout(20);
        socket.onListReceived = [this](const FTPListingPtr &received, bool) { listing = received; };
        socket.onProtocolError = [this](const FTPResponsePtr &reply) { failure = reply; };
    }
    // The limits are set on the class and not on one action, so they would carry over into later
    // tests if they were not put back to default-constructed ones.
    void TearDown() override { ListAction::SetListingLimits({}); }

    // Logs in to a server whose every listing has `lines` lines of about 60 bytes each.
    void Connect(int lines)
    {
        const QJsonObject rule { { u"verb"_s, u"LIST"_s }, { u"mode"_s, u"huge"_s }, { u"lines"_s, lines } };
        // An empty string means that the server has started. Otherwise it holds the reason.
        const QString error = server.Start({ { u"rules"_s, QJsonArray { rule } } });
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        bool loggedIn = false;
        socket.onLoggedIn = [&] { loggedIn = true; };
        socket.Login(u"127.0.0.1"_s, server.Port(), u"tester"_s, u"secret"_s);
        ASSERT_TRUE(WaitFor([&] { return loggedIn; }, 15000));
    }

    void ListRoot()
    {
        // Both results are cleared first, since a pointer left from an earlier listing would end
        // the wait before the new one arrives.
        listing.reset();
        failure.reset();
        socket.ListFiles(u"/"_s, false);
        ASSERT_TRUE(WaitFor([&] { return listing || failure; }, 20000));
    }
};

} // namespace

TEST_F(ListActionServer, AListingWithinTheBoundsIsRead)
{
    // The line limit is inclusive: exactly 1000 lines pass. At about 60 bytes each they take some
    // 60,000 bytes, far below the byte limit.
    ListAction::SetListingLimits({ .bytes = 1024 * 1024, .lines = 1000, .seconds = 20 });
    Connect(1000);
    ListRoot();
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->Count(), 1000);
    EXPECT_FALSE(failure);
}

TEST_F(ListActionServer, AListingBeyondTheBoundsFailsWithItsReason)
{
    struct Case
    {
        const char *what;
        ListAction::Limits limits;
        const char *reason;
    };
    const Case cases[] = {
        { "too many lines", { .bytes = 1024 * 1024, .lines = 1000, .seconds = 20 }, "more than 1000 lines" },
        { "too many bytes", { .bytes = 10000, .lines = 100000, .seconds = 20 }, "more than 10000 bytes" },
    };
    // One line over the first limit. In the second case the 1001 lines are well within 100000, but
    // their roughly 60,000 bytes exceed 10000, so the bytes must be the reason given.
    Connect(1001);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListAction::SetListingLimits(c.limits);
        ListRoot();
        EXPECT_FALSE(listing);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->Message().contains(QString::fromLatin1(c.reason))) << failure->Message().toStdString();
        // A refused listing costs neither the connection nor its idle state, and the second case
        // depends on that because it reuses the login.
        EXPECT_TRUE(socket.IsConnected());
        EXPECT_TRUE(socket.IsIdle());
    }
}
