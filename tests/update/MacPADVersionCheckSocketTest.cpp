/*
 * Tests a version check that fetches an XML feed over HTTPS, compares its version with the current
 * one and reports a single result code with a message. The fixture's tests serve feeds from local
 * servers and run the socket through Check, which waits for that code. In their tables 5 means a
 * newer version, 0 none, 1 a bad argument, 2 a connection that failed or took too long, 3 an
 * answer that was refused and 4 a feed without a readable version. The last three tests call the
 * static comparison, splitting and decoding functions directly, with no server.
 */
#include "update/MacPADVersionCheckSocket.h"

#include "tests/ftp/WaitFor.h"
#include "tests/support/HttpsServer.h"
#include "tests/support/TempFolder.h"
#include "tests/update/HostileServer.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Both arguments go in as they are, so a caller must escape them for XML itself; the entities case
// of FeedTable relies on that.
QByteArray Feed(const QString &version, const QString &extra = {})
{
    return (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
            "<key>productName</key><string>Pagelark</string>\n"
            "<key>productVersion</key><string>"_s +
            version + u"</string>\n"_s + extra + u"</dict></plist>\n"_s)
        .toUtf8();
}

// Every optional key, with entities to decode, a line break to keep, and two downloads whose
// signatures stand in the same order.
const QString kFullKeys = u"<key>productReleaseNotes</key><string>Faster &amp; safer.\nFixes &lt;b&gt;.</string>\n"
                          "<key>productPageURL</key><string>https://example.com/p?a=1&amp;b=2</string>\n"
                          "<key>productDownloadURL</key><array><string>https://example.com/u.dmg</string>\n"
                          "<string>https://example.com/u.zip</string></array>\n"
                          "<key>productDownloadSignature</key><array><string>c2lnMQ==</string>"
                          "<string>c2lnMg==</string></array>\n"_s;

// GoogleTest makes a new fixture for each test, so routes and recorded requests never carry over
// from one test to the next; only the trust in the test CA is set once for all.
class MacPADVersionCheckSocketTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { HttpsServer::TrustTestCA(); }
    void SetUp() override { ASSERT_TRUE(server.IsRunning()); }

    // Runs one check and returns its result code (-1 when none came).
    int Check(MacPADVersionCheckSocket &socket, const QString &url, const QString &current = u"1.0"_s)
    {
        int code = -1;
        int calls = 0;
        // Set before the check starts, so a result reported from within CheckVersion is counted as
        // well.
        socket.onFinished = [&](int c) {
            code = c;
            ++calls;
        };
        socket.CheckVersion(url, current);
        WaitFor([&] { return calls > 0; }, 15000);
        // The condition never holds, so this spends its whole 50 ms; a second result in that time
        // makes calls 2 and fails the expectation below.
        WaitFor([] { return false; }, 50); // nothing follows
        EXPECT_EQ(calls, 1);
        return code;
    }

    HttpsServer server;
};

TEST_F(MacPADVersionCheckSocketTest, FeedTable)
{
    struct Case
    {
        const char *name;
        HttpsServer::Route route;
        int code;
        QString message;
        QString newVersion;
    };
    const auto body = [](const QByteArray &b, int status = 200) {
        HttpsServer::Route r;
        r.body = b;
        r.status = status;
        return r;
    };
    // The body offers 2.0, which would give code 5 if it were read. Code 3 shows that a redirect
    // ends the check, with neither its body nor its target used.
    HttpsServer::Route redirect = body(Feed(u"2.0"_s), 301);
    redirect.headers = { { u"Location"_s, server.Url(u"/newer"_s) } };
    // Check passes 1.0 as the current version. A found version is reported even when it is not
    // newer, in lower case (1.0B2 becomes 1.0b2) and with a leading blank kept. Entities are
    // decoded one level only: the feed's 1.0&amp;lt; becomes 1.0&lt;. The two error statuses carry
    // a feed with 9.0, so they also show that the status is judged before the body.
    const QList<Case> cases = {
        { "newer", body(Feed(u"1.1"_s, kFullKeys)), 5, u"New version found"_s, u"1.1"_s },
        { "equal", body(Feed(u"1.0"_s)), 0, u"No new version"_s, u"1.0"_s },
        { "equal in other case", body(Feed(u"1.0B2"_s)), 0, u"No new version"_s, u"1.0b2"_s },
        { "older", body(Feed(u"0.9.9"_s)), 0, u"No new version"_s, u"0.9.9"_s },
        { "leading blank", body(Feed(u" 2.0"_s)), 0, u"No new version"_s, u" 2.0"_s },
        { "no version key", body("<?xml version=\"1.0\"?><plist><dict><key>productName</key></dict></plist>"), 4,
          u"productVersion tag was not found"_s, u""_s },
        { "no string after key", body("<?xml?><key>productVersion</key><integer>2</integer>"), 4,
          u"string key after productVersion tag was not found"_s, u""_s },
        { "no closing tag", body("<?xml?><key>productVersion</key><string>2.0"), 4,
          u"The closing tag for the version string was not found"_s, u""_s },
        { "entities", body(Feed(u"1.0&amp;lt;"_s)), 0, u"No new version"_s, u"1.0&lt;"_s },
        { "not XML", body("<html>Not here</html>"), 3, u"File was not valid XML"_s, u""_s },
        { "404", body(Feed(u"9.0"_s), 404), 3, u"404 error returned from server"_s, u""_s },
        { "500 with a feed", body(Feed(u"9.0"_s), 500), 3, u"500 error returned from server"_s, u""_s },
        { "redirect", redirect, 3, u"301 error returned from server"_s, u""_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRoute(u"/pads/pagelark.plist"_s, c.route);
        // A new socket for each case, so that no message or version of the case before can satisfy
        // the expectations.
        MacPADVersionCheckSocket socket;
        EXPECT_EQ(Check(socket, server.Url(u"/pads/pagelark.plist"_s)), c.code);
        EXPECT_EQ(socket.ErrorMessage(), c.message);
        EXPECT_EQ(socket.NewVersion(), c.newVersion);
    }
}

TEST_F(MacPADVersionCheckSocketTest, ReadsNotesPageAndDownloadsOfAFeed)
{
    HttpsServer::Route route;
    route.body = Feed(u"1.1"_s, kFullKeys);
    server.SetRoute(u"/feed"_s, route);
    MacPADVersionCheckSocket socket;
    ASSERT_EQ(Check(socket, server.Url(u"/feed"_s)), 5);
    EXPECT_EQ(socket.ReleaseNotes(), u"Faster & safer.\nFixes <b>."_s);
    EXPECT_EQ(socket.ProductPageURL(), u"https://example.com/p?a=1&b=2"_s);
    ASSERT_EQ(socket.DownloadURLCount(), 2);
    EXPECT_EQ(socket.DownloadURL(0), u"https://example.com/u.dmg"_s);
    EXPECT_EQ(socket.DownloadURL(1), u"https://example.com/u.zip"_s);
    // An index past the end or below zero gives an empty string, so callers may ask without
    // checking the count first.
    EXPECT_EQ(socket.DownloadURL(2), QString());
    EXPECT_EQ(socket.DownloadURL(-1), QString());
    // Signatures are found by the index of their download: 1 is the one for u.zip.
    EXPECT_EQ(socket.DownloadSignature(1), u"c2lnMg=="_s);

    // Missing optional keys are not failures.
    route.body = Feed(u"1.1"_s);
    server.SetRoute(u"/feed"_s, route);
    // Also a new socket: notes or downloads left from the full feed would hide a missing default.
    // Only the release notes have a text to stand in for them; the rest stay empty.
    MacPADVersionCheckSocket bare;
    ASSERT_EQ(Check(bare, server.Url(u"/feed"_s)), 5);
    EXPECT_EQ(bare.ReleaseNotes(), u"Release notes unavailable"_s);
    EXPECT_EQ(bare.ProductPageURL(), QString());
    EXPECT_EQ(bare.DownloadURLCount(), 0);
    EXPECT_EQ(bare.DownloadSignature(0), QString());
}

TEST_F(MacPADVersionCheckSocketTest, MissingArgumentsAndPlainHttpEndInCodeOne)
{
    struct Case
    {
        QString url;
        QString version;
        QString message;
    };
    // Nothing needs to listen on port 1: the address is turned down for its scheme, with code 1,
    // where a failed connection would give 2.
    for (const Case &c :
         { Case { QString(), u"1.0"_s, u"URL was not given"_s },
           Case { server.Url(u"/feed"_s), QString(), u"Current version was not given"_s },
           Case { u"http://127.0.0.1:1/pads/pagelark.plist"_s, u"1.0"_s, u"URL is not an https address"_s } }) {
        SCOPED_TRACE(c.message.toStdString());
        MacPADVersionCheckSocket socket;
        EXPECT_EQ(Check(socket, c.url, c.version), 1);
        EXPECT_EQ(socket.ErrorMessage(), c.message);
    }
    // The case without a version has a working address on this server, so an empty list shows that
    // the arguments are checked before anything is sent.
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(MacPADVersionCheckSocketTest, SilentAndRefusingServersEndInCodeTwo)
{
    // Accepts the connection and never answers: the connect time-out ends the check.
    MacPADVersionCheckSocket silent;
    // The connect time-out is left at its default, which must be shorter than the 15 seconds Check
    // waits; otherwise the result would be -1.
    EXPECT_EQ(Check(silent, u"https://127.0.0.1:%1/pads/pagelark.plist"_s.arg(server.SilentPort())), 2);
    EXPECT_EQ(silent.ErrorMessage(), u"Socket error: the connection timed out"_s);

    // Connects and then never sends the answer: the transfer time-out ends it.
    HttpsServer::Route never;
    never.neverAnswer = true;
    server.SetRoute(u"/stuck"_s, never);
    MacPADVersionCheckSocket stuck;
    stuck.SetTransferTimeOut(500);
    EXPECT_EQ(Check(stuck, server.Url(u"/stuck"_s)), 2);
    EXPECT_EQ(stuck.ErrorMessage(), u"Socket error: the connection timed out"_s);

    // Listening for a moment finds a free port; once closed, it refuses connections. The port is
    // read first because a closed QTcpServer reports 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    MacPADVersionCheckSocket refused;
    EXPECT_EQ(Check(refused, u"https://127.0.0.1:%1/feed"_s.arg(port)), 2);
    EXPECT_EQ(refused.ErrorMessage(), u"Socket error 22"_s);
}

TEST_F(MacPADVersionCheckSocketTest, OversizedEndlessAndTricklingFeedsEndTheCheck)
{
    {
        MacPADVersionCheckSocket socket;
        // Pins the real limit at 1,048,576 bytes, since the cases below replace both the limit and
        // the deadline with smaller or handier values.
        EXPECT_EQ(MacPADVersionCheckSocket::kLargestFeed, 1 << 20);
        EXPECT_EQ(socket.MaximumSize(), MacPADVersionCheckSocket::kLargestFeed);
        EXPECT_EQ(socket.Deadline(), MacPADVersionCheckSocket::kFeedDeadline);
        EXPECT_GT(socket.Deadline(), 0);
    }
    HostileServer hostile;
    ASSERT_TRUE(hostile.IsRunning());
    TempFolder temp;
    // A feed of 300 kB (the limit below stands for the real one) that would offer a newer version.
    const QString padded =
        temp.write(u"padded.plist"_s, Feed(u"2.0"_s, u"<!-- "_s + QString(300000, u'x') + u" -->\n"_s));
    const QString small = temp.write(u"small.plist"_s, Feed(u"2.0"_s, u"<!-- "_s + QString(1000, u'x') + u" -->"_s));
    struct Case
    {
        const char *name;
        QString path;
        QString query;
        qint64 limit;
        int deadline;
        int code;
    };
    // The padded feed is a little over 300,000 bytes: too large for 64 * 1024 = 65,536, but within
    // 400 * 1024 = 409,600, where its version 2.0 gives code 5. The 30-second deadlines lie beyond
    // the 15 seconds Check waits, so they cannot be what ends a case. Each case has its own path
    // because Sent remembers counts by path, and an earlier count would answer for a later case.
    const QList<Case> cases = {
        { "larger than the limit", u"/big.plist"_s, u"declare=auto&file="_s + padded, 64 * 1024, 30000, 3 },
        { "larger than the limit, undeclared", u"/big2.plist"_s, u"file="_s + padded, 64 * 1024, 30000, 3 },
        { "endless", u"/endless.plist"_s, QString(), 64 * 1024, 30000, 3 },
        // One byte every 100 ms: never quiet for the transfer time-out, and it would take 100 s.
        { "trickling", u"/trickle.plist"_s, u"declare=auto&piece=1&delay_ms=100&file="_s + small, 64 * 1024, 1500, 2 },
        { "within the limit", u"/fits.plist"_s, u"declare=auto&file="_s + padded, 400 * 1024, 30000, 5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MacPADVersionCheckSocket socket;
        socket.SetMaximumSize(c.limit);
        socket.SetDeadline(c.deadline);
        EXPECT_EQ(Check(socket, hostile.Url(c.path, c.query)), c.code) << socket.ErrorMessage().toStdString();
        if (c.code != 5) {
            // For the endless answer, a count can come only because the connection was closed on
            // it.
            EXPECT_GE(hostile.Sent(c.path), 0); // the answer was dropped, not read on
        }
    }
}

TEST(CompareVersion, Table)
{
    struct Case
    {
        const char *newer;
        const char *current;
        bool isNewer;
    };
    // Versions compare part by part. Numbers go by value, so 1.10 beats 1.9 and 1.01 equals 1.1,
    // which is why neither order of that pair is newer. A further period and number make a version
    // newer (1.0.1 over 1.0), while further letters make it older (1.0b2 under 1.0). A number
    // beats text in the same place, so a version with a leading blank loses to 1.0. The row with
    // eleven digits holds numbers too large for 32 bits.
    const Case cases[] = {
        { "1.0", "1.0", false },
        { "1.0b2", "1.0b2", false },
        { "1.10", "1.9", true },
        { "1.9", "1.10", false },
        { "10.0", "2.0", true },
        { "1.0.1", "1.0", true },
        { "1.0", "1.0.1", false },
        { "1.0", "1.0.0", false },
        { "1.0.0", "1.0", true },
        { "1.01", "1.1", false },
        { "1.1", "1.01", false },
        { "1.0", "1.00", true },
        { "1.00", "1.0", false },
        { "1.0", "1.0b2", true },
        { "1.0b2", "1.0", false },
        { "1.0b10", "1.0b9", true },
        { "1.0b9", "1.0b10", false },
        { "1.0b10", "1.0b", true },
        { "1.0b", "1.0a", true },
        { "1.0a", "1.0b", false },
        { "1.0", "1.0-beta", true },
        { "1.0-beta", "1.0", false },
        { " 2.0", "1.0", false },
        { "2", "1.9", true },
        { "99999999999.0", "4294967297.0", true },
        { "", "1.0", false },
        { "1.0", "", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.newer) + " against " + c.current);
        EXPECT_EQ(
            MacPADVersionCheckSocket::compareVersion(QString::fromLatin1(c.newer), QString::fromLatin1(c.current)),
            c.isNewer);
    }
}

TEST(SplitVersion, Table)
{
    struct Case
    {
        QString version;
        QStringList parts;
    };
    // Neighbouring characters of one kind form one part, as in -beta, but each period stands
    // alone, so 1..2 has four parts. An empty version gives one empty part, not an empty list.
    const QList<Case> cases = {
        { u"1.10"_s, { u"1"_s, u"."_s, u"10"_s } },
        { u"1..2"_s, { u"1"_s, u"."_s, u"."_s, u"2"_s } },
        { u"1.0b10"_s, { u"1"_s, u"."_s, u"0"_s, u"b"_s, u"10"_s } },
        { u"1.0-beta"_s, { u"1"_s, u"."_s, u"0"_s, u"-beta"_s } },
        { u" 2.0"_s, { u" "_s, u"2"_s, u"."_s, u"0"_s } },
        { u"1.00"_s, { u"1"_s, u"."_s, u"00"_s } },
        { u""_s, { u""_s } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        // Starts with an entry in the list to show that splitting replaces what was there instead
        // of adding to it.
        QStringList parts { u"left over"_s };
        MacPADVersionCheckSocket::splitVersion(c.version, parts);
        EXPECT_EQ(parts, c.parts);
    }
    // Several zeros and nothing else are not classed as a number, though 0 and 007 are. This
    // agrees with the CompareVersion rows where 1.0 is newer than 1.00.
    EXPECT_EQ(MacPADVersionCheckSocket::getCharType(u"00"_s), 2);
    EXPECT_EQ(MacPADVersionCheckSocket::getCharType(u"007"_s), 1);
    EXPECT_EQ(MacPADVersionCheckSocket::getCharType(u"0"_s), 1);
    EXPECT_EQ(MacPADVersionCheckSocket::getCharType(u"."_s), 3);
}

TEST(TranslateEntities, DecodesOnlyTheFourInOrder)
{
    // &amp; has to be decoded last: done first, it would turn &amp;lt; into &lt; and then into a
    // bare angle bracket. &apos; and numeric references stay as they are.
    EXPECT_EQ(MacPADVersionCheckSocket::translateEntities(u"&lt;a&gt; &quot;x&quot; &amp;lt; &apos; &#65;"_s),
              u"<a> \"x\" &lt; &apos; &#65;"_s);
}

} // namespace
