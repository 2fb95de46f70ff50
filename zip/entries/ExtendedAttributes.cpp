/*
 * Stores and fetches extended attributes, either on a descriptor the caller holds open or on a
 * path. The path forms open the file through OpenNoFollow, hand the descriptor to the other form
 * and close it again. A store that does not succeed is sorted into a refusal, which is logged, and
 * a failure, which is left to the caller.
 */
#include "zip/entries/ExtendedAttributes.h"

#include "app/RuntimeExceptionPlus.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace ExtendedAttributes {

int OpenNoFollow(const QString &path)
{
    // O_NOFOLLOW makes the open fail when the last path component is a link, and O_NONBLOCK keeps
    // it from waiting on a FIFO that has no writer.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

Outcome Set(int fd, const char *name, const QByteArray &value, const QString &pathForLog)
{
    if (::fsetxattr(fd, name, value.constData(), size_t(value.size()), 0) == 0)
        return Outcome::Stored;
    // Kept at once, because building and writing the log line may change errno.
    const int error = errno;
    switch (error) {
    case ENOTSUP:
    case EPERM:
    case E2BIG:
    case ENOSPC:
    case ERANGE:
        RuntimeExceptionPlus::DebugLog(u"Zip: "_s + QString::fromLatin1(name) + u" of \""_s + pathForLog +
                                       u"\" left out: "_s + QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::Refused;
    default:
        return Outcome::Failed;
    }
}

std::optional<QByteArray> Get(int fd, const char *name)
{
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0)
        return std::nullopt;
    QByteArray value(qsizetype(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(value.size()));
    if (got < 0)
        return std::nullopt;
    // The attribute may have shrunk between the two calls, so the length of the second one counts;
    // if it grew, that call fails and the result is nil.
    value.resize(qsizetype(got));
    return value;
}

Outcome SetAt(const QString &path, const char *name, const QByteArray &value)
{
    const int fd = OpenNoFollow(path);
    if (fd < 0)
        return Outcome::Failed;
    const Outcome outcome = Set(fd, name, value, path);
    ::close(fd);
    return outcome;
}

std::optional<QByteArray> GetAt(const QString &path, const char *name)
{
    const int fd = OpenNoFollow(path);
    if (fd < 0)
        return std::nullopt;
    auto value = Get(fd, name);
    ::close(fd);
    return value;
}

} // namespace ExtendedAttributes
