/*
 * Drives a popup menu by code and by simulated mouse events, and checks which callbacks are raised
 * and in what order. UserMouseDown links the two: while it is set, a change of row counts as the
 * user's and raises onUserSelected before onChange. A press sets it, and a release or a finished
 * choice clears it. The owner's mouse callback may take the press, and then the menu does not
 * open.
 */
#include "controls/EnhancedPopup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, QPoint local)
{
    // Qt's held buttons describe the state after the event, so a release names the left button as
    // its cause but no longer as held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(EnhancedPopupTest, SelectsByTagIgnoringCase)
{
    EnhancedPopup popup;
    popup.addItem(QStringLiteral("English"), QStringLiteral("en"));
    popup.addItem(QStringLiteral("Deutsch"), QStringLiteral("de"));
    popup.addItem(QStringLiteral("English (upper)"), QStringLiteral("EN"));
    popup.addItem(QStringLiteral("None"));
    // Starts away from row 0, so that the next selection is a visible move.
    popup.setCurrentIndex(1);
    // Both "en" and "EN" match, and the first row wins even though row 2 matches exactly.
    popup.SelectRowTag(QStringLiteral("EN"));
    EXPECT_EQ(popup.currentIndex(), 0);
    // An unknown tag leaves the selection alone, while the null tag below finds the row that was
    // added without one.
    popup.SelectRowTag(QStringLiteral("fr"));
    EXPECT_EQ(popup.currentIndex(), 0);
    popup.SelectRowTag(QString());
    EXPECT_EQ(popup.currentIndex(), 3);
    popup.SelectText(QStringLiteral("deutsch"));
    EXPECT_EQ(popup.currentIndex(), 1);
}

TEST(EnhancedPopupTest, TellsAUserChoiceFromCode)
{
    EnhancedPopup popup;
    // Adding items to an empty combo box selects row 0 by itself, so this comes before the
    // callbacks are set.
    popup.addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    QStringList events;
    QList<int> lastDuring;
    popup.onUserSelected = [&] {
        events.append(QStringLiteral("user"));
        lastDuring.append(popup.LastSelectedIndex);
    };
    popup.onChange = [&] {
        events.append(QStringLiteral("change"));
        lastDuring.append(popup.LastSelectedIndex);
    };
    popup.SelectText(QStringLiteral("b"));
    EXPECT_EQ(events, QStringList({ QStringLiteral("change") }));
    EXPECT_EQ(popup.LastSelectedIndex, 1);

    events.clear();
    lastDuring.clear();
    popup.UserMouseDown = true; // as while the popup is open
    popup.setCurrentIndex(2);
    EXPECT_EQ(events, QStringList({ QStringLiteral("user"), QStringLiteral("change") }));
    // LastSelectedIndex is updated after both callbacks, so they can still read the row being
    // left: 1, on the way to 2.
    EXPECT_EQ(lastDuring, QList<int>({ 1, 1 }));
    EXPECT_EQ(popup.LastSelectedIndex, 2);
    // The change uses up the flag; otherwise a later selection by code would pass for the user's.
    EXPECT_FALSE(popup.UserMouseDown);
}

// The owner sees the press and the release at their points; a press it takes keeps the menu closed,
// one it leaves opens the menu as usual. The mouse counts as down from the press to the release.
TEST(EnhancedPopupTest, HandsThePressAndReleaseToItsOwner)
{
    const struct
    {
        const char *name;
        bool takesPress;
        bool menuOpens;
    } cases[] = { { "owner takes the press", true, false }, { "owner leaves the press", false, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnhancedPopup popup;
        popup.addItems({ QStringLiteral("a"), QStringLiteral("b") });
        popup.resize(120, 24);
        popup.show();
        QStringList events;
        popup.onMouseDown = [&](int x, int y) {
            // The third value records the flag as 1, which shows that it is set before the owner
            // is called.
            events.append(QStringLiteral("down %1,%2 %3").arg(x).arg(y).arg(popup.UserMouseDown));
            return c.takesPress;
        };
        popup.onMouseUp = [&](int x, int y) {
            events.append(QStringLiteral("up %1,%2").arg(x).arg(y));
            return false;
        };
        sendMouse(&popup, QEvent::MouseButtonPress, QPoint(30, 10));
        EXPECT_EQ(popup.view()->isVisible(), c.menuOpens);
        if (!c.menuOpens) {
            // Sent only when the menu stayed shut; with an open menu the flag has to remain set
            // until a row is chosen.
            sendMouse(&popup, QEvent::MouseButtonRelease, QPoint(40, 12));
            EXPECT_FALSE(popup.UserMouseDown);
            EXPECT_EQ(events, QStringList({ QStringLiteral("down 30,10 1"), QStringLiteral("up 40,12") }));
        } else {
            EXPECT_TRUE(popup.UserMouseDown); // the choice made in the open menu is the user's
            EXPECT_EQ(events, QStringList({ QStringLiteral("down 30,10 1") }));
            popup.hidePopup();
        }
        // Neither path picks a row, so the one selected when the items were added remains.
        EXPECT_EQ(popup.currentIndex(), 0);
    }
}

// A row chosen by the owner while the mouse is down on the control counts as the user's choice.
TEST(EnhancedPopupTest, ASelectionDuringThePressIsTheUsers)
{
    EnhancedPopup popup;
    popup.addItems({ QStringLiteral("a"), QStringLiteral("b") });
    popup.resize(120, 24);
    popup.show();
    QStringList events;
    popup.onUserSelected = [&] { events.append(QStringLiteral("user")); };
    popup.onChange = [&] { events.append(QStringLiteral("change")); };
    // The row changes inside the press callback, when the flag is already set. Returning true
    // keeps the menu shut, so the release that follows goes to the control and must add no further
    // events.
    popup.onMouseDown = [&](int, int) {
        popup.SelectText(QStringLiteral("b"));
        return true;
    };
    sendMouse(&popup, QEvent::MouseButtonPress, QPoint(30, 10));
    sendMouse(&popup, QEvent::MouseButtonRelease, QPoint(30, 10));
    EXPECT_EQ(events, QStringList({ QStringLiteral("user"), QStringLiteral("change") }));
    EXPECT_EQ(popup.currentIndex(), 1);
    EXPECT_FALSE(popup.UserMouseDown);
}

} // namespace
