/*
 * Treats a QImage as a colour picture plus a separate grey mask, where the mask value is 255 minus
 * alpha: black is opaque and white transparent. A picture without an alpha channel counts as
 * maskless, and writing to its mask first converts it to ARGB32. Colour writes leave the mask
 * alone and mask writes leave the colour alone, so the scaled drawing functions can handle the two
 * in separate passes. The functions for single pixels do no range checks: the picture must not be
 * null and x and y must lie inside it.
 */
#include "favicon/PictureMask.h"

namespace PictureMask {

namespace {

// Large enough for any icon the program handles, small enough that no size computation
// overflows and no caller allocates more than a few hundred megabytes.
constexpr int kLargestEdge = 8192;

// The colours of a picture, every pixel opaque.
QImage opaqueCopy(const QImage &picture)
{
    // The conversion drops alpha but keeps the stored colour, even of fully transparent pixels.
    if (picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32)
        return picture.convertToFormat(QImage::Format_RGB32);
    QImage copy(picture.size(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = 0xFF000000 | Colour(picture, x, y);
    }
    return copy;
}

QImage scaledOpaque(const QImage &opaque, const QRect &destination)
{
    if (opaque.size() == destination.size())
        return opaque;
    // Smooth scaling may return another format, so the result is brought back to RGB32. Since the
    // input is opaque, alpha cannot weight the colours.
    return opaque.scaled(destination.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage NewPicture(int width, int height)
{
    if (width < 1 || height < 1 || width > kLargestEdge || height > kLargestEdge)
        return {};
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    // Starts white and maskless; the RGB32 format is what HasMask() later goes by.
    picture.fill(0xFFFFFFFF);
    return picture;
}

bool HasMask(const QImage &picture)
{
    return !picture.isNull() && picture.hasAlphaChannel();
}

void EnsureMask(QImage &picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_ARGB32)
        return;
    // Converting a maskless picture gives alpha 255 everywhere: the black mask of a new mask.
    picture.convertTo(QImage::Format_ARGB32);
}

QRgb Colour(const QImage &picture, int x, int y)
{
    // Both formats hold unpremultiplied 32-bit pixels, so the line can be read directly, which is
    // quicker than pixel().
    if (picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32)
        return reinterpret_cast<const QRgb *>(picture.constScanLine(y))[x] & 0xFFFFFF;
    const QRgb pixel = picture.pixel(x, y);
    // Pictures from elsewhere may be premultiplied; the colour is what the pixel shows when opaque.
    if (picture.pixelFormat().premultiplied() == QPixelFormat::Premultiplied)
        return qUnpremultiply(pixel) & 0xFFFFFF;
    return pixel & 0xFFFFFF;
}

void SetColour(QImage &picture, int x, int y, QRgb colour)
{
    if (!HasMask(picture)) {
        // The write below treats the line as 32-bit pixels, so any other maskless format has to be
        // converted first.
        if (picture.format() != QImage::Format_RGB32)
            picture.convertTo(QImage::Format_RGB32);
        reinterpret_cast<QRgb *>(picture.scanLine(y))[x] = 0xFF000000 | colour;
        return;
    }
    EnsureMask(picture);
    QRgb &pixel = reinterpret_cast<QRgb *>(picture.scanLine(y))[x];
    pixel = (pixel & 0xFF000000) | (colour & 0xFFFFFF);
}

int MaskGrey(const QImage &picture, int x, int y)
{
    if (!HasMask(picture))
        return 0;
    if (picture.format() == QImage::Format_ARGB32)
        return 255 - qAlpha(reinterpret_cast<const QRgb *>(picture.constScanLine(y))[x]);
    // Alpha 200 gives grey 55, and a fully opaque pixel gives 0.
    return 255 - qAlpha(picture.pixel(x, y));
}

void SetMaskGrey(QImage &picture, int x, int y, int grey)
{
    EnsureMask(picture);
    QRgb &pixel = reinterpret_cast<QRgb *>(picture.scanLine(y))[x];
    // Only the low 8 bits of grey count: 255 gives alpha 0, while 256 wraps to 0 and gives alpha
    // 255.
    pixel = (pixel & 0xFFFFFF) | (QRgb(255 - (grey & 0xFF)) << 24);
}

void FillMask(QImage &picture, int grey)
{
    EnsureMask(picture);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            SetMaskGrey(picture, x, y, grey);
}

QImage MaskPicture(const QImage &picture)
{
    if (picture.isNull())
        return {};
    QImage mask(picture.size(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // A maskless picture yields 0 throughout, so its mask picture is black.
            const int grey = MaskGrey(picture, x, y);
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return mask;
}

void DrawIntoMask(QImage &target, const QImage &maskPicture, QPoint at)
{
    if (target.isNull() || maskPicture.isNull())
        return;
    EnsureMask(target);
    // Clipping keeps the unchecked writes inside the target. A mask 16 wide placed at x = -2
    // covers columns 0 to 13 and is read from its column 2 on. Without overlap the area is empty
    // and the loops do not run.
    const QRect area = QRect(at, maskPicture.size()).intersected(target.rect());
    // The red channel stands for the grey level. Values replace the target's mask instead of
    // combining with it.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            SetMaskGrey(target, x, y, qRed(maskPicture.pixel(x - at.x(), y - at.y())));
}

void DrawScaled(QImage &target, const QImage &source, const QRect &destination)
{
    if (target.isNull() || source.isNull() || destination.isEmpty())
        return;
    // The scaled copy is finished before the target is written, so source and target may be the
    // same picture.
    const QImage drawn = scaledOpaque(opaqueCopy(source), destination);
    const QRect area = destination.intersected(target.rect());
    // Colours are replaced, not blended, whatever the source's mask says; the target's own mask
    // stays.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            SetColour(target, x, y, Colour(drawn, x - destination.x(), y - destination.y()));
}

void DrawMaskScaled(QImage &target, const QImage &source, const QRect &destination)
{
    if (target.isNull() || source.isNull() || destination.isEmpty())
        return;
    EnsureMask(target);
    // The mask is scaled as an ordinary grey picture, giving soft edges. A maskless source draws
    // black, which makes the destination area opaque.
    const QImage drawn = scaledOpaque(MaskPicture(source), destination);
    DrawIntoMask(target, drawn, destination.topLeft());
}

} // namespace PictureMask
