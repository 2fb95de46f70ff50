/*
 * Replaces the stored colour table without recolouring the pixels in BitMap.
 */
#include "favicon/IconElement.h"

void IconElement::SetColorMap(const QList<QRgb> &colours)
{
    ColorMap = colours;
}
