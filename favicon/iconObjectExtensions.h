#pragma once

#include <QImage>

namespace iconObjectExtensions {

// A new size x size picture holding `picture` scaled to fit, centred, with its transparency.
// Raises NilObjectException for a null picture.
QImage MakeCorrectSize(const QImage &picture, int size);

} // namespace iconObjectExtensions
