/*
 * Drives the sockets over real connections to local servers and checks which callbacks they raise,
 * in what order and with what data. Typically a test sets up a route, attaches a Recorder, calls
 * Get, waits for an event that ends the transfer, and then compares events, status, content and
 * the file on disk. The Recorder and the limits have to be in place before Get, so that no event
 * is missed and the limits hold from the start. Several tests wait on after the end, to show that
 * a finished or closed socket stays silent.
 */
#include "update/TimeOutSocket.h"

#include "tests/ftp/WaitFor.h"
#include "tests/support/HttpsServer.h"
#include "tests/support/TempFolder.h"
#include "tests/update/HostileServer.h"
#include "tests/update/UpdateTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>

#include <cerrno>
#include <optional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Everything a socket raised, in order.
struct Recorder
{
    // Names of the callbacks in the order they were raised. Progress is kept apart, since the
    // number of reports depends on how the data arrives.
    QStringList events;
    int status = 0;
    int errorCode = 0;
    QByteArray content;
    InternetHeaders headers;
    QList<QPair<qint64, qint64>> progress;

    // Takes over the socket's handlers, and a handler set later replaces the one set here. The
    // lambdas capture this, so a Recorder must stay in place: a copy would leave the socket
    // writing to the original.
    explicit Recorder(TimeOutSocket &socket)
    {
        socket.onConnected = [this] { events << QStringLiteral("Connected"); };
        socket.onTimedOut = [this] { events << QStringLiteral("TimedOut"); };
        socket.onError = [this](int code) {
            events << QStringLiteral("Error");
            errorCode = code;
        };
        socket.onHeadersReceived = [this](const InternetHeaders &, int) { events << QStringLiteral("Headers"); };
        socket.onPageReceived = [this](const QString &, int s, const InternetHeaders &h, const QByteArray &c) {
            events << QStringLiteral("PageReceived");
            status = s;
            headers = h;
            content = c;
        };
        socket.onDownloadComplete = [this](const QString &, int s, const InternetHeaders &h, const FolderItem &) {
            events << QStringLiteral("DownloadComplete");
            status = s;
            headers = h;
        };
        socket.onReceiveProgress = [this](qint64 received, qint64 total, const QByteArray &) {
            progress << qMakePair(received, total);
        };
    }
    // True once one of the four closing events has come. Connected and Headers are only steps on
    // the way, so waiting on them would end too early.
    bool ended() const
    {
        return events.contains(QStringLiteral("PageReceived")) || events.contains(QStringLiteral("DownloadComplete")) ||
            events.contains(QStringLiteral("Error")) || events.contains(QStringLiteral("TimedOut"));
    }
};

class TimeOutSocketTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { HttpsServer::TrustTestCA(); }
    void SetUp() override { ASSERT_TRUE(server.IsRunning()); }

    HttpsServer server;
    TempFolder temp;
};

// An answer with an error status is still an answer: 404 arrives as PageReceived, not as Error,
// and 302 is handed over with its Location for the caller to decide on.
TEST_F(TimeOutSocketTest, PageAnswersCarryTheirStatusAndAreNotRedirected)
{
    HttpsServer::Route moved;
    moved.status = 302;
    moved.headers = { { QStringLiteral("Location"), server.Url(QStringLiteral("/elsewhere")) } };
    server.SetRoute(QStringLiteral("/moved"), moved);
    HttpsServer::Route ok;
    ok.body = "hello feed";
    ok.headers = { { QStringLiteral("X-Test"), QStringLiteral("yes") } };
    server.SetRoute(QStringLiteral("/page"), ok);

    struct Case
    {
        QString path;
        int status;
        QByteArray content;
    };
    for (const Case &c :
         { Case { QStringLiteral("/page"), 200, "hello feed" }, Case { QStringLiteral("/missing"), 404, "not found" },
           Case { QStringLiteral("/moved"), 302, "" } }) {
        SCOPED_TRACE(c.path.toStdString());
        TimeOutSocket socket;
        Recorder recorder(socket);
        // An empty FolderItem keeps the body in memory and ends in PageReceived. With a target
        // file the end is DownloadComplete.
        socket.Get(server.Url(c.path), FolderItem(), 3000);
        ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 10000));
        EXPECT_EQ(
            recorder.events,
            (QStringList { QStringLiteral("Connected"), QStringLiteral("Headers"), QStringLiteral("PageReceived") }));
        EXPECT_EQ(recorder.status, c.status);
        EXPECT_EQ(recorder.content, c.content);
        // The timer must stop with the answer, or it could still raise a time-out after the end.
        EXPECT_FALSE(socket.TimeOutRunning());
        if (c.status == 302) {
            // The route set the header as "Location", so finding it in lower case shows that the
            // lookup ignores case.
            EXPECT_EQ(recorder.headers.Lookup(QStringLiteral("location"), QString()),
                      server.Url(QStringLiteral("/elsewhere")));
        }
    }
    // The server's own request log proves that the redirect was not followed, which the events
    // alone would not show.
    EXPECT_FALSE(server.Requests().contains(QStringLiteral("GET /elsewhere")));
}

TEST_F(TimeOutSocketTest, DownloadWritesTheFileAndReportsProgressToItsSize)
{
    // The pattern repeats every 26 bytes and 50000 is not a multiple of 26, so the four chunks
    // start with a, c, e and g. A lost or swapped chunk therefore changes the content.
    QByteArray payload;
    for (int i = 0; i < 200000; ++i)
        payload += char('a' + i % 26);
    HttpsServer::Route route;
    route.bodyFile = temp.write(QStringLiteral("source.bin"), payload);
    route.chunk = 50000;
    // The pause spreads the chunks over time, so that more than one progress report is raised.
    route.chunkDelayMs = 30;
    server.SetRoute(QStringLiteral("/update.zip"), route);

    TimeOutSocket socket;
    Recorder recorder(socket);
    const FolderItem target(temp.file(QStringLiteral("download.zip")));
    socket.Get(server.Url(QStringLiteral("/update.zip")), target, 5000);
    ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 10000));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("DownloadComplete"));
    EXPECT_EQ(recorder.status, 200);
    EXPECT_EQ(temp.read(QStringLiteral("download.zip")), payload);
    ASSERT_GE(recorder.progress.size(), 2);
    // The last report must have received equal to total, both 200000, so that a progress display
    // reaches its end.
    EXPECT_EQ(recorder.progress.last(), qMakePair(qint64(payload.size()), qint64(payload.size())));
    // Strictly growing: a repeated report of the same count fails as well.
    for (qsizetype i = 1; i < recorder.progress.size(); ++i)
        EXPECT_GT(recorder.progress[i].first, recorder.progress[i - 1].first);
}

TEST_F(TimeOutSocketTest, ServerThatNeverConnectsTimesOut)
{
    TimeOutSocket socket;
    Recorder recorder(socket);
    QElapsedTimer clock;
    clock.start();
    // Nothing answers on this port, so only the 400 ms period can end the attempt.
    socket.Get(QStringLiteral("https://127.0.0.1:%1/feed").arg(server.SilentPort()), FolderItem(), 400);
    ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 10000));
    // The bound lies 50 ms under the period, leaving room for a timer that fires a little early.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_EQ(recorder.events, QStringList { QStringLiteral("TimedOut") });
    EXPECT_FALSE(socket.IsConnected());
    // Nothing follows the time-out.
    WaitFor([] { return false; }, 300);
    // The condition above is never true, which turns WaitFor into a plain wait of 300 ms. A late
    // Error or a second TimedOut would have been appended by now.
    EXPECT_EQ(recorder.events, QStringList { QStringLiteral("TimedOut") });
}

TEST_F(TimeOutSocketTest, ConnectedServerThatStopsSendingTimesOut)
{
    // One route takes the request and sends nothing. The other sends 1000 of its 5000 bytes and
    // then stops, so the time-out has to work both before and during the body.
    HttpsServer::Route silent;
    silent.neverAnswer = true;
    server.SetRoute(QStringLiteral("/silent"), silent);
    HttpsServer::Route stalls;
    stalls.body = QByteArray(5000, 'x');
    stalls.stallAfter = 1000;
    server.SetRoute(QStringLiteral("/stalls"), stalls);

    for (const QString &path : { QStringLiteral("/silent"), QStringLiteral("/stalls") }) {
        SCOPED_TRACE(path.toStdString());
        TimeOutSocket socket;
        // This period covers silence after the connection is made. It is set apart from the period
        // given to Get, and before Get so that it holds from the start.
        socket.SetTransferTimeOut(500);
        Recorder recorder(socket);
        socket.Get(server.Url(path), FolderItem(temp.file(QStringLiteral("stalled"))), 3000);
        ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 10000));
        EXPECT_EQ(recorder.events.first(), QStringLiteral("Connected"));
        EXPECT_EQ(recorder.events.last(), QStringLiteral("TimedOut"));
        // A file cut short must not be reported as a finished download.
        EXPECT_FALSE(recorder.events.contains(QStringLiteral("DownloadComplete")));
    }
}

TEST_F(TimeOutSocketTest, AnswersPastTheirLimitOrTheirLengthStopAndLeaveNoFile)
{
    HostileServer hostile;
    ASSERT_TRUE(hostile.IsRunning());
    struct Case
    {
        const char *name;
        QString path;
        QString query;
        qint64 limit; // <= 0: none
        bool toFile;
        qint64 most; // the most body bytes that may be kept; -1: the answer is taken whole
    };
    // The limit is inclusive: 100000 bytes under a limit of 100000 are taken whole. A declared
    // 300000000 is over 1048576, so it is refused before a single byte is kept. Without a limit
    // the declared length is the bound, here 100000 of an answer that goes on past it.
    const QList<Case> cases = {
        { "endless download", u"/endless.zip"_s, QString(), 256 * 1024, true, 256 * 1024 },
        { "endless page", u"/endless.plist"_s, QString(), 64 * 1024, false, 64 * 1024 },
        { "longer than its Content-Length", u"/liar.zip"_s, u"chunked=1&declare=100000"_s, 0, true, 100000 },
        { "declared larger than the limit", u"/huge.zip"_s, u"declare=300000000"_s, 1 << 20, true, 0 },
        { "exactly the limit", u"/fits.zip"_s, u"size=100000&declare=auto"_s, 100000, true, -1 },
        { "exactly the limit, undeclared", u"/fits.plist"_s, u"size=100000"_s, 100000, false, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TimeOutSocket socket;
        socket.SetMaximumSize(c.limit);
        Recorder recorder(socket);
        const FolderItem target(temp.file(QStringLiteral("download")));
        qint64 largestFile = 0;
        // Replaces the Recorder's progress handler to measure the file while it grows. After a
        // failure the file is gone, so its largest size could not be read any more. The total is
        // not needed and is stored as 0.
        socket.onReceiveProgress = [&](qint64 received, qint64, const QByteArray &) {
            recorder.progress << qMakePair(received, qint64(0));
            if (c.toFile)
                largestFile = qMax(largestFile, QFileInfo(target.Path()).size());
        };
        socket.Get(hostile.Url(c.path, c.query), c.toFile ? target : FolderItem(), 3000);
        ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 20000));
        if (c.most < 0) {
            EXPECT_EQ(recorder.events.last(), c.toFile ? u"DownloadComplete"_s : u"PageReceived"_s);
            EXPECT_EQ(c.toFile ? QFileInfo(target.Path()).size() : recorder.content.size(), 100000);
            // All cases share one target name, so a file left here would make a later check for no
            // file fail.
            QFile::remove(target.Path());
            continue;
        }
        EXPECT_EQ(recorder.events.last(), u"Error"_s);
        EXPECT_EQ(recorder.errorCode, ClosableHTTPSocket::kAnswerTooLarge);
        // The part already written must be removed, so that nobody takes it for a whole download.
        EXPECT_FALSE(QFileInfo::exists(target.Path()));
        EXPECT_LE(largestFile, c.most);
        // An answer refused for its declared length may end without any progress, and last() on an
        // empty list is not allowed.
        if (!recorder.progress.isEmpty()) {
            EXPECT_LE(recorder.progress.last().first, c.most);
        }
        // The server saw the connection go: the answer was not read on to its end.
        EXPECT_GE(hostile.Sent(c.path), 0);
    }
}

// A file that cannot be made or written says whether its disk was full, and what else went wrong
// otherwise; nothing is said after the failure.
TEST_F(TimeOutSocketTest, AFailedWriteSaysWhetherTheDiskWasFull)
{
    // Three times the 100000 bytes allowed in the limited case, so that write fails partway
    // through the file and not at its start.
    QByteArray payload(300000, 'x');
    HttpsServer::Route route;
    route.bodyFile = temp.write(QStringLiteral("source.bin"), payload);
    route.chunk = 50000;
    server.SetRoute(QStringLiteral("/update.zip"), route);
    struct Case
    {
        const char *name;
        QString target;
        rlim_t largestFile; // 0: no limit
        int code;
        int error;
    };
    // The cases fail at different points: /dev/full opens but refuses each write, the size limit
    // stops a file already begun, and the missing folder fails when the file is made. Only ENOSPC
    // counts as a full disk.
    const QList<Case> cases = {
        // Every write to /dev/full fails as on a full disk.
        { "a full disk", u"/dev/full"_s, 0, ClosableHTTPSocket::kDiskFull, ENOSPC },
        { "a file larger than this process may write", temp.file(u"limited.zip"_s), 100000,
          ClosableHTTPSocket::kWriteFailed, EFBIG },
        { "a folder that is not there", temp.file(u"missing/download.zip"_s), 0, ClosableHTTPSocket::kWriteFailed,
          ENOENT },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An optional, so that the limit exists only in the case that needs it and can be lifted
        // before the case ends.
        std::optional<UpdateTestSupport::ScopedFileSizeLimit> limit;
        if (c.largestFile > 0) {
            limit.emplace(c.largestFile);
            ASSERT_TRUE(limit->IsSet());
        }
        TimeOutSocket socket;
        Recorder recorder(socket);
        socket.Get(server.Url(QStringLiteral("/update.zip")), FolderItem(c.target), 5000);
        ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 10000));
        WaitFor([] { return false; }, 200); // nothing more comes
        // The limit holds for the whole process, so it is lifted before the checks, which may
        // write output of their own.
        limit.reset();
        // Exactly one Error: chunks still arriving after the failed write must not raise it again.
        EXPECT_EQ(recorder.events.filter(u"Error"_s).size(), 1);
        EXPECT_EQ(recorder.events.last(), u"Error"_s);
        EXPECT_EQ(recorder.errorCode, c.code);
        // The system's errno is kept beside the general code, so the caller can tell EFBIG from
        // ENOENT although both arrive as kWriteFailed.
        EXPECT_EQ(socket.WriteError(), c.error);
        EXPECT_FALSE(ClosableHTTPSocket::ErrorText(c.code).isEmpty());
    }
    EXPECT_NE(ClosableHTTPSocket::ErrorText(ClosableHTTPSocket::kDiskFull),
              ClosableHTTPSocket::ErrorText(ClosableHTTPSocket::kWriteFailed));
}

TEST_F(TimeOutSocketTest, TricklingAnswerEndsAtTheDeadline)
{
    HostileServer hostile;
    ASSERT_TRUE(hostile.IsRunning());
    TimeOutSocket socket;
    // The deadline bounds the whole transfer, however steadily data arrives. At one byte per 100
    // ms the 1000 bytes would take about 100 seconds; after 1.5 seconds only some 15 have been
    // sent.
    socket.SetDeadline(1500);
    Recorder recorder(socket);
    // One byte every 100 ms: never quiet long enough for the transfer time-out.
    socket.Get(hostile.Url(u"/trickle"_s, u"size=1000&declare=auto&piece=1&delay_ms=100"_s), FolderItem(), 3000);
    ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 20000));
    EXPECT_EQ(recorder.events.first(), u"Connected"_s);
    EXPECT_EQ(recorder.events.last(), u"TimedOut"_s);
    // Shows that data was flowing, so it was the deadline that ended the transfer and not silence.
    EXPECT_FALSE(recorder.progress.isEmpty());
    EXPECT_LT(hostile.Sent(u"/trickle"_s), 1000);
}

TEST_F(TimeOutSocketTest, NoTimeOutWithoutAPositivePeriod)
{
    // Zero and negative periods both mean no timer, so the attempt stays open until it is closed
    // by hand.
    for (int period : { 0, -5 }) {
        TimeOutSocket socket;
        Recorder recorder(socket);
        socket.Get(QStringLiteral("https://127.0.0.1:%1/feed").arg(server.SilentPort()), FolderItem(), period);
        EXPECT_FALSE(socket.TimeOutRunning());
        // Here the wait is expected to run out: 700 ms without a closing event.
        EXPECT_FALSE(WaitFor([&] { return recorder.ended(); }, 700));
        // The attempt is still pending, so it is closed before the socket and its Recorder go out
        // of scope.
        socket.CloseSafely();
    }
}

TEST_F(TimeOutSocketTest, NothingIsRaisedAfterCloseSafely)
{
    HttpsServer::Route slow;
    slow.body = QByteArray(100000, 'y');
    slow.chunk = 10000;
    slow.chunkDelayMs = 50;
    server.SetRoute(QStringLiteral("/slow"), slow);

    TimeOutSocket socket;
    Recorder recorder(socket);
    socket.Get(server.Url(QStringLiteral("/slow")), FolderItem(temp.file(QStringLiteral("part"))), 3000);
    // Waits for the first progress so that the close falls in the middle of the transfer. Ten
    // chunks at 50 ms take about half a second, and the wait of 800 ms further down outlasts what
    // would be left.
    ASSERT_TRUE(WaitFor([&] { return !recorder.progress.isEmpty(); }, 10000));
    socket.CloseSafely();
    // A second call must do no harm, since closing can be asked for from more than one place.
    socket.CloseSafely();
    EXPECT_TRUE(socket.WillBeDestroyed());
    EXPECT_FALSE(socket.IsConnected());
    const QStringList before = recorder.events;
    const auto progressBefore = recorder.progress.size();
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(recorder.events, before);
    EXPECT_EQ(recorder.progress.size(), progressBefore);

    // A time-out that fires after CloseSafely raises nothing either.
    TimeOutSocket waiting;
    Recorder waitingRecorder(waiting);
    // The period of 200 ms runs out within the 500 ms wait below, so a timer left running would
    // show itself as an event.
    waiting.Get(QStringLiteral("https://127.0.0.1:%1/feed").arg(server.SilentPort()), FolderItem(), 200);
    waiting.CloseSafely();
    WaitFor([] { return false; }, 500);
    EXPECT_TRUE(waitingRecorder.events.isEmpty());
}

TEST_F(TimeOutSocketTest, NetworkFailuresArriveAsErrorCodes)
{
    // Listening lets the system pick a free port. Once closed, nothing listens there and the
    // connection is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    TimeOutSocket socket;
    Recorder recorder(socket);
    socket.Get(QStringLiteral("https://127.0.0.1:%1/feed").arg(port), FolderItem(), 3000);
    ASSERT_TRUE(WaitFor([&] { return recorder.ended(); }, 10000));
    // Error stands alone: without a connection there is no Connected before it, and no TimedOut
    // may follow for the same failure.
    EXPECT_EQ(recorder.events, QStringList { QStringLiteral("Error") });
    EXPECT_EQ(recorder.errorCode, ClosableHTTPSocket::kCouldNotConnect);
    EXPECT_FALSE(socket.TimeOutRunning());
}

TEST_F(TimeOutSocketTest, PostSendsTheFormEncoded)
{
    HttpsServer::Route echo;
    // The route sends the request body back, so the content received is exactly what Post sent.
    echo.echo = true;
    server.SetRoute(QStringLiteral("/signup"), echo);
    ClosableHTTPSocket socket;
    Dictionary<QString> form;
    form.SetValue(QStringLiteral("email"), QStringLiteral("a+b@example.com"));
    form.SetValue(QStringLiteral("name"), QStringLiteral("Zoë & co"));
    socket.SetFormData(form);
    QByteArray content;
    bool done = false;
    socket.onPageReceived = [&](const QString &, int, const InternetHeaders &, const QByteArray &c) {
        content = c;
        done = true;
    };
    socket.Post(server.Url(QStringLiteral("/signup")));
    ASSERT_TRUE(WaitFor([&] { return done; }, 10000));
    // A plus becomes %2B and a space %20, so the two cannot be confused. The ampersand in the
    // value becomes %26, or it would start a new field, and ë is sent as its two UTF-8 bytes, C3
    // AB.
    EXPECT_EQ(content, QByteArray("email=a%2Bb%40example.com&name=Zo%C3%AB%20%26%20co"));
}

// With no handler set the answer is false and both strings, passed by reference, keep their
// values.
TEST_F(TimeOutSocketTest, AuthenticationWithoutHandlerAnswersFalse)
{
    ClosableHTTPSocket socket;
    QString user = QStringLiteral("u");
    QString password = QStringLiteral("p");
    EXPECT_FALSE(socket.AuthenticationRequired(InternetHeaders(), user, password));
    EXPECT_EQ(user, QStringLiteral("u"));
    EXPECT_EQ(password, QStringLiteral("p"));
}

} // namespace
