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

namespace {

bool removeEntry(int parent, const char *name)
{
    struct stat st = {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        // A folder a test made read-only (or unreadable) is emptied all the same.
        if ((st.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmodat(parent, name, (st.st_mode | S_IRWXU) & 07777, 0);
        const int descriptor = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor >= 0) {
            if (DIR *folder = ::fdopendir(descriptor)) {
                std::vector<std::string> names;
                while (const dirent *entry = ::readdir(folder)) {
                    const std::string each = entry->d_name;
                    if (each != "." && each != "..")
                        names.push_back(each);
                }
                for (const std::string &each : names)
                    removeEntry(::dirfd(folder), each.c_str());
                ::closedir(folder);
            } else {
                ::close(descriptor);
            }
        }
        return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
}

bool entryExists(const QByteArray &path)
{
    struct stat st = {};
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

bool RemoveTree(const QByteArray &path)
{
    return !path.isEmpty() && removeEntry(AT_FDCWD, path.constData());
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
