#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::function<void(int, const char *)> RemoveTreeLookedAt;

namespace {

// Tries at one entry before its removal is given up: another program may still be adding entries to
// a folder while it is emptied, or swap one entry for another.
constexpr int kTries = 8;

bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder `name` in `parent`, open for reading, when it still is the entry `seen`; -1 otherwise.
// Never through a link. A folder of our own is made ours alone (which also keeps others from adding
// to it) through its own descriptor, so no link can take the change elsewhere; another user's
// folder keeps its mode.
int openFolder(int parent, const char *name, const struct stat &seen)
{
    const uid_t user = ::geteuid();
    int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno == EACCES && seen.st_uid == user) {
        // One a test made unreadable: a chmod(2) through /proc reaches the very folder opened here.
        const int path = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st = {};
        if (path >= 0 && ::fstat(path, &st) == 0 && sameEntry(st, seen) && st.st_uid == user)
            ::chmod(("/proc/self/fd/" + std::to_string(path)).c_str(), S_IRWXU);
        if (path >= 0)
            ::close(path);
        folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (folder < 0)
        return -1;
    struct stat st = {};
    if (::fstat(folder, &st) != 0 || !sameEntry(st, seen)) {
        ::close(folder);
        return -1;
    }
    if (st.st_uid == user && (st.st_mode & 07777) != S_IRWXU)
        ::fchmod(folder, S_IRWXU);
    return folder;
}

bool removeEntry(int parent, const char *name);

// Removes what the open folder holds (and closes it); whether all of it went.
bool emptyFolder(int folder)
{
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(entries)) {
        const std::string each = entry->d_name;
        if (each != "." && each != "..")
            names.push_back(each);
    }
    bool removed = true;
    for (const std::string &each : names)
        removed = removeEntry(::dirfd(entries), each.c_str()) && removed;
    ::closedir(entries);
    return removed;
}

// Removes `name` in `parent`, by name relative to the parent's descriptor: a link is unlinked,
// never followed. Tried again where the entry changed meanwhile; not where something in it could
// not be removed, which would not change.
bool removeEntry(int parent, const char *name)
{
    for (int attempt = 0; attempt < kTries; ++attempt) {
        struct stat seen = {};
        if (::fstatat(parent, name, &seen, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        if (RemoveTreeLookedAt)
            RemoveTreeLookedAt(parent, name);
        if (!S_ISDIR(seen.st_mode)) {
            if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
                return true;
            if (errno != EISDIR)
                return false;
            continue;
        }
        const int folder = openFolder(parent, name, seen);
        if (folder >= 0 && !emptyFolder(folder))
            return false;
        if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
            return true;
        if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR)
            return false;
    }
    return false;
}

bool entryExists(const QByteArray &path)
{
    struct stat st = {};
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

bool RemoveTree(const QByteArray &path)
{
    QByteArray entry = path;
    while (entry.size() > 1 && entry.endsWith('/'))
        entry.chop(1);
    const qsizetype slash = entry.lastIndexOf('/');
    const QByteArray name = entry.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    if (slash < 0)
        return removeEntry(AT_FDCWD, name.constData());
    // The folders above are the caller's; only the entry itself is taken as it is found.
    const int parent = ::open(slash == 0 ? "/" : entry.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno == ENOENT;
    const bool removed = removeEntry(parent, name.constData());
    ::close(parent);
    return removed;
}

TempFolder::TempFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    // QTemporaryDir's own removal stops at read-only folders and names that are not UTF-8.
    m_dir.setAutoRemove(false);
}

TempFolder::~TempFolder()
{
    RemoveTree(QFile::encodeName(m_dir.path()));
}

QString TempFolder::file(const QString &relative) const
{
    return m_dir.filePath(relative);
}

QString TempFolder::write(const QString &relative, const QByteArray &content) const
{
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        throw std::runtime_error("cannot write a test file");
    return path;
}

QString TempFolder::makeFolder(const QString &relative) const
{
    const QString path = file(relative);
    QDir().mkpath(path);
    return path;
}

QByteArray TempFolder::read(const QString &relative) const
{
    QFile in(file(relative));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

RemovedIfNew::RemovedIfNew(const QString &path)
    : m_path(QFile::encodeName(path))
    , m_existed(entryExists(m_path))
{
}

RemovedIfNew::~RemovedIfNew()
{
    if (!m_existed)
        RemoveTree(m_path);
}
