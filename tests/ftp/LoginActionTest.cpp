/*
 * Tests the login as a plain state machine, without a socket: reply codes go into LoginAction one
 * at a time, and the commands it hands back are recorded. RunLogin performs that exchange and
 * returns an Outcome, while the FTPStatus passed in collects what the login learns about the
 * session. The tests compare both, for logins in clear and over TLS and for refusals at the
 * different steps.
 */
#include "ftp/LoginAction.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Outcome
{
    QStringList sent;
    // Stays false when the codes run out while the action still has a command to send.
    bool finished = false;
    bool failed = false;
    int lastCode = 0;
};

// Feeds the replies in turn (the first is the greeting) and records the commands the action sends.
Outcome RunLogin(bool secure, const QList<int> &codes, FTPStatus &status, const QString &password = u"pw"_s)
{
    auto action = MakeFTP<LoginAction>(u"user"_s, password, secure);
    Outcome outcome;
    for (int code : codes) {
        FTPCommandPtr next;
        QString message;
        const bool goOn =
            action->ProcessResponse(status, std::make_shared<FTPResponse>(code, u"text"_s), next, message);
        // The action is over when it returns false or gives no next command. Neither tells success
        // from failure, which is why Failed() is asked afterwards.
        if (!goOn || !next) {
            outcome.finished = true;
            break;
        }
        outcome.sent << next->Text();
    }
    outcome.failed = action->Failed();
    outcome.lastCode = action->LastResponse() ? action->LastResponse()->Code() : 0;
    return outcome;
}

} // namespace

TEST(LoginAction, PlainAndSecureLogins)
{
    FTPStatus plain;
    // The 220 brings USER, 331 brings PASS, 230 brings PWD, and 257 ends the login without another
    // command.
    Outcome outcome = RunLogin(false, { 220, 331, 230, 257 }, plain);
    EXPECT_EQ(outcome.sent, QStringList({ u"USER user"_s, u"PASS pw"_s, u"PWD"_s }));
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(plain.LoggedIn());

    FTPStatus secure;
    // The codes 234, 200 and 200 accept AUTH, PBSZ and PROT P. After that the sequence is that of
    // the plain login.
    outcome = RunLogin(true, { 220, 234, 200, 200, 331, 230, 257 }, secure);
    EXPECT_EQ(outcome.sent,
              QStringList({ u"AUTH TLS"_s, u"PBSZ 0"_s, u"PROT P"_s, u"USER user"_s, u"PASS pw"_s, u"PWD"_s }));
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(secure.DataProtected());
}

TEST(LoginAction, RefusedProtPFallsBackToClearData)
{
    FTPStatus status;
    // The 534 refuses PROT P and the next 200 accepts PROT C. The login goes on over TLS, but the
    // status must then report the data connections as unprotected.
    const Outcome outcome = RunLogin(true, { 220, 234, 200, 534, 200, 331, 230, 257 }, status);
    EXPECT_EQ(
        outcome.sent,
        QStringList({ u"AUTH TLS"_s, u"PBSZ 0"_s, u"PROT P"_s, u"PROT C"_s, u"USER user"_s, u"PASS pw"_s, u"PWD"_s }));
    EXPECT_FALSE(outcome.failed);
    EXPECT_FALSE(status.DataProtected());
}

TEST(LoginAction, RefusalAtEachStepFailsWithThatReply)
{
    struct Case
    {
        bool secure;
        QList<int> codes;
        // Counts the refused command too. For 220, 234, 200, 534, 500 the action has sent AUTH,
        // PBSZ, PROT P and PROT C, which makes 4.
        int sentBeforeFailure;
    };
    const Case cases[] = {
        { true, { 220, 502 }, 1 }, // AUTH
        { true, { 220, 234, 500 }, 2 }, // PBSZ
        { true, { 220, 234, 200, 534, 500 }, 4 }, // PROT C after a refused PROT P
        { false, { 220, 530 }, 1 }, // USER
        { false, { 220, 331, 530 }, 2 }, // PASS
        { true, { 220, 234, 200, 200, 331, 530 }, 5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.codes));
        FTPStatus status;
        const Outcome outcome = RunLogin(c.secure, c.codes, status);
        EXPECT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.sent.size(), c.sentBeforeFailure);
        // The reply kept as the last one must be the refusal itself, since it is what can be shown
        // as the reason.
        EXPECT_EQ(outcome.lastCode, c.codes.last());
        EXPECT_FALSE(status.LoggedIn());
    }
}

TEST(LoginAction, UserAcceptedWithoutPasswordAndEmptyPassword)
{
    FTPStatus status;
    Outcome outcome = RunLogin(false, { 220, 230 }, status);
    // A 230 straight after USER ends the action with neither PASS nor PWD sent.
    EXPECT_EQ(outcome.sent, QStringList({ u"USER user"_s }));
    EXPECT_FALSE(outcome.failed);
    EXPECT_FALSE(status.LoggedIn());

    // A fresh status, so nothing from the first login carries over.
    FTPStatus other;
    outcome = RunLogin(false, { 220, 331, 230 }, other, QString());
    // An empty password is still sent, as a bare PASS without a trailing blank.
    EXPECT_EQ(outcome.sent.value(1), u"PASS"_s);
}
