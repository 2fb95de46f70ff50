#include "app/ui/NamedPictures.h"

#include "app/ui/Resources.h"
#include "app/ui/mGraphics.h"

#include <gtest/gtest.h>

namespace {

TEST(NamedPicturesTest, EveryPictureIsThereAtItsScale)
{
    const struct
    {
        QImage *(*picture)();
        QSize size;
    } cases[] = {
        { PicAdd, { 23, 22 } },
        { PicRemove, { 22, 22 } },
        { PicAdd2X, { 46, 44 } },
        { PicRemovedown2X, { 46, 44 } },
        { ActionBarPic, { 4, 22 } },
        { ActionBarPic2x, { 8, 44 } },
        { resizer2x, { 32, 44 } },
        { idisk2x, { 64, 64 } },
        { folder2x, { 64, 64 } },
        { websitepublish, { 64, 64 } },
        { html2x, { 64, 64 } },
        { AppIcon, { 128, 128 } },
        { AppIconMask, { 128, 128 } },
        { rss_32, { 32, 32 } },
        { actionbardown, { 4, 22 } },
        { PicAdddisabled2X, { 46, 44 } },
        { PicRemoveDisabled2x, { 46, 44 } },
        { questionmark2x, { 64, 64 } },
        { harddrive2x, { 64, 64 } },
        { PicAddPressed, { 23, 22 } },
        { PicRemoveDisabled, { 22, 22 } },
    };
    for (const auto &c : cases) {
        QImage *picture = c.picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), c.size);
        EXPECT_EQ(c.picture(), picture); // the same object every time
    }
}

TEST(NamedPicturesTest, MaskDrawnIntoTheIconStaysForLaterCallers)
{
    QImage *icon = AppIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(AppIconMask(), nullptr);
    mGraphics::DrawIntoMask(*icon, *AppIconMask());
    EXPECT_EQ(qAlpha(AppIcon()->pixel(0, 0)), 0); // white in the mask: transparent corner
    EXPECT_EQ(qAlpha(AppIcon()->pixel(64, 64)), 255); // black: opaque middle
}

} // namespace
