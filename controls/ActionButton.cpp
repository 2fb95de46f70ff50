/*
 * Holds the picture faces of one button and can also compose them. SetPicture takes finished
 * faces, while CreateStandardButtonWithImage paints a normal and a down face from bar tiles with
 * an icon on top and leaves the over face as it was. Both paths set pWidth in pixels, which
 * GetWidth turns into points.
 */
#include "controls/ActionButton.h"

#include "app/ui/NamedPictures.h"
#include "framework/RuntimeException.h"

#include <QPainter>

using namespace Qt::StringLiterals;

void ActionButton::SetPicture(const QImage &normal, const QImage &down, const QImage &over)
{
    pPictureNormal = normal;
    pPictureDown = down;
    pPictureOver = over;
    if (normal.isNull())
        throw NilObjectException(u"ActionButton.SetPicture"_s);
    pWidth = normal.width();
}

int ActionButton::GetWidth() const
{
    // A scale of 0 (the initial value) or 1 returns the pixel width as it is, so there is no
    // division by zero. With pWidth 45 and scale 2 the result is int(22.5), that is 22.
    if (scaleFactor > 1)
        return int(pWidth / scaleFactor);
    return pWidth;
}

namespace {

void drawEdges(QPainter &p, int width, int height)
{
    p.setPen(QColor(0xCA, 0xCA, 0xCA));
    p.drawLine(width - 1, 0, width - 1, height);
    p.drawLine(0, 0, 0, height);
}

} // namespace

void ActionButton::CreateStandardButtonWithImage(const QImage &icon, int width)
{
    // A width of zero or less means fit the icon with 10 spare pixels: an icon 20 wide gives a
    // face 30 wide.
    pWidth = width > 0 ? width : icon.width() + 10;
    const bool tall = icon.height() >= 21;
    const QImage *tile = tall ? ActionBarPic2x() : ActionBarPic();
    const int height = tile ? tile->height() : 22;

    pPictureNormal = QImage(pWidth, height, QImage::Format_ARGB32);
    pPictureNormal.fill(Qt::transparent);
    {
        QPainter p(&pPictureNormal);
        if (tile)
            for (int x = 0; x <= pWidth; x += std::max(1, int(tile->width())))
                p.drawImage(x, 0, *tile);
        // On a face 44 high an icon 32 high lands at y = 6 - 2 = 4, while the down face puts it at
        // 6, so a tall icon drops two pixels when pressed.
        const int lift = tall ? 2 : 0;
        p.drawImage((pWidth - icon.width()) / 2, (height - icon.height()) / 2 - lift, icon);
        drawEdges(p, pWidth, height);
    }

    pPictureDown = QImage(pWidth, height, QImage::Format_ARGB32);
    pPictureDown.fill(Qt::transparent);
    {
        QPainter p(&pPictureDown);
        if (const QImage *down = actionbardown())
            for (int x = 0; x <= pWidth; x += std::max(1, int(down->width())))
                p.drawImage(QRect(x, 0, down->width(), down->height() * 2), *down);
        p.drawImage((pWidth - icon.width()) / 2, (height - icon.height()) / 2, icon);
        drawEdges(p, pWidth, height);
    }
}
