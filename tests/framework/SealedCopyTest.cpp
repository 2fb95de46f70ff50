#include "framework/SealedCopy.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray Bytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

QByteArray ReadAll(int fd, qint64 size)
{
    QByteArray held(size + 1, '\0');
    const ssize_t got = ::pread(fd, held.data(), size_t(held.size()), 0);
    return held.left(got < 0 ? 0 : got);
}

} // namespace

// The copy holds the first bytes asked, whatever the original's offset, and reads from its start;
// the original's offset stays where it was.
TEST(SealedCopy, HoldsTheFirstBytesOfTheFile)
{
    TempFolder temp;
    const QByteArray bytes = Bytes(3 * 1024 * 1024 + 5);
    const int fd = ::open(QFile::encodeName(temp.write(u"download.zip"_s, bytes)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 1000, SEEK_SET), 1000);
    for (const qint64 size : { qint64(0), qint64(1), qint64(bytes.size() - 5), qint64(bytes.size()) }) {
        SCOPED_TRACE(size);
        const int copy = SealedCopy::Make(fd, size);
        ASSERT_GE(copy, 0) << std::strerror(errno);
        EXPECT_TRUE(SealedCopy::IsSealed(copy));
        EXPECT_EQ(ReadAll(copy, size), bytes.left(size));
        char first = 0;
        EXPECT_EQ(::read(copy, &first, 1), size ? 1 : 0);
        ::close(copy);
    }
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1000);
    ::close(fd);
}

// A file shorter than the size asked gives no copy.
TEST(SealedCopy, AFileShorterThanAskedGivesNone)
{
    TempFolder temp;
    const int fd = ::open(QFile::encodeName(temp.write(u"short.zip"_s, Bytes(4096))).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(SealedCopy::Make(fd, 4097), -1);
    EXPECT_EQ(errno, ENODATA);
    ::close(fd);
}

// No way of writing changes the copy: not its own descriptor, not one opened anew through /proc
// (as another process of the same user could), not a shared mapping, not its size, and its seals
// cannot be taken off.
TEST(SealedCopy, NothingChangesTheCopy)
{
    TempFolder temp;
    const QByteArray bytes = Bytes(64 * 1024);
    const int fd = ::open(QFile::encodeName(temp.write(u"download.zip"_s, bytes)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int copy = SealedCopy::Make(fd, bytes.size());
    ::close(fd);
    ASSERT_GE(copy, 0) << std::strerror(errno);
    const QByteArray again = "/proc/self/fd/" + QByteArray::number(copy);
    const int reopened = ::open(again.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reopened, 0) << std::strerror(errno);
    struct Case
    {
        const char *name;
        std::function<bool()> tries;
    };
    const QList<Case> cases = {
        { "write", [&] { return ::pwrite(copy, "x", 1, 10) == 1; } },
        { "write through /proc", [&] { return ::pwrite(reopened, "x", 1, 10) == 1; } },
        { "write at the end", [&] { return ::pwrite(reopened, "x", 1, bytes.size()) == 1; } },
        { "shared mapping",
          [&] {
              void *mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, reopened, 0);
              return mapped != MAP_FAILED;
          } },
        { "shrink", [&] { return ::ftruncate(reopened, 100) == 0; } },
        { "grow", [&] { return ::ftruncate(reopened, bytes.size() + 4096) == 0; } },
        { "punch a hole",
          [&] { return ::fallocate(reopened, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096) == 0; } },
        { "more seals", [&] { return ::fcntl(reopened, F_ADD_SEALS, F_SEAL_FUTURE_WRITE) == 0; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.tries());
        EXPECT_EQ(ReadAll(copy, bytes.size()), bytes);
    }
    ::close(reopened);
    ::close(copy);
}
