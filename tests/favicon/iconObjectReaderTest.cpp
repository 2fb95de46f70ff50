/*
 * Feeds icon files to iconObject and checks which slot gets which picture, and with what pixels.
 * Files are built in memory, as ICO through IcoFixture or as ICNS through the helper here, or
 * saved by iconObject itself. OpenAsIcon sorts the content into slots, and the getters or
 * RetrieveData then give the decoded pictures. The test of unreadable input reuses one object to
 * see what a failed open leaves behind, so the order of its calls matters.
 */
#include "favicon/IconSet.h"
#include "favicon/iconObject.h"
#include "tests/favicon/IcoFixture.h"
#include "tests/favicon/IconTestPictures.h"
#include "tests/support/TempFolder.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace IconTestPictures;
using namespace Qt::StringLiterals;

namespace {

// Opens the protected store for the tests.
class TestIcon : public iconObject
{
public:
    using iconObject::iconObject;
    using iconObject::RetrieveData;
    using iconObject::StoreData;
};

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// Both the element lengths and the file length include their own 8-byte header, so an element with
// 7 data bytes is written with length 15.
QByteArray icns(const QList<QPair<QByteArray, QByteArray>> &elements)
{
    QByteArray body;
    for (const auto &[type, data] : elements)
        body += type + be32(quint32(data.size() + 8)) + data;
    return "icns" + be32(quint32(body.size() + 8)) + body;
}

QImage solid(int size, QRgb colour)
{
    return masked(
        size, size, [=](int, int) { return colour; }, [](int, int) { return 0; });
}

} // namespace

TEST(iconObjectReaderTest, RoundTripKeepsPixelsAndAlpha)
{
    struct Case
    {
        QString name;
        int format;
        QList<int> sizes;
    };
    const QList<Case> cases {
        { u"round.ico"_s, iconObject::FormatICO, { 16, 24, 32, 48, 128, 256 } },
        { u"round.icns"_s, iconObject::FormatICNS, { 16, 32, 48, 128, 256, 512 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TempFolder folder;
        iconObject written;
        for (int size : c.sizes)
            setSlot(written, size, masked(size, size, pattern, greyPattern));
        written.SaveAsIcon(FolderItem(folder.file(c.name)), c.format);
        ASSERT_FALSE(written.Error);

        TestIcon read(FolderItem(folder.file(c.name)));
        EXPECT_FALSE(read.Error);
        EXPECT_EQ(read.FileFormat, c.format);
        // Probes sizes that were not written too, so a picture that strayed into another slot is
        // noticed: for ICO 12 and 512 must stay empty, for ICNS 12 and 24.
        for (int size : { 12, 16, 24, 32, 48, 128, 256, 512 }) {
            SCOPED_TRACE(size);
            const QImage first = read.RetrieveData(size);
            if (!c.sizes.contains(size)) {
                EXPECT_TRUE(first.isNull());
                continue;
            }
            EXPECT_TRUE(samePicture(first, masked(size, size, pattern, greyPattern)));
            // QImage copies that share their pixels have the same cacheKey; a second decoding
            // would give a new one.
            EXPECT_EQ(read.RetrieveData(size).cacheKey(), first.cacheKey()); // decoded once
        }
        if (c.format == iconObject::FormatICO) { // the favicon reader sees the same 16-pixel picture
            EXPECT_TRUE(samePicture(IconSet(folder.read(c.name)).Favicon(), masked(16, 16, pattern, greyPattern)));
        }
    }
}

TEST(iconObjectReaderTest, IcoEntriesGoToTheSlotOfTheirWidth)
{
    using namespace IcoFixture;
    // Colours spell the size in hex digits, such as 0x16 for 16, so a wrong slot shows at once. At
    // 32 bits the pixel holds the colour itself, with its alpha; at fewer bits it is index 0 into
    // a palette of that one colour.
    const auto bitmap = [](int size, quint32 colour, int bits = 32) {
        Bitmap b;
        b.width = b.height = size;
        b.bits = bits;
        b.palette = { colour & 0xFFFFFF };
        b.pixel = [=](int, int) { return bits == 32 ? colour : 0u; };
        return Entry { bitmapImage(b) };
    };
    // Two entries are 32 wide: the 4-bit one is coloured 0x31 and the 32-bit one 0x32, so the
    // colour tells which of them the slot kept. The entry 12 wide must not fill Tiny, nor the one
    // 64 wide Thumbnail.
    const QByteArray file = icoFile(QList<Entry> {
        bitmap(16, 0xFF000016), bitmap(24, 0xFF000024), bitmap(32, 0xFF000031, 4), bitmap(32, 0xFF000032),
        bitmap(48, 0xFF000048), bitmap(64, 0xFF000064), bitmap(12, 0xFF000012), bitmap(256, 0xFF000256) });
    TestIcon icon;
    icon.OpenAsIcon(FolderItem(), file);
    EXPECT_FALSE(icon.Error);
    const QList<QPair<int, QRgb>> expected {
        { 16, 0x16 }, { 24, 0x24 }, { 32, 0x32 }, { 48, 0x48 }, { 256, 0x256 & 0xFFFF },
    };
    for (const auto &[slot, colour] : expected) {
        SCOPED_TRACE(slot);
        const QImage picture = icon.RetrieveData(slot);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(PictureMask::Colour(picture, 0, 0), colour);
    }
    EXPECT_TRUE(icon.Tiny().isNull());
    EXPECT_TRUE(icon.Thumbnail().isNull());
}

TEST(iconObjectReaderTest, PngEntriesGoThroughReadAlphaData)
{
    using namespace IcoFixture;
    const QByteArray png = pngImage(32, 32, [](int x, int) { return qRgba(200, 100, 50, x < 16 ? 255 : 0); });
    const QByteArray file = icoFile(QList<Entry> { Entry { png } });
    {
        TestIcon icon; // without a handler: decoded as PNG
        icon.OpenAsIcon(FolderItem(), file);
        ASSERT_FALSE(icon.Large().isNull());
        EXPECT_EQ(PictureMask::MaskGrey(icon.Large(), 20, 3), 255);
        EXPECT_EQ(PictureMask::Colour(icon.Large(), 3, 3), qRgb(200, 100, 50) & 0xFFFFFF);
    }
    {
        TestIcon icon;
        QByteArray seen;
        // The handler gets the PNG bytes unchanged, and its picture takes the slot of its own
        // size: the 24-pixel result goes to WindowsToolBar, though the entry holds 32 x 32.
        icon.onReadAlphaData = [&](const QByteArray &data) {
            seen = data;
            return solid(24, 0x010203);
        };
        icon.OpenAsIcon(FolderItem(), file);
        EXPECT_EQ(seen, png);
        EXPECT_TRUE(icon.Large().isNull());
        EXPECT_EQ(PictureMask::Colour(icon.WindowsToolBar(), 0, 0), 0x010203u);
    }
}

TEST(iconObjectReaderTest, UnreadableInputsReportTheirError)
{
    TempFolder folder;
    TestIcon icon;
    icon.setSmall(solid(16, 0xAA0000));
    icon.FileFormat = iconObject::FormatICO;

    icon.OpenAsIcon(FolderItem(folder.file(u"missing.ico"_s)));
    EXPECT_TRUE(icon.Error);
    EXPECT_EQ(icon.ErrorMessage, u"Unable to open the file"_s);
    EXPECT_FALSE(icon.Small().isNull()); // the store is kept
    EXPECT_EQ(icon.FileFormat, iconObject::FormatICO);

    // Lengths are given because the data contains zero bytes, at which a plain C string would end.
    // Three bytes are too few for an ICO file, even if they start like one.
    for (const QByteArray &data : { QByteArray("\0\0\2\0\1\0", 6), QByteArray(), QByteArray("\0\0\1", 3) }) {
        icon.setSmall(solid(16, 0xAA0000));
        icon.OpenAsIcon(FolderItem(), data);
        EXPECT_TRUE(icon.Error);
        EXPECT_EQ(icon.ErrorMessage, u"Don't understand the format of this file."_s);
        EXPECT_EQ(icon.FileFormat, iconObject::FormatUnknown);
        EXPECT_TRUE(icon.Small().isNull()); // the store is emptied
    }

    // A header announcing no entries is a valid, empty icon. Error is still true from the loop
    // above, so this also shows that opening resets it.
    icon.OpenAsIcon(FolderItem(), QByteArray("\0\0\1\0\0\0", 6));
    EXPECT_FALSE(icon.Error);
    EXPECT_EQ(icon.FileFormat, iconObject::FormatICO);

    icon.OpenAsIcon(FolderItem(), QByteArray("ICNS\0\0\0\x08", 8));
    EXPECT_FALSE(icon.Error);
    EXPECT_EQ(icon.FileFormat, iconObject::FormatICNS);
}

TEST(iconObjectReaderTest, ChannelRunsRepeatCopyAndStopAtTheLastPixel)
{
    // Red: 3 copies of 10, 1 literal 20, 128 literals 0..127, then 130 copies of 30 (6 too many).
    QByteArray red = QByteArray::fromHex("800a0014") + QByteArray(1, '\x7f');
    for (int i = 0; i < 128; ++i)
        red.append(char(i));
    // A count byte below 128 announces that many plus one literal values; from 128 on, the next
    // byte is repeated count minus 125 times: 0x80 gives 3 and 0xff gives 130. So far red has 3 +
    // 1 + 128 = 132 values, so 124 of the 130 copies fit into 256 pixels.
    red += QByteArray::fromHex("ff1e");
    // Green starts again at pixel 0 with its own runs, so the surplus of red must not spill over
    // into it.
    const QByteArray green = QByteArray::fromHex("ff01ff02"); // 130 of 1, 130 of 2
    const QByteArray blue = QByteArray::fromHex("ff05ff05ff05ff05"); // more than enough
    const auto expectRuns = [&](const QImage &p) {
        ASSERT_EQ(p.size(), QSize(16, 16));
        const auto at = [&](int i) { return PictureMask::Colour(p, i % 16, i / 16); };
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(qRed(at(i)), 10);
        EXPECT_EQ(qRed(at(3)), 20);
        for (int i = 4; i < 132; ++i)
            ASSERT_EQ(qRed(at(i)), i - 4) << i;
        for (int i = 132; i < 256; ++i)
            ASSERT_EQ(qRed(at(i)), 30) << i;
        EXPECT_EQ(qGreen(at(129)), 1);
        EXPECT_EQ(qGreen(at(130)), 2);
        EXPECT_EQ(qBlue(at(255)), 5);
    };
    // The same runs must decode with and without four leading zero bytes; taken as runs, these
    // would put two zeros in front and shift red.
    for (const QByteArray &lead : { QByteArray(), QByteArray(4, '\0') }) {
        SCOPED_TRACE(lead.size());
        TestIcon icon;
        icon.OpenAsIcon(FolderItem(), icns({ { "is32", lead + red + green + blue } }));
        expectRuns(icon.Small());
        EXPECT_EQ(PictureMask::MaskGrey(icon.Small(), 0, 0), 0); // no mask element: opaque
    }
}

TEST(iconObjectReaderTest, IcnsMaskAndUncompressedElements)
{
    QByteArray argb; // exactly 4 bytes a pixel: alpha, red, green, blue
    for (int i = 0; i < 256; ++i)
        argb += char(i) + QByteArray::fromHex("102030");
    QByteArray mask;
    for (int i = 0; i < 1024; ++i)
        mask += char(i % 256);
    TestIcon icon;
    icon.OpenAsIcon(FolderItem(), icns({ { "ICNx", "skipped" }, { "is32", argb }, { "l8mk", mask } }));
    const QImage small = icon.Small();
    EXPECT_EQ(PictureMask::Colour(small, 5, 1), 0x102030u);
    // Pixel (5, 1) is number 16 + 5 = 21, which is also its alpha byte.
    EXPECT_EQ(PictureMask::MaskGrey(small, 5, 1), 255 - 21);
    // A mask alone goes into the mask of a new picture.
    EXPECT_EQ(PictureMask::MaskGrey(icon.Large(), 3, 0), 252);
}

TEST(iconObjectReaderTest, CompressedImageElementKeepsLaterElementsOut)
{
    TestIcon icon;
    // Undecodable data still occupies the slot: what comes after is refused, and reading gives
    // null.
    icon.StoreData(16, 1, 32, 0, QByteArray("\x89PNG not decodable"));
    icon.StoreData(16, 1, 32, 1, QByteArray(100, '\x01')); // refused silently
    icon.StoreData(24, solid(24, 0));
    icon.StoreData(24, 1, 32, 1, QByteArray(4, '\0')); // refused: a picture is there
    EXPECT_TRUE(icon.RetrieveData(16).isNull());
    EXPECT_FALSE(icon.RetrieveData(24).isNull());
}

TEST(iconObjectReaderTest, BestIconPicksOrScalesTheNearestSlot)
{
    TestIcon icon;
    EXPECT_TRUE(icon.BestIcon(16).isNull());
    icon.setSmall(solid(16, 0x160000));
    icon.setWindowsToolBar(solid(24, 0x240000));
    EXPECT_EQ(icon.BestIcon(16).cacheKey(), icon.Small().cacheKey());
    // Between 16 and 24 the larger slot is taken and scaled down.
    QImage best = icon.BestIcon(20);
    EXPECT_EQ(best.size(), QSize(20, 20));
    EXPECT_EQ(PictureMask::Colour(best, 10, 10), 0x240000u);

    TestIcon sparse;
    sparse.setSmall(solid(16, 0x160000));
    sparse.setLarge(masked(
        32, 32, [](int, int) { return 0x320000u; }, [](int x, int) { return x < 16 ? 255 : 0; }));
    // No slot reaches 64, so the 32-pixel picture is doubled, and its transparent half now covers
    // columns 0 to 31. The colour at (10, 10) stays readable under full transparency.
    best = sparse.BestIcon(64);
    EXPECT_EQ(PictureMask::Colour(best, 10, 10), 0x320000u);
    EXPECT_EQ(PictureMask::MaskGrey(best, 5, 10), 255);
    EXPECT_EQ(PictureMask::MaskGrey(best, 60, 10), 0);

    TestIcon large;
    large.setHiRes512(solid(512, 0x512000));
    EXPECT_EQ(large.BestIcon(600).size(), QSize(600, 600));
}

TEST(iconObjectReaderTest, ConversionTakesTheLargestListedSlot)
{
    TestIcon icon;
    icon.setHuge(solid(48, 0x48));
    // Huge isn't among the slots the conversion looks at: alone it gives null, and beside Large it
    // is passed over though it is bigger.
    EXPECT_TRUE(icon.Operator_Convert().isNull());
    icon.setSmall(solid(16, 0x16));
    icon.setLarge(solid(32, 0x32));
    EXPECT_EQ(QImage(icon).cacheKey(), icon.Large().cacheKey());
}

TEST(iconObjectReaderTest, ImageServicesOfOtherSystemsEmptyTheStore)
{
    TestIcon icon;
    icon.setSmall(solid(16, 1));
    icon.SetImageFromFile(FolderItem());
    // SetImageFromFile leaves the store as it is, unlike the two calls below.
    EXPECT_FALSE(icon.Small().isNull());
    icon.SetImageFromIcon(u"a"_s, u"b"_s);
    EXPECT_TRUE(icon.Small().isNull());
    icon.setSmall(solid(16, 1));
    icon.SetImageFromDLL(FolderItem(), 3);
    EXPECT_TRUE(icon.Small().isNull());
}
