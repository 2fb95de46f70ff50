#include "favicon/iconObjectExtensions.h"

#include "favicon/PictureMask.h"
#include "framework/RuntimeException.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace iconObjectExtensions {

QImage MakeCorrectSize(const QImage &picture, int size)
{
    if (picture.isNull())
        throw NilObjectException(u"MakeCorrectSize: no picture"_s);
    QImage result = PictureMask::NewPicture(size, size);
    if (result.isNull())
        return result;

    double scale = double(size) / picture.width();
    if (size < scale * picture.height())
        scale = double(size) / picture.height();
    // Rounded rather than truncated, so that 49 x 49 fills 16 x 16 instead of leaving a blank
    // last row and column; never more than the square, never less than one pixel.
    const int width = std::clamp(int(std::lround(picture.width() * scale)), 1, size);
    const int height = std::clamp(int(std::lround(scale * picture.height())), 1, size);
    const QRect drawn((size - width) / 2, (size - height) / 2, width, height);

    PictureMask::DrawScaled(result, picture, drawn);
    if (PictureMask::HasMask(picture)) {
        PictureMask::FillMask(result, 255);
        PictureMask::DrawMaskScaled(result, picture, drawn);
    }
    return result;
}

} // namespace iconObjectExtensions
