/*
 * Shrinks pictures to fit a box and turns the grey values of a mask into a picture's alpha
 * channel.
 */
#include "app/ui/mGraphics.h"

#include <algorithm>

namespace mGraphics {

QImage ScaleAspectRatio(const QImage &picture, int width, int height)
{
    if (picture.isNull() || (width == 0 && height == 0))
        return {};
    const double horizontal = width > 0 ? double(width) / picture.width() : 1.0;
    const double vertical = height > 0 ? double(height) / picture.height() : 1.0;
    // The tighter side decides: 800 x 600 into 400 x 400 gives min(0.5, 0.67), so 400 x 300.
    const double ratio = std::min(horizontal, vertical);
    // At least one pixel: 1000 x 2 into 100 x 100 would otherwise get height 0 and a null image.
    const int newWidth = int(std::max(1.0, ratio * picture.width()));
    const int newHeight = int(std::max(1.0, ratio * picture.height()));
    if (newWidth < picture.width() || newHeight < picture.height())
        return picture.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

void DrawIntoMask(QImage &picture, const QImage &mask)
{
    if (picture.isNull() || mask.isNull())
        return;
    // The loop writes QRgb values straight into the rows, which needs this 32-bit layout.
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    // Only the overlap is touched; pixels beyond the mask keep their alpha.
    const int width = std::min(picture.width(), mask.width());
    const int height = std::min(picture.height(), mask.height());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Grey 255 gives alpha 0, grey 100 gives 155; the old alpha is replaced, not
            // multiplied.
            const int alpha = 255 - qGray(mask.pixel(x, y));
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
}

} // namespace mGraphics
