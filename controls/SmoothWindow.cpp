/*
 * Resizes a window by a difference and packs rectangles into bytes, leaving the window-system work
 * to CarbonDeclares.
 */
#include "controls/SmoothWindow.h"

#include "controls/CarbonDeclares.h"

#include <cstring>

void SmoothWindow::SmoothResize(int widthChange, int heightChange, int unused)
{
    CarbonDeclares::SmoothResize(this, width() + widthChange, height() + heightChange, unused);
}

QByteArray SmoothWindow::MakeRect(int left, int top, int width, int height)
{
    // MakeRect(10, 20, 300, 200) stores 20, 10, 220, 310. Edges must fit in 16 signed bits.
    const qint16 values[4] = { qint16(top), qint16(left), qint16(top + height), qint16(left + width) };
    QByteArray rect(8, '\0');
    std::memcpy(rect.data(), values, sizeof values);
    return rect;
}

void SmoothWindow::MinimizeButton(bool value)
{
    CarbonDeclares::SetWindowCollapseWidget(this, value);
}
