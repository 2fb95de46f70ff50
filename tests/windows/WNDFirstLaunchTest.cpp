/*
 * Runs the first-launch window through greeting, sign-up, closing and start-up, with preferences
 * and data kept in a temporary folder. Sign Up starts a request through the window's HTTPSignup,
 * and while that is busy, closing asks whether to cancel it. Start asks about an address that was
 * typed but not sent, unless Sign Up was pressed before. Alerts are answered from a prepared list,
 * except in the Escape test, which puts up real message boxes. A closed window is deleted later,
 * from the event loop, so tests wait until Existing returns null.
 */
#include "windows/WNDFirstLaunch.h"

#include "app/Preferences.h"
#include "app/ui/AppShell.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "controls/InstructionalSingleLineEditField.h"
#include "controls/LinkText.h"
#include "framework/Alerts.h"
#include "framework/ui/MessageBoxAlerts.h"
#include "sitedb/DBGlobals.h"
#include "tests/support/HttpsServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/SecondaryWindows.h"
#include "windows/SockEmailSignup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A reserved name under .example, used only to build links; tests that send something set a local
// server instead.
const QString kSite = QStringLiteral("https://www.maker.example");

// Real message boxes for as long as it lives, then the recorder again.
class ShownAlerts
{
public:
    explicit ShownAlerts(RecordingAlerts &recorder)
        : m_recorder(recorder)
    {
        // Alerts are installed globally, so code that raises one needs no knowledge of the swap.
        Alerts::Install(std::make_shared<MessageBoxAlerts>());
    }
    ~ShownAlerts()
    {
        // The deleter does nothing because the recorder belongs to someone else; an ordinary
        // shared_ptr would delete it a second time.
        Alerts::Install(std::shared_ptr<Alerts>(&m_recorder, [](Alerts *) {}));
    }
    Q_DISABLE_COPY(ShownAlerts)

private:
    // Must outlive this object, since the destructor installs it again.
    RecordingAlerts &m_recorder;
};

// What Escape did to the message box that showed.
struct EscapeSeen
{
    QString message;
    bool answered = false;
};

// Presses Escape in the next message box as a user does, on its focused control. A box that does
// not answer it is dismissed unanswered, so the test goes on.
QTimer *EscapeInTheBox(EscapeSeen &seen)
{
    // Only arranges the key press and returns; the lambda runs once a box shows. It writes through
    // the reference, so seen must live until the box is gone.
    return WhenShown<QMessageBox>([&seen](QMessageBox *box) {
        seen.message = box->text();
        // The focus arrives some time after the box is shown, and a key sent earlier could miss
        // the control that would have it.
        EXPECT_TRUE(QTest::qWaitFor([box] { return QGuiApplication::focusWindow() == box->windowHandle(); }, 2000));
        QWidget *focus = QApplication::focusWidget();
        // If the focus is on nothing, or in another window, the key goes to the box itself.
        QTest::keyClick(focus && focus->window() == box ? focus : box, Qt::Key_Escape);
        seen.answered = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
        // A box left open would block the code that raised it and hang the test. answered stays
        // false, so the test still fails.
        if (!seen.answered)
            box->done(0);
    });
}

class WNDFirstLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window lists itself in the Window menu.
        MenuBar1::Instance();
        // Drops whatever an earlier test left in memory before the test settings are put in place.
        Preferences::Reset();
        Preferences::TestSetup();
    }
    void TearDown() override
    {
        // Deletes nothing when the window has already gone. It runs before the members below are
        // destroyed, so a remaining window still has its environment and recorder.
        delete WNDFirstLaunch::Existing();
        Preferences::Reset();
    }

    WNDFirstLaunch *openWindow()
    {
        WNDFirstLaunch *window = WNDFirstLaunch::Instance();
        window->show();
        return window;
    }

    // Comes first because the next two members take paths from it. Destruction runs backwards, so
    // the variables are restored before the folder goes.
    TempFolder home;
    ScopedEnv data { "XDG_DATA_HOME", home.file(QStringLiteral("data")) };
    ScopedEnv config { "XDG_CONFIG_HOME", home.file(QStringLiteral("config")) };
    ScopedEnv maker { "PAGELARK_MAKER_SITE", kSite };
    ScopedRecordingAlerts alerts;
};

TEST_F(WNDFirstLaunchTest, OpeningGreetsStoresTheFlagAndLinksTheMakersPages)
{
    // Read before the window opens, so that the next check shows it was opening that stored the
    // flag.
    EXPECT_FALSE(Preferences::BooleanValue(QStringLiteral("Asked_For_Email"), false));
    WNDFirstLaunch *window = openWindow();
    EXPECT_TRUE(Preferences::BooleanValue(QStringLiteral("Asked_For_Email"), false));
    EXPECT_EQ(window->StaticText1->text(), QStringLiteral("Thank you for trying Pagelark"));
    EXPECT_EQ(window->size(), QSize(489, 561));
    EXPECT_EQ(window->BtnOK->text(), QStringLiteral("Start"));
    EXPECT_TRUE(window->BtnOK->isDefault());
    EXPECT_FALSE(window->ProgressWheel1->isVisible());

    // The privacy link is plain; the others carry campaign parameters that differ only in the last
    // value.
    const std::pair<LinkText *, QString> links[] = {
        { window->LinkText1, kSite + QStringLiteral("/privacy.php") },
        { window->StaticText6,
          kSite + QStringLiteral("/twitter/index.php?utm_source=Pagelark&utm_medium=software&utm_campaign=twitter") },
        { window->StaticText61,
          kSite + QStringLiteral("/facebook/index.php?utm_source=Pagelark&utm_medium=software&utm_campaign=facebook") },
        { window->StaticText611,
          kSite + QStringLiteral("/blog/index.php?utm_source=Pagelark&utm_medium=software&utm_campaign=blog") },
        { window->StaticText6111,
          kSite + QStringLiteral("/forums/?utm_source=Pagelark&utm_medium=software&utm_campaign=forums") },
    };
    for (const auto &[link, url] : links) {
        SCOPED_TRACE(link->text().toStdString());
        EXPECT_EQ(link->sURL(), url);
        EXPECT_TRUE(link->text().startsWith(QStringLiteral("www.maker.example/")) || link == window->LinkText1);
    }
}

TEST_F(WNDFirstLaunchTest, ARefusedSignUpLeavesTheButtonReady)
{
    WNDFirstLaunch *window = openWindow();
    // Both fields show their hints: the hint is never sent as a name.
    window->btnSignUp->click();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].explanation, QStringLiteral("Please enter your name into the name field."));
    EXPECT_TRUE(window->btnSignUp->isEnabled());
    EXPECT_FALSE(window->ProgressWheel1->isVisible());

    // setText replaces the hint with a real value, which moves the refusal on from the name to the
    // address.
    window->txtFirstName->setText(QStringLiteral("Ada"));
    window->txtEmail->setText(QStringLiteral("not an address"));
    window->btnSignUp->click();
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown[1].explanation, QStringLiteral("Please enter a valid email address."));
    // Sign Up was pressed, so Start asks nothing more and closes.
    window->BtnOK->click();
    // Still the two refusals from before: Start added no question, even though an unsent address
    // is in the field.
    EXPECT_EQ(alerts->shown.size(), 2);
    EXPECT_TRUE(WaitUntil([] { return WNDFirstLaunch::Existing() == nullptr; }));
}

TEST_F(WNDFirstLaunchTest, StartWithAnUnsentAddressAsksFirst)
{
    WNDFirstLaunch *window = openWindow();
    window->txtFirstName->setText(QStringLiteral("Ada"));
    // Not blank, so Start asks, but not valid either, so the sign-up is refused without any
    // request.
    window->txtEmail->setText(QStringLiteral("  bad address "));
    // "Yes" presses Sign Up (refused here) and keeps the window.
    alerts->answers = { AlertButton::Action };
    window->BtnOK->click();
    // One click yields both: the question first, then the refusal from the Sign Up it pressed.
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Do you want to subscribe to our mailing list."));
    EXPECT_EQ(alerts->shown[0].actionCaption, QStringLiteral("Yes"));
    EXPECT_EQ(alerts->shown[0].alternateCaption, QStringLiteral("No"));
    EXPECT_EQ(alerts->shown[1].explanation, QStringLiteral("Please enter a valid email address."));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->SignUpPressed());
    // The window remembers that Sign Up was pressed. A fresh one is needed, or Start would close
    // without asking.
    delete window;

    // "No" closes; a dismissed question keeps the window.
    window = openWindow();
    window->txtEmail->setText(QStringLiteral("ada@example.com"));
    alerts->shown.clear();
    // One answer for each of the two clicks below, used in order.
    alerts->answers = { AlertButton::Cancel, AlertButton::Alternate };
    window->BtnOK->click();
    EXPECT_TRUE(window->isVisible());
    window->BtnOK->click();
    EXPECT_EQ(alerts->shown.size(), 2);
    EXPECT_TRUE(WaitUntil([] { return WNDFirstLaunch::Existing() == nullptr; }));

    // An address of blanks only: no question.
    window = openWindow();
    window->txtEmail->setText(QStringLiteral("   "));
    alerts->shown.clear();
    window->BtnOK->click();
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_TRUE(WaitUntil([] { return WNDFirstLaunch::Existing() == nullptr; }));
}

TEST_F(WNDFirstLaunchTest, ClosingDuringASignUpAsksAndCanCancelIt)
{
    HttpsServer server;
    ASSERT_TRUE(server.IsRunning());
    // Hides the fixture's value until the end of the test. The silent port keeps the request
    // pending, so the window can be closed in the middle of it.
    ScopedEnv silent("PAGELARK_MAKER_SITE", QStringLiteral("https://127.0.0.1:%1").arg(server.SilentPort()));
    WNDFirstLaunch *window = openWindow();
    window->txtFirstName->setText(QStringLiteral("Ada Lovelace"));
    window->txtEmail->setText(QStringLiteral("ada@example.com"));
    window->btnSignUp->click();
    // Disabled while the request runs, so a second one cannot be started over it.
    EXPECT_FALSE(window->btnSignUp->isEnabled());
    EXPECT_TRUE(window->ProgressWheel1->isVisible());
    EXPECT_TRUE(alerts->shown.isEmpty());

    // "OK" keeps the window and the request.
    alerts->answers = { AlertButton::Action };
    // The menu command goes through the same question as Start, which is pressed further down.
    EXPECT_TRUE(MenuHandlers::Dispatch(QStringLiteral("FileClose"), window));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Your email is being added to our newsletter."));
    EXPECT_EQ(alerts->shown[0].alternateCaption, QStringLiteral("Cancel Signup"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->HTTPSignup->Busy());

    // "Cancel Signup" closes, and nothing of the request follows.
    alerts->answers = { AlertButton::Alternate };
    window->BtnOK->click();
    EXPECT_TRUE(WaitUntil([] { return WNDFirstLaunch::Existing() == nullptr; }));
    // Keeps events running a little longer, so a late alert from the dropped request would be
    // seen.
    WaitUntil([] { return false; }, 300);
    // The two close questions and no more; a reported failure would make three.
    EXPECT_EQ(alerts->shown.size(), 2);
}

TEST_F(WNDFirstLaunchTest, ASignUpThatEndsHidesTheWheelAndKeepsSignUpDisabled)
{
    HttpsServer server;
    ASSERT_TRUE(server.IsRunning());
    HttpsServer::TrustTestCA();
    server.SetRoute(QStringLiteral("/order/inApp_AddToMailingList.php"), HttpsServer::Route());
    // Must be set before Sign Up is clicked. With an empty prefix the request goes to the route
    // just registered.
    ScopedEnv site("PAGELARK_MAKER_SITE", server.Url(QString()));
    WNDFirstLaunch *window = openWindow();
    window->txtFirstName->setText(QStringLiteral("Ada"));
    window->txtEmail->setText(QStringLiteral("ada@example.com"));
    window->btnSignUp->click();
    // The wheel is the visible sign of the end, and the alert has to be there by the time it is
    // hidden.
    EXPECT_TRUE(WaitUntil([&] { return !window->ProgressWheel1->isVisible(); }));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Thank you for signing up to our mailing list."));
    // Unlike after a refusal, where the button stays enabled for another try: the address has been
    // accepted.
    EXPECT_FALSE(window->btnSignUp->isEnabled());
    // Done: Start closes without a question.
    window->BtnOK->click();
    EXPECT_TRUE(WaitUntil([] { return WNDFirstLaunch::Existing() == nullptr; }));
    EXPECT_EQ(alerts->shown.size(), 1);
}

// Return, Enter and Space press the focused push button; Return in a field presses the default
// button, Start.
TEST_F(WNDFirstLaunchTest, KeysPressTheFocusedButtonAndReturnInAFieldStarts)
{
    struct Case
    {
        const char *name;
        int focus; // 0 the e-mail field, 1 Sign Up, 2 Start
        Qt::Key key;
        bool signUp;
    };
    // The alert tells which button was pressed. Return in the e-mail field must act as Start, not
    // as the nearby Sign Up.
    const Case cases[] = {
        { "Return on Sign Up", 1, Qt::Key_Return, true }, { "Enter on Sign Up", 1, Qt::Key_Enter, true },
        { "Space on Sign Up", 1, Qt::Key_Space, true },   { "Return in the e-mail field", 0, Qt::Key_Return, false },
        { "Return on Start", 2, Qt::Key_Return, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WNDFirstLaunch *window = openWindow();
        // The first name stays empty, so Sign Up is refused at once and no request is made.
        window->txtEmail->setText(QStringLiteral("ada@example.com"));
        QWidget *const targets[] = { window->txtEmail, window->btnSignUp, window->BtnOK };
        ASSERT_TRUE(TabTo(window, window->txtFirstName, targets[c.focus]));
        alerts->shown.clear();
        // The question of Start, if it comes, is dismissed: the window stays.
        alerts->answers = { AlertButton::Cancel };
        QTest::keyClick(QApplication::focusWidget(), c.key);
        ASSERT_EQ(alerts->shown.size(), 1);
        // Sign Up refuses the empty name; Start asks about the unsent address.
        EXPECT_EQ(alerts->shown[0].message,
                  c.signUp ? QStringLiteral("Could not sign you up to our mailing list.")
                           : QStringLiteral("Do you want to subscribe to our mailing list."));
        // Also shows that a refused sign-up counts as pressed, while asking the question does not.
        EXPECT_EQ(window->SignUpPressed(), c.signUp);
        EXPECT_TRUE(window->isVisible());
        // The next round needs a window that does not remember Sign Up.
        delete window;
    }
}

// Escape in the unsent-address question answers No, which closes the window; in the close question
// during a sign-up it keeps the window and the request.
TEST_F(WNDFirstLaunchTest, EscapeAnswersTheQuestionsWithTheirWayOut)
{
    HttpsServer server;
    ASSERT_TRUE(server.IsRunning());
    ScopedEnv silent("PAGELARK_MAKER_SITE", QStringLiteral("https://127.0.0.1:%1").arg(server.SilentPort()));
    // Needed because the recorder answers without showing a box, and Escape has to reach a real
    // one.
    ShownAlerts shownAlerts(*alerts);
    {
        SCOPED_TRACE("the unsent address");
        WNDFirstLaunch *window = openWindow();
        window->txtEmail->setText(QStringLiteral("ada@example.com"));
        ASSERT_TRUE(TabTo(window, window->txtFirstName, window->txtEmail));
        EscapeSeen seen;
        // Arranged before the key press, which does not return while the question is open.
        EscapeInTheBox(seen);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(seen.message, QStringLiteral("Do you want to subscribe to our mailing list."));
        EXPECT_TRUE(seen.answered);
        EXPECT_TRUE(WaitUntil([] { return WNDFirstLaunch::Existing() == nullptr; }));
    }
    {
        SCOPED_TRACE("the close question");
        WNDFirstLaunch *window = openWindow();
        window->txtFirstName->setText(QStringLiteral("Ada"));
        window->txtEmail->setText(QStringLiteral("ada@example.com"));
        window->btnSignUp->click();
        ASSERT_TRUE(window->HTTPSignup->Busy());
        EscapeSeen seen;
        EscapeInTheBox(seen);
        window->BtnOK->click();
        EXPECT_EQ(seen.message, QStringLiteral("Your email is being added to our newsletter."));
        EXPECT_TRUE(seen.answered);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->HTTPSignup->Busy());
        // Ends the pending request, so that nothing of it remains when TearDown deletes the
        // window.
        window->HTTPSignup->CloseSafely();
    }
}

// Start-up shows the window once per settings file: the flag reaches the file at quit, and the next
// start does not show the window.
TEST_F(WNDFirstLaunchTest, ShownAtTheFirstStartOnly)
{
    // Removes the settings made by SetUp, so that start-up loads its own from the empty folder.
    Preferences::Reset();
    // A copy, put back at the end, because the hooks are shared by the whole process.
    const AppShell::Windows saved = AppShell::Hooks();
    SecondaryWindows::InstallHooks();
    // Without this hook start-up has no update check to run, which keeps the test to the window
    // alone.
    AppShell::Hooks().startUpdateCheck = nullptr;

    int shown = 0;
    // Arranged before Event_Open, because the window is modal and start-up waits for it to close.
    WhenShown<WNDFirstLaunch>([&](WNDFirstLaunch *window) {
        ++shown;
        EXPECT_TRUE(window->isModal());
        window->BtnOK->click();
    });
    {
        AppShell first;
        EXPECT_TRUE(first.Event_Open());
        EXPECT_EQ(shown, 1);
        // Quitting is what writes the settings; the second start depends on it.
        first.Event_Close();
    }
    // The database is global and outlives the shell, so it is released before another one starts.
    DBGlobals::MyDB.reset();
    // Memory is emptied and the file read again, so a true flag below must have come from the
    // file.
    Preferences::Reset();
    Preferences::Load();
    EXPECT_TRUE(Preferences::BooleanValue(QStringLiteral("Asked_For_Email"), false));
    // Emptied once more, so the second start has to load the flag itself.
    Preferences::Reset();

    // Answers a window that is not supposed to come.
    const QPointer<QTimer> watch = WhenShown<WNDFirstLaunch>(
        [&](WNDFirstLaunch *window) {
            // Closes an unexpected window as well as counting it, so a failure shows up as a wrong
            // count and not as a hang.
            ++shown;
            window->BtnOK->click();
        },
        2000, false);
    {
        AppShell second;
        EXPECT_TRUE(second.Event_Open());
        second.Event_Close();
    }
    DBGlobals::MyDB.reset();
    // Still the one from the first start.
    EXPECT_EQ(shown, 1);
    // The pointer turns null if the timer has already been deleted, and deleting null does
    // nothing. Otherwise the watch would keep references to locals of this test.
    delete watch.data();
    AppShell::Hooks() = saved;
}

} // namespace
