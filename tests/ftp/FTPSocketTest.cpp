/*
 * Runs a real FTPSocket over loopback against a scripted server and checks three things: the
 * commands the server receives, the events the socket raises and the order of those events. A test
 * builds a Client, changes the server's greeting, canned replies or handler, starts a login or an
 * action, and lets WaitFor run the event loop until the expected event is in the log. The
 * callbacks write to that one log, so a test can compare the whole sequence. A handler that
 * returns nothing leaves a command to the canned replies, and an empty canned reply leaves the
 * command unanswered. Tests that start one action after another wait for the socket to be idle in
 * between.
 */
#include "ftp/FTPSocket.h"

#include "ftp/DownloadDirectory.h"
#include "ftp/ListAction.h"
#include "ftp/RawAction.h"
#include "tests/ftp/ScriptedServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A connection to the scripted server with every event written to a log.
struct Client
{
    ScriptedServer server;
    FTPSocket socket;
    QStringList events;
    // Shared by the login and protocol failure callbacks, so it holds the latest reply of either
    // kind and stays null until one arrives.
    FTPResponsePtr failure;
    FTPListingPtr listing;
    QList<FTPResponsePtr> customReplies;

    Client()
    {
        // Seconds. Tests about time-outs lower this to 1, and their WaitFor limits, given in
        // milliseconds, must stay well above it.
        socket.SetTimeout(5);
        socket.onLoggedIn = [this] { events << u"LoggedIn"_s; };
        socket.onLoginFailed = [this](const FTPResponsePtr &reply) {
            failure = reply;
            events << u"LoginFailed"_s;
        };
        socket.onDisconnected = [this] { events << u"Disconnected"_s; };
        socket.onTimedOut = [this](const FTPCommandPtr &, const FTPResponsePtr &) { events << u"TimedOut"_s; };
        // The code becomes part of the event text, so a test can wait for one exact error such as
        // "TCPError 102".
        socket.onTCPError = [this](int code) { events << u"TCPError "_s + QString::number(code); };
        socket.onProtocolError = [this](const FTPResponsePtr &reply) {
            failure = reply;
            events << u"ProtocolError"_s;
        };
        socket.onListReceived = [this](const FTPListingPtr &received, bool) {
            listing = received;
            events << u"ListReceived"_s;
        };
        socket.onCustomSuccess = [this](const FTPCommandPtr &, const FTPResponsePtr &reply) {
            customReplies << reply;
            events << u"CustomSuccess"_s;
        };
        socket.onAbortSuccess = [this] { events << u"AbortSuccess"_s; };
        socket.onQueueCompleted = [this](const FTPQueuePtr &) { events << u"QueueCompleted"_s; };
    }

    // Waits for either outcome, so a refused login returns false at once instead of using up the
    // wait. The log is searched from its start: an earlier LoggedIn or LoginFailed would end the
    // wait immediately, so this serves one login per Client.
    bool LogIn()
    {
        socket.Login(u"127.0.0.1"_s, server.Port(), u"user"_s, u"pw"_s);
        return WaitFor([&] { return events.contains(u"LoggedIn"_s) || events.contains(u"LoginFailed"_s); }) &&
            socket.IsLoggedIn();
    }

    bool Idle()
    {
        return WaitFor([&] { return socket.IsIdle(); });
    }
};

FTPActionPtr Raw(const QString &verb)
{
    return MakeFTP<RawAction>(std::make_shared<FTPCommand>(verb), QString(), QString());
}

} // namespace

TEST(FTPSocket, JoinsRepliesSplitOverChunksAndLines)
{
    // The greeting is cleared because this test sends it by hand, cut in the middle of its second
    // line. The 530 reply covers the joining of lines.
    Client client;
    client.server.greeting.clear();
    client.server.replies[u"USER"_s] = "530-Login\r\n incorrect\r\n530 end\r\n";
    client.socket.Login(u"127.0.0.1"_s, client.server.Port(), u"user"_s, u"pw"_s);
    ASSERT_TRUE(WaitFor([&] { return client.server.HasClient(); }));
    client.server.SendRaw("220-first\r\n sec");
    // A condition that is never true makes WaitFor a fixed pause in which events still run. Its
    // false result is expected and ignored.
    WaitFor([] { return false; }, 150);
    EXPECT_TRUE(client.server.received.isEmpty()); // the greeting is not complete yet
    client.server.SendRaw("ond\r\n220 last\r\n");
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"LoginFailed"_s); }));
    EXPECT_EQ(client.server.received.value(0), u"USER user"_s);
    ASSERT_TRUE(client.failure);
    EXPECT_EQ(client.failure->Code(), 530);
    // The first and last lines lose their code and separator, the middle line keeps its leading
    // blank, and the parts are joined with a bare carriage return: "530-Login", " incorrect" and
    // "530 end" give "Login", " incorrect" and "end".
    EXPECT_EQ(client.failure->Message(), u"Login\r incorrect\rend"_s);
    // The connection is already down when the failure is reported, so a LoginFailed callback finds
    // the socket disconnected.
    EXPECT_EQ(client.events, QStringList({ u"Disconnected"_s, u"LoginFailed"_s }));
    EXPECT_FALSE(client.socket.IsLoggedIn());
}

TEST(FTPSocket, HandlesSeveralRepliesOfOneChunkInOrder)
{
    Client client;
    // NOOP is answered with two replies and SYST with none, so SYST can complete only from the
    // reply left over in the first chunk.
    client.server.replies[u"NOOP"_s] = "200 one\r\n215 two\r\n";
    client.server.replies[u"SYST"_s] = "";
    ASSERT_TRUE(client.LogIn());
    auto queue = MakeFTP<FTPQueue>();
    QStringList seen;
    queue->onCustomSuccess = [&](const FTPCommandPtr &command, const FTPResponsePtr &reply) {
        // Records the command next to its reply, which shows the pairing as well as the order.
        seen << command->Command() + u' ' + reply->Text();
    };
    queue->Perform(Raw(u"NOOP"_s));
    queue->Perform(Raw(u"SYST"_s));
    client.socket.Perform(FTPSequencePtr(queue));
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"QueueCompleted"_s); }));
    // The left-over reply goes to the next command of the queue. After an abort, by contrast,
    // buffered replies are dropped.
    EXPECT_EQ(seen, QStringList({ u"NOOP 200 one"_s, u"SYST 215 two"_s }));
}

TEST(FTPSocket, TheTextOfA421ReachesTheLoginFailure)
{
    Client client;
    client.server.greeting = "421 Too many users, try later\r\n";
    EXPECT_FALSE(client.LogIn());
    ASSERT_TRUE(client.failure);
    // Text() holds the whole line with its code, while Message() leaves the code out.
    EXPECT_EQ(client.failure->Text(), u"421 Too many users, try later"_s);
}

TEST(FTPSocket, ASilentServerEndsTheLoginWithATimeOut)
{
    Client client;
    client.server.greeting.clear();
    client.socket.SetTimeout(1);
    client.socket.Login(u"127.0.0.1"_s, client.server.Port(), u"user"_s, u"pw"_s);
    // The wait of 5000 ms outlasts the socket's own limit of one second, so the time-out has to
    // come from the socket.
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"LoginFailed"_s); }, 5000));
    EXPECT_EQ(client.events, QStringList({ u"Disconnected"_s, u"TimedOut"_s, u"LoginFailed"_s }));
    EXPECT_FALSE(client.socket.IsLoggedIn());
}

TEST(FTPSocket, AServerThatStopsAnsweringTimesOut)
{
    Client client;
    ASSERT_TRUE(client.LogIn());
    // Lowered after the login, so the login itself keeps the longer limit and cannot fail here on
    // a slow machine.
    client.socket.SetTimeout(1);
    client.server.replies[u"NOOP"_s] = "";
    client.socket.Perform(Raw(u"NOOP"_s));
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"TimedOut"_s); }, 5000));
    // mid(1) skips the LoggedIn event. Outside a login the sequence ends with TimedOut, and no
    // LoginFailed follows.
    EXPECT_EQ(client.events.mid(1), QStringList({ u"Disconnected"_s, u"TimedOut"_s }));
    EXPECT_FALSE(client.socket.IsConnected());
}

TEST(FTPSocket, PerformDuringTheLoginLeavesTheLoginAlone)
{
    Client client;
    // Without an answer to USER the login stays half done until the test sends the 331 itself.
    client.server.replies[u"USER"_s] = "";
    client.socket.Login(u"127.0.0.1"_s, client.server.Port(), u"user"_s, u"pw"_s);
    // The two calls below must fall in the middle of the login, so the test first makes sure that
    // USER has arrived.
    ASSERT_TRUE(WaitFor([&] { return client.server.received.contains(u"USER user"_s); }));
    client.socket.ListFiles(false);
    client.socket.Perform(Raw(u"NOOP"_s));
    client.server.SendRaw("331 Password please\r\n");
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"LoggedIn"_s); }));
    // Neither LIST nor NOOP shows up between the login's commands, and PASS still answers the 331.
    EXPECT_EQ(client.server.received, QStringList({ u"USER user"_s, u"PASS pw"_s, u"PWD"_s }));
}

TEST(FTPSocket, SetsUpTransfersWithTypeOncePerModeAndThePeerAddress)
{
    Client client;
    client.server.dataToSend = "-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\r\n";
    ASSERT_TRUE(client.LogIn());
    client.server.received.clear();
    // The flag chooses between plain LIST (false) and LIST -a (true).
    client.socket.ListFiles(false);
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"ListReceived"_s); }));
    ASSERT_TRUE(client.listing);
    ASSERT_EQ(client.listing->Count(), 1);
    EXPECT_EQ(client.listing->Item(0)->Path(), u"/a.html"_s);
    // The listing may be delivered before the transfer has fully ended, so the next action waits
    // for the idle state too.
    ASSERT_TRUE(client.Idle());
    client.socket.ListFiles(true);
    ASSERT_TRUE(WaitFor([&] { return client.events.count(u"ListReceived"_s) == 2; }));
    ASSERT_TRUE(client.Idle());
    client.socket.ResumeDownload(u"/a.bin"_s, 0, true, false);
    ASSERT_TRUE(WaitFor([&] { return client.socket.IsIdle(); }));
    EXPECT_EQ(client.server.received,
              QStringList({ u"TYPE A"_s, u"PASV"_s, u"LIST"_s, u"PASV"_s, u"LIST -a"_s, u"REST 0"_s, u"TYPE I"_s,
                            u"SIZE a.bin"_s, u"PASV"_s, u"RETR a.bin"_s }));
}

TEST(FTPSocket, RefusesNamesHoldingLineBreaks)
{
    Client client;
    ASSERT_TRUE(client.LogIn());
    client.server.received.clear();
    // Sent as it stands, this name would reach the server as two command lines, the second one a
    // DELE.
    client.socket.CreateDirectory(u"new\r\nDELE index.html"_s);
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"ProtocolError"_s); }));
    // The name is refused before anything is written, so the server sees no part of the command
    // and the connection remains usable.
    EXPECT_TRUE(client.server.received.isEmpty());
    ASSERT_TRUE(client.failure);
    EXPECT_TRUE(client.failure->Message().contains(u"line break"_s));
    EXPECT_TRUE(client.socket.IsIdle());
}

TEST(FTPSocket, AReplyBufferedWhenAnAbortCompletesNeverReachesTheNextCommand)
{
    Client client;
    ASSERT_TRUE(client.LogIn());
    // LIST gets its opening 150 but no final reply, which keeps the transfer open for the abort.
    // Other commands return nothing here and fall back to the canned replies, as NOOP does further
    // down.
    client.server.handler = [](const QString &line) -> QByteArray {
        return line.startsWith(u"LIST"_s) ? QByteArray("150 Here it comes\r\n") : QByteArray();
    };
    client.socket.ListFiles(false);
    ASSERT_TRUE(WaitFor([&] { return client.server.received.contains(u"LIST"_s); }));
    // Gives the socket time to read the 150, so that the abort meets a transfer the server has
    // already begun.
    WaitFor([] { return false; }, 100);
    client.socket.Abort(true);
    EXPECT_FALSE(client.events.contains(u"AbortSuccess"_s)); // waits for the server's answer
    // Both replies travel in one chunk: the 426 completes the abort while the 200 is still in the
    // buffer. If the buffer were kept, NOOP would be answered by "200 stray".
    client.server.SendRaw("426 Aborted\r\n200 stray\r\n");
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"AbortSuccess"_s); }));
    EXPECT_TRUE(client.socket.IsIdle());
    client.server.replies[u"NOOP"_s] = "200 real\r\n";
    client.socket.Perform(Raw(u"NOOP"_s));
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"CustomSuccess"_s); }));
    EXPECT_EQ(client.customReplies.value(0)->Text(), u"200 real"_s);
}

TEST(FTPSocket, ARefusedAuthTlsFailsTheLogin)
{
    Client client;
    client.server.replies[u"AUTH"_s] = "502 No TLS here\r\n";
    // With this type the login opens with AUTH TLS before any USER.
    client.socket.SetConnectionType(3);
    EXPECT_FALSE(client.LogIn());
    ASSERT_TRUE(client.failure);
    EXPECT_EQ(client.failure->Code(), 502);
    // The refusal does not lead to an unencrypted login: no USER or PASS is sent, and QUIT ends
    // the session.
    EXPECT_EQ(client.server.received, QStringList({ u"AUTH TLS"_s, u"QUIT"_s }));
}

TEST(FTPSocket, ServerClosingTheConnectionIsASocketError)
{
    Client client;
    ASSERT_TRUE(client.LogIn());
    client.server.DropClient();
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"TCPError 102"_s); }));
    // The disconnect is reported before the error that explains it. The text of the second event
    // also fixes the error code for a connection dropped by the server.
    EXPECT_EQ(client.events.mid(1), QStringList({ u"Disconnected"_s, u"TCPError 102"_s }));
}

TEST(FTPSocket, ATransferEndsWith250AsWithA226)
{
    Client client;
    client.server.dataToSend = "-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\r\n";
    // The reply that closes the transfer is the one thing changed here. The listing must complete
    // just as it does with the server's usual ending.
    client.server.transferEnd = "250 Done\r\n";
    ASSERT_TRUE(client.LogIn());
    client.socket.ListFiles(false);
    ASSERT_TRUE(WaitFor([&] { return client.socket.IsIdle(); }));
    ASSERT_TRUE(client.listing) << client.events.join(u" | "_s).toStdString();
    EXPECT_EQ(client.listing->Count(), 1);
}

TEST(FTPSocket, AFinalReplyBeforeTheDataWaitsForTheData)
{
    Client client;
    client.server.dataToSend = "-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\r\n-rw-r--r-- 1 u g 5 Jan 5 12:34 b.html\r\n";
    // The control connection reports the end while the listing is still to come on the data
    // connection. Completing the action on that reply alone would lose items, so both have to be
    // counted.
    client.server.endBeforeData = true;
    ASSERT_TRUE(client.LogIn());
    client.socket.ListFiles(false);
    ASSERT_TRUE(WaitFor([&] { return client.socket.IsIdle(); }));
    ASSERT_TRUE(client.listing) << client.events.join(u" | "_s).toStdString();
    EXPECT_EQ(client.listing->Count(), 2);
}

TEST(FTPSocket, AStalledTlsHandshakeEndsTheLoginWithATimeOut)
{
    Client client;
    client.server.handler = [&](const QString &line) -> QByteArray {
        if (line != u"AUTH TLS"_s)
            return {};
        // Set while AUTH is being answered, so the 234 invites the handshake and the client's
        // first handshake bytes then meet silence.
        client.server.silent = true;
        return "234 Go ahead\r\n";
    };
    client.socket.SetConnectionType(3);
    client.socket.SetTimeout(1);
    EXPECT_FALSE(client.LogIn());
    EXPECT_TRUE(client.events.contains(u"TimedOut"_s));
    // TimedOut is reported first and LoginFailed closes the sequence, as with a server that is
    // silent from the start.
    EXPECT_EQ(client.events.last(), u"LoginFailed"_s);
}

TEST(FTPSocket, ATrickledReplyEndsTheLoginAtTheReplyDeadline)
{
    // "220-" and then one byte every 200 ms: every byte restarts the inactivity timer.
    Client client;
    client.server.greeting = "220-";
    // Declared after the client, so the timer is destroyed before the server its callback writes
    // to.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { client.server.SendRaw("x"); });
    // 200 ms is well below the limit of one second, so the gaps between bytes never trigger the
    // inactivity timer. With no line end the reply never completes either, which leaves the
    // deadline for a whole reply to end the login.
    trickle.start(200);
    client.socket.SetTimeout(1);
    client.socket.Login(u"127.0.0.1"_s, client.server.Port(), u"user"_s, u"pw"_s);
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"LoginFailed"_s); }, 10000))
        << client.events.join(u" | "_s).toStdString();
    EXPECT_EQ(client.events, QStringList({ u"Disconnected"_s, u"TimedOut"_s, u"LoginFailed"_s }));
    EXPECT_FALSE(client.socket.IsConnected());
}

TEST(FTPSocket, ALoginOfSlowRepliesEndsAtTheLoginDeadline)
{
    // Each reply is whole and comes within the time-out, but the login as a whole never ends in time.
    Client client;
    const QByteArray greeting = client.server.greeting;
    client.server.greeting.clear();
    // The canned replies are copied before their values are emptied. The handler looks up the real
    // answers in the copy, while the emptied table keeps the server from answering at once as
    // well.
    const auto replies = client.server.replies;
    for (auto it = client.server.replies.begin(); it != client.server.replies.end(); ++it)
        it.value().clear();
    int answered = 0;
    client.server.handler = [&](const QString &line) -> QByteArray {
        // The key is the first word in upper case: "USER user" is looked up as "USER".
        const QByteArray answer = replies.value(line.section(u' ', 0, 0).toUpper(), "500 Unknown\r\n");
        // The answer is captured by value because it is gone once the handler returns. With the
        // server as context object, a pending timer is dropped if the server is destroyed first.
        QTimer::singleShot(700, &client.server, [&, answer] {
            ++answered;
            client.server.SendRaw(answer);
        });
        return {};
    };
    client.socket.SetTimeout(1);
    client.socket.Login(u"127.0.0.1"_s, client.server.Port(), u"user"_s, u"pw"_s);
    // The greeting can be sent only over an existing connection, so its delay starts once the
    // client is there.
    ASSERT_TRUE(WaitFor([&] { return client.server.HasClient(); }));
    QTimer::singleShot(700, &client.server, [&] { client.server.SendRaw(greeting); });
    // LoggedIn is awaited as well, so a login that wrongly succeeds fails the comparison at once
    // instead of after ten seconds.
    ASSERT_TRUE(WaitFor(
        [&] { return client.events.contains(u"LoginFailed"_s) || client.events.contains(u"LoggedIn"_s); }, 10000));
    EXPECT_EQ(client.events, QStringList({ u"Disconnected"_s, u"TimedOut"_s, u"LoginFailed"_s }));
    // The greeting comes at 0.7 s, the answer to USER at about 1.4 s, and a full login would need
    // four replies or 2.8 s. One answered command therefore shows that the login outlived a single
    // one-second limit before it was stopped.
    EXPECT_GE(answered, 1); // the inactivity timer alone never fired
}

TEST(FTPSocket, AnEndlessMultiLineReplyIsCapped)
{
    Client client;
    client.server.greeting.clear();
    // Each line repeats "220-", so the reply never reaches the "220 " line that would end it. A
    // line has 4 + 1000 + 2 = 1006 bytes, and a chunk of 64 lines has 64384.
    const QByteArray line = "220-" + QByteArray(1000, 'x') + "\r\n";
    QByteArray chunk;
    for (int i = 0; i < 64; ++i)
        chunk += line;
    qint64 sent = 0;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        // Bounded on this side too: far past the client's cap, then silence.
        if (client.server.HasClient() && sent < 64 * 1024 * 1024) {
            client.server.SendRaw(chunk);
            sent += chunk.size();
        }
    });
    flood.start(1);
    client.socket.Login(u"127.0.0.1"_s, client.server.Port(), u"user"_s, u"pw"_s);
    // The expected event is a socket error and not TimedOut: the size cap must act before the
    // deadline for a reply does.
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"TCPError 102"_s); }, 20000))
        << client.events.join(u" | "_s).toStdString() << " after " << sent << " bytes";
    flood.stop();
    EXPECT_FALSE(client.socket.IsConnected());
    // A flood that ran to its bound would leave at least 64 MiB here, so a smaller count shows
    // that the client ended the connection first.
    EXPECT_LT(sent, 64 * 1024 * 1024);
}

TEST(FTPSocket, A421DuringATransferReachesTheUserWithItsText)
{
    Client client;
    ASSERT_TRUE(client.LogIn());
    client.server.handler = [&](const QString &line) -> QByteArray {
        if (!line.startsWith(u"RETR"_s))
            return {};
        // The delay places the 421 inside the running transfer, after the 150 has been read. The
        // close follows directly, so the client meets the text and the lost connection almost
        // together.
        QTimer::singleShot(200, &client.server, [&] {
            client.server.SendRaw("421 Timeout: closing control connection\r\n");
            client.server.CloseClient();
        });
        return "150 Opening data connection\r\n";
    };
    client.socket.ResumeDownload(u"/a.bin"_s, 0, true, false);
    // Accepts the wrong outcome too, so that a lost text fails the comparison below quickly.
    ASSERT_TRUE(WaitFor(
        [&] { return client.events.contains(u"ProtocolError"_s) || client.events.contains(u"TCPError 102"_s); }));
    ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"Disconnected"_s); }));
    // Leaves time for a late TCPError to enter the log before the exact comparison.
    WaitFor([] { return false; }, 200);
    // The server's close after its 421 is no "lost connection" error in place of its text.
    EXPECT_EQ(client.events, QStringList({ u"LoggedIn"_s, u"ProtocolError"_s, u"Disconnected"_s }));
    ASSERT_TRUE(client.failure);
    EXPECT_EQ(client.failure->Text(), u"421 Timeout: closing control connection"_s);
}

TEST(FTPSocket, ADownloadOfFoldersWithoutEndStopsWithAClearFailure)
{
    // Every folder lists two more folders. The local folder's own path decides how deep a
    // download may go before the local path would be too long.
    struct Case
    {
        // Names the limit that the case is meant to reach first.
        const char *what;
        int nameLength;
        int startDepth; // folders of 200 characters above the local folder
    };
    const Case cases[] = {
        { "depth", 1, 0 },
        { "local path length", 200, 17 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Client client;
        // The second folder has the same name with a "2" added, so its path is one character
        // longer. The count of levels below follows the first folder.
        const QByteArray name(c.nameLength, 'd');
        client.server.dataToSend =
            "drwxr-xr-x 1 u g 0 Jan 5 12:34 " + name + "\r\ndrwxr-xr-x 1 u g 0 Jan 5 12:34 " + name + "2\r\n";
        QString cwd = u"/"_s;
        client.server.handler = [&](const QString &line) -> QByteArray {
            if (line.startsWith(u"CWD "_s)) {
                const QString path = line.mid(4);
                // Follows the client through the tree: an absolute path replaces the folder and a
                // relative one is appended, without a double slash at the root. From "/", "CWD d"
                // gives "/d", and another "CWD d" gives "/d/d".
                cwd = path.startsWith(u'/') ? path : (cwd == u"/"_s ? cwd : cwd + u'/') + path;
                return "250 OK\r\n";
            }
            if (line == u"PWD"_s)
                return "257 \"" + cwd.toLatin1() + "\" is the current directory\r\n";
            return {};
        };
        ASSERT_TRUE(client.LogIn());
        TempFolder local;
        QString base = local.path();
        // Each round adds 201 characters, a slash and 200 letters. Seventeen rounds put 3417
        // characters above the download, so the path limit comes long before the depth limit.
        for (int i = 0; i < c.startDepth; ++i)
            base += u'/' + QString(200, u'p');
        ASSERT_TRUE(QDir().mkpath(base));
        // The first folder is listed, then one more for each level within both limits.
        int expectedLists = 1;
        // The 4 is the length of "/top". Each round checks that the next folder's path, one slash
        // and one name longer, still fits, and then counts its listing. Where depth alone decides,
        // the result is 1 + kMaxDepth.
        for (qsizetype length = base.size() + 4, depth = 0; depth < DownloadDirectory::kMaxDepth &&
             length + 1 + c.nameLength <= DownloadDirectory::kMaxLocalFolderPath;
             ++depth, length += 1 + c.nameLength)
            ++expectedLists;
        client.server.received.clear();
        client.socket.DownloadDirectory(u"/top"_s, FolderItem(base + u"/top"_s), false, false);
        ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"ProtocolError"_s); }, 30000))
            << client.events.join(u" | "_s).toStdString();
        // The failure is reported before the action has necessarily wound down, so the idle state
        // is awaited separately.
        ASSERT_TRUE(client.Idle());
        ASSERT_TRUE(client.failure);
        EXPECT_TRUE(client.failure->Message().contains(u"nested more than"_s)) << client.failure->Text().toStdString();
        EXPECT_EQ(client.events.count(u"ProtocolError"_s), 1);
        // One listing per level shows that the download goes down the first folder and stops at
        // the first refusal. Visiting both folders of each level would double the count at every
        // step.
        EXPECT_EQ(client.server.received.filter(QRegularExpression(u"^LIST"_s)).size(), expectedLists);
        EXPECT_TRUE(client.socket.IsConnected());
    }
}

TEST(FTPSocket, ListsAFolderByItsPathOrEntersIt)
{
    struct Case
    {
        QString path;
        bool refused; // the server will not list a named folder
        QStringList commands;
    };
    const Case cases[] = {
        { u"/site/sub"_s, false, { u"PASV"_s, u"LIST -a /site/sub"_s } },
        { u"/site/sub"_s,
          true,
          { u"PASV"_s, u"LIST -a /site/sub"_s, u"CWD /site/sub"_s, u"PWD"_s, u"PASV"_s, u"LIST -a"_s } },
        // Blanks and pattern characters could name other folders: those are entered.
        { u"/site/a b"_s, false, { u"CWD /site/a b"_s, u"PWD"_s, u"PASV"_s, u"LIST -a"_s } },
        { u"/site/x[1]"_s, false, { u"CWD /site/x[1]"_s, u"PWD"_s, u"PASV"_s, u"LIST -a"_s } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + (c.refused ? " refused" : ""));
        Client client;
        client.server.dataToSend = "-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\r\n";
        QString current = u"/"_s;
        client.server.handler = [&](const QString &line) -> QByteArray {
            if (line.startsWith(u"CWD "_s)) {
                current = line.mid(4);
                return "250 OK\r\n";
            }
            if (line == u"PWD"_s)
                return "257 \"" + current.toUtf8() + "\" is current\r\n";
            // Only a LIST that names a folder is refused. The plain "LIST -a" after CWD does not
            // match and gets the canned answer.
            if (c.refused && line.startsWith(u"LIST -a /"_s))
                return "550 Only the current folder\r\n";
            return {};
        };
        ASSERT_TRUE(client.LogIn());
        ASSERT_TRUE(client.Idle());
        client.socket.ListFiles(true); // leaves the TYPE command behind
        ASSERT_TRUE(WaitFor([&] { return client.events.contains(u"ListReceived"_s); }));
        ASSERT_TRUE(client.Idle());
        client.server.received.clear();
        // The log is emptied so that the next event to appear belongs to the action under test.
        client.events.clear();
        auto list = MakeFTP<ListAction>(c.path, true);
        // Asks for the folder to be named in LIST, which saves the CWD and PWD when the server
        // accepts it.
        list->SetListByPath(true);
        client.socket.Perform(FTPActionPtr(list));
        ASSERT_TRUE(WaitFor([&] { return !client.events.isEmpty(); }));
        // In the refused case the 550 stays inside the action: it falls back to entering the
        // folder, and no ProtocolError is raised. The refused LIST has used its PASV, so the
        // second attempt sends another.
        ASSERT_EQ(client.events, QStringList { u"ListReceived"_s });
        EXPECT_EQ(client.server.received, c.commands);
        ASSERT_TRUE(client.listing);
        ASSERT_EQ(client.listing->Count(), 1);
        // The items lie in the folder listed, whichever way it was listed.
        EXPECT_EQ(client.listing->Item(0)->Path(), c.path + u"/a.html"_s);
    }
}
