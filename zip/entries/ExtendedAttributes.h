#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Mac metadata on Linux: a resource fork and the 32-byte Finder information are kept as user
// extended attributes, under the names that Linux tools use for files copied from a Mac.
// Creation dates, locks, the invisible flag and aliases have no Linux form and are not kept.
namespace ExtendedAttributes {

inline constexpr char kResourceFork[] = "user.com.apple.ResourceFork";
inline constexpr char kFinderInfo[] = "user.com.apple.FinderInfo";

enum class Outcome {
    Stored,
    // The file system takes no such attribute (or none this large): left out, with a debug-log line.
    Refused,
    Failed,
};

// Opens `path` for attribute access without following a symbolic link; -1 on failure.
int OpenNoFollow(const QString &path);

Outcome Set(int fd, const char *name, const QByteArray &value, const QString &pathForLog);
// Nil when the attribute is missing or cannot be read.
std::optional<QByteArray> Get(int fd, const char *name);

// The same on a path (never following a link at it).
Outcome SetAt(const QString &path, const char *name, const QByteArray &value);
std::optional<QByteArray> GetAt(const QString &path, const char *name);

} // namespace ExtendedAttributes
