#pragma once

#include "framework/FolderItem.h"

#include <QString>

namespace RelativePath {

// The "/"-separated path from the folder `base` (a file's folder when it is a file) to `target`,
// with ".." for each level up; "" for the same folder. With escapeSlashes, "/" inside a name
// becomes "*&*". Raises NilObjectException for a nil item.
QString CreateRelativePath(const FolderItem &base, const FolderItem &target, bool escapeSlashes);

} // namespace RelativePath
