/*
 * Checks the helpers that treat a QImage as a colour picture with a separate grey mask, where grey
 * is 255 minus alpha: 0 is opaque and 255 transparent. The tests write colour and mask
 * independently, then read both back pixel by pixel. They also cover premultiplied input, refused
 * sizes and drawing that reaches over the edge.
 */
#include "favicon/PictureMask.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace PictureMask;

TEST(PictureMaskTest, NewMasksAreOpaqueAndGreyIsTheInverseOfAlpha)
{
    QImage picture = NewPicture(4, 3);
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(HasMask(picture));
    EXPECT_EQ(Colour(picture, 3, 2), 0xFFFFFFu);
    EXPECT_EQ(MaskGrey(picture, 1, 1), 0);
    SetColour(picture, 1, 1, 0x123456);
    EXPECT_FALSE(HasMask(picture)); // setting a colour makes no mask
    EnsureMask(picture);
    EXPECT_TRUE(HasMask(picture));
    EXPECT_EQ(MaskGrey(picture, 0, 0), 0);
    SetMaskGrey(picture, 1, 1, 200);
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 55);
    EXPECT_EQ(Colour(picture, 1, 1), 0x123456u); // colour and mask stay apart
    FillMask(picture, 255);
    EXPECT_EQ(MaskGrey(picture, 2, 2), 255);
    EXPECT_EQ(Colour(picture, 1, 1), 0x123456u);

    // An empty, negative or far too large size gives a null picture.
    EXPECT_TRUE(NewPicture(0, 5).isNull());
    EXPECT_TRUE(NewPicture(5, -1).isNull());
    EXPECT_TRUE(NewPicture(100000, 100000).isNull());
}

TEST(PictureMaskTest, PremultipliedPicturesReadAsTheirOwnColour)
{
    QImage straight(1, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(200, 100, 50, 128));
    const QImage premultiplied = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb colour = Colour(premultiplied, 0, 0);
    // Premultiplying stores red as about 200 * 128 / 255 = 100, and dividing back loses precision,
    // hence the tolerance of 2.
    EXPECT_LE(std::abs(qRed(colour) - 200), 2);
    EXPECT_LE(std::abs(qGreen(colour) - 100), 2);
    EXPECT_LE(std::abs(qBlue(colour) - 50), 2);
    EXPECT_EQ(MaskGrey(premultiplied, 0, 0), 127);

    QImage target = NewPicture(2, 2);
    DrawScaled(target, premultiplied, QRect(0, 0, 2, 2));
    EXPECT_LE(std::abs(qRed(Colour(target, 1, 1)) - 200), 2);
}

TEST(PictureMaskTest, DrawingIntoAMaskIsClippedToThePicture)
{
    QImage target = NewPicture(4, 4);
    QImage grey(3, 3, QImage::Format_RGB32);
    grey.fill(qRgb(255, 255, 255));
    // The square covers columns 2 to 4 and rows -1 to 1; clipping leaves columns 2 and 3 of rows 0
    // and 1.
    DrawIntoMask(target, grey, QPoint(2, -1));
    EXPECT_EQ(MaskGrey(target, 2, 0), 255);
    EXPECT_EQ(MaskGrey(target, 3, 1), 255);
    EXPECT_EQ(MaskGrey(target, 3, 2), 0);
    EXPECT_EQ(MaskGrey(target, 1, 0), 0);
}
