#pragma once

#include <QPixmap>
#include <QString>

// The pictures the list draws, read from the "list" folder of the resources (the @2x file on high-resolution
// displays) and drawn with QPainter when the file cannot be read.
namespace ListboxArtwork {

// The disclosure triangle of a folder row, 12 by 12 points.
QPixmap Disclosure(bool expanded, bool selected, qreal devicePixelRatio);

// The folder the list's pictures are read from; empty when none was found.
QString Folder();

} // namespace ListboxArtwork
