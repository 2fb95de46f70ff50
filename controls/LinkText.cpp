/*
 * Makes a label act as a web link whose colour follows the pointer: blue at rest, other shades
 * under the pointer and while pressed. The address set through sURL decides the look and whether
 * Tab reaches the label. A left press and release inside the label, or Space while it has the
 * focus, hands the address to the desktop through OpenURL. The first show runs the open step,
 * which raises Open and then applies the address again.
 */
#include "controls/LinkText.h"

#include "framework/EventGuard.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

LinkText::LinkText(QWidget *parent)
    : LinkText(QString(), parent)
{
}

LinkText::LinkText(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // Keeps QLabel from reading markup in the text, so angle brackets show as typed.
    setTextFormat(Qt::PlainText);
}

void LinkText::Open()
{
    if (onOpen)
        onOpen();
}

QColor LinkText::TextColor() const
{
    return palette().color(QPalette::WindowText);
}

void LinkText::setStyle(const QColor &colour, bool underline)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
}

void LinkText::sURL(const QString &url)
{
    msURL = url;
    // A live link is reached with Tab and followed with Space.
    setFocusPolicy(url.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    // Without an address the label turns black, loses its underline and drops the hand cursor that
    // MouseEnter may have set.
    if (url.isEmpty()) {
        setStyle(QColor(QRgb(0x000000)), false);
        unsetCursor();
    } else {
        setStyle(QColor(QRgb(0x0000FF)), true);
    }
}

void LinkText::OpenControl()
{
    if (m_opened)
        return;
    m_opened = true;
    // The link look comes first so that Open can change it or set an address. The sURL call after
    // it then settles the style by the address, so a colour set in Open does not last.
    setStyle(QColor(QRgb(0x0000FF)), true);
    Open();
    // A label left without an address is plain text.
    sURL(msURL);
}

void LinkText::MouseEnter()
{
    if (!isLive())
        return;
    setCursor(Qt::PointingHandCursor);
    setStyle(QColor(QRgb(0x006699)), true);
}

void LinkText::MouseExit()
{
    if (isLive())
        setStyle(QColor(QRgb(0x0000FF)), true);
}

bool LinkText::MouseDown(int, int)
{
    if (!isLive())
        return false;
    setStyle(QColor(QRgb(0x3366FF)), true);
    // Repaints at once instead of waiting for the event loop, so the pressed colour shows even on
    // a quick click.
    repaint();
    return true;
}

void LinkText::MouseUp(int x, int y)
{
    if (!isLive())
        return;
    setStyle(QColor(QRgb(0x006699)), true);
    repaint();
    // Letting go outside the label cancels the click. The bounds are strict: in a label 100 wide,
    // x from 1 to 99 follows the link and x = 0 does not.
    if (x > 0 && x < width() && y > 0 && y < height())
        OpenURL(msURL);
}

void LinkText::OpenURL(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void LinkText::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    EventGuard::Run([this] { OpenControl(); });
}

void LinkText::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    MouseEnter();
}

void LinkText::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    MouseExit();
}

void LinkText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // The answer is kept so that only a release whose press was taken can follow the link; QLabel
    // does not see a left press at all.
    m_pressed = MouseDown(p.x(), p.y());
}

void LinkText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QLabel::mouseReleaseEvent(event);
    // Cleared before MouseUp runs, so one press can open the address only once.
    m_pressed = false;
    const QPoint p = event->position().toPoint();
    EventGuard::Run([&] { MouseUp(p.x(), p.y()); });
}

void LinkText::keyPressEvent(QKeyEvent *event)
{
    // Space, as on a push button; Return stays with the window's default button.
    if (!isLive() || event->key() != Qt::Key_Space)
        return QLabel::keyPressEvent(event);
    event->accept();
    EventGuard::Run([this] { OpenURL(msURL); });
}

void LinkText::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter g(this);
        QPen pen(palette().color(QPalette::Highlight));
        pen.setStyle(Qt::DotLine);
        g.setPen(pen);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
        // height, so both are cut by one to keep the right and bottom edges visible.
        g.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
