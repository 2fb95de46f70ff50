// icns2png (Debian's icnsutils) as an independent reader of the ICNS files we write.

#include "favicon/iconObject.h"
#include "tests/favicon/IconTestPictures.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace IconTestPictures;
using namespace Qt::StringLiterals;

TEST(Icns2pngPeerTest, ExtractsThePixelsAndAlphaWeWrite)
{
    const QString tool = QStandardPaths::findExecutable(u"icns2png"_s);
    if (tool.isEmpty())
        GTEST_SKIP() << "icns2png (package icnsutils) is not installed";
    TempFolder folder;
    const QList<int> sizes { 16, 32, 48, 128, 256, 512 };
    iconObject icon;
    for (int size : sizes)
        setSlot(icon, size, masked(size, size, pattern, greyPattern));
    icon.SaveAsIcon(FolderItem(folder.file(u"peer.icns"_s)), iconObject::FormatICNS);
    ASSERT_FALSE(icon.Error);

    QProcess process;
    // The tool leaves its PNG files in the working directory, which is why they are looked for
    // under out/.
    process.setWorkingDirectory(folder.makeFolder(u"out"_s));
    process.start(tool, { u"-x"_s, folder.file(u"peer.icns"_s) });
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (int size : sizes) {
        SCOPED_TRACE(size);
        // Both %1 take the edge, so size 16 gives out/peer_16x16x32.png.
        const QString name = u"out/peer_%1x%1x32.png"_s.arg(size);
        // A PNG may load in another pixel format, so it is brought to ARGB32 like the expected
        // picture. A file the tool did not write loads as a null image, whose size of 0 x 0 then
        // fails the comparison.
        const QImage extracted = QImage(folder.file(name)).convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(samePicture(extracted, masked(size, size, pattern, greyPattern)));
    }
}
