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
int FindBestScreen(const QWidget *window);
// Moves every window of the application onto the primary screen.
void GatherWindows();

// The menu update of the Window menu: drops the entries of closed windows, retitles and checks the
// others, and lets the active Window-menu window enable Minimize and Zoom.
void MenuUpdate();

// The rules on their own, for any screens and windows.
// Index of the screen that holds most of the window (ties to the higher index; 0 when none).
int FindBestScreen(const QList<QRect> &screens, const QRect &window);
// The window's new top-left corner, relative to the screen's origin, on a screen whose available
// area (relative to its origin) is `available`.
QPoint GatherPosition(const QRect &available, const QSize &window, bool toolbarVisible);

} // namespace WindowMenuManager
