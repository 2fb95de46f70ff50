#pragma once

#include "framework/FolderItem.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

class FTPListItem;

namespace PublishRules {

// Whether the server's copy is current, so the local file need not be sent: the remote entry has a
// date, that date (already moved by the server's clock offset) is not earlier than the local
// modification date, and both have the same size. An invalid date stands for "none".
bool RemoteCopyIsCurrent(const QDateTime &remoteDate, double remoteSize, const QDateTime &localDate,
                         qint64 localLength);
// The same for a local item and its remote namesake; a local item that is gone is never current.
bool PreventPublishFile(const FolderItem &local, const FTPListItem *remote);

// Names that are published: visible ones, and ".htaccess" and ".htpasswd".
bool IsPublished(const QString &name);
// Names the walk never sends: they could not be written as one remote path component safely.
bool IsUnsafeRemoteName(const QString &name);

// The server's clock offset (local minus listed time) in hours, rounded to the nearest quarter hour.
double OffsetInHours(double differenceInSeconds);

// The logical size in bytes of the files a publish of the folder sends or finds current: published
// names only, and links to folders never followed. Empty when the folder is missing.
std::optional<qint64> FolderSize(const FolderItem &folder);

// The value of "ftp://"-less server text as the upload window cleans it: a leading "http://" and
// then a leading "www." are dropped, ignoring case; nothing else changes.
QString CleanServer(const QString &server);
// Splits "host:port" (a port of 1 to 65535 at the end); without one, the host and `defaultPort`.
std::pair<QString, int> HostAndPort(const QString &server, int defaultPort);

} // namespace PublishRules
