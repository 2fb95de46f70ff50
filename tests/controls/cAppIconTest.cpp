/*
 * Renders the icon control off screen and checks the alpha of three points, then asks the any-size
 * source for widths 128 and 0, where 0 must give a null picture.
 */
#include "controls/cAppIcon.h"
#include "controls/cAppIconAnySize.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(cAppIconTest, DrawsTheMaskedIconInTheTopLeft64Points)
{
    cAppIcon icon;
    icon.resize(100, 100);
    icon.OpenControl();
    QImage target(100, 100, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's own background stays out, so unpainted pixels keep
    // alpha 0.
    icon.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(target.pixel(32, 32)), 255); // the icon's middle
    EXPECT_EQ(qAlpha(target.pixel(1, 1)), 0); // its masked corner
    EXPECT_EQ(qAlpha(target.pixel(80, 80)), 0); // nothing beyond 64 x 64
}

TEST(cAppIconAnySizeTest, IconComesAtTheSizeAskedFor)
{
    EXPECT_EQ(cAppIconAnySize::ApplicationIcon(128).width(), 128);
    EXPECT_TRUE(cAppIconAnySize::ApplicationIcon(0).isNull());
}

} // namespace
