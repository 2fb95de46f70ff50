/*
 * Makes test pictures from functions of x and y, places them in the slots of an icon object and
 * compares pictures pixel by pixel. Mask levels run opposite to alpha, so masked() stores 255 -
 * grey as alpha. samePicture() compares colour and mask separately, which also catches colours
 * lost under fully transparent pixels.
 */
#pragma once

// Pictures with known colours and masks for the icon tests.

#include "favicon/PictureMask.h"
#include "favicon/iconObject.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace IconTestPictures {

// A picture with a mask; `grey(x, y)` is the mask level (0 opaque, 255 transparent).
inline QImage masked(int width, int height, const std::function<QRgb(int, int)> &colour,
                     const std::function<int(int, int)> &grey)
{
    // ARGB32 is not premultiplied, so a pixel with alpha 0 keeps its colour for later comparison.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, (QRgb(255 - grey(x, y)) << 24) | (colour(x, y) & 0xFFFFFF));
    return picture;
}

inline QRgb pattern(int x, int y)
{
    return qRgb((x * 37 + y) % 256, (y * 53 + 7) % 256, (x * y) % 256) & 0xFFFFFF;
}

// Gives partly transparent levels as well as opaque ones: 0,0 gives 0 and 1,2 gives 51.
inline int greyPattern(int x, int y)
{
    return (x * 29 + y * 11) % 256;
}

// Puts a picture into the slot of an edge size (12, 16, 24, 32, 48, 128, 256 or 512).
inline void setSlot(iconObject &icon, int size, const QImage &picture)
{
    const std::pair<int, void (iconObject::*)(const QImage &)> setters[] = {
        { 12, &iconObject::setTiny },      { 16, &iconObject::setSmall },     { 24, &iconObject::setWindowsToolBar },
        { 32, &iconObject::setLarge },     { 48, &iconObject::setHuge },      { 128, &iconObject::setThumbnail },
        { 256, &iconObject::setHiRes256 }, { 512, &iconObject::setHiRes512 },
    };
    // A size that is not in the table matches no entry, and the icon is then left unchanged
    // without notice.
    for (const auto &[slot, setter] : setters)
        if (slot == size)
            (icon.*setter)(picture);
}

// True when colours and masks agree pixel for pixel.
inline ::testing::AssertionResult samePicture(const QImage &actual, const QImage &expected)
{
    // Sizes come first because the loops run over the expected picture and would read outside a
    // smaller one.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << " instead of "
                                             << expected.width() << "x" << expected.height();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            if (PictureMask::Colour(actual, x, y) != PictureMask::Colour(expected, x, y))
                return ::testing::AssertionFailure() << "colour differs at " << x << "," << y;
            if (PictureMask::MaskGrey(actual, x, y) != PictureMask::MaskGrey(expected, x, y))
                return ::testing::AssertionFailure()
                    << "mask differs at " << x << "," << y << ": " << PictureMask::MaskGrey(actual, x, y)
                    << " instead of " << PictureMask::MaskGrey(expected, x, y);
        }
    return ::testing::AssertionSuccess();
}

} // namespace IconTestPictures
