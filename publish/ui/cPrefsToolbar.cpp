/*
 * Lays out and paints a row of picture-over-title items and turns mouse input into a selection.
 * AddItem fills parallel lists in which one index means the same item, and painting, hit testing
 * and repainting all read their positions from there. Press, Drag and Release share iMouseAtItem,
 * the item the press began on, and bItemDown, whether it now looks pressed. A selection made in
 * code and one made by the mouse both end in onItemSelected, whose last argument tells them apart.
 */
#include "publish/ui/cPrefsToolbar.h"

#include "app/ui/GeneralAppMethods.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kGrey(157, 157, 157);

} // namespace

cPrefsToolbar::cPrefsToolbar(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(70);
    if (parent)
        setGeometry(0, 0, parent->width(), 70);
}

QFont cPrefsToolbar::ItemFont() const
{
    // The application's own font: the bar reads like the rest of the window.
    return font();
}

bool cPrefsToolbar::HighResolution() const
{
    return GeneralAppMethods::ScalingFactor(this) > 1;
}

// The item is as wide as the larger of title and drawn picture, plus 10. With a title 40 wide and
// a picture drawn 32 wide, the first item starts at 4 and is 50 wide, and the next starts at 56.
// The bare title width is kept apart in iItemSW for centring the text.
void cPrefsToolbar::AddItem(const QString &title, const QImage &picture)
{
    const QFontMetrics metrics(ItemFont());
    int w = metrics.horizontalAdvance(title);
    iItemSW.push_back(w);
    if (!picture.isNull()) {
        const int drawn = HighResolution() ? picture.width() / 2 : picture.width();
        w = std::max(w, drawn);
    }
    pItemImage.push_back(picture);
    sItemTitle << title;
    iItemX.push_back(iLastX);
    iItemW.push_back(w + 10);
    iLastX += w + 12;
}

void cPrefsToolbar::SelectItem(const QString &title)
{
    int index = int(sItemTitle.indexOf(title));
    // Testing index in the loop condition stops at the first match and skips this pass and the
    // next when an earlier one has succeeded.
    for (int i = 0; index < 0 && i < sItemTitle.size(); ++i)
        if (sItemTitle[i].compare(title, Qt::CaseInsensitive) == 0)
            index = i;
    for (int i = 0; index < 0 && i < sItemTitle.size(); ++i)
        if (sItemTitle[i].left(title.size()).compare(title, Qt::CaseInsensitive) == 0)
            index = i;
    // On an empty bar the fallback 0 is turned away by the index overload, since Count() is 0.
    SelectItem(std::max(index, 0));
}

void cPrefsToolbar::SelectItem(int index)
{
    // Since iSelectedIndex starts at 0, selecting the first item of a fresh bar ends here without
    // a callback.
    if (index < 0 || index >= Count() || index == iSelectedIndex)
        return;
    const int old = iSelectedIndex;
    iSelectedIndex = index;
    RefreshItem(old);
    RefreshItem(index);
    if (onItemSelected)
        onItemSelected(index, sItemTitle[index], false);
}

int cPrefsToolbar::ItemAtXY(int x, int y) const
{
    if (y < 0 || y > height())
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (iItemX[size_t(i)] <= x && x <= iItemX[size_t(i)] + iItemW[size_t(i)])
            return i;
    return -1;
}

void cPrefsToolbar::RefreshItem(int index)
{
    // One extra column takes in the right border, which paintEvent draws at x + w.
    if (index >= 0 && index < Count())
        update(iItemX[size_t(index)], 0, iItemW[size_t(index)] + 1, height() - 1);
}

bool cPrefsToolbar::Press(int x, int y)
{
    const int item = ItemAtXY(x, y);
    if (item < 0)
        return false;
    iMouseAtItem = item;
    bItemDown = true;
    RefreshItem(item);
    return true;
}

void cPrefsToolbar::Drag(int x, int y)
{
    if (iMouseAtItem < 0)
        return;
    // The pressed look goes when the pointer leaves the item and returns when it comes back; no
    // other item can take over the press.
    const bool over = ItemAtXY(x, y) == iMouseAtItem;
    if (over != bItemDown) {
        bItemDown = over;
        RefreshItem(iMouseAtItem);
    }
}

void cPrefsToolbar::Release(int x, int y)
{
    if (iMouseAtItem >= 0 && ItemAtXY(x, y) == iMouseAtItem && iMouseAtItem != iSelectedIndex) {
        bItemDown = false;
        const int old = iSelectedIndex;
        iSelectedIndex = iMouseAtItem;
        RefreshItem(iSelectedIndex);
        RefreshItem(old);
        // The press is cleared before the callback, so a handler that calls back into the bar
        // finds it idle.
        iMouseAtItem = -1;
        if (onItemSelected)
            onItemSelected(iSelectedIndex, sItemTitle[iSelectedIndex], true);
    } else if (bItemDown) {
        // Releasing on the item that is already selected only takes away the pressed look.
        bItemDown = false;
        RefreshItem(iMouseAtItem);
    }
    iMouseAtItem = -1;
    bItemDown = false;
}

void cPrefsToolbar::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    const int W = width();
    const int H = height();
    g.fillRect(0, 0, W, H - 1, QColor(255, 255, 255, 128));
    g.setPen(kGrey);
    g.drawLine(0, H - 1, W, H - 1);
    g.setFont(ItemFont());
    const QFontMetrics metrics(g.font());
    const bool high = HighResolution();
    for (int i = 0; i < Count(); ++i) {
        const int x = iItemX[size_t(i)];
        const int w = iItemW[size_t(i)];
        if (i == iSelectedIndex) {
            g.fillRect(x + 1, 0, w - 1, H - 1, QColor(0, 0, 0, 31));
            g.setPen(kGrey);
            g.drawLine(x, 0, x, H - 1);
            g.drawLine(x + w, 0, x + w, H - 1);
        }
        const bool down = bItemDown && i == iMouseAtItem;
        const QImage &picture = pItemImage[size_t(i)];
        if (!picture.isNull()) {
            // On a high-resolution screen a 64-pixel picture fills 32 points; AddItem must halve
            // in the same way or the item width would not fit.
            const int pw = high ? picture.width() / 2 : picture.width();
            const int ph = high ? picture.height() / 2 : picture.height();
            const QRect target(x + (w - pw) / 2, (H - metrics.height() - ph) / 2, pw, ph);
            g.drawImage(target, picture);
            if (down) {
                // The pressed look: the picture darkened where it is drawn.
                QImage shade = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter p(&shade);
                p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                p.fillRect(shade.rect(), QColor(0, 0, 0, 90));
                p.end();
                g.drawImage(target, shade);
            }
        }
        const int tx = x + (w - iItemSW[size_t(i)]) / 2;
        const int ty = H - metrics.descent() - 3;
        if (down) {
            g.setPen(kGrey);
            g.drawText(tx, ty + 1, sItemTitle[i]);
        }
        g.setPen(palette().color(QPalette::WindowText));
        g.drawText(tx, ty, sItemTitle[i]);
    }
}

void cPrefsToolbar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && Press(event->position().toPoint().x(), event->position().toPoint().y()))
        event->accept();
    else
        event->ignore();
}

void cPrefsToolbar::mouseMoveEvent(QMouseEvent *event)
{
    Drag(event->position().toPoint().x(), event->position().toPoint().y());
}

void cPrefsToolbar::mouseReleaseEvent(QMouseEvent *event)
{
    Release(event->position().toPoint().x(), event->position().toPoint().y());
}
