/*
 * Checks the ICO decoder and its choice of favicon against files assembled by IcoFixture. A test
 * describes a Bitmap by pixel and mask functions, turns it into bytes, lets IconSet decode them
 * and reads colour and mask level back through PictureMask, where 0 is opaque and 255 transparent.
 * Colours are compared as 24-bit values, so expected colours have a clear top byte. Some of the
 * functions run again after decoding to give the expected values, so they must depend on x and y
 * alone. Later tests cover which picture Favicon picks or scales, and how empty, repeated and
 * file-based input is treated.
 */
#include "favicon/IconSet.h"
#include "favicon/PictureMask.h"
#include "framework/FolderItem.h"
#include "tests/favicon/IcoFixture.h"
#include "tests/support/TempFolder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace IcoFixture;
using namespace Qt::StringLiterals;

namespace {

// Blue is 255 - i, so no two entries match; more than 256 entries would take it below zero. Entry
// 1 is 7, 18, 254.
QList<QRgb> distinctPalette(int entries)
{
    QList<QRgb> palette;
    for (int i = 0; i < entries; ++i)
        palette << (qRgb((i * 7) % 256, (i * 13 + 5) % 256, 255 - i) & 0xFFFFFF);
    return palette;
}

// Repeats the top three bits in the free low ones, so 31 becomes 255 and not 248, 16 becomes 132
// and 0 stays 0.
int widen5(int c)
{
    return (c << 3) | (c >> 2);
}

struct DepthCase
{
    int bits;
    int width;
    int height;
};

} // namespace

class IconSetDepthTest : public ::testing::TestWithParam<DepthCase>
{
};

TEST_P(IconSetDepthTest, DecodesPixelsAndMaskAtOddWidths)
{
    const DepthCase c = GetParam();
    Bitmap b;
    b.width = c.width;
    b.height = c.height;
    b.bits = c.bits;
    // Zero for direct colour, which leaves the palette empty; ColorMap must then be empty too.
    const int entries = c.bits <= 8 ? 1 << c.bits : 0;
    b.palette = distinctPalette(entries);
    b.pixel = [&](int x, int y) -> quint32 {
        switch (c.bits) {
        case 1:
        case 4:
        case 8:
            return quint32((x * 3 + y * 5) % entries);
        case 16:
            // Five bits each for red, green and blue; bit 15 is set in odd columns, to show that
            // it does not affect the colour.
            return quint32((((x * 3 + y) & 31) << 10) | (((x + y * 5) & 31) << 5) | ((x * y) & 31) | ((x & 1) << 15));
        case 24:
            return quint32((x * 17) % 256 << 16 | (y * 29) % 256 << 8 | (x + y) % 256);
        default:
            // Alpha is 255 throughout, which makes the decoder turn to the AND mask, so AlphaDepth
            // is 1 at 32 bits as well.
            return 0xFF000000u | quint32((x * 17) % 256 << 16 | (y * 29) % 256 << 8 | (x + y) % 256);
        }
    };
    // A period of three is out of step with the eight pixels in a mask byte, so a shifted bit or
    // row shows.
    b.transparent = [](int x, int y) { return (x + 2 * y) % 3 == 0; };
    const auto expected = [&](int x, int y) -> QRgb {
        const quint32 v = b.pixel(x, y);
        if (c.bits <= 8)
            return b.palette.at(int(v));
        if (c.bits == 16)
            return qRgb(widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31)) & 0xFFFFFF;
        return v & 0xFFFFFF;
    };

    IconSet set(icoFile(bitmapImage(b)));
    ASSERT_EQ(set.Icons.size(), 1);
    const IconElement &element = set.Icons.first();
    EXPECT_EQ(element.Depth, c.bits);
    EXPECT_EQ(element.AlphaDepth, 1);
    EXPECT_EQ(element.ColorMap, b.palette);
    ASSERT_EQ(element.Width(), c.width);
    ASSERT_EQ(element.Height(), c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            ASSERT_EQ(PictureMask::Colour(element.BitMap, x, y), expected(x, y));
            ASSERT_EQ(PictureMask::MaskGrey(element.BitMap, x, y), b.transparent(x, y) ? 255 : 0);
        }
}

// Rows are padded to four bytes, and the widths leave different remainders: 13 pixels at 8 bits
// fill 13 of 16 bytes, 15 at 24 bits fill 45 of 48, and 16 at 4 bits fill exactly 8. At 32 bits
// the colours need no padding, but the mask row of 17 pixels does.
INSTANTIATE_TEST_SUITE_P(Depths, IconSetDepthTest,
                         ::testing::Values(DepthCase { 1, 20, 20 }, DepthCase { 1, 9, 3 }, DepthCase { 4, 15, 15 },
                                           DepthCase { 4, 16, 16 }, DepthCase { 4, 7, 2 }, DepthCase { 8, 13, 5 },
                                           DepthCase { 8, 16, 16 }, DepthCase { 16, 15, 15 }, DepthCase { 16, 3, 4 },
                                           DepthCase { 24, 15, 15 }, DepthCase { 24, 1, 1 }, DepthCase { 32, 17, 3 },
                                           DepthCase { 32, 16, 16 }));

TEST(IconSetTest, SixteenBitComponentsWidenToFullScale)
{
    Bitmap b;
    b.width = 4;
    b.height = 1;
    b.bits = 16;
    // Red, green and blue at their full 31, then red again with bit 15 set. A plain shift by three
    // would stop at 248.
    const quint32 values[] = { 0x7C00, 0x03E0, 0x001F, 0xFC00 };
    b.pixel = [&](int x, int) { return values[x]; };
    IconSet set(icoFile(bitmapImage(b)));
    ASSERT_EQ(set.Icons.size(), 1);
    const QImage &p = set.Icons.first().BitMap;
    EXPECT_EQ(PictureMask::Colour(p, 0, 0), 0xFF0000u);
    EXPECT_EQ(PictureMask::Colour(p, 1, 0), 0x00FF00u);
    EXPECT_EQ(PictureMask::Colour(p, 2, 0), 0x0000FFu);
    EXPECT_EQ(PictureMask::Colour(p, 3, 0), 0xFF0000u); // bit 15 changes nothing
}

TEST(IconSetTest, ThirtyTwoBitTransparencyComesFromAlphaUnlessAllOpaque)
{
    struct Case
    {
        const char *name;
        std::function<int(int, int)> alpha;
        int alphaDepth;
        std::function<int(int, int)> grey;
    };
    // Hides the four left columns in each case, so using it where alpha should count is noticed:
    // at x = 1 the varied case expects grey 239, while the mask would give 255.
    const auto andMask = [](int x, int) { return x < 4; };
    const QList<Case> cases {
        { "varied alpha ignores the AND mask", [](int x, int) { return x * 16; }, 8,
          [](int x, int) { return 255 - x * 16; } },
        { "all opaque falls back to the AND mask", [](int, int) { return 255; }, 1,
          [&](int x, int y) { return andMask(x, y) ? 255 : 0; } },
        { "all zero is entirely transparent", [](int, int) { return 0; }, 8, [](int, int) { return 255; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b;
        // The colour is the same even where alpha is 0, so a decoder that drops or premultiplies
        // it fails.
        b.pixel = [&](int x, int y) { return quint32(c.alpha(x, y)) << 24 | 0x336699u; };
        b.transparent = andMask;
        IconSet set(icoFile(bitmapImage(b)));
        ASSERT_EQ(set.Icons.size(), 1);
        EXPECT_EQ(set.Icons.first().AlphaDepth, c.alphaDepth);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(PictureMask::MaskGrey(set.Icons.first().BitMap, x, y), c.grey(x, y)) << x << "," << y;
                ASSERT_EQ(PictureMask::Colour(set.Icons.first().BitMap, x, y), 0x336699u);
            }
    }
}

TEST(IconSetTest, LargerBitmapHeadersAreSkippedByTheirSize)
{
    for (quint32 headerSize : { 108u, 124u }) {
        Bitmap b;
        // The added bytes lie between the basic header and the palette. Assuming 40 bytes would
        // start the palette (108 - 40) / 4 = 17 entries too early.
        b.headerSize = headerSize;
        b.bits = 8;
        b.palette = distinctPalette(256);
        b.pixel = [](int x, int y) { return quint32(x + 16 * y); };
        IconSet set(icoFile(bitmapImage(b)));
        ASSERT_EQ(set.Icons.size(), 1) << headerSize;
        // Pixel 5,2 holds index 5 + 16 * 2 = 37.
        EXPECT_EQ(PictureMask::Colour(set.Icons.first().BitMap, 5, 2), b.palette.at(37));
    }
}

TEST(IconSetTest, PngEntriesAreDecodedWithTheirAlpha)
{
    // The right half has alpha 0 but still carries colour; at 3,5 red is 24 and green 40.
    const QByteArray png = pngImage(32, 32, [](int x, int y) { return qRgba(x * 8, y * 8, 40, x < 16 ? 255 : 0); });
    Bitmap small;
    small.width = small.height = 8;
    // Neither image is 16 pixels wide, so the favicon has to be made by scaling.
    IconSet set(icoFile(QList<Entry> { Entry { png }, Entry { bitmapImage(small) } }));
    ASSERT_EQ(set.Icons.size(), 2);
    const IconElement &element = set.Icons.first();
    EXPECT_EQ(element.Width(), 32);
    EXPECT_EQ(element.Depth, 32);
    EXPECT_EQ(PictureMask::Colour(element.BitMap, 3, 5), qRgb(24, 40, 40) & 0xFFFFFF);
    EXPECT_EQ(PictureMask::MaskGrey(element.BitMap, 3, 5), 0);
    EXPECT_EQ(PictureMask::MaskGrey(element.BitMap, 20, 5), 255);

    // The first image is scaled for the favicon, colour and mask alike.
    const QImage favicon = set.Favicon();
    ASSERT_EQ(favicon.size(), QSize(16, 16));
    EXPECT_EQ(PictureMask::MaskGrey(favicon, 2, 8), 0);
    EXPECT_EQ(PictureMask::MaskGrey(favicon, 13, 8), 255);
}

TEST(IconSetTest, FaviconPrefersTheDeepestSixteenPixelImage)
{
    // Fills an image with one colour, through palette index 0 at the low depths or directly with
    // full alpha at 32 bits.
    const auto solid = [](int size, int bits, QRgb colour) {
        Bitmap b;
        b.width = b.height = size;
        b.bits = bits;
        b.palette = { colour };
        b.pixel = [=](int, int) { return bits == 32 ? 0xFF000000u | colour : 0u; };
        return Entry { bitmapImage(b) };
    };
    {
        // A larger picture comes first and an equally good one last, so neither position nor depth
        // alone finds the right one. Of the two 16-pixel images at depth 32, the earlier wins.
        IconSet set(icoFile(QList<Entry> { solid(32, 32, 0x111111), solid(16, 8, 0x222222), solid(16, 32, 0x333333),
                                           solid(16, 32, 0x444444) }));
        ASSERT_EQ(set.Icons.size(), 4);
        const QImage favicon = set.Favicon();
        EXPECT_EQ(favicon.cacheKey(), set.Icons.at(2).BitMap.cacheKey()); // the element's own picture
        EXPECT_EQ(PictureMask::Colour(favicon, 0, 0), 0x333333u);
    }
    {
        IconSet set(icoFile(QList<Entry> { solid(16, 8, 0x222222), solid(16, 4, 0x555555) }));
        EXPECT_EQ(PictureMask::Colour(set.Favicon(), 0, 0), 0x222222u);
    }
}

TEST(IconSetTest, FaviconScalesTheFirstImageWhenNoneIsSixteenPixels)
{
    // 48 x 32: left third red and opaque, the rest blue and transparent; squeezed to 16 x 16.
    Bitmap b;
    b.width = 48;
    b.height = 32;
    // The width shrinks by three, so the edge at column 16 lands near 5.3; columns 1 and 14 are
    // far enough from it to keep pure colours.
    b.pixel = [](int x, int) { return x < 16 ? 0xFFFF0000u : 0x000000FFu; };
    Bitmap other;
    other.width = other.height = 24;
    IconSet set(icoFile(QList<Entry> { Entry { bitmapImage(b) }, Entry { bitmapImage(other) } }));
    ASSERT_EQ(set.Icons.size(), 2);
    // Kept for the last check: scaling must leave the element's own picture as it was.
    const QImage before = set.Icons.first().BitMap;
    const QImage favicon = set.Favicon();
    ASSERT_EQ(favicon.size(), QSize(16, 16));
    EXPECT_EQ(PictureMask::Colour(favicon, 1, 8), 0xFF0000u);
    EXPECT_EQ(PictureMask::MaskGrey(favicon, 1, 8), 0);
    // Transparent pixels keep their colour, because colour and mask are scaled apart.
    EXPECT_EQ(PictureMask::Colour(favicon, 14, 8), 0x0000FFu);
    EXPECT_EQ(PictureMask::MaskGrey(favicon, 14, 8), 255);
    EXPECT_EQ(set.Icons.first().BitMap, before);
}

TEST(IconSetTest, NoDecodableImageGivesNoPicture)
{
    EXPECT_TRUE(IconSet(QByteArray("icns\0\0\0\x08", 8)).Favicon().isNull());
    EXPECT_TRUE(IconSet(QByteArray("ICNS", 4)).Favicon().isNull());
    EXPECT_TRUE(IconSet(QByteArray("GIF89a")).Favicon().isNull());
    Bitmap cursorImage;
    // Type 2 marks a cursor. Its image is well formed, so the type alone has to keep it out.
    IconSet cursor(icoFile(QList<Entry> { Entry { bitmapImage(cursorImage) } }, 2));
    EXPECT_TRUE(cursor.Icons.isEmpty());
    EXPECT_TRUE(cursor.Favicon().isNull());
}

TEST(IconSetTest, ParseIcoAppendsOrReplaces)
{
    Bitmap b;
    const QByteArray file = icoFile(bitmapImage(b));
    IconSet set(file);
    // The constructor has already decoded one image. With false the next is added, giving 2; with
    // true the list is emptied first, giving 1.
    set.ParseICO(file, false);
    EXPECT_EQ(set.Icons.size(), 2);
    set.ParseICO(file, true);
    EXPECT_EQ(set.Icons.size(), 1);
    set.Clear();
    EXPECT_TRUE(set.Icons.isEmpty());
}

TEST(IconSetTest, ReadsAFileItem)
{
    TempFolder folder;
    Bitmap b;
    const QString path = folder.write(u"pick.ico"_s, icoFile(bitmapImage(b)));
    EXPECT_EQ(IconSet(FolderItem(path)).Icons.size(), 1);
    // A missing file and an empty FolderItem both give an empty set, not an exception.
    EXPECT_TRUE(IconSet(FolderItem(folder.file(u"missing.ico"_s))).Icons.isEmpty());
    EXPECT_TRUE(IconSet(FolderItem()).Icons.isEmpty());
}
