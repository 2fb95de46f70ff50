#pragma once

#include "controls/WindowMenuWindow.h"

#include <QByteArray>

// A Window-menu window that can grow in place, keeping its top-left corner.
class SmoothWindow : public WindowMenuWindow
{
    Q_OBJECT
public:
    using WindowMenuWindow::WindowMenuWindow;

    void SmoothResize(int widthChange, int heightChange, int unused = 0);
    // Eight bytes: top, left, bottom, right as signed 16-bit numbers in the machine's byte order.
    static QByteArray MakeRect(int left, int top, int width, int height);
    // No effect.
    void MinimizeButton(bool value);
};
