/*
 * Checks the toolbar and icon pictures that accessor functions hand out as pointers to shared
 * QImage objects. One table-driven test pins each listed picture's size and identity, and another
 * passes the scale 2 toolbar pictures through a pixel check that judges whether they read as
 * icons. The last test draws a mask into the shared application icon, so the change outlives it
 * for the rest of the process.
 */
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
        // Ends the whole test at a null picture, since the next line dereferences it; a wrong size
        // only fails its own row.
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), c.size);
        EXPECT_EQ(c.picture(), picture); // the same object every time
    }
}

// What a toolbar picture at scale 2 must be to read as an icon: a drawing of several tones that
// fills most of its square, not a blank, a flat patch or a thin bar across it.
testing::AssertionResult FillsItsSquare(const QImage &picture)
{
    if (picture.isNull())
        return testing::AssertionFailure() << "no picture";
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QRect drawn;
    int opaque = 0;
    // Start values are reversed so that the first counted pixel sets both.
    int darkest = 255, lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Pixels less than half opaque count as background, so a faint shadow widens neither
            // the bounds nor the tone range.
            if (qAlpha(pixel) < 128)
                continue;
            ++opaque;
            // Uniting with the initially null rectangle yields the pixel itself, so the bounds
            // start at the first drawn pixel.
            drawn |= QRect(x, y, 1, 1);
            darkest = std::min(darkest, qGray(pixel));
            lightest = std::max(lightest, qGray(pixel));
        }
    const int area = image.width() * image.height();
    // At least a third must be drawn: of 4096 pixels in a 64 x 64 picture, 1365 fail and 1366
    // pass. A blank picture ends here, before the tone range is read.
    if (opaque * 3 < area)
        return testing::AssertionFailure() << "only " << opaque << " of " << area << " pixels drawn";
    // Both sides must span two thirds: for 64 pixels, 42 fails (126 < 128) and 43 passes.
    if (drawn.width() * 3 < image.width() * 2 || drawn.height() * 3 < image.height() * 2)
        return testing::AssertionFailure() << "drawn in " << drawn.width() << " x " << drawn.height() << " of "
                                           << image.width() << " x " << image.height();
    if (lightest - darkest < 64)
        return testing::AssertionFailure() << "one flat tone (grey " << darkest << " to " << lightest << ")";
    return testing::AssertionSuccess();
}

TEST(NamedPicturesTest, ToolbarPicturesAtScaleTwoFillTheirSquare)
{
    const struct
    {
        const char *item;
        QImage *(*picture)();
    } cases[] = {
        { "Publish to Server", idisk2x }, { "Publish to Folder", harddrive2x }, { "Open Website", folder2x },
        { "Publish", websitepublish },    { "Help", questionmark2x },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        QImage *picture = c.picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), QSize(64, 64));
        EXPECT_TRUE(FillsItsSquare(*picture));
    }
}

TEST(NamedPicturesTest, MaskDrawnIntoTheIconStaysForLaterCallers)
{
    QImage *icon = AppIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(AppIconMask(), nullptr);
    mGraphics::DrawIntoMask(*icon, *AppIconMask());
    // Fetches the icon again instead of using the earlier pointer, which shows that later callers
    // get the masked picture.
    EXPECT_EQ(qAlpha(AppIcon()->pixel(0, 0)), 0); // white in the mask: transparent corner
    EXPECT_EQ(qAlpha(AppIcon()->pixel(64, 64)), 255); // black: opaque middle
}

} // namespace
