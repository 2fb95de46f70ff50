/*
 * Wraps an absolute, cleaned path and asks the file system anew on each query, so answers can
 * change between calls. An empty path marks a nil item, which the queries answer with false, zero
 * or an empty result. Parent and Child derive new items from the path text alone, without checking
 * that they exist. Creating and deleting also record an error code, translated from errno.
 */
#include "framework/FolderItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

int FolderItem::ErrorCodeFromErrno(int errorNumber)
{
    switch (errorNumber) {
    case 0:
        return NoError;
    case ENOENT:
    case ENOTDIR:
        return FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return AccessDenied;
    case ENOMEM:
    case ENOSPC:
    case EDQUOT:
        return NotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
        return FileInUse;
    case EEXIST:
    case EINVAL:
    case ENAMETOOLONG:
    case EISDIR:
        return InvalidName;
    default:
        // No file-item code: kept as a negative number, shown as "Unknown error: <n>".
        return -errorNumber - 1000;
    }
}

FolderItem::FolderItem(const QString &path)
{
    if (path.isEmpty())
        return;
    // Cleaning also drops a trailing slash: "/a/b/" becomes "/a/b". Name and Parent rely on this
    // when they cut at the last slash.
    m_path = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

QString FolderItem::Name() const
{
    // Cutting after the slash would leave the root with an empty name.
    if (m_path == u"/")
        return m_path;
    return m_path.mid(m_path.lastIndexOf(u'/') + 1);
}

FolderItem FolderItem::Parent() const
{
    if (IsNil() || m_path == u"/")
        return {};
    const qsizetype slash = m_path.lastIndexOf(u'/');
    // For "/a" the slash is at 0 and the text before it is empty, which would make a nil item
    // instead of the root.
    return FolderItem(slash <= 0 ? QStringLiteral("/") : m_path.left(slash));
}

FolderItem FolderItem::Child(const QString &name) const
{
    // A name with a slash, or a dot name, could lead somewhere other than a direct child once the
    // path is cleaned.
    if (IsNil() || name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    return FolderItem(m_path == u"/" ? u'/' + name : m_path + u'/' + name);
}

bool FolderItem::Exists() const
{
    struct stat st = {};
    return !IsNil() && ::lstat(QFile::encodeName(m_path).constData(), &st) == 0;
}

bool FolderItem::IsFolder() const
{
    // Links are followed, as QFileInfo::isDir does; a plain stat spares it making a file engine.
    struct stat st = {};
    return !IsNil() && ::stat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderItem::Presence FolderItem::Look() const
{
    Presence presence;
    if (IsNil())
        return presence;
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0)
        return presence;
    presence.exists = true;
    // For a link, the second stat overwrites st with the target before S_ISDIR reads it. A
    // dangling link therefore exists but is no folder.
    presence.folder =
        S_ISLNK(st.st_mode) ? ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) : S_ISDIR(st.st_mode);
    return presence;
}

bool FolderItem::IsSymLink() const
{
    struct stat st = {};
    return !IsNil() && ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

qint64 FolderItem::Length() const
{
    return IsNil() ? 0 : QFileInfo(m_path).size();
}

QDateTime FolderItem::ModificationDate() const
{
    return IsNil() ? QDateTime() : QFileInfo(m_path).lastModified();
}

std::vector<FolderItem> FolderItem::Children() const
{
    std::vector<FolderItem> items;
    if (IsNil())
        return items;
    // System brings in dangling links, sockets and FIFOs, which the listing would otherwise leave
    // out.
    const QStringList names =
        QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    items.reserve(size_t(names.size()));
    for (const QString &name : names)
        items.push_back(Child(name));
    return items;
}

bool FolderItem::CreateAsFolder()
{
    if (IsNil()) {
        m_lastError = FileNotFound;
        return false;
    }
    errno = 0;
    // The process's umask narrows 0777. Missing parents are not created, and an existing item
    // fails with InvalidName.
    const bool made = ::mkdir(QFile::encodeName(m_path).constData(), 0777) == 0;
    m_lastError = made ? NoError : ErrorCodeFromErrno(errno);
    return made;
}

bool FolderItem::Delete()
{
    if (IsNil()) {
        m_lastError = FileNotFound;
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    errno = 0;
    // IsFolder follows links, so the link test is needed: a link to a folder must be unlinked, as
    // rmdir refuses it. rmdir removes empty folders only.
    const bool gone = (IsFolder() && !IsSymLink()) ? ::rmdir(path.constData()) == 0 : ::unlink(path.constData()) == 0;
    m_lastError = gone ? NoError : ErrorCodeFromErrno(errno);
    return gone;
}
