#pragma once

#include "framework/Localized.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class FolderItem;

// The site's favicon: read from the file the user chooses, kept as PNG in the store, and written
// as "favicon.ico" into the site folder when the site is published.
namespace FaviconFile {

PAGELARK_TEXT("WNDMain", kUnableToOpenImage, "Unable to open image file.")
PAGELARK_TEXT("WNDMain", kUnableToOpenImageExpl,
              "The image file could not be opened because it doesn't appear to be a valid image.")
PAGELARK_TEXT("WNDMain", kFaviconNotWritten, "The favicon could not be written.")

// The picture of an image file (an ".ico" by its icon entries, anything else by the picture
// readers), with its transparency; null when no picture can be read from it.
QImage ReadChosenFavicon(const FolderItem &file);

// The bytes the store keeps.
QByteArray ToPNG(const QImage &favicon);

// Writes "favicon.ico" with one 16 by 16 entry into the folder. False with `error` set when it
// could not be written; the old file then stays as it was.
bool WriteFaviconIco(const QImage &favicon, const FolderItem &siteFolder, QString &error);

} // namespace FaviconFile
