#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;

// A canvas that hands its window a Paint event. On systems of old it painted through a back
// buffer of its own size; on this desktop it paints directly.
class DoubleBufferCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DoubleBufferCanvas(QWidget *parent = nullptr);

    virtual void Paint(QPainter &g);
    virtual void Open();
    virtual void AboutToUpdateBufferSize();
    virtual void BufferSizeChanged();
    std::function<void(QPainter &)> onPaint;
    std::function<void()> onOpen;
    std::function<void()> onAboutToUpdateBufferSize;
    std::function<void()> onBufferSizeChanged;

    // A repaint without erasing first.
    void Redraw();
    // The open step; runs once, at the first show unless called before.
    void OpenControl();
    // The paint step into the given painter.
    void PaintInto(QPainter &g);
    bool UsesBackBuffer() const { return mDoubleBuffer; }

    bool CV_NoUpdate = false;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

    bool eraseBuffer = false;

private:
    void checkBuffer();

    QImage mBackBuffer;
    bool mDoubleBuffer = false;
    int lastWidth = 0;
    int lastHeight = 0;
    bool m_opened = false;
};
