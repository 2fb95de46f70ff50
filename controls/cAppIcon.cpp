/*
 * Paints the application icon scaled to 64 x 64. The first show writes the mask into the image
 * behind AppIcon() itself, so other users of that image see the transparency too.
 */
#include "controls/cAppIcon.h"

#include "app/ui/NamedPictures.h"
#include "app/ui/mGraphics.h"
#include "framework/EventGuard.h"

#include <QPainter>

cAppIcon::cAppIcon(QWidget *parent)
    : QWidget(parent)
{
}

void cAppIcon::OpenControl()
{
    if (m_opened)
        return;
    // Set even if a picture is unavailable, so later shows do not retry.
    m_opened = true;
    QImage *icon = AppIcon();
    const QImage *mask = AppIconMask();
    if (icon && mask)
        mGraphics::DrawIntoMask(*icon, *mask);
}

void cAppIcon::paintEvent(QPaintEvent *)
{
    EventGuard::Run([this] {
        if (const QImage *icon = AppIcon()) {
            QPainter g(this);
            g.setRenderHint(QPainter::SmoothPixmapTransform);
            g.drawImage(QRect(0, 0, 64, 64), *icon);
        }
    });
}

void cAppIcon::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    EventGuard::Run([this] { OpenControl(); });
}
