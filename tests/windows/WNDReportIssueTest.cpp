#include "windows/WNDReportIssue.h"

#include "app/RuntimeExceptionPlus.h"
#include "app/ui/AppQuit.h"
#include "app/ui/AppShell.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"
#include "tests/support/ScopedEnv.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/SecondaryWindows.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The mail links handed to the desktop during the test.
class CapturedMail
{
public:
    CapturedMail()
    {
        WNDReportIssue::SetMailOpener([this](const QUrl &link) { links << link; });
    }
    ~CapturedMail() { WNDReportIssue::SetMailOpener({}); }
    QList<QUrl> links;
};

QString decoded(const QString &encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

TEST(WNDReportIssue, EncodeUrlKeepsOnlyLettersAndDigits)
{
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("AZaz09"), QStringLiteral("AZaz09") },
        { QStringLiteral(" \r\n"), QStringLiteral("%20%0D%0A") },
        { QStringLiteral("a@b.c-d?e&f"), QStringLiteral("a%40b%2Ec%2Dd%3Fe%26f") },
        { QStringLiteral("_~+%"), QStringLiteral("%5F%7E%2B%25") },
        { QStringLiteral("\u00E9"), QStringLiteral("%C3%A9") },
        { QStringLiteral("\U0001F600"), QStringLiteral("%F0%9F%98%80") },
        { QString(), QString() },
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(WNDReportIssue::encodeURL(text), expected);
        EXPECT_EQ(decoded(expected), text);
    }
}

TEST(WNDReportIssue, RemoveSecretsMasksPasswordsOnly)
{
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("ftp://ann:s3cret@example.com/site"), QStringLiteral("ftp://ann:***@example.com/site") },
        { QStringLiteral("at https://u:p%40ss@h/x and more"), QStringLiteral("at https://u:***@h/x and more") },
        { QStringLiteral("sent PASS hunter2 then\nQUIT"), QStringLiteral("sent PASS ***\nQUIT") },
        { QStringLiteral("https://example.com:8080/a@b"), QStringLiteral("https://example.com:8080/a@b") },
        { QStringLiteral("user ann@example.com"), QStringLiteral("user ann@example.com") },
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(WNDReportIssue::RemoveSecrets(text), expected);
    }
}

// The report of an exception raised in an event handler: the window shows, the user describes what
// happened and sends; the program then goes on handling events.
TEST(WNDReportIssue, AnExceptionInAnEventHandlerBecomesAMailAndTheProgramGoesOn)
{
    ScopedEnv site("PAGELARK_MAKER_SITE", QStringLiteral("https://www.maker.example"));
    ScopedRecordingAlerts alerts;
    CapturedMail mail;
    const AppShell::Windows saved = AppShell::Hooks();
    SecondaryWindows::InstallHooks();
    AppShell shell;
    EventGuard::SetUnhandledHandler([&](std::exception_ptr error) { shell.Event_UnhandledException(error); });

    bool windowSeen = false;
    WhenShown<WNDReportIssue>([&](WNDReportIssue *window) {
        windowSeen = true;
        EXPECT_TRUE(window->isModal());
        window->bodyFld->setPlainText(QStringLiteral("I pressed Apply\non a page & then\u2026"));
        window->ok->click();
    });
    QTimer::singleShot(0, [] {
        EventGuard::Run([] {
            try {
                throw IOException(QStringLiteral("Could not write ftp://ann:pw@host/x"));
            } catch (RuntimeException &error) {
                RuntimeExceptionPlus::Cascade(error, QStringLiteral("WNDMain.ApplyChanges"));
            }
        });
    });
    bool laterEventRan = false;
    QTimer::singleShot(50, [&] { laterEventRan = true; });
    EXPECT_TRUE(WaitUntil([&] { return laterEventRan && !mail.links.isEmpty(); }));
    EventGuard::SetUnhandledHandler({});
    AppShell::Hooks() = saved;

    EXPECT_TRUE(windowSeen);
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_EQ(VisibleWindow<WNDReportIssue>(), nullptr);
    ASSERT_EQ(mail.links.size(), 1);
    const QUrl link = mail.links.first();
    EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(decoded(link.path(QUrl::FullyEncoded)), QStringLiteral("support@maker.example"));
    const QString query = link.query(QUrl::FullyEncoded);
    ASSERT_TRUE(query.startsWith(QStringLiteral("subject=")));
    const qsizetype bodyAt = query.indexOf(QStringLiteral("&body="));
    ASSERT_GT(bodyAt, 0);
    EXPECT_EQ(decoded(query.mid(8, bodyAt - 8)),
              QCoreApplication::applicationFilePath().section(u'/', -1) + u' ' +
                  QCoreApplication::applicationVersion() + QStringLiteral(" bug report"));
    const QString body = decoded(query.mid(bodyAt + 6));

    EXPECT_TRUE(body.startsWith(QStringLiteral("Issue: RUNTIME EXC:IOException\r\nWNDMain.ApplyChanges\n- QV:\n#0 ")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("\rMessage: Could not write ftp://ann:***@host/x\r")));
    EXPECT_FALSE(body.contains(QStringLiteral("pw@")));
    EXPECT_TRUE(body.contains(QStringLiteral("\rLocation: Unknown Source\r\rBuild Date: ")));
    EXPECT_TRUE(body.contains(QStringLiteral("\rOS: ") + QSysInfo::prettyProductName()));
    EXPECT_TRUE(body.contains(QStringLiteral("\rCPU: ") + QSysInfo::currentCpuArchitecture()));
    EXPECT_TRUE(body.endsWith(QStringLiteral("\r\rDescription: I pressed Apply\non a page & then\u2026")));
    // The call stack is the running program's: it passes through the event handler's guard.
    const QString stack = body.section(QStringLiteral("- QV:\n"), 1).section(QStringLiteral("\rMessage: "), 0, 0);
    EXPECT_GT(stack.count(u'\n'), 3) << stack.toStdString();
}

TEST(WNDReportIssue, AnErrorWhileTheReportShowsOpensNoSecondWindow)
{
    ScopedRecordingAlerts alerts;
    CapturedMail mail;
    const AppShell::Windows saved = AppShell::Hooks();
    SecondaryWindows::InstallHooks();
    AppShell shell;
    EventGuard::SetUnhandledHandler([&](std::exception_ptr error) { shell.Event_UnhandledException(error); });

    int windows = 0;
    WhenShown<WNDReportIssue>([&](WNDReportIssue *first) {
        ++windows;
        // Answers any second report window, had one opened.
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *other = qobject_cast<WNDReportIssue *>(widget);
                if (other && other != first && other->isVisible()) {
                    ++windows;
                    other->cancel->click();
                }
            }
        });
        watch.start();
        // The same fault again, as a failing paint would raise it, while the report is up.
        EventGuard::Run([] { throw NilObjectException(QStringLiteral("again")); });
        WaitUntil([] { return false; }, 300);
        first->ok->click();
    });
    EventGuard::Run([] { throw NilObjectException(QStringLiteral("first")); });
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(mail.links.size(), 1);

    // Once the window has gone, the next error is reported again.
    WhenShown<WNDReportIssue>([&](WNDReportIssue *window) {
        ++windows;
        window->cancel->click();
    });
    EventGuard::Run([] { throw NilObjectException(QStringLiteral("later")); });
    EXPECT_EQ(windows, 2);
    EventGuard::SetUnhandledHandler({});
    AppShell::Hooks() = saved;
}

TEST(WNDReportIssue, CancelAndTheCloseBoxSendNothing)
{
    CapturedMail mail;
    for (bool closeBox : { false, true }) {
        SCOPED_TRACE(closeBox);
        WhenShown<WNDReportIssue>([closeBox](WNDReportIssue *window) {
            window->bodyFld->setPlainText(QStringLiteral("text"));
            if (closeBox)
                window->close();
            else
                window->cancel->click();
        });
        WNDReportIssue window;
        window.askToSend(RuntimeException(QStringLiteral("x")), QStringLiteral("Unknown Source"));
        EXPECT_FALSE(window.okayToSend());
        EXPECT_FALSE(window.isVisible());
    }
    EXPECT_TRUE(mail.links.isEmpty());
}

// Return and Space press the focused button, not the default E-mail Report.
TEST(WNDReportIssue, KeysPressTheFocusedButton)
{
    struct Case
    {
        const char *name;
        QPushButton *WNDReportIssue::*button;
        Qt::Key key;
        bool mailed;
        bool quit;
    };
    const Case cases[] = {
        { "Return on Cancel", &WNDReportIssue::cancel, Qt::Key_Return, false, false },
        { "Enter on Quit", &WNDReportIssue::PushButton1, Qt::Key_Enter, false, true },
        { "Space on Cancel", &WNDReportIssue::cancel, Qt::Key_Space, false, false },
        { "Return on E-mail Report", &WNDReportIssue::ok, Qt::Key_Return, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedMail mail;
        bool quit = false;
        AppQuit::SetHandler([&quit] { quit = true; });
        bool reached = false;
        WhenShown<WNDReportIssue>([&](WNDReportIssue *window) {
            reached = TabTo(window, window->bodyFld, window->*c.button);
            if (!reached)
                return window->cancel->click();
            QTest::keyClick(QApplication::focusWidget(), c.key);
            if (window->isVisible())
                window->cancel->click();
        });
        WNDReportIssue window;
        window.askToSend(RuntimeException(QStringLiteral("x")), QStringLiteral("Unknown Source"));
        AppQuit::SetHandler({});
        EXPECT_TRUE(reached);
        EXPECT_EQ(mail.links.size(), c.mailed ? 1 : 0);
        EXPECT_EQ(quit, c.quit);
    }
}

TEST(WNDReportIssue, ALongReportIsCutAtAMarkerAndTheLinkStaysShort)
{
    RuntimeException error(QStringLiteral("boom"));
    QStringList stack;
    for (int i = 0; i < 2000; ++i)
        stack << QStringLiteral("#%1 SomeClass::someFunction(int, QString const&)+0x1f (pagelark)").arg(i);

    const QString body = WNDReportIssue::ComposeBody(error, QStringLiteral("Here"), stack, QStringLiteral("typed"));
    const QUrl link = WNDReportIssue::MailLink(QStringLiteral("s@x.example"), QStringLiteral("subject"), body);
    EXPECT_LE(link.toString(QUrl::FullyEncoded).size(), WNDReportIssue::kMaxMailLink);
    EXPECT_TRUE(body.contains(QStringLiteral("#0 SomeClass")));
    EXPECT_TRUE(body.contains(QStringLiteral(" more frames]\rMessage: boom\r")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("Description: typed")));

    // A description too long for any link: the report is cut at its end, with the marker.
    const QString longText(20000, u'\u00E9');
    const QString cut = WNDReportIssue::ComposeBody(error, QStringLiteral("Here"), stack, longText);
    EXPECT_LE(WNDReportIssue::MailLink(QStringLiteral("s@x.example"), QStringLiteral("subject"), cut)
                  .toString(QUrl::FullyEncoded)
                  .size(),
              WNDReportIssue::kMaxMailLink);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\n[report cut here: too long for a mail link]")));
    EXPECT_TRUE(cut.contains(QStringLiteral("Description: \u00E9\u00E9")));

    // A short stack is kept whole.
    const QString whole = WNDReportIssue::ComposeBody(error, QString(), stack.mid(0, 3), QString());
    EXPECT_TRUE(whole.contains(QStringLiteral("#2 SomeClass")));
    EXPECT_FALSE(whole.contains(QStringLiteral("cut here")));
    EXPECT_TRUE(whole.contains(QStringLiteral("\rLocation: \r\r")));
    EXPECT_TRUE(whole.endsWith(QStringLiteral("Description: ")));
}

} // namespace
