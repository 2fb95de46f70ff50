/*
 * Carries out the Window menu's commands and keeps its entries up to date. MenuUpdate drives the
 * refresh: it sets the minimize and zoom items for the active window, lets each WindowMenuItem
 * update or remove itself, then calls the active window's own handler. The placement functions
 * that take plain rectangles do the arithmetic, and thin wrappers feed them the real screens and
 * windows.
 */
#include "controls/WindowMenuManager.h"

#include "app/MGlobals.h"
#include "app/ui/MenuBar1.h"
#include "controls/WindowMenuItem.h"
#include "controls/WindowMenuWindow.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

namespace WindowMenuManager {

void Add(QWidget *window)
{
    // The pointer is not kept because the entry makes the menu its parent. With no Window menu the
    // constructor throws.
    new WindowMenuItem(window);
}

void Zoom(WindowMenuWindow *window)
{
    if (!window)
        return;
    if (!window->IsZoomed) {
        // The bounds must be read before maximizing, or the restore branch would bring back the
        // maximized size.
        const QRect bounds = window->geometry();
        window->OldLeft = bounds.left();
        window->OldTop = bounds.top();
        window->OldWidth = bounds.width();
        window->OldHeight = bounds.height();
        window->showMaximized();
    } else {
        window->showNormal();
        window->setGeometry(window->OldLeft, window->OldTop, window->OldWidth, window->OldHeight);
    }
    window->IsZoomed = !window->IsZoomed;
}

void Minimize(QWidget *window)
{
    if (window && window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint))
        window->showMinimized();
}

namespace {
// A plain window that does not choose its title bar's buttons gets them all from the desktop.
bool offersButton(const QWidget *window, Qt::WindowType button)
{
    if (!window)
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    if (window->windowType() == Qt::Window && !flags.testFlag(Qt::CustomizeWindowHint))
        return true;
    return flags.testFlag(button);
}
} // namespace

bool CanMinimize(const QWidget *window)
{
    return offersButton(window, Qt::WindowMinimizeButtonHint);
}

bool CanZoom(const QWidget *window)
{
    // Equal minimum and maximum sizes mean a fixed-size window, which has nothing to zoom to. A
    // null window stops at the first test, so it is never dereferenced.
    return offersButton(window, Qt::WindowMaximizeButtonHint) && window->minimumSize() != window->maximumSize();
}

bool MinimizeAnyWindow(QWidget *window)
{
    if (!CanMinimize(window))
        return false;
    window->showMinimized();
    return true;
}

bool ZoomAnyWindow(QWidget *window)
{
    if (!CanZoom(window))
        return false;
    // Asks Qt for the state, so this works for windows that have no IsZoomed field.
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
    return true;
}

void EnableMinimizeAndZoom(const QWidget *window)
{
    if (!MenuBar1::Existing())
        return;
    // A child widget stands for its top-level window. Null passes through and disables both items.
    if (window)
        window = window->window();
    if (QAction *minimize = WindowMinimize())
        minimize->setEnabled(CanMinimize(window));
    if (QAction *zoom = WindowZoom())
        zoom->setEnabled(CanZoom(window));
}

// Picks the screen that contains the window's top edge and shares the most width with it. With
// screens at 0 and 1920, each 1920 wide, a window at left 1800 and 400 wide overlaps them by 120
// and 280, so the answer is 1. When nothing matches, or the list is empty, the answer is 0.
int FindBestScreen(const QList<QRect> &screens, const QRect &window)
{
    if (screens.size() == 1)
        return 0;
    int best = 0;
    int bestOverlap = 0;
    for (int i = int(screens.size()) - 1; i >= 0; --i) {
        const QRect &screen = screens.at(i);
        if (window.top() < screen.top() || window.top() >= screen.top() + screen.height())
            continue;
        const int overlap = std::min(screen.left() + screen.width(), window.left() + window.width()) -
            std::max(screen.left(), window.left());
        // A gap gives a negative overlap and never wins. As the loop runs downwards, a tie keeps
        // the higher index.
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    return best;
}

int FindBestScreen(const QWidget *window)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    return FindBestScreen(screens, window ? window->geometry() : QRect());
}

QPoint GatherPosition(const QRect &available, const QSize &window, bool toolbarVisible)
{
    // With t at 1, an available area 1000 high and a window 600 high give a top of (400 + 122) / 2
    // = 261. A window too tall to fit starts at 122.
    const int t = MGlobals::BoolToInt(toolbarVisible);
    const int top =
        available.height() < window.height() ? 122 * t : (available.height() - window.height() + 122 * t) / 2;
    const int left = available.width() < window.width() ? available.left() : (available.width() - window.width()) / 2;
    return { left, top };
}

namespace {
bool toolbarVisible(const QWidget *window)
{
    const auto *main = qobject_cast<const QMainWindow *>(window);
    if (!main)
        return false;
    for (const QToolBar *bar : main->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            return true;
    return false;
}
} // namespace

void GatherWindows()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The rules work in the screen's own coordinates, whose origin a desktop of several screens
    // may place anywhere.
    const QPoint origin = screen->geometry().topLeft();
    // GatherPosition gets screen-relative coordinates, and the origin is added back to its result.
    const QRect available = screen->availableGeometry().translated(-origin);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget *window = windows.at(i);
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        const QPoint position = GatherPosition(available, window->size(), toolbarVisible(window)) + origin;
        window->setGeometry(QRect(position, window->size()));
    }
}

void MenuUpdate()
{
    MenuBar1 *bar = MenuBar1::Existing();
    if (!bar)
        return;
    EnableMinimizeAndZoom(QApplication::activeWindow());
    // actions() returns a copy of the list, so entries that remove themselves do not disturb the
    // loop.
    if (QMenu *menu = WindowMenu())
        for (QAction *action : menu->actions())
            if (auto *entry = qobject_cast<WindowMenuItem *>(action))
                entry->EnableMenu();
    // Runs last, so the window's own choices override the states set above.
    if (auto *window = qobject_cast<WindowMenuWindow *>(QApplication::activeWindow()))
        window->Event_EnableMenuItems();
}

} // namespace WindowMenuManager
