/*
 * Passes paint events to a Paint handler, either directly or through an image that is then copied
 * to the widget. OpenControl picks the way at the first show, from the system version. Before each
 * paint checkBuffer compares sizes and reports a change, so BufferSizeChanged arrives ahead of the
 * Paint that uses the new size.
 */
#include "controls/DoubleBufferCanvas.h"

#include "controls/CarbonDeclares.h"
#include "framework/EventGuard.h"

#include <QPainter>

DoubleBufferCanvas::DoubleBufferCanvas(QWidget *parent)
    : QWidget(parent)
{
}

void DoubleBufferCanvas::Paint(QPainter &g)
{
    if (onPaint)
        onPaint(g);
}

void DoubleBufferCanvas::Open()
{
    if (onOpen)
        onOpen();
}

void DoubleBufferCanvas::AboutToUpdateBufferSize()
{
    if (onAboutToUpdateBufferSize)
        onAboutToUpdateBufferSize();
}

void DoubleBufferCanvas::BufferSizeChanged()
{
    if (onBufferSizeChanged)
        onBufferSizeChanged();
}

void DoubleBufferCanvas::Redraw()
{
    update();
}

void DoubleBufferCanvas::OpenControl()
{
    if (m_opened)
        return;
    m_opened = true;
    const int version = CarbonDeclares::SystemVersion();
    // Only versions from 1 to 0x0FFF take the back buffer. SystemVersion returns 0x10FF, which is
    // above that range, so painting goes directly to the widget.
    if (version > 0 && version < 0x1000) {
        mDoubleBuffer = true;
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    Open();
}

void DoubleBufferCanvas::checkBuffer()
{
    if (mDoubleBuffer) {
        if (mBackBuffer.isNull() || mBackBuffer.width() != width() || mBackBuffer.height() != height()) {
            AboutToUpdateBufferSize();
            // Each side is at least 1 because a QImage with a zero side is null and cannot be
            // painted on.
            mBackBuffer = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
            mBackBuffer.fill(Qt::transparent);
            BufferSizeChanged();
        }
    } else if (width() != lastWidth || height() != lastHeight) {
        // The stored size starts at 0 x 0, so the first paint of a canvas with a real size also
        // raises BufferSizeChanged.
        lastWidth = width();
        lastHeight = height();
        BufferSizeChanged();
    }
}

void DoubleBufferCanvas::PaintInto(QPainter &g)
{
    if (CV_NoUpdate)
        return;
    checkBuffer();
    if (mDoubleBuffer) {
        QPainter buffer(&mBackBuffer);
        // Without erasing, the buffer still holds the previous picture and Paint draws over it.
        if (eraseBuffer)
            buffer.fillRect(0, 0, width(), height(), palette().color(QPalette::Window));
        buffer.setPen(Qt::black);
        Paint(buffer);
        buffer.end();
        g.drawImage(QRect(0, 0, width(), height()), mBackBuffer);
    } else {
        Paint(g);
    }
}

void DoubleBufferCanvas::paintEvent(QPaintEvent *)
{
    EventGuard::Run([this] {
        QPainter g(this);
        PaintInto(g);
    });
}

void DoubleBufferCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    EventGuard::Run([this] { OpenControl(); });
}
