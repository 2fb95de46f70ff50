// icotool (Debian's icoutils) as an independent reader of the ICO files we write.

#include "favicon/iconObject.h"
#include "favicon/iconObjectExtensions.h"
#include "tests/favicon/IconTestPictures.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace IconTestPictures;
using namespace Qt::StringLiterals;

namespace {

// One entry as icotool lists it. The defaulted equality compares all three numbers, so whole lists
// can be matched at once.
struct Listed
{
    int width, height, depth;
    bool operator==(const Listed &) const = default;
};

QString icotool()
{
    return QStandardPaths::findExecutable(u"icotool"_s);
}

// True needs the process to end normally within 30 seconds, with code 0 and nothing on standard
// error, so a mere warning from icotool counts as a failure too. The output is filled once the
// process has ended, even if the result is then false.
bool run(const QStringList &arguments, QByteArray &output)
{
    QProcess process;
    process.start(icotool(), arguments);
    if (!process.waitForFinished(30000))
        return false;
    output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
        process.readAllStandardError().isEmpty();
}

// Gives an empty list when icotool fails or a line doesn't match, which can't equal the non-empty
// lists the tests expect.
QList<Listed> list(const QString &file)
{
    QByteArray output;
    if (!run({ u"-l"_s, file }, output))
        return {};
    // Anchored at both ends and fixed to icons without a palette, so a cursor or a paletted entry
    // voids the whole listing.
    static const QRegularExpression line(
        u"^--icon --index=\\d+ --width=(\\d+) --height=(\\d+) --bit-depth=(\\d+) --palette-size=0$"_s);
    QList<Listed> entries;
    for (const QString &text : QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts)) {
        const auto match = line.match(text);
        if (!match.hasMatch())
            return {};
        entries.append({ match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt() });
    }
    return entries;
}

// The pictures icotool extracts, in index order.
QList<QImage> extract(const QString &file, const QString &folder)
{
    QByteArray output;
    if (!run({ u"-x"_s, u"-o"_s, folder, file }, output))
        return {};
    QList<QImage> pictures;
    // Takes in any PNG in the folder, so the caller must give a fresh one. Sorting by name follows
    // the index as long as it has one digit, which holds for the six entries at most written here.
    for (const QString &name : QDir(folder).entryList({ u"*.png"_s }, QDir::Files, QDir::Name))
        pictures.append(QImage(folder + u"/"_s + name).convertToFormat(QImage::Format_ARGB32));
    return pictures;
}

class IcotoolPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (icotool().isEmpty())
            GTEST_SKIP() << "icotool (package icoutils) is not installed";
    }
    TempFolder folder;
};

} // namespace

TEST_F(IcotoolPeerTest, AgreesOnEveryEntryWeWrite)
{
    struct Case
    {
        const char *name;
        QList<QSize> pictures; // in slot order Small, WindowsToolBar, Large, Huge, Thumbnail, HiRes256
    };
    const QList<Case> cases {
        { "favicon", { QSize(16, 16) } },
        { "every slot",
          { QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(128, 128), QSize(256, 256) } },
        { "odd sizes", { QSize(20, 20), QSize(33, 7), QSize(1, 1) } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        iconObject icon;
        QList<QImage> written;
        for (int i = 0; i < c.pictures.size(); ++i) {
            const QSize size = c.pictures.at(i);
            written.append(masked(size.width(), size.height(), pattern, greyPattern));
            // The slot follows from the position in the list, not from the picture's size: in the
            // odd sizes case the 33 x 7 picture goes into slot 24.
            setSlot(icon, QList<int> { 16, 24, 32, 48, 128, 256 }.at(i), written.last());
        }
        const QString file = folder.file(QString::fromLatin1(c.name) + u".ico"_s);
        icon.SaveAsIcon(FolderItem(file), 2);
        ASSERT_FALSE(icon.Error);

        QList<Listed> expected;
        // Sizes come from the pictures and not from their slots, so the odd sizes case must list
        // 20 x 20, 33 x 7 and 1 x 1.
        for (const QImage &picture : written)
            expected.append({ picture.width(), picture.height(), 32 });
        EXPECT_EQ(list(file), expected);

        const QList<QImage> extracted = extract(file, folder.makeFolder(QString::fromLatin1(c.name)));
        ASSERT_EQ(extracted.size(), written.size());
        for (int i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(i);
            // icotool keeps colour and alpha apart as we do, so transparent pixels match too.
            EXPECT_TRUE(samePicture(extracted.at(i), written.at(i)));
        }
    }
}

TEST_F(IcotoolPeerTest, AcceptsTheFaviconOfTheFittedPicture)
{
    // 100 x 60 fits into 16 x 16 as 16 x 10; the 20 transparent columns shrink to 3.2, so the mask
    // edge falls inside a pixel.
    const QImage chosen = masked(100, 60, pattern, [](int x, int) { return x < 20 ? 255 : 0; });
    iconObject icon;
    icon.setSmall(iconObjectExtensions::MakeCorrectSize(chosen, 16));
    icon.FileFormat = iconObject::FormatICO;
    icon.SaveAsIcon(FolderItem(folder.file(u"favicon.ico"_s)), 2);
    ASSERT_FALSE(icon.Error);
    EXPECT_EQ(list(folder.file(u"favicon.ico"_s)), (QList<Listed> { { 16, 16, 32 } }));
    const QList<QImage> extracted = extract(folder.file(u"favicon.ico"_s), folder.makeFolder(u"out"_s));
    ASSERT_EQ(extracted.size(), 1);
    // Compared with the fitted picture in the slot, since the chosen one has another size.
    EXPECT_TRUE(samePicture(extracted.first(), icon.Small()));
}
