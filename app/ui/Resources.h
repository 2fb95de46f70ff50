#pragma once

#include "framework/FolderItem.h"

#include <QImage>
#include <QString>

// Files and pictures of the program's resources folder (share/pagelark/resources next to the
// program, or the source tree's resources/ in a build tree). Nothing is cached: every call finds
// and reads the file again. A file asked for with `warn` that is missing means a damaged
// installation: it is named to the user (once per run) and the application quits.
namespace Resources {

// The resources folder, whether it exists or not.
FolderItem GetResourceFolder();
FolderItem GetFile(const QString &name, bool warn);
// A file in the folder reached by `subPath` ("/"-separated); its "@2x" variant when `useRetina` and
// that variant exists.
FolderItem GetFile(const QString &name, const QString &subPath, bool useRetina, bool warn);

// A missing file gives a blank 32 x 32 picture; an unreadable one a null image. A non-empty
// `maskName` names a grey picture drawn into the picture's mask.
QImage GetPicture(const QString &name, const QString &maskName = {});
// A PNG with its transparency; blank 32 x 32 when missing, blank 10 x 10 when not a readable PNG.
QImage GetPNGPicture(const QString &name);
// Pictures the main window's action bar once took from TIFF files (ours are PNG): blank 32 x 32
// when missing; NilObjectException when the file cannot be read.
QImage GetTiffPicture(const QString &name);
QImage GetPictureInSubFolder(const QString &name, const QString &subPath, bool useRetina);

// A new blank (transparent) picture.
QImage BlankPicture(int width, int height);

// For tests: use this folder instead of the program's; empty restores the program's. Also forgets
// which missing files were already reported.
void SetResourceFolderForTesting(const QString &path);

} // namespace Resources
