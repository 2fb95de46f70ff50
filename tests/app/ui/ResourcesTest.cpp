/*
 * Checks picture lookup against real files in a temporary folder, telling results apart by image
 * size. The fixture points the static resource folder at that folder and replaces the quit handler
 * with a counter, while recorded alerts show what the user would have been told. Each fixture test
 * writes the files it needs, or leaves them out, before asking for a picture. The last test skips
 * the fixture and looks at the program's own resource folder.
 */
#include "app/ui/Resources.h"

#include "app/ui/AppQuit.h"
#include "framework/Alerts.h"
#include "framework/RuntimeException.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace {

// The half-transparent fill lets a caller check that alpha survives encoding and reading back.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::SetResourceFolderForTesting(folder.path());
        AppQuit::SetHandler([this] { ++quits; });
    }
    void TearDown() override
    {
        // Both settings are static and outlive the fixture; the handler also captures this, so it
        // must be cleared before the object is destroyed.
        Resources::SetResourceFolderForTesting({});
        AppQuit::SetHandler({});
    }

    TempFolder folder;
    ScopedRecordingAlerts alerts;
    int quits = 0;
};

TEST_F(ResourcesTest, PresentPictureIsRead)
{
    folder.write(QStringLiteral("site@1x.png"), png(32, 32));
    const QImage picture = Resources::GetPNGPicture(QStringLiteral("site@1x.png"));
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 128);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(ResourcesTest, MissingFileIsNamedOnceAndTheProgramQuits)
{
    const QImage first = Resources::GetPNGPicture(QStringLiteral("publish@1x.png"));
    EXPECT_EQ(first.size(), QSize(32, 32));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(QStringLiteral("'publish@1x.png'")));
    EXPECT_EQ(quits, 1);
    // Asking again through the other getter must not raise a second alert for the same name.
    Resources::GetPicture(QStringLiteral("publish@1x.png"));
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(ResourcesTest, AFileThatIsNoPNGGivesASmallBlankPicture)
{
    folder.write(QStringLiteral("help@1x.png"), "not a picture");
    // The file exists but cannot be decoded, so each getter fails in its own way and no
    // missing-file alert appears.
    EXPECT_EQ(Resources::GetPNGPicture(QStringLiteral("help@1x.png")).size(), QSize(10, 10));
    EXPECT_TRUE(Resources::GetPicture(QStringLiteral("help@1x.png")).isNull());
    EXPECT_THROW(Resources::GetTiffPicture(QStringLiteral("help@1x.png")), NilObjectException);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(ResourcesTest, SubFolderPicksTheRetinaVariantWhenPresent)
{
    folder.write(QStringLiteral("Banners/Loomstead Banner 1.jpg"), png(10, 5));
    // Doubling the size reveals which file was picked: 20x10 means the @2x one.
    folder.write(QStringLiteral("Banners/Loomstead Banner 1@2x.jpg"), png(20, 10));
    const QString name = QStringLiteral("Loomstead Banner 1.jpg");
    EXPECT_EQ(Resources::GetPictureInSubFolder(name, QStringLiteral("Banners"), true).size(), QSize(20, 10));
    EXPECT_EQ(Resources::GetPictureInSubFolder(name, QStringLiteral("Banners"), false).size(), QSize(10, 5));
    // A name that already carries @2x must still resolve to that file.
    EXPECT_EQ(
        Resources::GetPictureInSubFolder(QStringLiteral("Loomstead Banner 1@2x.jpg"), QStringLiteral("Banners"), true)
            .size(),
        QSize(20, 10));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(ResourcesTest, MissingSubFolderNamesTheFileAskedFor)
{
    const QImage picture =
        Resources::GetPictureInSubFolder(QStringLiteral("Loomstead Banner 2.jpg"), QStringLiteral("Banners"), true);
    EXPECT_EQ(picture.size(), QSize(32, 32));
    ASSERT_EQ(alerts->shown.size(), 1);
    // The quotes make this match the requested name only, not an @2x variant of it.
    EXPECT_TRUE(alerts->shown[0].explanation.contains(QStringLiteral("'Loomstead Banner 2.jpg'")));
}

TEST(ResourcesFolderTest, TheProgramFindsItsOwnArtwork)
{
    ScopedRecordingAlerts alerts;
    const FolderItem folder = Resources::GetResourceFolder();
    EXPECT_TRUE(folder.Exists()) << qPrintable(folder.Path());
    EXPECT_TRUE(folder.Child(QStringLiteral("PicAdd-@2X.png")).Exists());
    EXPECT_TRUE(folder.Child(QStringLiteral("Kestrane Pagelark User Guide.pdf")).Exists());
}

} // namespace
