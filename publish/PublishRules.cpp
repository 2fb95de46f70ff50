#include "publish/PublishRules.h"

#include "ftp/FTPListItem.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace PublishRules {

bool RemoteCopyIsCurrent(const QDateTime &remoteDate, double remoteSize, const QDateTime &localDate, qint64 localLength)
{
    if (!remoteDate.isValid() || !localDate.isValid())
        return false;
    if (remoteDate < localDate)
        return false;
    return remoteSize == double(localLength);
}

bool PreventPublishFile(const FolderItem &local, const FTPListItem *remote)
{
    if (!remote || local.IsNil())
        return false;
    // One stat for all three questions: the walk asks this for every file of the site.
    const QFileInfo info(local.Path());
    if (!info.exists())
        return false;
    return RemoteCopyIsCurrent(remote->LastModified(), remote->Size(), info.lastModified(), info.size());
}

bool IsPublished(const QString &name)
{
    if (!name.startsWith(u'.'))
        return true;
    return name.compare(u".htaccess"_s, Qt::CaseInsensitive) == 0 ||
        name.compare(u".htpasswd"_s, Qt::CaseInsensitive) == 0;
}

bool IsUnsafeRemoteName(const QString &name)
{
    return name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/') || name.contains(u'\r') ||
        name.contains(u'\n') || name.contains(QChar(0));
}

double OffsetInHours(double differenceInSeconds)
{
    return std::round(differenceInSeconds / 900.0) / 4.0;
}

namespace {

qint64 PublishedBytes(const QString &path)
{
    qint64 total = 0;
    const QFileInfoList children =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : children) {
        if (!IsPublished(info.fileName()) || IsUnsafeRemoteName(info.fileName()))
            continue;
        if (info.isDir()) {
            // A link to a folder is never entered: it may lead out of the site.
            if (!info.isSymLink())
                total += PublishedBytes(info.filePath());
        } else if (info.isFile()) {
            total += info.size();
        }
    }
    return total;
}

} // namespace

std::optional<qint64> FolderSize(const FolderItem &folder)
{
    const QFileInfo root(folder.Path());
    if (folder.IsNil() || !root.isDir())
        return std::nullopt;
    return PublishedBytes(folder.Path());
}

QString CleanServer(const QString &server)
{
    QString text = server;
    if (text.left(7).compare(u"http://"_s, Qt::CaseInsensitive) == 0)
        text.remove(0, 7);
    if (text.left(4).compare(u"www."_s, Qt::CaseInsensitive) == 0)
        text.remove(0, 4);
    return text;
}

std::pair<QString, int> HostAndPort(const QString &server, int defaultPort)
{
    const qsizetype colon = server.lastIndexOf(u':');
    // One colon only: an IPv6 address has several and takes the default port.
    if (colon > 0 && server.indexOf(u':') == colon) {
        bool number = false;
        const int port = server.mid(colon + 1).toInt(&number);
        if (number && port > 0 && port < 65536)
            return { server.left(colon), port };
    }
    return { server, defaultPort };
}

} // namespace PublishRules
