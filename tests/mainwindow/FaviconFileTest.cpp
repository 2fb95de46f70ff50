/*
 * Follows a favicon from the chosen file to the site's favicon.ico. ReadChosenFavicon gives an
 * ARGB32 image, or a null one when the file cannot be used; WriteFaviconIco stores that image as a
 * single 16 by 16 icon in a folder and returns false with a message when it fails. Written icons
 * are read back through IconSet, so the tests judge pixels as well as return values. ToPNG, the
 * form for storing the picture, is checked by a round trip.
 */
#include "mainwindow/FaviconFile.h"

#include "favicon/IconSet.h"
#include "framework/FolderItem.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format)) << format;
    return data;
}

// An ICO holding one PNG-encoded entry.
QByteArray icoWithPng(const QImage &picture)
{
    const QByteArray png = encoded(picture, "PNG");
    QByteArray ico("\0\0\1\0\1\0", 6);
    // Width and height get one byte each, so this suits pictures under 256 pixels a side; the one
    // caller passes 16 by 16.
    ico.append(char(picture.width()));
    ico.append(char(picture.height()));
    ico.append("\0\0\1\0\x20\0", 6);
    const quint32 size = quint32(png.size());
    // Where the PNG begins: 6 bytes, 2 for the size in pixels, 6 more, then 4 each for length and
    // offset make 22.
    const quint32 offset = 22;
    // Both numbers go out with the lowest byte first, so 22 becomes the bytes 22, 0, 0, 0.
    for (quint32 value : { size, offset })
        for (int i = 0; i < 4; ++i)
            ico.append(char((value >> (8 * i)) & 0xff));
    return ico + png;
}

} // namespace

TEST(FaviconFileTest, EveryChosenFormatBecomesAFaviconIco)
{
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // A blue band over rows 8 to 23, clear above and below. Scaled to a quarter, the picture is 16
    // by 8; centred in the icon it starts at row 4, and the band covers rows 6 to 9, which include
    // the pixel tested at (8, 8). Placed at the top, it would end at row 7 and miss it.
    for (int x = 0; x < 64; ++x)
        for (int y = 8; y < 24; ++y)
            picture.setPixelColor(x, y, Qt::blue);
    struct Case
    {
        const char *name;
        QByteArray content;
        QColor middle;
    };
    // A 1 by 1 red GIF, made by hand: Qt reads GIF but does not write it.
    const QByteArray redGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00"
                            "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                            35);
    // JPEG has no alpha channel, so the picture is turned into RGB32 first. The upper-case ending
    // checks that case does not matter. scaled(16, 16) ignores proportions, which puts the band on
    // rows 4 to 11, still across the middle.
    const std::vector<Case> cases = {
        { "icon.png", encoded(picture, "PNG"), Qt::blue },
        { "icon.jpg", encoded(picture.convertToFormat(QImage::Format_RGB32), "JPEG"), Qt::blue },
        { "icon.gif", redGif, Qt::red },
        { "icon.ICO", icoWithPng(picture.scaled(16, 16)), Qt::blue },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QImage chosen =
            FaviconFile::ReadChosenFavicon(FolderItem(folder.write(QString::fromLatin1(c.name), c.content)));
        ASSERT_FALSE(chosen.isNull());
        EXPECT_EQ(chosen.format(), QImage::Format_ARGB32);
        QString error;
        ASSERT_TRUE(FaviconFile::WriteFaviconIco(chosen, FolderItem(folder.path()), error)) << error.toStdString();
        IconSet written(FolderItem(folder.file(u"favicon.ico"_s)));
        ASSERT_EQ(written.Icons.size(), 1);
        const QImage icon = written.Favicon();
        EXPECT_EQ(icon.size(), QSize(16, 16));
        // A picture wider than high stays centred: its middle row is blue.
        // Centred, whatever the picture's proportions; JPEG is lossy, hence the margin.
        const QColor middle = QColor::fromRgba(icon.pixel(8, 8));
        EXPECT_NEAR(middle.red(), c.middle.red(), 40);
        EXPECT_NEAR(middle.green(), c.middle.green(), 40);
        EXPECT_NEAR(middle.blue(), c.middle.blue(), 40);
    }
}

TEST(FaviconFileTest, StoredBytesReadBackAsTheSamePicture)
{
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 128));
    // Images of different formats compare as unequal, so the decoded one is brought to ARGB32
    // first. The half-transparent colour makes a lost alpha channel show.
    const QImage back = QImage::fromData(FaviconFile::ToPNG(picture)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(back, picture);
}

TEST(FaviconFileTest, UnreadableFilesGiveNoPicture)
{
    TempFolder folder;
    // A PNG named .ico is refused although its bytes are a picture, so the content has to fit the
    // ending. The other ICO has a header but no entries.
    for (const auto &[name, content] : std::vector<std::pair<QString, QByteArray>> {
             { u"text.png"_s, "not a picture" },
             { u"png-inside.ico"_s, encoded(QImage(4, 4, QImage::Format_ARGB32), "PNG") },
             { u"empty.ico"_s, QByteArray("\0\0\1\0\0\0", 6) },
             { u"empty.gif"_s, QByteArray() } }) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(FaviconFile::ReadChosenFavicon(FolderItem(folder.write(name, content))).isNull());
    }
    EXPECT_TRUE(FaviconFile::ReadChosenFavicon(FolderItem(folder.file(u"missing.png"_s))).isNull());
}

TEST(FaviconFileTest, OnlyARegularFileIsRead)
{
    // A FIFO would block open() for ever; a device reports a size of 0 and never ends.
    TempFolder folder;
    for (const QString &name : { u"fifo.ico"_s, u"fifo.png"_s, u"zero.ico"_s, u"zero.png"_s }) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray path = QFile::encodeName(folder.file(name));
        ASSERT_EQ(name.startsWith(u"fifo"_s) ? ::mkfifo(path.constData(), 0600)
                                             : ::symlink("/dev/zero", path.constData()),
                  0);
        // A read that hangs could not be stopped from within this process, so it runs in a child
        // for at most 30 seconds. The exit code carries the answer: 0 for no picture, 1 for one.
        const auto code = RunInBoundedChild(
            [&] { return FaviconFile::ReadChosenFavicon(FolderItem(folder.file(name))).isNull() ? 0 : 1; },
            std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value()) << "reading the chosen file did not end";
        EXPECT_EQ(*code, 0);
    }
}

TEST(FaviconFileTest, FailedWriteIsReported)
{
    TempFolder folder;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QString error;
    EXPECT_FALSE(FaviconFile::WriteFaviconIco(picture, FolderItem(folder.file(u"gone"_s)), error));
    EXPECT_FALSE(error.isEmpty());
    // A folder standing where the file should go cannot be replaced.
    folder.makeFolder(u"favicon.ico"_s);
    EXPECT_FALSE(FaviconFile::WriteFaviconIco(picture, FolderItem(folder.path()), error));
    EXPECT_FALSE(error.isEmpty());
}

// Publishing writes the icon each time; only a changed picture may touch the file, or publishing
// the changed files would send an unchanged icon again.
TEST(FaviconFileTest, UnchangedIconKeepsItsFileDate)
{
    TempFolder folder;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QString error;
    ASSERT_TRUE(FaviconFile::WriteFaviconIco(picture, FolderItem(folder.path()), error)) << error.toStdString();
    const QByteArray path = QFile::encodeName(folder.file(u"favicon.ico"_s));
    // Sets access and modification time far back, so a rewrite is noticed even where file times
    // are coarse.
    const timespec past[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), past, 0), 0);
    const QByteArray first = folder.read(u"favicon.ico"_s);

    ASSERT_TRUE(FaviconFile::WriteFaviconIco(picture, FolderItem(folder.path()), error)) << error.toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(folder.read(u"favicon.ico"_s), first);

    picture.fill(Qt::blue);
    ASSERT_TRUE(FaviconFile::WriteFaviconIco(picture, FolderItem(folder.path()), error)) << error.toStdString();
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_NE(info.st_mtim.tv_sec, 1000000000);
    EXPECT_NE(folder.read(u"favicon.ico"_s), first);
    const QColor middle = QColor::fromRgba(IconSet(FolderItem(folder.file(u"favicon.ico"_s))).Favicon().pixel(8, 8));
    EXPECT_EQ(middle, QColor(Qt::blue));
}
