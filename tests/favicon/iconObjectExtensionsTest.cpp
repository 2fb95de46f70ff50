/*
 * Checks how MakeCorrectSize fits a picture into a square of a given side: scaled in proportion,
 * centred, with the rest left empty. Sources are generated with known colours and masks, and the
 * results are read back through PictureMask. Further tests cover the untouched source, pictures
 * without a mask and the exception for a null one.
 */
#include "favicon/iconObjectExtensions.h"
#include "framework/RuntimeException.h"
#include "tests/favicon/IconTestPictures.h"

#include <gtest/gtest.h>

using namespace IconTestPictures;
using iconObjectExtensions::MakeCorrectSize;

namespace {

struct FitCase
{
    int width;
    int height;
    QRect drawn; // where the picture lands in the 16 x 16 result
};

} // namespace

// The longer side becomes 16 and the other is scaled and rounded, with at least 1 pixel: 300 x 200
// gives 10.67, so 11 rows, and 1000 x 1 gives 0.016, raised to 1. The offset is half the free
// space rounded down: (16 - 11) / 2 = 2.
TEST(iconObjectExtensionsTest, FitsAndCentresWithRounding)
{
    // Drawn sides round to the nearest pixel within the square (49 x 49 fills it).
    const QList<FitCase> cases {
        { 32, 32, QRect(0, 0, 16, 16) },   { 8, 8, QRect(0, 0, 16, 16) },   { 100, 60, QRect(0, 3, 16, 10) },
        { 10, 40, QRect(6, 0, 4, 16) },    { 64, 16, QRect(0, 6, 16, 4) },  { 17, 16, QRect(0, 0, 16, 15) },
        { 300, 200, QRect(0, 2, 16, 11) }, { 49, 49, QRect(0, 0, 16, 16) }, { 1000, 1, QRect(0, 7, 16, 1) },
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Opaque red with a mask: the result's mask shows exactly where the picture went.
        const QImage source = masked(
            c.width, c.height, [](int, int) { return 0xFF0000u; }, [](int, int) { return 0; });
        const QImage result = MakeCorrectSize(source, 16);
        ASSERT_EQ(result.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = c.drawn.contains(x, y);
                ASSERT_EQ(PictureMask::MaskGrey(result, x, y), inside ? 0 : 255) << x << "," << y;
                if (inside) {
                    ASSERT_EQ(PictureMask::Colour(result, x, y), 0xFF0000u) << x << "," << y;
                }
            }
    }
}

TEST(iconObjectExtensionsTest, KeepsTheSourceAndItsMask)
{
    const QImage source = masked(100, 60, pattern, [](int x, int) { return x < 50 ? 255 : 0; });
    // A deep copy shares no pixels with the source, so a write into the source would show up as a
    // difference.
    const QImage copy = source.copy();
    const QImage first = MakeCorrectSize(source, 16);
    EXPECT_TRUE(samePicture(source, copy));
    EXPECT_TRUE(samePicture(MakeCorrectSize(source, 16), first));
    EXPECT_EQ(PictureMask::MaskGrey(first, 2, 8), 255); // left half transparent
    EXPECT_EQ(PictureMask::MaskGrey(first, 13, 8), 0);
    EXPECT_EQ(PictureMask::MaskGrey(first, 13, 1), 255); // above the drawn rows
}

TEST(iconObjectExtensionsTest, MasklessSourcesGiveMasklessResults)
{
    // RGB32 has no alpha channel, so the conversion drops the mask.
    const QImage source = masked(16, 16, pattern, [](int, int) { return 0; }).convertToFormat(QImage::Format_RGB32);
    const QImage same = MakeCorrectSize(source, 16);
    EXPECT_FALSE(PictureMask::HasMask(same));
    EXPECT_TRUE(samePicture(same, source));

    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(0x00FF00);
    const QImage enlarged = MakeCorrectSize(small, 16);
    EXPECT_EQ(PictureMask::Colour(enlarged, 15, 15), 0x00FF00u);

    QImage wide(64, 16, QImage::Format_RGB32);
    wide.fill(0x0000FF);
    const QImage fitted = MakeCorrectSize(wide, 16);
    // 64 x 16 is drawn as 16 x 4 in rows 6 to 9; row 0 stays outside and, without a mask, can't be
    // transparent.
    EXPECT_EQ(PictureMask::Colour(fitted, 8, 8), 0x0000FFu);
    EXPECT_EQ(PictureMask::Colour(fitted, 8, 0), 0xFFFFFFu); // a new picture is white
}

TEST(iconObjectExtensionsTest, NullSourceRaises)
{
    EXPECT_THROW(MakeCorrectSize(QImage(), 16), NilObjectException);
}
