/*
 * Runs the start-up version check end to end against local HTTPS servers and looks at what reaches
 * the user: an offer, caught through a replaced window hook, or an alert, caught by a recorder.
 * The fixture tests serve a feed or pick a failing server, run the check until its object is gone,
 * and only then inspect offers and alerts, so nothing is compared while a check is still in
 * flight. The running version passed in is 1.0, so a feed of 1.0 is up to date and 1.1 is newer.
 * The hook, the preferences and the installed version are static state that outlives a test and
 * has to be put back. The last test calls the download choice directly, without a server.
 */
#include "update/OnOpenVersionCheck.h"

#include "app/Preferences.h"
#include "framework/Alerts.h"
#include "framework/Date.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/HttpsServer.h"
#include "tests/update/HostileServer.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/UpdateInstaller.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The two arrays run in parallel: dmg first, zip second, each with its signature at the same
// index. The version goes in unescaped, so it must hold no XML markup characters.
QByteArray Feed(const QString &version)
{
    return (u"<?xml version=\"1.0\"?><plist><dict><key>productVersion</key><string>"_s + version +
            u"</string><key>productReleaseNotes</key><string>Notes</string>"
            "<key>productPageURL</key><string>https://example.com/pagelark</string>"
            "<key>productDownloadURL</key><array><string>https://example.com/u.dmg</string>"
            "<string>https://example.com/u.zip?x=1</string></array>"
            "<key>productDownloadSignature</key><array><string>sigdmg</string><string>sigzip</string></array>"
            "</dict></plist>"_s)
        .toUtf8();
}

// Holds the strings handed to the window hook. The hook's sixth argument, a bool, is not kept.
struct Offer
{
    QString version, notes, page, download, signature;
};

class OnOpenVersionCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { HttpsServer::TrustTestCA(); }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server.IsRunning());
        Preferences::Reset();
        Preferences::TestSetup();
        OnOpenVersionCheck::NewVersionWindow() = [this](const QString &v, const QString &n, const QString &p,
                                                        const QString &d, const QString &s, bool) {
            offers << Offer { v, n, p, d, s };
        };
    }
    void TearDown() override
    {
        // The hook captured this fixture. Left in place, a later check would append to a list that
        // no longer exists.
        OnOpenVersionCheck::NewVersionWindow() = nullptr;
        Preferences::Reset();
    }

    // The path is the same on each call, so a second Serve in one test changes the feed the next
    // check reads.
    void Serve(const QByteArray &body, int status = 200)
    {
        HttpsServer::Route route;
        route.body = body;
        route.status = status;
        server.SetRoute(u"/pads/pagelark.plist"_s, route);
    }

    // Runs a check to its end (the check deletes itself).
    void Run(bool quiet, const QString &feed = {})
    {
        // QPointer turns null when its object is destroyed, so the end of a self-deleting check
        // can be seen without touching freed memory. An empty feed means the fixture's own server.
        QPointer<OnOpenVersionCheck> check =
            OnOpenVersionCheck::Start(feed.isEmpty() ? server.Url(u"/pads/pagelark.plist"_s) : feed, u"1.0"_s, quiet);
        ASSERT_TRUE(WaitFor([&] { return check.isNull(); }, 15000));
    }

    HttpsServer server;
    ScopedRecordingAlerts alerts;
    QList<Offer> offers;
};

TEST_F(OnOpenVersionCheckTest, NewerVersionOpensTheWindowWithTheZipDownloadAndItsSignature)
{
    Serve(Feed(u"1.1"_s));
    // Taken before the run, so the recorded time can be compared with it below.
    const double before = Date::NowTotalSeconds();
    Run(true);
    ASSERT_EQ(offers.size(), 1);
    EXPECT_EQ(offers[0].version, u"1.1"_s);
    EXPECT_EQ(offers[0].notes, u"Notes"_s);
    EXPECT_EQ(offers[0].page, u"https://example.com/pagelark"_s);
    // The zip is second in the feed, so this shows that it was picked over the dmg at index 0 and
    // that the query after .zip did not hide the extension. The signature must come from the same
    // index.
    EXPECT_EQ(offers[0].download, u"https://example.com/u.zip?x=1"_s);
    EXPECT_EQ(offers[0].signature, u"sigzip"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
    // The default of 0 would fail here, so the key must have been written. One second of slack is
    // allowed.
    EXPECT_GE(Preferences::DoubleValue(u"Last_Update_Check"_s, 0), before - 1);
}

TEST_F(OnOpenVersionCheckTest, SkippedVersionIsOfferedOnlyByTheManualCheck)
{
    Serve(Feed(u"1.1"_s));
    // The version is part of the key, so a skip covers that one version only.
    Preferences::SetBooleanValue(u"SkipVersion-1.1"_s, true);
    Run(true);
    EXPECT_TRUE(offers.isEmpty());
    Run(false);
    EXPECT_EQ(offers.size(), 1);
    // The manual check goes past the skip flag but must not clear it, or the next start-up check
    // would offer 1.1 again.
    EXPECT_TRUE(Preferences::BooleanValue(u"SkipVersion-1.1"_s, false));

    // Skipping 1.1 does not hide 1.2.
    Serve(Feed(u"1.2"_s));
    Run(true);
    // The count is a running total: one offer of 1.1 from the manual check, one of 1.2 from this
    // quiet one.
    EXPECT_EQ(offers.size(), 2);
}

TEST_F(OnOpenVersionCheckTest, MessagesOnlyAfterAManualCheckAndTheTimeIsAlwaysRecorded)
{
    struct Case
    {
        QByteArray body;
        int status;
        QString message;
    };
    // The 404 case carries a feed that would be newer. Were the body used in spite of the status,
    // 9.0 would be offered and the check of offers at the end would fail.
    for (const Case &c : { Case { Feed(u"1.0"_s), 200, u"Your copy is up to date!"_s },
                           Case { "no feed", 200, u"An error occurred while trying to check for updates"_s },
                           Case { Feed(u"9.0"_s), 404, u"An error occurred while trying to check for updates"_s } }) {
        SCOPED_TRACE(c.message.toStdString());
        Serve(c.body, c.status);
        for (const bool quiet : { true, false }) {
            alerts->shown.clear();
            // Sets the time back to 1 before each run. Otherwise the value written by the previous
            // run would pass the check below.
            Preferences::SetDoubleValue(u"Last_Update_Check"_s, 1);
            Run(quiet);
            EXPECT_GT(Preferences::DoubleValue(u"Last_Update_Check"_s, 0), 1);
            if (quiet) {
                EXPECT_TRUE(alerts->shown.isEmpty());
            } else {
                ASSERT_EQ(alerts->shown.size(), 1);
                EXPECT_EQ(alerts->shown[0].message, c.message);
            }
        }
    }
    // The explanation contains the application name, which is process-wide, so a test that
    // compares such texts sets it itself instead of relying on test order.
    QCoreApplication::setApplicationName(u"Pagelark"_s);
    Serve(Feed(u"1.0"_s));
    Run(false);
    EXPECT_EQ(alerts->shown.last().explanation, u"Pagelark 1.0 is currently the newest version available."_s);
    EXPECT_TRUE(offers.isEmpty());
}

TEST_F(OnOpenVersionCheckTest, NetworkFailuresAreToldInWords)
{
    HostileServer cutting;
    HostileServer untrusted(false);
    ASSERT_TRUE(cutting.IsRunning());
    ASSERT_TRUE(untrusted.IsRunning());
    const QString advice = u"Check your internet connection and try again later"_s;
    struct Case
    {
        const char *name;
        QString feed;
        QString explanation;
    };
    // The first case declares 90000 bytes but sends 100, so the connection ends 89900 bytes short.
    // The silent port gives no cause to name, and its explanation is the advice alone.
    const QList<Case> cases = {
        { "connection lost midway", cutting.Url(u"/cut.plist"_s, u"size=100&declare=90000"_s),
          u"The connection to the server was lost before its answer was complete. "_s + advice },
        { "certificate not trusted", untrusted.Url(u"/pads/pagelark.plist"_s),
          u"The server's certificate is not trusted, so it may not be the server it claims to be; nothing was taken "
          "from it."_s },
        { "no answer in time", u"https://127.0.0.1:%1/pads/pagelark.plist"_s.arg(server.SilentPort()), advice },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        Run(false, c.feed);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, u"An error occurred while trying to check for updates"_s);
        EXPECT_EQ(alerts->shown[0].explanation, c.explanation);
    }
    EXPECT_TRUE(offers.isEmpty());
}

// A feed past the largest a feed may be says so, with that size, whether its length was declared or
// it grew past it; the start-up check says nothing.
TEST_F(OnOpenVersionCheckTest, AFeedTooLargeIsToldAsSuch)
{
    HostileServer hostile;
    ASSERT_TRUE(hostile.IsRunning());
    // Ties the constant to the "1 MB" in the expected text: 1 << 20 is 1048576 bytes. If the limit
    // changes, the wording has to change with it.
    ASSERT_EQ(MacPADVersionCheckSocket::kLargestFeed, 1 << 20);
    const QString tooLarge = u"The server's version feed is larger than 1 MB, more than a version feed can be, so it "
                             "was not read. Try again later."_s;
    // One byte past the limit, 1048577, the smallest size that must be refused.
    const QString larger = QString::number(MacPADVersionCheckSocket::kLargestFeed + 1);
    const struct
    {
        const char *name;
        QString path;
        QString query;
    } cases[] = {
        { "declared larger", u"/declared.plist"_s, u"declare=auto&size="_s + larger },
        { "undeclared, growing past it", u"/undeclared.plist"_s, u"size="_s + larger },
        { "chunked, growing past it", u"/chunked.plist"_s, u"chunked=1&size="_s + larger },
        { "endless", u"/endless.plist"_s, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool quiet : { false, true }) {
            alerts->shown.clear();
            Run(quiet, hostile.Url(c.path, c.query));
            if (quiet) {
                EXPECT_TRUE(alerts->shown.isEmpty());
                continue;
            }
            ASSERT_EQ(alerts->shown.size(), 1);
            EXPECT_EQ(alerts->shown[0].message, u"An error occurred while trying to check for updates"_s);
            EXPECT_EQ(alerts->shown[0].explanation, tooLarge);
        }
    }
    EXPECT_TRUE(offers.isEmpty());
}

TEST_F(OnOpenVersionCheckTest, AfterAnInstallInThisRunTheCheckOffersNothingAndWaitsForTheRelaunch)
{
    QCoreApplication::setApplicationName(u"Pagelark"_s);
    Serve(Feed(u"1.2"_s));
    UpdateInstaller::SetInstalledForTests(u"1.1"_s);
    Run(false);
    Run(true);
    // Cleared before the assertions, because a failing ASSERT leaves the test at once and the
    // static value would carry over into later tests.
    UpdateInstaller::SetInstalledForTests({});
    EXPECT_TRUE(offers.isEmpty());
    // Two checks ran but only the manual one may speak, so exactly one alert is expected.
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Pagelark 1.1 is installed"_s);
    EXPECT_EQ(alerts->shown[0].explanation,
              u"It starts by itself when you quit Pagelark, whether with Relaunch in the update window or as you "
              "always do. No other update is installed until then."_s);
    // Without an install in this run the same feed is offered again.
    Run(true);
    EXPECT_EQ(offers.size(), 1);
}

// The result is an index into the list, or -1 when nothing fits. A zip wins over a dmg that stands
// before it, a dmg is taken when there is no zip, and the extension is matched without regard to
// case.
TEST(ChooseDownload, Table)
{
    struct Case
    {
        QStringList urls;
        int chosen;
    };
    // In the mixed case, index 0 has the path /get without an extension, index 1 is a zip over
    // plain http, and index 2 has a path ending in .dmg, so 2 is chosen although its query ends in
    // .zip.
    const QList<Case> cases = {
        { { u"https://a/u.dmg"_s, u"https://a/u.zip"_s }, 1 },
        { { u"https://a/U.ZIP"_s }, 0 },
        { { u"https://a/u.dmg"_s }, 0 },
        { { u"https://a/u.tar.gz"_s, u"https://a/u.exe"_s }, -1 },
        // The path decides, not a query string; plain http is never offered.
        { { u"https://a/get?file=u.zip"_s, u"http://a/u.zip"_s, u"https://a/u.dmg?x=.zip"_s }, 2 },
        { {}, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.urls.join(u' ').toStdString());
        EXPECT_EQ(OnOpenVersionCheck::ChooseDownload(c.urls), c.chosen);
    }
}

} // namespace
