/*
 * Pins down the picture file type: one shared object, its filter text, and a match on extensions
 * that ignores case.
 */
#include "favicon/mFileTypes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(mFileTypesTest, ImageTypeAdmitsTheFaviconPictures)
{
    mFileTypes::Initialize();
    const mFileTypes::FileType &image = mFileTypes::Image();
    EXPECT_EQ(&image, &mFileTypes::Image());
    EXPECT_EQ(image.Name, u"image"_s);
    EXPECT_EQ(image.NameFilter(), u"image (*.jpeg *.jpg *.png *.gif *.ico)"_s);
    EXPECT_TRUE(image.MacType.isEmpty());
    EXPECT_TRUE(image.MacCreator.isEmpty());
    for (const QString &name : { u"a.jpeg"_s, u"a.JPG"_s, u"logo.png"_s, u"x.gif"_s, u"favicon.Ico"_s })
        EXPECT_TRUE(image.Admits(name)) << name.toStdString();
    // The name must end in a dot and a listed extension, so a bare "ico" and a "png." are both
    // refused.
    for (const QString &name : { u"a.bmp"_s, u"ico"_s, u"a.icns"_s, u"png."_s })
        EXPECT_FALSE(image.Admits(name)) << name.toStdString();
}
