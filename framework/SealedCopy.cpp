#include "framework/SealedCopy.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace {

constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

int Fail(int fd, int error)
{
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

namespace SealedCopy {

int Make(int fd, qint64 size)
{
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    const int copy = ::memfd_create("pagelark-sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0)
        return -1;
    // Room for all of it first: a full memory shows as ENOSPC here, not half-way through.
    if (size > 0 && ::fallocate(copy, 0, 0, off_t(size)) != 0 && errno != EOPNOTSUPP)
        return Fail(copy, errno);
    // sendfile, not copy_file_range: the copy lies on another file system than the original.
    off_t from = 0;
    while (from < size) {
        const ssize_t sent = ::sendfile(copy, fd, &from, size_t(qMin<qint64>(size - from, qint64(1) << 30)));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return Fail(copy, errno);
        if (sent == 0)
            return Fail(copy, ENODATA);
    }
    // sendfile wrote at the descriptor's own offset, which reading must start from again.
    if (::lseek(copy, 0, SEEK_SET) != 0)
        return Fail(copy, errno);
    if (::fcntl(copy, F_ADD_SEALS, kSeals) != 0)
        return Fail(copy, errno);
    if (!IsSealed(copy))
        return Fail(copy, EINVAL);
    return copy;
}

bool IsSealed(int fd)
{
    const int seals = ::fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & kSeals) == kSeals;
}

} // namespace SealedCopy
