#pragma once

#include <QAction>
#include <QPointer>

// The Window-menu entry of one window: titled after it, checked while it is frontmost; choosing it
// brings the window to the front. It removes itself at the first menu update after the window
// has closed.
class WindowMenuItem : public QAction
{
    Q_OBJECT
public:
    // Appends the entry to the Window menu (WindowMenu()).
    explicit WindowMenuItem(QWidget *window);

    QWidget *Window() const { return mWindow; }
    // The menu update; false when the entry removed itself.
    bool EnableMenu();

private:
    QPointer<QWidget> mWindow;
};
