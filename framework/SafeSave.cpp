#include "framework/SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace SafeSave {

namespace {

Result failure(int errorNumber, const QString &step, const QString &path)
{
    Result result;
    result.errorNumber = errorNumber;
    result.error = step + u" \""_s + path + u"\": "_s + QString::fromLocal8Bit(std::strerror(errorNumber));
    return result;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

Result WriteFile(const QString &path, const QByteArray &data, const Options &options)
{
    return WriteWith(
        path, [&data](QIODevice &device) { return device.write(data) == data.size(); }, options);
}

Result WriteWith(const QString &path, const std::function<bool(QIODevice &)> &writer, const Options &options)
{
    const QByteArray target = QFile::encodeName(path);
    mode_t mode = options.newFileMode ? *options.newFileMode : (0666 & ~currentUmask());
    bool existing = false;
    struct stat st = {};
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return failure(EISDIR, QStringLiteral("Cannot save"), path);
        if (S_ISREG(st.st_mode)) {
            // The rename would replace a file the user may not write: refuse it as a plain write would.
            if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
                Result result;
                result.errorNumber = EACCES;
                result.error = u"\""_s + path + u"\" is read-only."_s;
                return result;
            }
            existing = true;
            if (!options.forceMode)
                mode = st.st_mode & 07777;
        }
    }

    const QFileInfo info(path);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + u"/."_s + info.fileName() + u".XXXXXX"_s);
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return failure(errno, QStringLiteral("Cannot create a temporary file for"), path);

    auto abandon = [&](int errorNumber, const QString &step) {
        ::close(fd);
        ::unlink(pattern.constData());
        return failure(errorNumber, step, path);
    };

    {
        QFile device;
        if (!device.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return abandon(EIO, QStringLiteral("Cannot write"));
        errno = 0;
        const bool written = writer(device) && device.flush();
        if (!written || device.error() != QFileDevice::NoError)
            return abandon(errno ? errno : EIO, QStringLiteral("Cannot write"));
    }
    if (::fchmod(fd, mode) != 0)
        return abandon(errno, QStringLiteral("Cannot set the permissions of"));
    if (existing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner when we may (running with privileges); otherwise the file becomes ours.
        [[maybe_unused]] const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
    if (options.sync && ::fsync(fd) != 0)
        return abandon(errno, QStringLiteral("Cannot write"));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return failure(error, QStringLiteral("Cannot write"), path);
    }
    if (::rename(pattern.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return failure(error, QStringLiteral("Cannot replace"), path);
    }
    Result result;
    result.ok = true;
    return result;
}

} // namespace SafeSave
