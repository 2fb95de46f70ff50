#pragma once

#include <QImage>
#include <QList>

// One decoded image of an ICO file.
class IconElement
{
public:
    virtual ~IconElement() = default;

    QImage BitMap; // with its mask (alpha)
    QList<QRgb> ColorMap; // the colour table of images of 8 bits a pixel or fewer
    int Depth = 0; // bits per pixel
    int AlphaDepth = 0; // 8: transparency from alpha bytes; 1: from the AND mask

    int Width() const { return BitMap.isNull() ? 0 : BitMap.width(); }
    int Height() const { return BitMap.isNull() ? 0 : BitMap.height(); }

    virtual void SetColorMap(const QList<QRgb> &colours);
};
