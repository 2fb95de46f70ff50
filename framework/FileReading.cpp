#include "framework/FileReading.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace FileReading {

namespace {

Result failure(Result::Status status, const QString &error, int errorNumber = 0)
{
    Result result;
    result.status = status;
    result.errorNumber = errorNumber;
    result.error = error;
    return result;
}

QString errnoText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The path the kernel knows for an open file, links resolved.
QString openedPath(int fd, const QString &fallback)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX + 1];
    const ssize_t length = ::readlink(link, target, PATH_MAX);
    if (length <= 0 || target[0] != '/')
        return RealPath(fallback);
    return QFile::decodeName(QByteArray(target, length));
}

bool isInsideResolved(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (folder == u"/")
        return true;
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

QString RealPath(const QString &path)
{
    if (path.isEmpty() || !path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    QString existing = path;
    QString tail;
    while (true) {
        char *resolved = ::realpath(QFile::encodeName(existing).constData(), nullptr);
        if (resolved) {
            QString result = QFile::decodeName(resolved);
            std::free(resolved);
            if (!tail.isEmpty())
                result = QDir::cleanPath(result + u'/' + tail);
            return result;
        }
        // Only a missing part is kept as written; any other failure (a loop, no permission) leaves
        // the path unknowable.
        if (errno != ENOENT && errno != ENOTDIR)
            return {};
        while (existing.size() > 1 && existing.endsWith(u'/'))
            existing.chop(1);
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0 || existing == u"/")
            return {};
        const QString name = existing.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + u'/' + tail;
        existing = slash == 0 ? u"/"_s : existing.left(slash);
    }
}

bool IsInsideFolder(const QString &path, const QString &folder)
{
    return isInsideResolved(RealPath(path), RealPath(folder));
}

Result ReadRegularFile(const QString &path, qint64 maxBytes, const QString &confinedTo, Links links)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || path.contains(QChar(0)))
        return failure(Result::OpenFailed, u"No file given"_s, ENOENT);

    // Looked at before opening, so that a device is never opened at all.
    const bool follow = links == Links::Followed;
    struct stat st = {};
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return failure(Result::OpenFailed, path + u": "_s + errnoText(errno), errno);
    if (!S_ISREG(st.st_mode))
        return failure(Result::NotRegularFile, path + u": not a regular file"_s);

    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot make open() wait; a link
    // put there is refused too when links are not followed.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0 && errno == ELOOP && !follow)
        return failure(Result::NotRegularFile, path + u": not a regular file"_s);
    if (fd < 0)
        return failure(Result::OpenFailed, path + u": "_s + errnoText(errno), errno);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    if (::fstat(fd, &st) != 0)
        return failure(Result::ReadFailed, path + u": "_s + errnoText(errno), errno);
    if (!S_ISREG(st.st_mode))
        return failure(Result::NotRegularFile, path + u": not a regular file"_s);
    if (!confinedTo.isEmpty() && !isInsideResolved(openedPath(fd, path), RealPath(confinedTo)))
        return failure(Result::OutsideFolder, path + u": the file lies outside "_s + confinedTo);
    if (st.st_size > maxBytes)
        return failure(Result::TooLarge, path + u": the file is too large"_s);

    // The reported size is only a hint: reading stops one byte past the cap whatever it said.
    Result result;
    const qint64 limit = std::max<qint64>(maxBytes, 0) + 1;
    // Read straight into the result: one byte of room past the reported size shows the end.
    qsizetype filled = 0;
    result.data.resize(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1));
    while (filled < limit) {
        if (filled == result.data.size())
            result.data.resize(qsizetype(std::min<qint64>(limit, qint64(filled) * 2 + 64 * 1024)));
        const ssize_t got = ::read(fd, result.data.data() + filled, size_t(result.data.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(Result::ReadFailed, path + u": "_s + errnoText(errno), errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    result.data.resize(filled);
    if (result.data.size() > maxBytes)
        return failure(Result::TooLarge, path + u": the file is too large"_s);
    result.status = Result::Ok;
    return result;
}

} // namespace FileReading
