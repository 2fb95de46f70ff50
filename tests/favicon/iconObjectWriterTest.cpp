/*
 * Saves icons with SaveAsIcon and checks the resulting ICO and ICNS files down to single bytes.
 * Pictures are put into slots, the file is written into a temporary folder and read back, and
 * fields are picked out at fixed offsets. The format argument selects the output: 2 writes ICO, 1
 * writes ICNS, 3 writes ICNS with compressed elements alone, and 0 uses the FileFormat already
 * set. Other tests cover compression handlers, file names, errors and the fate of an existing
 * file. Error stays set after a failed save, so a check for success needs an iconObject that
 * hasn't failed before.
 */
#include "favicon/iconObject.h"
#include "tests/favicon/IconTestPictures.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace IconTestPictures;
using namespace Qt::StringLiterals;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

quint32 le32(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint32 be32(const QByteArray &data, int at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

// The name must already carry its extension when the format adds one, or the file read back is not
// the one written. Success isn't checked here; that is left to the caller.
QByteArray save(iconObject &icon, const TempFolder &folder, const QString &name, int format)
{
    icon.SaveAsIcon(FolderItem(folder.file(name)), format);
    return folder.read(name);
}

// The elements of an ICNS file: type and whole length, in order.
QList<QPair<QByteArray, quint32>> icnsElements(const QByteArray &file)
{
    QList<QPair<QByteArray, quint32>> elements;
    // Starts after the 8-byte file header. Element lengths include their own header, so a length
    // below 8 can't be stepped over; it is recorded, then ends the walk.
    for (int at = 8; at + 8 <= file.size();) {
        const quint32 length = be32(file, at + 4);
        elements.append({ file.mid(at, 4), length });
        if (length < 8)
            break;
        at += int(length);
    }
    return elements;
}

} // namespace

TEST(iconObjectWriterTest, FaviconIsTheExactElevenHundredFiftyBytes)
{
    const QImage picture = masked(16, 16, pattern, greyPattern);
    // The file is 6 header bytes, a 16-byte entry, a 40-byte bitmap header, 1024 bytes of pixels
    // and 64 of mask: 1150. The entry gives the data length 0x468 = 1128 and the offset 0x16 = 22.
    // The bitmap height is 0x20 = 32, twice the picture's, because it counts the mask as well, and
    // the image size 0x440 = 1088 is pixels plus mask.
    QByteArray expected = hex("000001000100" // header
                              "101000000100200068040000"
                              "16000000" // directory entry
                              "28000000100000002000000001002000" // bitmap header
                              "0000000040040000") +
        QByteArray(16, '\0');
    // Rows run from bottom to top, and a pixel is stored as blue, green, red, alpha.
    for (int y = 15; y >= 0; --y)
        for (int x = 0; x < 16; ++x) {
            const QRgb c = pattern(x, y);
            expected.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            expected.append(char(255 - greyPattern(x, y)));
        }
    // A mask row of 16 bits takes 2 bytes and is padded to 4. The leftmost pixel is the highest
    // bit, and grey from 128 up sets it.
    for (int y = 15; y >= 0; --y) {
        QByteArray row(4, '\0');
        for (int x = 0; x < 16; ++x)
            if (greyPattern(x, y) >= 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        expected.append(row);
    }
    ASSERT_EQ(expected.size(), 1150);

    TempFolder folder;
    iconObject icon;
    icon.setSmall(picture);
    icon.FileFormat = iconObject::FormatICO;
    const QByteArray written = save(icon, folder, u"favicon.ico"_s, 2);
    EXPECT_FALSE(icon.Error);
    EXPECT_EQ(written.size(), 1150);
    EXPECT_EQ(written, expected);
}

TEST(iconObjectWriterTest, MaskGreysBecomeAlphaAndMaskBits)
{
    struct Case
    {
        int grey, alpha, bit;
    };
    // Alpha is 255 - grey, while the mask bit flips between 127 and 128: grey 127 is alpha 128
    // with bit 0, grey 128 is alpha 127 with bit 1.
    for (const Case c : { Case { 0, 255, 0 }, Case { 127, 128, 0 }, Case { 128, 127, 1 }, Case { 255, 0, 1 } }) {
        SCOPED_TRACE(c.grey);
        TempFolder folder;
        iconObject icon;
        icon.setSmall(masked(1, 1, pattern, [&](int, int) { return c.grey; }));
        const QByteArray file = save(icon, folder, u"f.ico"_s, 2);
        // One pixel: 22 bytes of header and entry, 40 of bitmap header, 4 of pixel, 4 of mask row.
        // The pixel thus starts at 62 with its alpha at 65, and the mask at 66.
        ASSERT_EQ(file.size(), 22 + 40 + 4 + 4);
        EXPECT_EQ(quint8(file.at(62 + 3)), c.alpha);
        EXPECT_EQ(quint8(file.at(66)), c.bit ? 0x80 : 0x00);
    }
    // A picture without a mask is opaque throughout.
    TempFolder folder;
    iconObject icon;
    QImage opaque(16, 16, QImage::Format_RGB32);
    opaque.fill(0x123456);
    icon.setSmall(opaque);
    const QByteArray file = save(icon, folder, u"f.ico"_s, 2);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(quint8(file.at(62 + 4 * i + 3)), 255);
    EXPECT_EQ(file.mid(1086), QByteArray(64, '\0'));
}

TEST(iconObjectWriterTest, EntriesFollowThePictureSizeWithPaddedMaskRows)
{
    struct Case
    {
        int width;
        int height;
        QByteArray transparentRow; // one mask row of a fully transparent picture
    };
    // Mask rows are padded to whole groups of 32 bits: 33 pixels need 8 bytes, the 33rd being the
    // top bit of the fifth. Padding bits stay 0 even when the picture is fully transparent.
    const QList<Case> cases {
        { 1, 3, hex("80000000") },          { 16, 16, hex("ffff0000") },        { 20, 20, hex("fffff000") },
        { 24, 5, hex("ffffff00") },         { 33, 2, hex("ffffffff80000000") }, { 48, 48, hex("ffffffffffff0000") },
        { 256, 1, QByteArray(32, '\xFF') },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const QImage picture = masked(c.width, c.height, pattern, [](int, int) { return 255; });
        const qint32 maskSize = iconObject::calculate1BitMaskSize(picture);
        EXPECT_EQ(maskSize, c.transparentRow.size() * c.height);
        TempFolder folder;
        iconObject icon;
        icon.setSmall(picture); // any picture may sit in any slot
        const QByteArray file = save(icon, folder, u"f.ico"_s, 2);
        ASSERT_EQ(file.size(), 22 + 40 + c.width * c.height * 4 + maskSize);
        // A side of 256 doesn't fit into the byte and is stored as 0.
        EXPECT_EQ(quint8(file.at(6)), c.width & 0xFF);
        EXPECT_EQ(quint8(file.at(7)), c.height & 0xFF);
        EXPECT_EQ(le32(file, 22 + 20), quint32(c.width * c.height * 4 + maskSize));
        EXPECT_EQ(file.right(c.transparentRow.size()), c.transparentRow);
    }
}

TEST(iconObjectWriterTest, EverySlotBecomesAnEntryInOrder)
{
    iconObject icon;
    const int sizes[] = { 12, 16, 24, 32, 48, 128, 256, 512 };
    // Tiny gets a picture here but no entry in the file, so 6 of the 8 slots remain once the last
    // is emptied.
    for (int size : sizes)
        setSlot(icon, size, masked(size, size, pattern, greyPattern));
    icon.setHiRes512(QImage()); // a slot set to nothing is skipped
    TempFolder folder;
    const QByteArray file = save(icon, folder, u"all.ico"_s, 2);
    ASSERT_FALSE(icon.Error);
    ASSERT_EQ(qFromLittleEndian<quint16>(file.constData() + 4), 6);
    const int expectedWidths[] = { 16, 24, 32, 48, 128, 0 };
    // The data starts after the 6-byte header and six 16-byte entries, at 102. Adding up the
    // lengths checks that entries follow each other without gaps and that the last ends with the
    // file.
    quint32 offset = 6 + 16 * 6;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int entry = 6 + 16 * i;
        EXPECT_EQ(quint8(file.at(entry)), expectedWidths[i]);
        EXPECT_EQ(le32(file, entry + 12), offset);
        offset += le32(file, entry + 8);
    }
    EXPECT_EQ(offset, quint32(file.size()));
    // Without a handler, the 256-pixel entry is PNG data, as readers expect.
    EXPECT_TRUE(file.mid(int(le32(file, 6 + 16 * 5 + 12)), 4) == "\x89PNG");
}

TEST(iconObjectWriterTest, AlphaDataHandlerSuppliesTheLargeEntry)
{
    TempFolder folder;
    iconObject icon;
    icon.setHiRes256(masked(256, 256, pattern, greyPattern));
    QList<int> codes;
    icon.onGetAlphaData = [&](int code, const QImage &) {
        codes << code;
        return QByteArray("compressed");
    };
    QByteArray file = save(icon, folder, u"h.ico"_s, 2);
    // ICO output calls the handler with code 4, ICNS output with 3.
    EXPECT_EQ(codes, QList<int> { 4 });
    EXPECT_EQ(file.mid(22), QByteArray("compressed"));
    // Offset 14 is the length field of the first entry, 8 bytes into it; the text has 10 bytes.
    EXPECT_EQ(le32(file, 14), 10u);

    // A handler that gives nothing gets a bitmap entry, never an empty one.
    icon.onGetAlphaData = [](int, const QImage &) { return QByteArray(); };
    file = save(icon, folder, u"h.ico"_s, 2);
    EXPECT_EQ(file.size(), 22 + 40 + 256 * 256 * 4 + 32 * 256);
}

TEST(iconObjectWriterTest, FileNamesGetTheirExtensionOnce)
{
    struct Case
    {
        QString given;
        int format;
        QString written;
    };
    // An extension already there is recognised regardless of case and kept as written; format 3
    // adds none.
    const QList<Case> cases {
        { u"favicon"_s, 2, u"favicon.ico"_s }, { u"Site.ICO"_s, 2, u"Site.ICO"_s },
        { u"mixed.IcO"_s, 2, u"mixed.IcO"_s }, { u"app"_s, 1, u"app.icns"_s },
        { u"app.ICNS"_s, 1, u"app.ICNS"_s },   { u"plain"_s, 3, u"plain"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        TempFolder folder;
        iconObject icon;
        icon.setSmall(masked(16, 16, pattern, greyPattern));
        icon.SaveAsIcon(FolderItem(folder.file(c.given)), c.format);
        EXPECT_FALSE(icon.Error);
        // The folder must hold this one file, so a leftover temporary file would fail too.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList { c.written });
    }
}

TEST(iconObjectWriterTest, FormatMustBeKnown)
{
    TempFolder folder;
    iconObject icon;
    icon.setSmall(masked(16, 16, pattern, greyPattern));
    // 0 is refused here because no format has been set on the object yet.
    for (int format : { 0, 4, -1 }) {
        icon.SaveAsIcon(FolderItem(folder.file(u"x.ico"_s)), format);
        EXPECT_TRUE(icon.Error);
        EXPECT_EQ(icon.ErrorMessage, u"Cannot save a file in an unknown format"_s);
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // Format 0 keeps the format already set; a later success leaves the old failure reported.
    icon.FileFormat = iconObject::FormatICO;
    icon.SaveAsIcon(FolderItem(folder.file(u"x"_s)), 0);
    EXPECT_EQ(folder.read(u"x.ico"_s).size(), 1150);
    EXPECT_TRUE(icon.Error);
    EXPECT_EQ(icon.ErrorMessage, u"Cannot save a file in an unknown format"_s);
}

TEST(iconObjectWriterTest, RefusesIcoFilesItCannotDescribe)
{
    TempFolder folder;
    const QByteArray old("the old favicon");
    folder.write(u"favicon.ico"_s, old);
    {
        iconObject empty;
        empty.SaveAsIcon(FolderItem(folder.file(u"favicon.ico"_s)), 2);
        EXPECT_TRUE(empty.Error);
        EXPECT_EQ(empty.ErrorMessage, u"Cannot save an icon without pictures"_s);
    }
    for (QSize size : { QSize(257, 16), QSize(16, 300) }) {
        iconObject wide;
        wide.setSmall(masked(size.width(), size.height(), pattern, greyPattern));
        wide.SaveAsIcon(FolderItem(folder.file(u"favicon.ico"_s)), 2);
        EXPECT_TRUE(wide.Error);
        EXPECT_EQ(wide.ErrorMessage, u"Cannot save a picture larger than 256 by 256 pixels in an ICO file"_s);
    }
    // Three refused saves have gone to this name, and the old content is still there.
    EXPECT_EQ(folder.read(u"favicon.ico"_s), old);
}

TEST(iconObjectWriterTest, ReplacesTheOldFileWholeOrNotAtAll)
{
    TempFolder folder;
    iconObject icon;
    icon.setSmall(masked(16, 16, pattern, greyPattern));

    // A longer old file is replaced by exactly the new content.
    folder.write(u"favicon.ico"_s, QByteArray(5000, 'x'));
    // Had the old file merely been overwritten from its start, it would still be 5000 bytes long.
    EXPECT_EQ(save(icon, folder, u"favicon.ico"_s, 2).size(), 1150);

    // A symbolic link planted in the site folder is replaced, its target left alone.
    const QString outside = folder.write(u"outside/precious.txt"_s, "keep me");
    folder.makeFolder(u"site"_s);
    ASSERT_EQ(
        ::symlink(outside.toLocal8Bit().constData(), folder.file(u"site/favicon.ico"_s).toLocal8Bit().constData()), 0);
    icon.SaveAsIcon(FolderItem(folder.file(u"site/favicon.ico"_s)), 2);
    EXPECT_FALSE(icon.Error);
    EXPECT_EQ(folder.read(u"outside/precious.txt"_s), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(folder.file(u"site/favicon.ico"_s)).isSymLink());
    EXPECT_EQ(folder.read(u"site/favicon.ico"_s).size(), 1150);

    // Failures are reported: a missing folder, and a folder standing where the file should go.
    icon.SaveAsIcon(FolderItem(folder.file(u"missing/favicon.ico"_s)), 2);
    EXPECT_TRUE(icon.Error);
    EXPECT_EQ(icon.ErrorMessage, u"Unable to create the output stream"_s);
    // A new object, because the error of the previous one would stay set and hide a missing
    // report.
    iconObject second;
    second.setSmall(masked(16, 16, pattern, greyPattern));
    folder.write(u"blocked/favicon.ico/inside.txt"_s, "a folder's content");
    second.SaveAsIcon(FolderItem(folder.file(u"blocked/favicon.ico"_s)), 2);
    EXPECT_TRUE(second.Error);
    EXPECT_EQ(second.ErrorMessage, u"Unable to create the output stream"_s);
    EXPECT_EQ(folder.read(u"blocked/favicon.ico/inside.txt"_s), QByteArray("a folder's content"));
    iconObject nil;
    nil.setSmall(masked(16, 16, pattern, greyPattern));
    nil.SaveAsIcon(FolderItem(), 2);
    EXPECT_TRUE(nil.Error);
}

TEST(iconObjectWriterTest, ReadOnlyFolderKeepsTheOldFavicon)
{
    // Root may write in spite of the permission bits, so the save would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TempFolder folder;
    folder.write(u"site/favicon.ico"_s, "old");
    // Without write permission on the folder no file can be created or replaced in it. Writing
    // into the existing favicon.ico could still work, so the unchanged content shows that saving
    // doesn't fall back to that. The permission is given back before the checks, so that the
    // folder can be removed afterwards.
    ASSERT_EQ(::chmod(folder.file(u"site"_s).toLocal8Bit().constData(), 0555), 0);
    iconObject icon;
    icon.setSmall(masked(16, 16, pattern, greyPattern));
    icon.SaveAsIcon(FolderItem(folder.file(u"site/favicon.ico"_s)), 2);
    ::chmod(folder.file(u"site"_s).toLocal8Bit().constData(), 0755);
    EXPECT_TRUE(icon.Error);
    EXPECT_EQ(folder.read(u"site/favicon.ico"_s), QByteArray("old"));
}

TEST(iconObjectWriterTest, IcnsElementLengths)
{
    struct Case
    {
        const char *name;
        int format;
        QList<int> slots;
        QList<QPair<QByteArray, quint32>> elements;
        int fileLength;
    };
    // Uncompressed colour takes a count byte plus the values for a row of one channel: 3 * 16 * 17
    // = 816 for 16 pixels, and the 8-byte header makes 824. The mask is one byte a pixel: 256 + 8
    // = 264. it32 has 4 bytes more: 8 + 4 + 3 * 128 * 129 = 49548. The last two cases leave just
    // the file header.
    const QList<Case> cases {
        { "small", 1, { 16 }, { { "is32", 824 }, { "s8mk", 264 } }, 1096 },
        { "thumbnail", 1, { 128 }, { { "it32", 49548 }, { "t8mk", 16392 } }, 8 + 49548 + 16392 },
        { "large", 1, { 32 }, { { "il32", 3176 }, { "l8mk", 1032 } }, 8 + 3176 + 1032 },
        { "huge", 1, { 48 }, { { "ih32", 7064 }, { "h8mk", 2312 } }, 8 + 7064 + 2312 },
        { "compressed only", 3, { 16, 32, 48 }, {}, 8 },
        { "never tiny or toolbar", 1, { 12, 24 }, {}, 8 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        iconObject icon;
        for (int size : c.slots) {
            setSlot(icon, size, masked(size, size, pattern, greyPattern));
        }
        TempFolder folder;
        const QByteArray file = save(icon, folder, u"i.icns"_s, c.format);
        ASSERT_FALSE(icon.Error);
        EXPECT_EQ(file.left(4), QByteArray("icns"));
        EXPECT_EQ(be32(file, 4), quint32(file.size()));
        EXPECT_EQ(file.size(), c.fileLength);
        EXPECT_EQ(icnsElements(file), c.elements);
    }
}

TEST(iconObjectWriterTest, IcnsCompressedElementsAndOrder)
{
    iconObject icon;
    icon.setHiRes512(masked(512, 512, pattern, greyPattern));
    icon.setThumbnail(masked(128, 128, pattern, greyPattern));
    icon.setSmall(masked(16, 16, pattern, greyPattern));
    QList<int> codes;
    icon.onGetAlphaData = [&](int code, const QImage &picture) {
        codes << code;
        return QByteArray::number(picture.width());
    };
    TempFolder folder;
    QByteArray file = save(icon, folder, u"a.icns"_s, 1);
    // Length 11 is the 8-byte header plus the three digits the handler returned.
    EXPECT_EQ(icnsElements(file),
              (QList<QPair<QByteArray, quint32>> {
                  { "ic09", 11 }, { "it32", 49548 }, { "t8mk", 16392 }, { "is32", 824 }, { "s8mk", 264 } }));
    EXPECT_EQ(file.mid(16, 3), QByteArray("512"));
    file = save(icon, folder, u"a.icns"_s, 3);
    // Format 3 takes the thumbnail through the handler as well, as ic07, and leaves out the
    // 16-pixel picture. Together with the first save that makes three handler calls.
    EXPECT_EQ(icnsElements(file), (QList<QPair<QByteArray, quint32>> { { "ic09", 11 }, { "ic07", 11 } }));
    EXPECT_EQ(codes, (QList<int> { 3, 3, 3 }));
}

TEST(iconObjectWriterTest, IcnsRowsLongerThan128PixelsTakeSeveralRuns)
{
    // A 129-pixel row is a run of 128 values and a run of 1, never a wrapped count.
    iconObject icon;
    icon.setSmall(masked(
        129, 1, [](int x, int) { return qRgb(x, 0, 0); }, [](int, int) { return 0; }));
    TempFolder folder;
    const QByteArray file = save(icon, folder, u"w.icns"_s, 1);
    // Red starts after the file header and the element header, at 16. Its 131 bytes are a count,
    // 128 values, a count and 1 value; a count byte holds the number of values less one.
    const QByteArray red = file.mid(16, 131);
    EXPECT_EQ(quint8(red.at(0)), 127);
    EXPECT_EQ(quint8(red.at(128)), 127); // the 128th value
    EXPECT_EQ(quint8(red.at(129)), 0); // a run of one
    EXPECT_EQ(quint8(red.at(130)), 128); // holding the last value
    EXPECT_EQ(be32(file, 12), quint32(8 + 3 * 131));
}

TEST(iconObjectWriterTest, FullyOpaquePictureHasFullMaskBytes)
{
    iconObject icon;
    QImage opaque(16, 16, QImage::Format_RGB32);
    opaque.fill(0x00FF00);
    icon.setSmall(opaque);
    TempFolder folder;
    const QByteArray file = save(icon, folder, u"o.icns"_s, 1);
    // The mask element comes last, one byte a pixel, holding alpha and not grey: 0xFF is opaque.
    EXPECT_EQ(file.right(256), QByteArray(256, '\xFF'));
}
