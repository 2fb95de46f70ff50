#pragma once

#include <QImage>

// Picture helpers. A null QImage is "no picture".
namespace mGraphics {

// Scales the picture down to fit width x height, keeping its proportions; a side of 0 or less sets
// no limit. Returns the same picture when it fits already (never enlarged), a null image for a
// null picture or a 0 x 0 box.
QImage ScaleAspectRatio(const QImage &picture, int width, int height);

// Draws `mask` at (0, 0) into the picture's mask: black in the mask is opaque, white transparent.
// A picture without an alpha channel gets one first.
void DrawIntoMask(QImage &picture, const QImage &mask);

} // namespace mGraphics
