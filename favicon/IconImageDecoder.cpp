/*
 * Turns the bytes of one icon image into a picture with transparency. DecodeBitmap reads header,
 * colour table, colour rows and AND mask in file order through one reader, whose position links
 * the steps. DecodePng leaves the decoding to Qt but applies its limits first. Both take their
 * pixels from the caller's budget before allocating the picture, so the caller must pass the same
 * variable for all images of a file.
 */
#include "favicon/IconImageDecoder.h"

#include "favicon/ByteReader.h"

#include <QBuffer>
#include <QImageReader>

namespace IconImageDecoder {

namespace {

constexpr int kInfoHeaderSize = 40;

// Bytes of one bitmap row of `bits` bits a pixel, padded to a multiple of 4.
qint64 rowBytes(qint64 width, int bits)
{
    // A row 33 pixels wide at 1 bit gives (33 + 31) / 32 * 4 = 8 bytes; 10 pixels at 24 bits give
    // 32, of which 2 are padding.
    return (width * bits + 31) / 32 * 4;
}

int widen5(int component)
{
    // The top bits are repeated at the bottom so that the full range is reached: 31 becomes 248 |
    // 7 = 255, and 0 stays 0.
    return (component << 3) | (component >> 2);
}

bool spend(qint64 &pixelBudget, qint64 pixels)
{
    // A refused image leaves the budget as it was, so a smaller one may still fit.
    if (pixels > pixelBudget)
        return false;
    pixelBudget -= pixels;
    return true;
}

} // namespace

bool IsPng(const QByteArray &image)
{
    return image.startsWith("\x89PNG");
}

quint32 HeaderSize(const QByteArray &image)
{
    if (image.size() < 4)
        return 0;
    ByteReader reader(image);
    return reader.u32();
}

std::optional<Decoded> DecodeBitmap(const QByteArray &image, Alpha32 alpha32, qint64 &pixelBudget)
{
    if (image.size() < kInfoHeaderSize)
        return std::nullopt;
    ByteReader reader(image);
    const quint32 headerSize = reader.u32();
    const qint32 width = reader.i32();
    const qint32 bitmapHeight = reader.i32();
    reader.u16(); // planes
    const int bits = reader.u16();
    // Compression, data size, resolutions and colour counts are not used: icon bitmaps are
    // uncompressed and their colour table follows from the bits per pixel. Larger headers
    // (version 4 and 5) are skipped by their stated size.
    const qint64 dataStart = headerSize > kInfoHeaderSize ? qint64(headerSize) : kInfoHeaderSize;
    if (dataStart > image.size())
        return std::nullopt;

    // A 32 x 32 icon states a height of 64 here. A negative height fails the next check.
    const qint32 height = bitmapHeight / 2; // the colour bitmap and the mask share the height
    if (width < 1 || height < 1 || width > kLargestBitmapEdge || height > kLargestBitmapEdge)
        return std::nullopt;

    Decoded result;
    result.Depth = bits;
    reader.seek(dataStart);
    // The table has 2, 16 or 256 entries for 1, 4 or 8 bits. Each takes four bytes, and the fourth
    // is read only to step over it.
    if (bits <= 8) {
        const int entries = 1 << bits;
        if (reader.remaining() < qint64(entries) * 4)
            return std::nullopt;
        for (int i = 0; i < entries; ++i) {
            const int blue = reader.u8();
            const int green = reader.u8();
            const int red = reader.u8();
            reader.u8();
            result.ColorMap << BGR(blue, green, red);
        }
    }

    const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // For an unknown depth the stride is 0: no colour rows are read, the picture stays white and
    // the AND mask is expected right after the header or table.
    const qint64 stride = known ? rowBytes(width, bits) : 0;
    // The pixel loop below reads through raw pointers without checks and relies on this test.
    if (reader.remaining() < stride * height)
        return std::nullopt; // a truncated colour bitmap
    // Charged once the data is known to suffice, and not given back if a later step fails.
    if (!spend(pixelBudget, qint64(width) * height))
        return std::nullopt;

    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull())
        return std::nullopt;
    picture.fill(0xFFFFFFFF);

    bool anyAlphaBelow255 = false;
    if (known) {
        const auto *bytes = reinterpret_cast<const uchar *>(image.constData());
        // Rows are stored from the bottom up, so the first row in the data fills the last line.
        for (int y = height - 1; y >= 0; --y) {
            const uchar *row = bytes + reader.position();
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < width; ++x) {
                QRgb colour = 0;
                int alpha = 255;
                switch (bits) {
                case 1:
                    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted
                    // right by 5.
                    colour = result.ColorMap.at((row[x / 8] >> (7 - x % 8)) & 1);
                    break;
                case 4:
                    colour = result.ColorMap.at(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
                    break;
                case 8:
                    colour = result.ColorMap.at(row[x]);
                    break;
                case 16:
                    colour = ColorFrom16Bit(quint16(row[2 * x] | (row[2 * x + 1] << 8)));
                    break;
                case 24:
                    colour = BGR(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                    break;
                default: // 32
                    colour = BGR(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
                    alpha = row[4 * x + 3];
                    // One alpha byte below 255 anywhere is enough to make the alpha bytes count
                    // for the whole image.
                    anyAlphaBelow255 = anyAlphaBelow255 || alpha < 255;
                    break;
                }
                line[x] = (QRgb(alpha) << 24) | (colour & 0xFFFFFF);
            }
            reader.skip(stride);
        }
    }

    if (bits == 32 && (anyAlphaBelow255 || alpha32 == Alpha32::AlphaOnly)) {
        result.AlphaDepth = 8;
    } else {
        // The AND mask: 1 is transparent. A file cut short inside it leaves the rest opaque.
        const qint64 maskStride = rowBytes(width, 1);
        for (int y = height - 1; y >= 0; --y) {
            // After the colour loop the reader stands at the first mask row, which is again the
            // bottom line.
            const QByteArray row = reader.bytes(maskStride);
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const bool transparent = x / 8 < row.size() && ((static_cast<uchar>(row.at(x / 8)) >> (7 - x % 8)) & 1);
                line[x] = (line[x] & 0xFFFFFF) | (transparent ? 0u : 0xFF000000u);
            }
        }
        result.AlphaDepth = 1;
    }
    result.Picture = picture;
    return result;
}

QImage DecodePng(const QByteArray &image, int largestEdge, qint64 &pixelBudget)
{
    if (!IsPng(image))
        return {};
    QBuffer buffer;
    buffer.setData(image);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    // The size comes from the PNG header, so the edge limit and the budget apply before any pixels
    // are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > largestEdge ||
        size.height() > largestEdge)
        return {};
    if (!spend(pixelBudget, qint64(size.width()) * size.height()))
        return {};
    const QImage picture = reader.read();
    if (picture.isNull() || picture.size() != size)
        return {};
    // RGB32 records that the PNG had no alpha channel; a caller that needs a mask must add one.
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QRgb BGR(int blue, int green, int red)
{
    // The top byte is left 0, so callers that store the result as a pixel must add the alpha.
    // Components keep only their low 8 bits.
    return qRgb(red & 0xFF, green & 0xFF, blue & 0xFF) & 0xFFFFFF;
}

QRgb Gray(int level)
{
    return BGR(level, level, level);
}

QRgb ColorFrom16Bit(quint16 value)
{
    return BGR(widen5(value & 0x1F), widen5((value >> 5) & 0x1F), widen5((value >> 10) & 0x1F));
}

} // namespace IconImageDecoder
