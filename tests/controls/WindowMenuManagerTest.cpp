/*
 * Checks the arithmetic for placing windows, the way menu entries follow the open windows,
 * zooming, the enabling of menu items, and the byte layout of a small rectangle record. The two
 * placement functions are static and take plain rectangles, so their tests need no real screens.
 * The tests that read menu items call MenuBar1::Instance() first, before they touch the menu.
 */
#include "controls/WindowMenuManager.h"

#include "app/ui/MenuBar1.h"
#include "controls/SmoothWindow.h"
#include "controls/WindowMenuItem.h"
#include "controls/WindowMenuWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>

namespace {

TEST(WindowMenuManagerTest, GatherPositionCentresOnTheAvailableArea)
{
    const QRect available(0, 0, 1440, 878);
    // Centred, x is (1440 - 500) / 2 = 470 and y is (878 - 400) / 2 = 239. The results with true
    // fit a strip of 122 pixels kept free at the top: 122 + (756 - 400) / 2 = 300.
    EXPECT_EQ(WindowMenuManager::GatherPosition(available, QSize(500, 400), false), QPoint(470, 239));
    EXPECT_EQ(WindowMenuManager::GatherPosition(available, QSize(500, 400), true), QPoint(470, 300));
    // Centring would give a negative y here, so the window is held at the top edge, or at 122 with
    // the strip. In the same way the too wide window below stays at the left edge, 70.
    EXPECT_EQ(WindowMenuManager::GatherPosition(available, QSize(500, 900), false).y(), 0);
    EXPECT_EQ(WindowMenuManager::GatherPosition(available, QSize(500, 900), true).y(), 122);
    EXPECT_EQ(WindowMenuManager::GatherPosition(QRect(70, 0, 1370, 878), QSize(1600, 400), false).x(), 70);
}

TEST(WindowMenuManagerTest, FindBestScreenPicksTheLargestOverlap)
{
    const QList<QRect> screens = { QRect(0, 0, 1440, 900), QRect(1440, 0, 1440, 900) };
    EXPECT_EQ(WindowMenuManager::FindBestScreen(screens, QRect(1000, 100, 800, 400)), 0); // 440 against 360
    EXPECT_EQ(WindowMenuManager::FindBestScreen(screens, QRect(1040, 100, 800, 400)), 1); // a tie goes higher
    // The overlap widths tie as in the check above, but the top edge at -50 lies on no screen, and
    // the answer is 0. A window that overlaps no screen also gives 0.
    EXPECT_EQ(WindowMenuManager::FindBestScreen(screens, QRect(1040, -50, 800, 400)), 0); // top on no screen
    EXPECT_EQ(WindowMenuManager::FindBestScreen({ QRect(0, 0, 10, 10) }, QRect(500, 500, 1, 1)), 0);
}

// Lists only the actions that stand for windows; other actions in the same menu are left out.
QStringList entries()
{
    QStringList texts;
    for (QAction *action : WindowMenu()->actions())
        if (qobject_cast<WindowMenuItem *>(action))
            texts.append(action->text());
    return texts;
}

TEST(WindowMenuManagerTest, EntriesFollowTheWindowsAtTheNextMenuUpdate)
{
    MenuBar1::Instance();
    // Later checks compare against this, so the test does not depend on the menu being empty at
    // the start.
    const QStringList before = entries();
    {
        WindowMenuWindow first;
        first.setWindowTitle(QStringLiteral("New Version"));
        first.show();
        WindowMenuWindow second;
        second.setWindowTitle(QStringLiteral("New Version"));
        second.show();
        // Shown windows are listed without a MenuUpdate call; closing and renaming, below, take
        // effect only with one.
        EXPECT_EQ(entries(), before + QStringList({ QStringLiteral("New Version"), QStringLiteral("New Version") }));

        first.setWindowTitle(QStringLiteral("Download"));
        first.close();
        EXPECT_EQ(entries().size(), before.size() + 2); // not at once
        WindowMenuManager::MenuUpdate();
        EXPECT_EQ(entries(), before + QStringList({ QStringLiteral("New Version") }));
        second.setWindowTitle(QStringLiteral("Renamed"));
        WindowMenuManager::MenuUpdate();
        EXPECT_EQ(entries(), before + QStringList({ QStringLiteral("Renamed") }));
        // An "&" in a title is shown, not taken as an access key.
        second.setWindowTitle(QStringLiteral("Q&A"));
        WindowMenuManager::MenuUpdate();
        EXPECT_EQ(entries(), before + QStringList({ QStringLiteral("Q&&A") }));
    }
    WindowMenuManager::MenuUpdate();
    // Objects released with deleteLater() go away only when their delete events are handled. No
    // event loop is running here, so those events are delivered by hand before the last
    // comparison.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(entries(), before);
}

TEST(WindowMenuManagerTest, ZoomTwiceRestoresTheBounds)
{
    WindowMenuWindow window;
    window.setGeometry(100, 120, 400, 300);
    window.show();
    const QRect before = window.geometry();
    // Zoom works as a switch: the first call keeps the old bounds and sets IsZoomed, the second
    // puts the bounds back and clears it.
    WindowMenuManager::Zoom(&window);
    EXPECT_TRUE(window.IsZoomed);
    EXPECT_EQ(window.OldWidth, 400);
    WindowMenuManager::Zoom(&window);
    EXPECT_FALSE(window.IsZoomed);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_TRUE(window.isVisible());
}

TEST(WindowMenuManagerTest, ZoomIsEnabledOnlyForAWindowWithAMaximizeButton)
{
    MenuBar1::Instance();
    WindowMenuWindow window;
    // CustomizeWindowHint turns off Qt's default title bar hints, so that leaving out the maximize
    // hint really leaves the window without that button.
    window.setWindowFlags((window.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowMaximizeButtonHint);
    window.Event_EnableMenuItems();
    EXPECT_FALSE(WindowZoom()->isEnabled());
    EXPECT_TRUE(WindowMinimize()->isEnabled());
    window.setWindowFlags(window.windowFlags() | Qt::WindowMaximizeButtonHint);
    // Changing the flags does not by itself update the menu item in this test; the enabling is
    // worked out again by this call.
    window.Event_EnableMenuItems();
    EXPECT_TRUE(WindowZoom()->isEnabled());
}

TEST(SmoothWindowTest, MakeRectHoldsTopLeftBottomRight)
{
    const QByteArray rect = SmoothWindow::MakeRect(10, 20, 100, 50);
    ASSERT_EQ(rect.size(), 8);
    // Four 16-bit values in the machine's own byte order. The arguments are left, top, width and
    // height, so bottom is 20 + 50 = 70 and right is 10 + 100 = 110.
    const auto *values = reinterpret_cast<const qint16 *>(rect.constData());
    EXPECT_EQ(values[0], 20);
    EXPECT_EQ(values[1], 10);
    EXPECT_EQ(values[2], 70);
    EXPECT_EQ(values[3], 110);
}

} // namespace
