/*
 * Paints the application's icon as a square that follows the control's width. The first show
 * settles whether the display is high-resolution, and each paint then fetches a fresh image of the
 * matching size.
 */
#include "controls/cAppIconAnySize.h"

#include "app/ui/GeneralAppMethods.h"
#include "app/ui/Resources.h"
#include "framework/EventGuard.h"

#include <QIcon>
#include <QPainter>

using namespace Qt::StringLiterals;

cAppIconAnySize::cAppIconAnySize(QWidget *parent)
    : QWidget(parent)
{
}

void cAppIconAnySize::OpenControl()
{
    if (m_opened)
        return;
    m_opened = true;
    isRetina = GeneralAppMethods::ScalingFactor(window()) > 1;
}

QImage cAppIconAnySize::ApplicationIcon(int edge)
{
    if (edge <= 0)
        return {};
    const QIcon themed = QIcon::fromTheme(u"pagelark"_s);
    if (!themed.isNull())
        return themed.pixmap(edge, edge).toImage();
    // The larger picture serves requests above 128 pixels, so 200 pixels are scaled from it and
    // 128 from the smaller one.
    const QImage own = Resources::GetPicture(edge > 128 ? u"AppIcon@2x.png"_s : u"AppIcon.png"_s);
    return own.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void cAppIconAnySize::paintEvent(QPaintEvent *)
{
    EventGuard::Run([this] {
        const int edge = width();
        // A control 100 points wide asks for 200 pixels on a high-resolution display and squeezes
        // them into 100 points, keeping the detail.
        const QImage icon = ApplicationIcon(isRetina ? 2 * edge : edge);
        if (icon.isNull())
            return;
        QPainter g(this);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawImage(QRect(0, 2, edge, edge), icon);
    });
}

void cAppIconAnySize::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    EventGuard::Run([this] { OpenControl(); });
}
