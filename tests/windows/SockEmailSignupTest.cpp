/*
 * Drives the mailing-list sign-up against a local HTTPS server and checks the alerts it raises and
 * the form it posts. The site is read from PAGELARK_MAKER_SITE, so a test sets that variable
 * first, then calls SignUp, then runs the event loop until the finish callback has counted.
 * Outcomes are read from the recorded alerts, the server's request list and the echoed body. Tests
 * that need a pending request or an untrusted certificate arrange these steps themselves instead
 * of using the fixture's helper. The last two call the address check and the form builder
 * directly, without any network.
 */
#include "windows/SockEmailSignup.h"

#include "framework/Alerts.h"
#include "tests/support/HttpsServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/windows/WindowTestSupport.h"

#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Routes are registered as a prefix plus this path, so each case can have its own site on one
// server, such as /404 followed by this path.
const QString kPath = QStringLiteral("/order/inApp_AddToMailingList.php");

// Keeps what the server answered, as the sign-up saw it.
class RecordingSignup : public SockEmailSignup
{
public:
    RecordingSignup()
    {
        // The callback holds this, so the object must stay where it was built; the tests keep it
        // as a local and pass it by reference.
        onFinished = [this] { ++finished; };
    }
    void PageReceived(const QString &url, int status, const InternetHeaders &headers,
                      const QByteArray &content) override
    {
        // Stored before the base class handles the page, so the body is there whenever the outcome
        // is reported.
        answer = content;
        SockEmailSignup::PageReceived(url, status, headers, content);
    }
    // A count and not a flag, so that a sign-up finishing twice is noticed: signUpAt expects
    // exactly 1.
    int finished = 0;
    QByteArray answer;
};

// A port on which nothing listens.
int closedPort()
{
    QTcpServer server;
    // Without a port argument the system picks a free one. The number is read before the server
    // goes out of scope and closes, which leaves the port refusing connections.
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

class SockEmailSignupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running against a server that did not
        // start.
        ASSERT_TRUE(server.IsRunning());
        HttpsServer::TrustTestCA();
    }

    // Signs up against the maker's site at `site` and waits for the outcome.
    void signUpAt(const QString &site, RecordingSignup &signup)
    {
        // Restored when the helper returns. The wait below lies inside this scope, so the variable
        // holds for the whole exchange.
        ScopedEnv maker("PAGELARK_MAKER_SITE", site);
        // The three-word name and the blanks around the address are what PostsTheTidiedFormFields
        // relies on. A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(signup.SignUp(QStringLiteral("Ada King Lovelace"), QString(), QStringLiteral(" ada@example.com "),
                                  QStringLiteral("Pagelark")));
        // Checked before the event loop runs again, while the request must still be pending.
        EXPECT_TRUE(signup.Busy());
        EXPECT_TRUE(WaitUntil([&] { return signup.finished > 0; }));
        EXPECT_FALSE(signup.Busy());
        EXPECT_EQ(signup.finished, 1);
    }

    HttpsServer server;
    ScopedRecordingAlerts alerts;
};

TEST_F(SockEmailSignupTest, OnlyA2xxAnswerCountsAsSignedUp)
{
    struct Case
    {
        int status;
        QString message;
        QString explanation;
    };
    const QString failed = QStringLiteral("Your email could not be added to our mailing list.");
    const QString connecting = QStringLiteral("An error occurred while trying to connect to our website: ");
    // The explanation for 200 has a %1 for the site, filled in when it is compared. For 503 the
    // expected reason is just the number, while the other failures have a sentence.
    const Case cases[] = {
        { 200, QStringLiteral("Thank you for signing up to our mailing list."),
          QStringLiteral("We can now send you periodic updates, discounts and special offers. You can unsubscribe at "
                         "anytime by visiting %1/newsletter.php.") },
        { 302, failed, connecting + QStringLiteral("The url has been moved temporarily to a new location.") },
        { 404, failed, connecting + QStringLiteral("The requested URL could not be found.") },
        { 500, failed,
          connecting +
              QStringLiteral("Internal server error. The server encountered an unexpected condition which "
                             "prevented it from fulfilling the request.") },
        { 503, failed, connecting + QStringLiteral("503") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const QString prefix = QStringLiteral("/%1").arg(c.status);
        HttpsServer::Route route;
        route.status = c.status;
        // The target is the /200 route registered in the first round, so the order of the cases
        // matters. A client that followed it would report success and add another request to the
        // server's list.
        if (c.status == 302)
            route.headers = { { QStringLiteral("Location"), server.Url(QStringLiteral("/200") + kPath) } };
        server.SetRoute(prefix + kPath, route);
        // The recorder is shared by the rounds; without clearing, the second round would find two
        // alerts.
        alerts->shown.clear();
        RecordingSignup signup;
        const QString site = server.Url(prefix);
        signUpAt(site, signup);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, c.message);
        // Only a text with a placeholder goes through arg, since Qt warns when there is none to
        // replace. For the 200 case the site ends in /200, so the text ends in
        // /200/newsletter.php.
        EXPECT_EQ(alerts->shown[0].explanation, c.explanation.contains(u'%') ? c.explanation.arg(site) : c.explanation);
    }
    // One post per sign-up, to the endpoint under the maker's site; the redirection was not followed.
    EXPECT_EQ(server.Requests(),
              QStringList({ QStringLiteral("POST /200") + kPath, QStringLiteral("POST /302") + kPath,
                            QStringLiteral("POST /404") + kPath, QStringLiteral("POST /500") + kPath,
                            QStringLiteral("POST /503") + kPath }));
}

TEST_F(SockEmailSignupTest, PostsTheTidiedFormFields)
{
    HttpsServer::Route echo;
    // The server sends the posted body back, and RecordingSignup keeps it in answer, which makes
    // the sent form readable here.
    echo.echo = true;
    server.SetRoute(QStringLiteral("/echo") + kPath, echo);
    RecordingSignup signup;
    signUpAt(server.Url(QStringLiteral("/echo")), signup);
    // QUrlQuery does not turn a plus sign into a blank, so "King Lovelace" matches only if its
    // blank was sent percent-encoded.
    const QUrlQuery form(QString::fromUtf8(signup.answer));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("fname"), QUrl::FullyDecoded), QStringLiteral("Ada"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("lname"), QUrl::FullyDecoded), QStringLiteral("King Lovelace"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("ada@example.com"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded), QStringLiteral("Pagelark"));
}

TEST_F(SockEmailSignupTest, RefusedAndSilentServersAreFailures)
{
    const QString connecting = QStringLiteral("An error occurred while trying to connect to our website: ");
    struct Case
    {
        QString site;
        QString reason;
    };
    // The first site refuses the connection at once; the second leaves the request waiting until
    // the time-out ends it. Each must give its own reason.
    const Case cases[] = {
        { QStringLiteral("https://127.0.0.1:%1").arg(closedPort()),
          QStringLiteral("Error 22: Could not connect to server. Check server address and try again.") },
        { QStringLiteral("https://127.0.0.1:%1").arg(server.SilentPort()),
          QStringLiteral("The server did not answer in time.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.site.toStdString());
        alerts->shown.clear();
        RecordingSignup signup;
        // Must be set before SignUp; it keeps the silent case to under a second.
        signup.TimeOutMilliseconds = 700;
        signUpAt(c.site, signup);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Your email could not be added to our mailing list."));
        EXPECT_EQ(alerts->shown[0].explanation, connecting + c.reason);
    }
}

// Does without the fixture because its SetUp trusts the test CA. The route exists and the server
// runs, so the certificate is what is left to fail.
TEST(SockEmailSignup, AServerWhoseCertificateIsNotTrustedIsAFailure)
{
    HttpsServer server;
    ASSERT_TRUE(server.IsRunning());
    server.SetRoute(kPath, HttpsServer::Route());
    ScopedRecordingAlerts alerts;
    ScopedEnv maker("PAGELARK_MAKER_SITE", server.Url(QString()));
    RecordingSignup signup;
    ASSERT_TRUE(
        signup.SignUp(QStringLiteral("Ada"), QString(), QStringLiteral("ada@example.com"), QStringLiteral("P")));
    EXPECT_TRUE(WaitUntil([&] { return signup.finished > 0; }));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Your email could not be added to our mailing list."));
    // Only the word is required; the full text is printed if it is absent.
    EXPECT_TRUE(alerts->shown[0].explanation.contains(QStringLiteral("certificate")))
        << alerts->shown[0].explanation.toStdString();
}

// Starts the request directly, since signUpAt would wait for a finish that must not come here.
TEST_F(SockEmailSignupTest, CloseSafelyDropsTheRequestWithoutAWord)
{
    RecordingSignup signup;
    ScopedEnv maker("PAGELARK_MAKER_SITE", QStringLiteral("https://127.0.0.1:%1").arg(server.SilentPort()));
    signup.TimeOutMilliseconds = 300;
    ASSERT_TRUE(
        signup.SignUp(QStringLiteral("Ada"), QString(), QStringLiteral("ada@example.com"), QStringLiteral("P")));
    // The second call finds nothing left to drop and must be harmless.
    signup.CloseSafely();
    signup.CloseSafely();
    EXPECT_FALSE(signup.Busy());
    // Well past the time-out: nothing came.
    WaitUntil([] { return false; }, 800);
    // Dropping a request also skips the finish callback, so an owner cannot count on it after
    // CloseSafely.
    EXPECT_EQ(signup.finished, 0);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST(SockEmailSignup, ChecksTheNameThenTheAddressAndSendsNothingWhenEitherFails)
{
    const QString missingName = QStringLiteral("Please enter your name into the name field.");
    const QString missingEmail = QStringLiteral("Please enter your email into the email field.");
    const QString invalid = QStringLiteral("Please enter a valid email address.");
    // The second row has neither name nor address and expects the name message, which fixes the
    // order of the checks. Blanks and tabs count as empty, and text that merely contains an
    // address is invalid.
    const std::tuple<QString, QString, QString> cases[] = {
        { QString(), QStringLiteral("ada@example.com"), missingName },
        { QStringLiteral("   "), QString(), missingName },
        { QStringLiteral("Ada"), QString(), missingEmail },
        { QStringLiteral("Ada"), QStringLiteral("  \t "), missingEmail },
        { QStringLiteral("Ada"), QStringLiteral("ada"), invalid },
        { QStringLiteral("Ada"), QStringLiteral("write to ada@example.com please"), invalid },
        { QStringLiteral("Ada"), QStringLiteral("ada@example.com, bob@example.com"), invalid },
        { QStringLiteral("Ada"), QStringLiteral("ada@example"), invalid },
    };
    for (const auto &[name, email, message] : cases) {
        SCOPED_TRACE((name + u'|' + email).toStdString());
        ScopedRecordingAlerts alerts;
        // Nowhere to send to: a request that started would fail loudly.
        ScopedEnv maker("PAGELARK_MAKER_SITE", QStringLiteral("https://127.0.0.1:%1").arg(closedPort()));
        // Declared last, so it is destroyed before the variable and the recorder it uses.
        RecordingSignup signup;
        EXPECT_FALSE(signup.SignUp(name, QString(), email, QStringLiteral("Pagelark")));
        EXPECT_FALSE(signup.Busy());
        ASSERT_EQ(alerts->shown.size(), 1);
        // A refused input has this message; a request that failed has "Your email could not be
        // added to our mailing list."
        EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Could not sign you up to our mailing list."));
        EXPECT_EQ(alerts->shown[0].explanation, message);
    }
}

TEST(SockEmailSignup, AnAddressIsTheWholeText)
{
    // The last label needs more than one letter: "c" fails, "photography" passes. Surrounding
    // blanks, brackets, a final dot or a second line make the text invalid, so callers must trim
    // first.
    const std::pair<const char *, bool> cases[] = {
        { "ada@example.com", true },
        { "ADA@EXAMPLE.COM", true },
        { "a.b+c_d%e-f@x-y.example.org", true },
        { "ada@example.photography", true },
        { "ada@example.c", false },
        { " ada@example.com", false },
        { "ada@example.com.", false },
        { "<ada@example.com>", false },
        { "ada@@example.com", false },
        { "ada@example.com\nx", false },
        { "", false },
    };
    for (const auto &[text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SockEmailSignup::IsEmailAddress(QString::fromUtf8(text)), valid);
    }
}

TEST(SockEmailSignup, SplitsTheNameIntoFirstAndLast)
{
    struct Case
    {
        QString name, last, email, product;
        QString fname, lname, address;
    };
    // The first word becomes fname and the rest lname, unless a last name is given: "Ada King"
    // with " Byron " yields Ada and Byron, and King is dropped. Names and address are trimmed, but
    // the product goes out unchanged, blanks included.
    const Case cases[] = {
        { QStringLiteral("Ada King Lovelace"), QString(), QStringLiteral("a@b.cd"), QStringLiteral("Pagelark"),
          QStringLiteral("Ada"), QStringLiteral("King Lovelace"), QStringLiteral("a@b.cd") },
        { QStringLiteral("Ada"), QString(), QStringLiteral("a@b.cd"), QStringLiteral("Pagelark"), QStringLiteral("Ada"),
          QString(), QStringLiteral("a@b.cd") },
        { QStringLiteral("Ada King"), QStringLiteral(" Byron "), QStringLiteral("a@b.cd"), QStringLiteral("Pagelark"),
          QStringLiteral("Ada"), QStringLiteral("Byron"), QStringLiteral("a@b.cd") },
        { QStringLiteral("  Ada   King  "), QString(), QStringLiteral("  a@b.cd\t"), QStringLiteral(" Page lark "),
          QStringLiteral("Ada"), QStringLiteral("King"), QStringLiteral("a@b.cd") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Dictionary<QString> form = SockEmailSignup::FormFields(c.name, c.last, c.email, c.product);
        EXPECT_EQ(form.Value(QStringLiteral("fname")), c.fname);
        EXPECT_EQ(form.Value(QStringLiteral("lname")), c.lname);
        EXPECT_EQ(form.Value(QStringLiteral("email")), c.address);
        EXPECT_EQ(form.Value(QStringLiteral("p")), c.product);
    }
}

} // namespace
