#pragma once

#include "framework/FolderItem.h"

#include <QString>

// Resolving the URLs written in a page against the page's place, and the small URL-text
// operations that the resolution is built from. Local paths are POSIX paths.
namespace mURLs {

// The file that `relative`, written in `baseFile` (a page, or a folder), names. The answer always
// lies inside `siteFolder` (or, when that is nil, the folder of `baseFile`): a remote address, a
// "file:" URL, a path from the root and ".." steps beyond it give nil. The file need not exist.
FolderItem ResolveRelativeURL(const QString &relative, const FolderItem &baseFile,
                              const FolderItem &siteFolder = FolderItem());
QString ResolveRelativeURL(const QString &relative, const QString &base);

int GetURLTypeID(const QString &url);
bool isFullURL(const QString &url);
bool IsRemoteAddress(const QString &url);
QString StripAllVariables(const QString &url);
QString StripURLPrefix(const QString &url);
QString GetCurrentDirectoryName(const QString &url);
QString GoUpDirectory(const QString &url, bool keepRoot);
QString GoToRoot(const QString &url);
QString ReplaceWholeBase(const QString &url);
// The item an absolute local path or "file://" URL names, percent escapes decoded; nil for a
// remote address or a relative path.
FolderItem GetFolderItemFromURL(const QString &url);
QString GetParentDirectory(const QString &path);
QString GetURLFileName(const QString &url);

} // namespace mURLs
