#include "update/UpdateRunFolder.h"

#include "app/RuntimeExceptionPlus.h"

#include <QFile>

#include <cerrno>

#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDeepest = 256;

// The names in the open folder `fd`, which stays open.
std::vector<std::string> namesIn(int fd)
{
    std::vector<std::string> names;
    const int copy = ::dup(fd);
    if (copy < 0)
        return names;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Where a folder is: its file system and its mount (a bind mount of the same file system is a
// mount of its own).
struct Place
{
    dev_t device = 0;
    uint64_t mount = 0;
    bool hasMount = false;
};

Place placeOf(int fd, const char *name, const struct stat &st)
{
    Place place;
    place.device = st.st_dev;
    struct statx sx = {};
    if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH), STATX_MNT_ID, &sx) ==
            0 &&
        (sx.stx_mask & STATX_MNT_ID)) {
        place.mount = sx.stx_mnt_id;
        place.hasMount = true;
    }
    return place;
}

bool samePlace(const Place &a, const Place &b)
{
    return a.device == b.device && (!a.hasMount || !b.hasMount || a.mount == b.mount);
}

// Empties the open folder `fd` on its own mount: links are removed, never followed, and whatever
// is mounted inside is left alone. `keep` (a name in `fd` itself) stays too.
bool removeContents(int fd, const Place &top, int depth, const char *keep = nullptr)
{
    if (depth > kDeepest)
        return false;
    bool ok = true;
    for (const std::string &name : namesIn(fd)) {
        if (keep && name == keep)
            continue;
        struct stat st = {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            ok = ::unlinkat(fd, name.c_str(), 0) == 0 && ok;
            continue;
        }
        if (!samePlace(placeOf(fd, name.c_str(), st), top)) {
            ok = false;
            continue;
        }
        // A folder without read or search permission (an unpacked read-only folder, or one made so)
        // cannot be emptied until it has them; only our own are changed, and a link is never
        // followed to do it.
        if ((st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == ::geteuid())
            ::fchmodat(fd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            ok = false;
            continue;
        }
        struct stat opened = {};
        if (::fstat(child, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
            ::close(child);
            ok = false;
            continue;
        }
        ok = removeContents(child, top, depth + 1) && ok;
        ::close(child);
        ok = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    }
    return ok;
}

// Empties the run folder `fd` and takes its marker last: a folder that could not be emptied keeps
// it, so that a later start tries again.
bool removeRunContents(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return false;
    const QByteArray marker = QFile::encodeName(UpdateRunFolder::RunMarker());
    if (!removeContents(fd, placeOf(fd, "", st), 0, marker.constData()))
        return false;
    return ::unlinkat(fd, marker.constData(), 0) == 0 || errno == ENOENT;
}

bool isLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

UpdateRunFolder::~UpdateRunFolder()
{
    release();
}

UpdateRunFolder::UpdateRunFolder(UpdateRunFolder &&other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

UpdateRunFolder &UpdateRunFolder::operator=(UpdateRunFolder &&other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::exchange(other.m_path, QString());
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

UpdateRunFolder UpdateRunFolder::Make(const QString &parent, const QString &prefix)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        QByteArray pattern = QFile::encodeName(parent + u'/' + prefix + u"XXXXXX"_s);
        if (!::mkdtemp(pattern.data()))
            return {};
        const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st = {};
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            const int marker = ::openat(fd, QFile::encodeName(RunMarker()).constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (marker < 0) {
                // The caller tells a full disk by errno.
                const int error = errno;
                ::close(fd);
                ::rmdir(pattern.constData());
                errno = error;
                return {};
            }
            ::close(marker);
            UpdateRunFolder folder;
            folder.m_path = QFile::decodeName(pattern);
            folder.m_fd = fd;
            return folder;
        }
        // Another start's clean-up took the new folder before it was locked: make another.
        if (fd >= 0)
            ::close(fd);
        ::rmdir(pattern.constData());
    }
    return {};
}

void UpdateRunFolder::Remove()
{
    if (IsNil())
        return;
    if (!removeRunContents(m_fd) || ::rmdir(QFile::encodeName(m_path).constData()) != 0)
        RuntimeExceptionPlus::DebugLog(u"Could not remove the update's folder "_s + m_path);
    release();
}

void UpdateRunFolder::Keep()
{
    if (IsNil())
        return;
    const int marker =
        ::openat(m_fd, QFile::encodeName(KeptMarker()).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker < 0)
        RuntimeExceptionPlus::DebugLog(u"Could not mark the update's folder "_s + m_path + u" as kept"_s);
    else
        ::close(marker);
    release();
}

void UpdateRunFolder::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool UpdateRunFolder::IsRunName(const QString &name, const QString &prefix)
{
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix, Qt::CaseSensitive))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        if (!isLetterOrDigit(name[i]))
            return false;
    }
    return true;
}

int UpdateRunFolder::RemoveLeftovers(const QString &parent, const QString &prefix)
{
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return 0;
    int removed = 0;
    for (const std::string &raw : namesIn(parentFd)) {
        if (!IsRunName(QFile::decodeName(raw.c_str()), prefix))
            continue;
        struct stat st = {};
        if (::fstatat(parentFd, raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(parentFd, raw.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened = {};
        struct stat run = {};
        struct stat marker = {};
        // The folder looked at is the one opened; a run of ours made it (a folder of the user's may
        // bear the name); a run holds it; or the user was told to use it.
        const bool leave = ::fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
            ::fstatat(fd, QFile::encodeName(RunMarker()).constData(), &run, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(run.st_mode) || run.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(fd, QFile::encodeName(KeptMarker()).constData(), &marker, AT_SYMLINK_NOFOLLOW) == 0;
        if (!leave) {
            if (removeRunContents(fd) && ::unlinkat(parentFd, raw.c_str(), AT_REMOVEDIR) == 0)
                ++removed;
            else
                RuntimeExceptionPlus::DebugLog(u"Could not remove what an earlier update left in "_s + parent + u'/' +
                                               QFile::decodeName(raw.c_str()));
        }
        ::close(fd);
    }
    ::close(parentFd);
    return removed;
}
