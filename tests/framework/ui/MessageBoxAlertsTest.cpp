/*
 * Opens real message boxes through MessageBoxAlerts::Show and checks their answers, size, window
 * type, details and keys. Show returns only when the box has been answered, so each test first
 * queues a zero-delay timer. Its callback runs inside the event loop of the box, finds the box
 * among the top-level widgets, reads or operates it and closes it. What it read goes into locals
 * of the test, which are compared after Show has returned. A callback must therefore close the box
 * on the paths that handle it, or Show would keep waiting.
 */
#include "framework/ui/MessageBoxAlerts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Presses the button with the given text on the message box once it is showing.
void pressLater(const QString &caption)
{
    // The caption is captured by value because this function has returned by the time the timer
    // fires.
    QTimer::singleShot(0, [caption] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton *button : box->buttons()) {
                // Qt marks the shortcut letter in a button text with "&", so the marks go before
                // comparing. text() returns a copy, and the button keeps its own.
                if (button->text().remove(u'&') == caption)
                    button->click();
            }
        }
    });
}

// The message box showing now, or none.
QMessageBox *shownBox()
{
    // A message box that was closed but not yet destroyed can still be in the list, so visibility
    // decides.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

TEST(MessageBoxAlerts, ShowsTheTextsAndReportsTheButton)
{
    QWidget window;
    window.show();
    MessageBoxAlerts alerts;
    AlertRequest request;
    request.message = QStringLiteral("Do you want to save your changes?");
    request.explanation = QStringLiteral("Your changes will be lost.");
    request.actionCaption = QStringLiteral("Save");
    request.alternateCaption = QStringLiteral("Don't Save");
    request.showCancel = true;
    request.parent = &window;

    // Each press is queued before its Show, since the line after Show runs only once the box is
    // closed.
    pressLater(QStringLiteral("Don't Save"));
    EXPECT_EQ(alerts.Show(request), AlertButton::Alternate);
    pressLater(QStringLiteral("Save"));
    EXPECT_EQ(alerts.Show(request), AlertButton::Action);
    pressLater(QStringLiteral("Cancel"));
    EXPECT_EQ(alerts.Show(request), AlertButton::Cancel);
}

// A text of any length leaves the box, its buttons and its opened details on the screen; the text
// cut from the box is all in its details.
TEST(MessageBoxAlerts, NoAlertIsTallerThanTheScreen)
{
    QStringList failures;
    // Each entry holds one line break of its own, so the joined list has 120 lines.
    for (int i = 1; i <= 60; ++i)
        failures << QStringLiteral("page%1.html: The page could not be read.\nIt was left as it was.").arg(i);
    struct Case
    {
        const char *name;
        QString message;
        QString explanation;
    };
    const QString many = failures.join(u'\n');
    // 20000 characters without a line break, so here the height comes from wrapping alone.
    const QString oneLine = QStringLiteral("word ").repeated(4000);
    const Case cases[] = {
        { "many lines in the headline", QStringLiteral("Changes applied.\n\n") + many, QString() },
        { "many lines in the explanation", QStringLiteral("Changes applied."), many },
        { "one very long line", oneLine, QString() },
        { "a short text", QStringLiteral("Saved."), QStringLiteral("All went well.") },
    };
    // The available geometry leaves out panels and docks, so a box that fits in it is not covered
    // by them.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    MessageBoxAlerts alerts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlertRequest request;
        request.message = c.message;
        request.explanation = c.explanation;
        QString shownText;
        QString shownExplanation;
        QString details;
        int height = 0;
        int detailsHeight = 0;
        bool buttonShown = false;
        // Capturing by reference is sound because the locals live until Show returns, and Show
        // returns only after this callback has clicked OK.
        QTimer::singleShot(0, [&] {
            QMessageBox *box = shownBox();
            if (!box)
                return;
            shownText = box->text();
            shownExplanation = box->informativeText();
            details = box->detailedText();
            // The frame geometry includes the title bar, which takes room on the screen too.
            height = box->frameGeometry().height();
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            // The button's corner is mapped to screen coordinates, and its whole rectangle must
            // lie in the available area; a button partly off the edge counts as not shown.
            buttonShown = ok && screen.contains(QRect(ok->mapToGlobal(QPoint()), ok->size()));
            // Opened, the details still leave the buttons on the screen.
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::ActionRole)
                    button->click();
            // The box takes the size that its opened details ask for, and the pending events are
            // handled before the height is read again. A short text has no details button, so its
            // box is just measured twice.
            box->adjustSize();
            QApplication::processEvents();
            detailsHeight = box->frameGeometry().height();
            ok->click();
        });
        EXPECT_EQ(alerts.Show(request), AlertButton::Action);
        EXPECT_GT(height, 0);
        EXPECT_LE(height, screen.height());
        EXPECT_LE(detailsHeight, screen.height());
        EXPECT_TRUE(buttonShown);
        // Parts the short text, 20 characters in all, from the long ones with thousands. The short
        // one must appear unchanged and without details.
        if (c.message.size() + c.explanation.size() < 100) {
            EXPECT_EQ(shownText, c.message);
            EXPECT_EQ(shownExplanation, c.explanation);
            EXPECT_TRUE(details.isEmpty());
            continue;
        }
        // The box keeps the beginning and the details hold everything.
        EXPECT_FALSE(shownText.isEmpty());
        // A shortened text may end in a mark that is not part of the message, so its last two
        // characters and the space around the rest are dropped before comparing. A message that
        // was not cut still passes, as a shorter beginning of itself.
        EXPECT_TRUE(c.message.startsWith(shownText.left(shownText.size() - 2).trimmed()));
        EXPECT_TRUE(details.contains(c.message));
        EXPECT_TRUE(details.contains(c.explanation));
    }
}

// Window managers decorate an alert as a dialog: of its window when it has one (modal to that
// window and kept in front of it), else of the application; never with minimize or maximize.
TEST(MessageBoxAlerts, IsAModalDialogWithoutMinimizeOrMaximize)
{
    QWidget window;
    window.show();
    // The cast gives both entries the same type; a bare nullptr next to a QWidget pointer would
    // leave the list without one.
    for (QWidget *parent : { &window, static_cast<QWidget *>(nullptr) }) {
        SCOPED_TRACE(parent ? "with a window" : "without one");
        MessageBoxAlerts alerts;
        AlertRequest request;
        request.message = QStringLiteral("Saved.");
        request.parent = parent;
        Qt::WindowFlags flags;
        // Starts with a value that neither round expects, so a callback that read nothing cannot
        // pass.
        Qt::WindowModality modality = Qt::NonModal;
        const QWindow *transientParent = nullptr;
        QTimer::singleShot(0, [&] {
            QMessageBox *box = shownBox();
            if (!box)
                return;
            // Read from the native window and not from the widget, because these are the values
            // handed to the platform.
            flags = box->windowHandle()->flags();
            modality = box->windowHandle()->modality();
            transientParent = box->windowHandle()->transientParent();
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(alerts.Show(request), AlertButton::Action);
        // A window-modal box is a sheet, which X11 window managers are told is a dialog too.
        const Qt::WindowFlags type = flags & Qt::WindowType_Mask;
        EXPECT_TRUE(type == Qt::Dialog || type == Qt::Sheet) << int(type);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // With a parent only that window is held, without one the whole application is.
        EXPECT_EQ(modality, parent ? Qt::WindowModal : Qt::ApplicationModal);
        EXPECT_EQ(transientParent, parent ? window.windowHandle() : nullptr);
    }
}

// Details given with the alert wait behind Show Details, also when a long text is cut into them.
TEST(MessageBoxAlerts, GivenDetailsGoBehindShowDetails)
{
    const QString details = QStringLiteral("org.freedesktop.secrets: No such interface");
    struct Case
    {
        const char *name;
        QString message;
    };
    // The second message has 10000 characters, enough to be cut from the box and moved into the
    // details.
    const Case cases[] = {
        { "a short text", QStringLiteral("Your password could not be saved.") },
        { "a text cut to fit", QStringLiteral("line\n").repeated(2000) },
    };
    MessageBoxAlerts alerts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlertRequest request;
        request.message = c.message;
        request.explanation = QStringLiteral("Try again.");
        request.details = details;
        QString shownText;
        QString shownDetails;
        QTimer::singleShot(0, [&] {
            if (QMessageBox *box = shownBox()) {
                shownText = box->text();
                shownDetails = box->detailedText();
                box->button(QMessageBox::Ok)->click();
            }
        });
        EXPECT_EQ(alerts.Show(request), AlertButton::Action);
        EXPECT_FALSE(shownText.contains(details));
        // The given details come last, so they stay at the end also when the full message is put
        // in front of them.
        EXPECT_TRUE(shownDetails.endsWith(details)) << shownDetails.right(200).toStdString();
        if (c.message.size() < 100)
            EXPECT_EQ(shownText, c.message);
        else
            EXPECT_TRUE(shownDetails.contains(c.message));
    }
}

// Opening the details moves the focus to their button; Return still presses the default button
// (OK, or the action the alert names) instead of closing the details again.
TEST(MessageBoxAlerts, ReturnAfterShowDetailsPressesTheDefaultButton)
{
    QWidget window;
    window.show();
    struct Case
    {
        const char *name;
        QString actionCaption;
        bool showCancel;
    };
    // Both rows expect the Action answer: Return must press OK when it stands alone, and Save when
    // a Cancel button is there as well.
    const Case cases[] = {
        { "OK alone", QString(), false },
        { "a named action with Cancel", QStringLiteral("Save"), true },
    };
    MessageBoxAlerts alerts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlertRequest request;
        request.message = QStringLiteral("Your FTP password could not be saved.");
        request.explanation = QStringLiteral("The password was not kept.");
        request.details = QStringLiteral("org.freedesktop.secrets: No such interface");
        request.actionCaption = c.actionCaption;
        request.showCancel = c.showCancel;
        request.parent = &window;
        bool detailsOpened = false;
        bool closedByReturn = false;
        QTimer::singleShot(0, [&] {
            QMessageBox *box = shownBox();
            if (!box)
                return;
            // Of the buttons in the box, the one that opens the details has the action role.
            QAbstractButton *details = nullptr;
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::ActionRole)
                    details = button;
            if (!details)
                return;
            // click() does not move the focus as a real mouse click would, so the focus is set
            // first. The Return key below depends on it.
            details->setFocus();
            details->click();
            QApplication::processEvents();
            // The text field of the details exists while they are closed, so only its visibility
            // tells whether they are open.
            for (const QTextEdit *text : box->findChildren<QTextEdit *>())
                detailsOpened = detailsOpened || text->isVisible();
            // The key goes to the control that has the focus after the details opened, which need
            // not be the details button if the box moved the focus on.
            QWidget *focus = box->focusWidget() ? box->focusWidget() : details;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            // sendEvent delivers directly to the widget, so this test does not need the box to be
            // the active window.
            QApplication::sendEvent(focus, &press);
            QApplication::sendEvent(focus, &release);
            QApplication::processEvents();
            // Noted before the clean-up below, which closes the box in any case and would hide
            // that Return had failed.
            closedByReturn = !box->isVisible();
            if (!closedByReturn) {
                for (QAbstractButton *button : box->buttons())
                    if (box->buttonRole(button) == QMessageBox::RejectRole)
                        button->click();
                // Closes a box that has no Cancel button to click, so that Show returns and the
                // test can report the failure.
                box->reject();
            }
        });
        EXPECT_EQ(alerts.Show(request), AlertButton::Action);
        EXPECT_TRUE(detailsOpened);
        EXPECT_TRUE(closedByReturn);
    }
}

// A click on a window that an alert holds reaches nothing there, and though the window manager then
// activates that window, the keys come back to the alert: Return and Escape answer it.
TEST(MessageBoxAlerts, AClickOnAHeldWindowLeavesTheKeysWithTheAlert)
{
    QWidget window;
    window.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("Upload"), &window);
    // The fixed place makes the click predictable: its centre is at (69, 34) in the window.
    button->setGeometry(20, 20, 100, 30);
    bool pressed = false;
    QObject::connect(button, &QPushButton::clicked, [&] { pressed = true; });
    window.show();
    // The window must be on the screen before it can take a click or be activated.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case
    {
        const char *name;
        bool attached; // modal to the window, or to the application
        bool details;
        bool showCancel;
        Qt::Key key;
        AlertButton answer;
    };
    // Where OK is the only answer, Escape gives Action, also when the details button stands beside
    // it. With a Cancel button Escape gives Cancel. The last row has no parent, so the alert holds
    // the window by being modal to the application.
    const Case cases[] = {
        { "Escape, OK with details", true, true, false, Qt::Key_Escape, AlertButton::Action },
        { "Return, OK with details", true, true, false, Qt::Key_Return, AlertButton::Action },
        { "Escape, with Cancel", true, false, true, Qt::Key_Escape, AlertButton::Cancel },
        { "Escape, modal to the application", false, false, false, Qt::Key_Escape, AlertButton::Action },
    };
    MessageBoxAlerts alerts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlertRequest request;
        request.message = QStringLiteral("The password of “Farm” could not be read.");
        if (c.details)
            request.details = QStringLiteral("org.freedesktop.secrets: No such interface");
        request.showCancel = c.showCancel;
        request.parent = c.attached ? &window : nullptr;
        bool activated = false;
        bool held = false;
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QMessageBox *box = shownBox();
            if (!box)
                return;
            // Activation arrives later through the window system, so the focus is awaited for up
            // to two seconds instead of being read once.
            const auto hasTheKeys = [box] {
                return QTest::qWaitFor([box] { return QGuiApplication::focusWindow() == box->windowHandle(); }, 2000);
            };
            // If the alert never had the keys, nothing can be learned about getting them back.
            // Closing it lets Show return, and the three flags stay false and fail the test.
            if (!hasTheKeys())
                return box->done(0);
            // The alert may take the keys back before a wait looks at the focus window, so the
            // signal records that the window was active, however briefly.
            const auto watch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                                [&](const QWindow *w) { activated |= w == window.windowHandle(); });
            // Sent to the native window and not to the button widget, so the click passes the
            // place where Qt holds back input for a window blocked by a modal one.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
            // What window managers do with a click on a window.
            window.activateWindow();
            activated = QTest::qWaitFor([&] { return activated; }, 2000);
            // The connection would otherwise outlive "activated", which belongs to this round of
            // the loop, and would fire again when the alert closes and the window gets the focus.
            QObject::disconnect(watch);
            held = hasTheKeys();
            // The key goes to whichever window has the focus now, as a typed one would. If the
            // held window had kept it, the alert would stay open.
            if (QWindow *keys = QGuiApplication::focusWindow())
                QTest::keyClick(keys, c.key);
            answered = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
            if (!answered)
                box->done(0);
        });
        const AlertButton answer = alerts.Show(request);
        EXPECT_TRUE(activated);
        EXPECT_TRUE(held);
        EXPECT_TRUE(answered);
        // After done(0) the answer comes from the clean-up and not from the key, so it is compared
        // only when the key closed the box.
        if (answered) {
            EXPECT_EQ(answer, c.answer);
        }
        EXPECT_FALSE(pressed);
    }
}

// Every alert answers Escape, and its close button alike: with its Cancel button when it has one,
// else with the answer it names for Escape (a No), else with its only button, else with none.
TEST(MessageBoxAlerts, EscapeAndTheCloseButtonAnswerEveryAlert)
{
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case
    {
        const char *name;
        QString alternateCaption;
        bool showCancel;
        AlertButton escapeAnswer;
        AlertButton answer;
    };
    // In "OK alone" the request names Cancel for Escape, but there is no such button, so the only
    // button answers. In "OK and Cancel Signup" there are two buttons and neither is named for
    // Escape, so no button is chosen and the answer is Cancel.
    const Case cases[] = {
        { "OK alone", QString(), false, AlertButton::Cancel, AlertButton::Action },
        { "OK and Cancel", QString(), true, AlertButton::Cancel, AlertButton::Cancel },
        { "Save, Don't Save and Cancel", QStringLiteral("Don't Save"), true, AlertButton::Cancel, AlertButton::Cancel },
        { "Yes and No", QStringLiteral("No"), false, AlertButton::Alternate, AlertButton::Alternate },
        { "OK and Cancel Signup", QStringLiteral("Cancel Signup"), false, AlertButton::Cancel, AlertButton::Cancel },
        { "OK and a second choice, Escape is OK", QStringLiteral("Later"), false, AlertButton::Action,
          AlertButton::Action },
    };
    MessageBoxAlerts alerts;
    for (const Case &c : cases) {
        // Each row is shown twice, once answered by Escape and once by closing the box, and both
        // must give the same answer.
        for (bool closeButton : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (closeButton ? ", the close button" : ", Escape"));
            AlertRequest request;
            request.message = QStringLiteral("Do you want to subscribe to our mailing list?");
            request.alternateCaption = c.alternateCaption;
            request.showCancel = c.showCancel;
            request.escapeAnswer = c.escapeAnswer;
            request.parent = &window;
            bool answered = false;
            QTimer::singleShot(0, [&] {
                QMessageBox *box = shownBox();
                if (!box)
                    return;
                if (closeButton) {
                    // close() sends the box the same close event as the button in its title bar.
                    box->close();
                } else {
                    EXPECT_TRUE(
                        QTest::qWaitFor([box] { return QGuiApplication::focusWindow() == box->windowHandle(); }, 2000));
                    QWidget *focus = QApplication::focusWidget();
                    // The focus widget may still belong to the window behind, so the key goes to
                    // it only when it lies in the box, and to the box itself otherwise.
                    QTest::keyClick(focus && focus->window() == box ? focus : box, Qt::Key_Escape);
                }
                answered = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
                if (!answered)
                    box->done(0);
            });
            const AlertButton answer = alerts.Show(request);
            EXPECT_TRUE(answered);
            if (answered) {
                EXPECT_EQ(answer, c.answer);
            }
        }
    }
}
