// Outside files of every malformed kind: none may crash, hang or allocate without bound, and a
// bad entry is skipped rather than raised. Run under AddressSanitizer as well.

#include "favicon/IconSet.h"
#include "favicon/PictureMask.h"
#include "favicon/iconObject.h"
#include "framework/RuntimeException.h"
#include "tests/favicon/IcoFixture.h"
#include "tests/favicon/ReadingIcon.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace IcoFixture;
using namespace Qt::StringLiterals;

namespace {

// A well-formed image for the cases to damage. At 32 bits a pixel has alpha 0x80 and a colour that
// encodes its position; at lower depths its value is 0 or 1 by column, which fits even a one-bit
// index.
QByteArray validBitmap(int size = 16, int bits = 32)
{
    Bitmap b;
    b.width = b.height = size;
    b.bits = bits;
    b.palette = { 0x123456, 0xABCDEF };
    b.pixel = [bits](int x, int y) { return bits == 32 ? 0x80000000u | quint32(x * 256 + y) : quint32(x & 1); };
    return bitmapImage(b);
}

// Works on its own copy, so one good file can feed many cases. The range is not checked here: `at`
// + 4 must not pass the end.
QByteArray withU32(QByteArray data, int at, quint32 value)
{
    qToLittleEndian(value, data.data() + at);
    return data;
}

QByteArray withU16(QByteArray data, int at, quint16 value)
{
    qToLittleEndian(value, data.data() + at);
    return data;
}

// A directory of `count` entries that all name the same image, which follows them.
QByteArray sharedImage(int count, const QByteArray &image)
{
    QByteArray out;
    u16(out, 0);
    u16(out, 1);
    u16(out, quint16(count));
    // The image begins after the 6-byte header and 16 bytes per entry, so 65535 entries put it at
    // 1048566.
    const quint32 offset = quint32(6 + 16 * count);
    for (int i = 0; i < count; ++i) {
        out.append(4, '\0');
        u16(out, 1);
        u16(out, 32);
        u32(out, quint32(image.size()));
        u32(out, offset);
    }
    return out + image;
}

struct HostileCase
{
    const char *name;
    QByteArray data;
    // An upper bound, not an exact count: a case with 1 also passes when its entry is rejected.
    qsizetype mostIcons; // images IconSet may decode
};

QList<HostileCase> icoCases()
{
    const QByteArray image = validBitmap();
    // The file has 1150 bytes: header 6, entry 16, bitmap header 40, pixels 1024, mask 64. The
    // entry keeps the image's length at 14 and its offset at 18; inside the image, the width is at
    // 4, the doubled height at 8 and the depth at 14. Cutting off 10 bytes therefore loses only
    // mask rows, while keeping just 100 loses pixels.
    const QByteArray file = icoFile(image);
    constexpr int imageAt = 22; // offset of the only image in `file`
    // One pixel wider than the 1024 that PngOfTheLargestAcceptedSizeIsRead expects to be read;
    // together the two pin the limit from both sides.
    const QByteArray wide = pngImage(1025, 1, [](int, int) { return 0xFF000000u; });
    return {
        { "empty", QByteArray(), 0 },
        { "three bytes", QByteArray("\0\0\1", 3), 0 },
        { "header only", QByteArray("\0\0\1\0", 4), 0 },
        { "count without entries", QByteArray("\0\0\1\0\5\0", 6), 0 },
        { "count beyond the directory", withU16(file, 4, 0xFFFF), 1 },
        { "truncated directory", file.left(15), 0 },
        { "truncated image", file.left(100), 0 },
        { "truncated mask", file.left(file.size() - 10), 1 },
        { "offset past the end", withU32(file, 18, 0xFFFFFF00), 0 },
        { "offset exactly at the end", withU32(file, 18, quint32(file.size())), 0 },
        { "size past the end", withU32(file, 14, 0xFFFFFFFF), 1 },
        { "size zero", withU32(file, 14, 0), 0 },
        { "negative width", withU32(file, imageAt + 4, quint32(-16)), 0 },
        { "huge width", withU32(file, imageAt + 4, 0x7FFFFFFF), 0 },
        { "width 257", withU32(file, imageAt + 4, 257), 0 },
        { "negative height", withU32(file, imageAt + 8, quint32(-32)), 0 },
        { "height of one", withU32(file, imageAt + 8, 1), 0 },
        { "huge height", withU32(file, imageAt + 8, 0x7FFFFFFF), 0 },
        { "bits 0xFFFF", withU16(file, imageAt + 14, 0xFFFF), 1 },
        { "bits 0", withU16(file, imageAt + 14, 0), 1 },
        { "header size 0xFFFFFFFF", withU32(file, imageAt, 0xFFFFFFFF), 0 },
        { "header size 12", withU32(file, imageAt, 12), 1 },
        { "PNG signature then garbage", icoFile(QByteArray("\x89PNG\r\n\x1a\nnot really a png at all")), 0 },
        { "PNG wider than 1024", icoFile(wide), 0 },
        { "PNG cut short", icoFile(pngImage(64, 64, [](int x, int) { return qRgba(x, 0, 0, 255); }).left(80)), 0 },
        { "cursor", icoFile(QList<Entry> { Entry { image } }, 2), 0 },
    };
}

// Feeds the same bytes to both readers, IconSet and ReadingIcon. It catches nothing, so an
// exception passes on to the calling test.
void expectSurvives(const QByteArray &data, qsizetype mostIcons)
{
    IconSet set(data);
    EXPECT_LE(set.Icons.size(), mostIcons);
    const QImage favicon = set.Favicon();
    // Ties the two results together: one decoded image is enough for a favicon, and with none the
    // favicon must be null.
    EXPECT_EQ(favicon.isNull(), set.Icons.isEmpty());
    ReadingIcon icon;
    icon.OpenAsIcon(FolderItem(), data);
    icon.readEverything();
}

} // namespace

TEST(HostileIconInputTest, MalformedIcoFilesAreSkippedNotRaised)
{
    for (const HostileCase &c : icoCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(expectSurvives(c.data, c.mostIcons));
    }
}

TEST(HostileIconInputTest, PngOfTheLargestAcceptedSizeIsRead)
{
    IconSet set(icoFile(pngImage(1024, 2, [](int, int) { return 0xFF102030u; })));
    ASSERT_EQ(set.Icons.size(), 1);
    EXPECT_EQ(set.Icons.first().Width(), 1024);
}

TEST(HostileIconInputTest, ManyEntriesSharingOneImageDecodeABoundedNumber)
{
    // 65535 is the most the 16-bit count can state. The file takes about 1.3 MB, yet decoding each
    // entry would give 65535 * 65536 pixels, some 17 GB at four bytes each.
    const QByteArray data = sharedImage(65535, validBitmap(256));
    IconSet set(data);
    EXPECT_FALSE(set.Icons.isEmpty());
    // Each picture kept costs 65536 pixels of the budget. The check before this one makes sure the
    // limit does not simply reject the whole file.
    EXPECT_LE(set.Icons.size() * 256 * 256, IconImageDecoder::kPixelBudget);
    EXPECT_FALSE(set.Favicon().isNull());
    ReadingIcon icon;
    icon.OpenAsIcon(FolderItem(), data);
    icon.readEverything();
    EXPECT_FALSE(icon.Error);
}

TEST(HostileIconInputTest, RandomBytesAndDamagedFiles)
{
    // The fixed seed makes each run use the same bytes, so the round number in the trace is enough
    // to repeat a failure.
    QRandomGenerator random(20261217);
    for (int i = 0; i < 300; ++i) {
        QByteArray data(int(random.bounded(600)), '\0');
        for (char &c : data)
            c = char(random.bounded(256));
        // Odd rounds get a genuine start of an icon file, so that the noise reaches the directory
        // parsing and is not turned away at the type field.
        if (i % 2 && data.size() >= 4)
            data.replace(0, 4, QByteArray("\0\0\1\0", 4));
        SCOPED_TRACE(i);
        // Noise has no known number of images, so its length serves as a loose bound, which is 0
        // for empty data.
        expectSurvives(data, data.size());
    }

    Bitmap palette4;
    palette4.bits = 4;
    // Covers 1-bit and 4-bit palettes, 32-bit pixels and PNG in one file. The directory ends at 6
    // + 4 * 16 = 70 and the first bitmap header at 110, so offsets below 140 reach both.
    const QByteArray valid =
        icoFile(QList<Entry> { Entry { validBitmap(16, 1) }, Entry { bitmapImage(palette4) }, Entry { validBitmap(24) },
                               Entry { pngImage(8, 8, [](int x, int) { return qRgba(x, 1, 2, 100); }) } });
    for (int i = 0; i < 300; ++i) {
        QByteArray data = valid;
        const int flips = 1 + int(random.bounded(6));
        for (int f = 0; f < flips; ++f) {
            // Mostly the directory and the headers, where the sizes live.
            const int at = int(random.bounded(i % 3 ? 140 : int(data.size())));
            data[at] = char(random.bounded(256));
        }
        // Every fifth round also loses its tail; the new length is anything from 0 to one byte
        // short of the whole.
        if (i % 5 == 0)
            data.truncate(int(random.bounded(int(data.size()))));
        SCOPED_TRACE(i);
        // Four images are present, and the bound stays 4 even if damage raises the count in the
        // header.
        expectSurvives(data, 4);
    }
}

TEST(HostileIconInputTest, MalformedIcnsFilesStopReadingSafely)
{
    const auto be32 = [](quint32 v) {
        QByteArray out(4, '\0');
        qToBigEndian(v, out.data());
        return out;
    };
    // The length written is the caller's claim, not taken from `data`, so a case can lie about it.
    // An honest length includes the eight header bytes: "ab" gives 10.
    const auto element = [&](const char *type, quint32 length, const QByteArray &data) {
        return QByteArray(type, 4) + be32(length) + data;
    };
    const QByteArray channels(300, '\x7F');
    // Some lengths lie, others are true but leave too little data: ic09 states 40 where 36 bytes
    // follow from its start, while s8mk honestly holds 2 bytes for a 16 x 16 mask that needs 256.
    const QList<QByteArray> cases {
        QByteArray("icns"),
        QByteArray("icns") + be32(0x7FFFFFFF),
        QByteArray("icns") + be32(0x7FFFFFFF) + element("is32", 0x7FFFFFFF, channels),
        QByteArray("icns") + be32(100) + element("is32", 8, channels),
        QByteArray("icns") + be32(100) + element("is32", 0x80000000u, channels),
        QByteArray("icns") + be32(400) + element("is32", 20, QByteArray(12, '\xFF')) + element("s8mk", 10, "ab"),
        QByteArray("icns") + be32(400) + element("ic09", 40, QByteArray("\x89PNG\r\n\x1a\ngarbage garbage garb")),
        QByteArray("icns") + be32(400) + element("ic08", 24, be32(12) + QByteArray("jP  \r\n\x87\n")),
        QByteArray("icns") + be32(400) + element("it32", 16, QByteArray(8, '\0')) + element("t8mk", 9, "x"),
    };
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ReadingIcon icon;
        icon.OpenAsIcon(FolderItem(), cases.at(i));
        // The first case is nothing but the four-letter mark, so that alone must settle the
        // format.
        EXPECT_EQ(icon.FileFormat, iconObject::FormatICNS);
        icon.readEverything();
        EXPECT_TRUE(IconSet(cases.at(i)).Icons.isEmpty());
    }

    // Damaged copies of a file the writer made.
    TempFolder folder;
    iconObject source;
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(0x80FF8000);
    source.setSmall(picture.scaled(16, 16));
    source.setLarge(picture);
    source.setThumbnail(picture.scaled(128, 128));
    source.SaveAsIcon(FolderItem(folder.file(u"damaged.icns"_s)), iconObject::FormatICNS);
    // A failed save has to stop the test here, as an empty file would leave no byte to damage
    // below.
    ASSERT_FALSE(source.Error) << source.ErrorMessage.toStdString();
    const QByteArray valid = folder.read(u"damaged.icns"_s);
    QRandomGenerator random(7);
    for (int i = 0; i < 200; ++i) {
        QByteArray data = valid;
        for (int f = 0; f < 4; ++f) {
            // Element headers sit at 8, after is32 and after s8mk; hit them often.
            const int at =
                i % 2 ? int(random.bounded(16)) + (i % 4 == 1 ? 0 : 832) : int(random.bounded(int(data.size())));
            data[at] = char(random.bounded(256));
        }
        SCOPED_TRACE(i);
        ReadingIcon icon;
        icon.OpenAsIcon(FolderItem(), data);
        // Nothing is asserted about the outcome, because a damaged file may still hold readable
        // pictures; the check is that reading comes to an end without a crash or an exception.
        icon.readEverything();
    }
}

TEST(HostileIconInputTest, OnlyARegularFileIsOpened)
{
    // A FIFO would block open() for ever; a device reports a size of 0 and never ends.
    TempFolder folder;
    const QByteArray fifo = QFile::encodeName(folder.file(u"fifo.ico"_s));
    const QByteArray zero = QFile::encodeName(folder.file(u"zero.ico"_s));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The link has an ordinary .ico name, so the refusal has to rest on what it leads to.
    ASSERT_EQ(::symlink("/dev/zero", zero.constData()), 0);
    for (const QByteArray &path : { fifo, zero }) {
        SCOPED_TRACE(path.toStdString());
        const FolderItem file(QFile::decodeName(path));
        // A blocked open would hold up the whole test run, so it happens in a child with a limit
        // of 30 seconds. The number returned tells the outcome: 1 if iconObject reported no error,
        // 2 if IconSet accepted the path, 0 if both refused.
        const auto code = RunInBoundedChild(
            [&] {
                iconObject icon;
                icon.OpenAsIcon(file, std::nullopt);
                if (!icon.Error)
                    return 1;
                try {
                    // IconSet has to raise here, unlike for a missing file, which gives an empty
                    // set.
                    IconSet set(file);
                    return 2;
                } catch (const NilObjectException &) {
                    return 0;
                }
            },
            std::chrono::seconds(30));
        // This must come before the value is read, since dereferencing an empty optional is
        // undefined.
        ASSERT_TRUE(code.has_value()) << "opening the icon did not end";
        EXPECT_EQ(*code, 0);
    }
}
