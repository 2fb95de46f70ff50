/*
 * Saving runs in two steps: staging writes the new content to a temporary file, and Commit
 * flushes, closes and renames it. Stage and StageWith both go through Staged::make and differ just
 * in how they fill the open descriptor; WriteFile and WriteWith run the two steps back to back.
 * The Staged passed between them owns the descriptor, the temporary name and the folder
 * descriptor, and carries a staging failure until Commit hands it back. Until the rename succeeds,
 * abandon, which the destructor also runs, closes and deletes what was made.
 */
#include "framework/SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// POSIX hands out the mask only in exchange for a new one, so it is set to 0 and put back at once.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

Result WriteFile(const QString &path, const QByteArray &data, const Options &options)
{
    return Commit(Stage(path, data, options));
}

Result WriteWith(const QString &path, const std::function<bool(QIODevice &)> &writer, const Options &options)
{
    return Commit(StageWith(path, writer, options));
}

bool WriteAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qsizetype left = data.size();
    // After a short write the loop goes on at the first byte not taken: of 10 bytes with 4
    // written, next moves by 4 and left becomes 6. Empty data skips the loop and counts as
    // success.
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A result of 0 sets no errno, and the caller would otherwise report an older error.
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

Staged Stage(const QString &path, const QByteArray &data, const Options &options)
{
    // Straight to the descriptor: a page is saved this way many times in a row.
    return Staged::make(path, options, [&data](int fd) { return WriteAll(fd, data); });
}

Staged StageWith(const QString &path, const std::function<bool(QIODevice &)> &writer, const Options &options)
{
    return Staged::make(path, options, [&writer](int fd) {
        QFile device;
        // The descriptor stays open when the device goes, because the staging still has to set its
        // mode and Commit has to flush and close it.
        if (!device.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            errno = EIO;
            return false;
        }
        // QFile buffers, so a full disk may show only at the flush; the error check catches a
        // failed write that the writer did not report.
        return writer(device) && device.flush() && device.error() == QFileDevice::NoError;
    });
}

Staged Staged::make(const QString &path, const Options &options, const std::function<bool(int fd)> &write)
{
    Staged staged;
    staged.m_path = path;
    staged.m_sync = options.sync;
    // The errno is already stored in the Result when abandon runs, so its close and unlink calls
    // cannot change what is reported.
    const auto failed = [&staged](Result result) {
        staged.abandon();
        staged.m_failure = std::move(result);
        return std::move(staged);
    };

    const QByteArray target = QFile::encodeName(path);
    bool existing = false;
    struct stat st = {};
    // lstat looks at a link itself, so a link counts as neither directory nor regular file and its
    // replacement gets a new file's mode.
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return failed(failure(EISDIR, QStringLiteral("Cannot save"), path));
        if (S_ISREG(st.st_mode)) {
            // The rename would replace a file the user may not write: refuse it as a plain write would.
            if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
                Result result;
                result.errorNumber = EACCES;
                result.error = u"\""_s + path + u"\" is read-only."_s;
                return failed(std::move(result));
            }
            existing = true;
        }
    }
    // The umask is asked only for a mode that needs it: asking sets it for a moment.
    const mode_t mode = existing && !options.forceMode
        ? st.st_mode & 07777
        : (options.newFileMode ? *options.newFileMode : (0666 & ~currentUmask()));

    const QFileInfo info(path);
    staged.m_folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // mkstemp writes the real name over the six X in this buffer: /a/b.txt starts as
    // /a/.b.txt.XXXXXX. Staying in the target's folder also keeps the rename within one file
    // system.
    staged.m_temporary = QFile::encodeName(info.absolutePath() + u"/."_s + info.fileName() + u".XXXXXX"_s);
    staged.m_fd = staged.m_folder < 0 ? -1 : ::mkstemp(staged.m_temporary.data());
    if (staged.m_fd < 0) {
        const int error = errno;
        // No file was made, so abandon must find no name to delete.
        staged.m_temporary.clear();
        return failed(failure(error, QStringLiteral("Cannot create a temporary file for"), path));
    }
    // Cleared so that a writer which returns false without setting errno gives EIO and not a
    // leftover number.
    errno = 0;
    if (!write(staged.m_fd))
        return failed(failure(errno ? errno : EIO, QStringLiteral("Cannot write"), path));
    if (::fchmod(staged.m_fd, mode) != 0)
        return failed(failure(errno, QStringLiteral("Cannot set the permissions of"), path));
    if (existing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner when we may (running with privileges); otherwise the file becomes ours.
        [[maybe_unused]] const int ignored = ::fchown(staged.m_fd, st.st_uid, st.st_gid);
    }
    return staged;
}

Result Commit(Staged &&staged)
{
    // Whatever happens here, the temporary file goes with `save` unless the rename took it.
    Staged save(std::move(staged));
    if (save.m_fd < 0) {
        if (save.m_failure.error.isEmpty())
            return failure(EINVAL, QStringLiteral("Nothing was written for"), save.m_path);
        return save.m_failure;
    }
    // The flush has to come before the rename, or a crash could leave the target's name on content
    // that never reached the disk.
    if (save.m_sync && ::fsync(save.m_fd) != 0)
        return failure(errno, QStringLiteral("Cannot write"), save.m_path);
    // The member is reset even if close fails, so that abandon does not close the same number a
    // second time.
    if (::close(std::exchange(save.m_fd, -1)) != 0)
        return failure(errno, QStringLiteral("Cannot write"), save.m_path);
    if (::rename(save.m_temporary.constData(), QFile::encodeName(save.m_path).constData()) != 0)
        return failure(errno, QStringLiteral("Cannot replace"), save.m_path);
    save.m_temporary.clear();
    save.abandon();
    Result result;
    result.ok = true;
    return result;
}

Staged::Staged(Staged &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_temporary(std::exchange(other.m_temporary, {}))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_folder(std::exchange(other.m_folder, -1))
    , m_sync(other.m_sync)
    , m_failure(std::move(other.m_failure))
{
}

Staged &Staged::operator=(Staged &&other) noexcept
{
    if (this != &other) {
        abandon();
        m_path = std::move(other.m_path);
        m_temporary = std::exchange(other.m_temporary, {});
        m_fd = std::exchange(other.m_fd, -1);
        m_folder = std::exchange(other.m_folder, -1);
        m_sync = other.m_sync;
        m_failure = std::move(other.m_failure);
    }
    return *this;
}

Staged::~Staged()
{
    abandon();
}

// Members are reset as they are released, so a second call does nothing. The folder is closed last
// because unlinkat needs it to find the file by its bare name.
void Staged::abandon() noexcept
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.isEmpty()) {
        const QByteArray temporary = std::exchange(m_temporary, {});
        if (m_folder >= 0)
            ::unlinkat(m_folder, temporary.mid(temporary.lastIndexOf('/') + 1).constData(), 0);
        else
            ::unlink(temporary.constData());
    }
    if (m_folder >= 0)
        ::close(std::exchange(m_folder, -1));
}

} // namespace SafeSave
