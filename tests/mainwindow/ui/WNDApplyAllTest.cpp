/*
 * Exercises the progress window of a site run on its own, without the main window that starts the
 * run. A test takes the window from Instance(), sets onCancel or fills the file name label, and
 * sends keys to the focused button or to the native window. After a close it sends the posted
 * DeferredDelete events by hand, because no event loop runs here to do it. A QPointer then tells
 * whether the window has gone, so that the next round gets a new one.
 */
#include "mainwindow/ui/WNDApplyAll.h"

#include "framework/ui/ElidedLabel.h"
#include "tests/windows/WindowTestSupport.h"

#include <QApplication>
#include <QKeySequence>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

TEST(WNDApplyAll, ALongPageNameIsShortenedInTheMiddleNotCut)
{
    QPointer<WNDApplyAll> window = WNDApplyAll::Instance();
    window->layout()->activate();
    for (const QString &name :
         { u"Photo_00008.html"_s, u"Photo_00008_from_the_summer_holiday_in_the_mountains_with_everyone.html"_s }) {
        SCOPED_TRACE(name.toStdString());
        window->txtFileName->SetFullText(name);
        const QString shown = window->txtFileName->text();
        // The text is measured in the label's own font against its contents area, so a name that
        // fits the widget but runs into its margins fails here.
        EXPECT_LE(window->txtFileName->fontMetrics().horizontalAdvance(shown),
                  window->txtFileName->contentsRect().width());
        EXPECT_TRUE(shown.endsWith(u".html"_s));
        EXPECT_TRUE(shown.startsWith(u"Photo_0"_s));
        // The label stays inside the window.
        EXPECT_TRUE(window->rect().contains(window->txtFileName->geometry()));
    }
    window->CloseQuietly();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Return, Enter and Space on the focused Cancel cancel the run as a click does.
TEST(WNDApplyAll, KeysOnTheFocusedCancelCancelTheRun)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QPointer<WNDApplyAll> window = WNDApplyAll::Instance();
        int cancelled = 0;
        window->onCancel = [&cancelled] { ++cancelled; };
        ASSERT_TRUE(TabTo(window, window->PushButton1, window->PushButton1));
        // The key goes to the widget holding the focus, not to the window, so it is the button
        // that has to turn it into a cancel.
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(cancelled, 1);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(WNDApplyAll::Existing(), nullptr);
        // The window is still alive here only if an expectation above has failed. Closing it keeps
        // that failure out of the next key's round.
        if (window)
            window->CloseQuietly();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// While a run holds the other windows, what the user types for them comes here. None of it stops
// the run until Cancel has the focus; Escape does at once.
TEST(WNDApplyAll, KeysTypedForAHeldWindowLeaveTheRunGoing)
{
    struct Case
    {
        const char *what;
        std::vector<Qt::Key> keys;
        bool cancels;
    };
    const Case cases[] = {
        { "letters and Space", { Qt::Key_T, Qt::Key_Y, Qt::Key_Space, Qt::Key_P }, false },
        { "Return", { Qt::Key_Return }, false },
        { "Enter", { Qt::Key_Enter }, false },
        { "Escape", { Qt::Key_Escape }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<WNDApplyAll> window = WNDApplyAll::Instance();
        int cancelled = 0;
        window->onCancel = [&cancelled] { ++cancelled; };
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The keys go to the native window, so the window itself decides which widget gets them.
        // The check inside the loop matters once a key such as Escape has closed the window.
        for (const Qt::Key key : c.keys)
            if (window)
                QTest::keyClick(window->windowHandle(), key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(cancelled, c.cancels ? 1 : 0);
        EXPECT_EQ(window.isNull(), c.cancels);
        if (window)
            window->CloseQuietly();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
