/*
 * Checks that scaled images keep their shape and are never enlarged, and that a window's own scale
 * factor gives way to the display's when it is out of range.
 */
#include "app/ui/mGraphics.h"

#include "app/ui/GeneralAppMethods.h"

#include <gtest/gtest.h>

namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

TEST(mGraphicsTest, ScaleAspectRatioFitsWithoutEnlarging)
{
    // A width of 0 leaves the height to set the scale: 25 / 100 turns 200 into 50. For 1000 x 1 in
    // a 10 x 10 box the height works out at 0.01, yet one pixel is kept.
    const struct
    {
        QSize picture;
        int width, height;
        QSize expected;
    } cases[] = {
        { { 200, 100 }, 100, 100, { 100, 50 } }, { { 200, 100 }, 0, 25, { 50, 25 } },
        { { 1000, 1 }, 10, 10, { 10, 1 } },      { { 50, 50 }, 100, 100, { 50, 50 } },
        { { 50, 50 }, -1, -1, { 50, 50 } },
    };
    for (const auto &c : cases) {
        const QImage result =
            mGraphics::ScaleAspectRatio(picture(c.picture.width(), c.picture.height()), c.width, c.height);
        EXPECT_EQ(result.size(), c.expected);
    }
    const QImage fits = picture(50, 50);
    // Equal cache keys mean the result shares the argument's pixels, so no copy was scaled.
    EXPECT_EQ(mGraphics::ScaleAspectRatio(fits, 100, 100).cacheKey(), fits.cacheKey());
    // Unlike -1 by -1, which leaves the picture as it is, 0 by 0 gives a null image.
    EXPECT_TRUE(mGraphics::ScaleAspectRatio(fits, 0, 0).isNull());
    EXPECT_TRUE(mGraphics::ScaleAspectRatio(QImage(), 10, 10).isNull());
}

TEST(GeneralAppMethodsTest, WindowAnswerOutsideTheRangeGivesTheDisplayFactor)
{
    EXPECT_EQ(GeneralAppMethods::ChooseWindowFactor(2.0, 1.0f), 2.0f);
    EXPECT_EQ(GeneralAppMethods::ChooseWindowFactor(1.0, 2.0f), 1.0f);
    for (double odd : { 0.0, 0.5, 6.0 })
        EXPECT_EQ(GeneralAppMethods::ChooseWindowFactor(odd, 1.5f), 1.5f);
    EXPECT_GE(GeneralAppMethods::ScalingFactor(), 1.0f);
}

} // namespace
