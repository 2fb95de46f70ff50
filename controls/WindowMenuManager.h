#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;
class WindowMenuWindow;

// The Window menu's shared operations: registration, Zoom, Minimize, the screen that holds most of
// a window, and Gather Windows.
namespace WindowMenuManager {

// Appends an entry for the window at the end of the Window menu.
void Add(QWidget *window);
void Zoom(WindowMenuWindow *window);
void Minimize(QWidget *window);
// Window > Minimize and Zoom for any window, as its title bar offers them: Minimize where it has a
// minimize box, Zoom where it has a maximize box and can be resized.
bool CanMinimize(const QWidget *window);
bool CanZoom(const QWidget *window);
// What the items do for a window that has no handler of its own: minimize it; maximize it, or
// bring it back from maximized. True when the window offers the command.
bool MinimizeAnyWindow(QWidget *window);
bool ZoomAnyWindow(QWidget *window);
// Enables Minimize and Zoom for the window (the active one: null when none is).
void EnableMinimizeAndZoom(const QWidget *window);
int FindBestScreen(const QWidget *window);
// Moves every window of the application onto the primary screen.
void GatherWindows();

// The menu update of the Window menu: drops the entries of closed windows, retitles and checks the
// others, and enables Minimize and Zoom for the active window.
void MenuUpdate();

// The rules on their own, for any screens and windows.
// Index of the screen that holds most of the window (ties to the higher index; 0 when none).
int FindBestScreen(const QList<QRect> &screens, const QRect &window);
// The window's new top-left corner, relative to the screen's origin, on a screen whose available
// area (relative to its origin) is `available`.
QPoint GatherPosition(const QRect &available, const QSize &window, bool toolbarVisible);

} // namespace WindowMenuManager
