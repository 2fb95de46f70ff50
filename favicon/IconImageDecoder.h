#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <optional>

// Decodes one image of an ICO file: a bitmap (BMP information header, colour table, colour
// bitmap, AND mask) or a PNG. Everything is checked against the image's own bytes and against
// a budget of pixels shared by the whole file, so hostile files cost bounded time and memory.
namespace IconImageDecoder {

// Bitmap images larger than 256 x 256 do not occur in icon files; PNG-packed ones may be larger.
constexpr int kLargestBitmapEdge = 256;
constexpr int kLargestPngEdge = 1024;
// Pixels one file may decode in all (a few dozen full-size images).
constexpr qint64 kPixelBudget = 8 * 1024 * 1024;

struct Decoded
{
    QImage Picture; // ARGB32; the mask is 255 - alpha
    int Depth = 0; // bits per pixel of the information header
    int AlphaDepth = 0;
    QList<QRgb> ColorMap;
};

enum class Alpha32 {
    // A 32-bit image whose alpha is 255 throughout takes its transparency from the AND mask.
    MaskWhenOpaque,
    // A 32-bit image always takes its transparency from its alpha bytes.
    AlphaOnly,
};

bool IsPng(const QByteArray &image);

// The stated size of the information header; 0 when the image is too short to say.
quint32 HeaderSize(const QByteArray &image);

// Nothing when the image is malformed, too large, or would overrun the budget, which is
// reduced by the pixels decoded.
std::optional<Decoded> DecodeBitmap(const QByteArray &image, Alpha32 alpha32, qint64 &pixelBudget);

// A null picture under the same conditions.
QImage DecodePng(const QByteArray &image, int largestEdge, qint64 &pixelBudget);

QRgb BGR(int blue, int green, int red);
QRgb Gray(int level);
// A 16-bit bitmap pixel: red in bits 10-14, green 5-9, blue 0-4; bit 15 unused.
QRgb ColorFrom16Bit(quint16 value);

} // namespace IconImageDecoder
