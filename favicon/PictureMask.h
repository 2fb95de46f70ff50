#pragma once

#include <QImage>
#include <QRect>

// Pictures of the favicon code are QImages. A picture "with a mask" is a non-premultiplied
// ARGB32 image whose mask is read as a grey level of 255 - alpha (black opaque, white fully
// transparent); a picture without an alpha channel has no mask. Colour and mask stay apart:
// a fully transparent pixel keeps its colour, which premultiplied formats would lose.
namespace PictureMask {

// A new picture without a mask, filled white; null when the size is below 1 or too large.
QImage NewPicture(int width, int height);

bool HasMask(const QImage &picture);
// Gives the picture a mask when it has none; a new mask is black (every pixel opaque).
void EnsureMask(QImage &picture);

// &hRRGGBB of a pixel, whatever its mask.
QRgb Colour(const QImage &picture, int x, int y);
// Sets the colour and keeps the pixel's mask.
void SetColour(QImage &picture, int x, int y, QRgb colour);

// The mask's grey level at a pixel; 0 (opaque) for a picture without a mask.
int MaskGrey(const QImage &picture, int x, int y);
void SetMaskGrey(QImage &picture, int x, int y, int grey);
// Fills the whole mask (made if missing) with one grey level: 0 opaque, 255 clear.
void FillMask(QImage &picture, int grey);

// The mask as a grey picture without a mask of its own (black everywhere when there is none).
QImage MaskPicture(const QImage &picture);
// Draws the red levels of `maskPicture` unscaled into the target's mask, top-left at `at`.
void DrawIntoMask(QImage &target, const QImage &maskPicture, QPoint at = {});

// Draws the source's colours (as if fully opaque) scaled from its whole area into `destination`
// of the target; the target's mask is left alone.
void DrawScaled(QImage &target, const QImage &source, const QRect &destination);
// Draws the source's mask scaled the same way into the target's mask (made if missing).
void DrawMaskScaled(QImage &target, const QImage &source, const QRect &destination);

} // namespace PictureMask
