#pragma once

// Builds ICO files byte by byte for the tests, apart from the code under test, so that a fault
// in the writer cannot hide the same fault in the reader.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtEndian>

#include <functional>

namespace IcoFixture {

inline void u16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

inline void u32(QByteArray &out, quint32 value)
{
    u16(out, quint16(value & 0xFFFF));
    u16(out, quint16(value >> 16));
}

struct Bitmap
{
    int width = 16;
    int height = 16;
    int bits = 32;
    QList<QRgb> palette; // written as 2^bits entries (zeros past the given ones) when bits <= 8
    // The raw value of a pixel: a palette index, a 16-bit word, &hRRGGBB or &hAARRGGBB.
    std::function<quint32(int x, int y)> pixel = [](int, int) { return 0xFF000000u; };
    // AND mask bit: true = transparent.
    std::function<bool(int x, int y)> transparent = [](int, int) { return false; };
    quint32 headerSize = 40;
    bool writeMask = true;
};

inline QByteArray bitmapImage(const Bitmap &b)
{
    QByteArray out;
    u32(out, b.headerSize);
    u32(out, quint32(b.width));
    u32(out, quint32(b.height * 2));
    u16(out, 1);
    u16(out, quint16(b.bits));
    out.append(24, '\0');
    out.append(int(b.headerSize) - 40, '\x55'); // the rest of a larger header
    if (b.bits <= 8)
        for (int i = 0; i < (1 << b.bits); ++i) {
            const QRgb c = i < b.palette.size() ? b.palette.at(i) : 0;
            out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
        }
    const int stride = (b.width * b.bits + 31) / 32 * 4;
    for (int y = b.height - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < b.width; ++x) {
            const quint32 v = b.pixel(x, y);
            switch (b.bits) {
            case 1:
                row[x / 8] = char(row[x / 8] | ((v & 1) << (7 - x % 8)));
                break;
            case 4:
                row[x / 2] = char(row[x / 2] | ((v & 15) << (x % 2 ? 0 : 4)));
                break;
            case 8:
                row[x] = char(v);
                break;
            case 16:
                row[2 * x] = char(v);
                row[2 * x + 1] = char(v >> 8);
                break;
            case 24:
                row[3 * x] = char(v);
                row[3 * x + 1] = char(v >> 8);
                row[3 * x + 2] = char(v >> 16);
                break;
            case 32:
                qToLittleEndian(v, row.data() + 4 * x);
                break;
            }
        }
        out.append(row);
    }
    if (b.writeMask) {
        const int maskStride = (b.width + 31) / 32 * 4;
        for (int y = b.height - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            for (int x = 0; x < b.width; ++x)
                if (b.transparent(x, y))
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            out.append(row);
        }
    }
    return out;
}

// A PNG image of the given size, each pixel from `pixel` (&hAARRGGBB).
inline QByteArray pngImage(int width, int height, const std::function<QRgb(int, int)> &pixel)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixel(x, y));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

struct Entry
{
    QByteArray image;
    quint8 width = 0, height = 0, colours = 0;
    quint16 bits = 32;
};

// An icon file holding the images in order (imageType 2 makes a cursor).
inline QByteArray icoFile(const QList<Entry> &entries, quint16 imageType = 1)
{
    QByteArray out;
    u16(out, 0);
    u16(out, imageType);
    u16(out, quint16(entries.size()));
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const Entry &e : entries) {
        out.append(char(e.width)).append(char(e.height)).append(char(e.colours)).append('\0');
        u16(out, 1);
        u16(out, e.bits);
        u32(out, quint32(e.image.size()));
        u32(out, offset);
        offset += quint32(e.image.size());
    }
    for (const Entry &e : entries)
        out.append(e.image);
    return out;
}

inline QByteArray icoFile(const QByteArray &image)
{
    return icoFile(QList<Entry> { Entry { image } });
}

} // namespace IcoFixture
