#include "app/ui/SingleInstance.h"

#include "app/Preferences.h"
#include "app/RuntimeExceptionPlus.h"

#include "tests/support/BoundedChild.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TmpOfItsOwn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTimer>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The folder's permissions, or -1 when it is not a real folder.
int folderMode(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return int(st.st_mode & 07777);
}

// Where the lock and the socket go, for runtime and cache folders that are and are not the user's
// alone: always a folder of ours that only we may enter, never running unguarded for want of one.
enum class Where { Runtime, Cache, Temporary };

struct FolderCase
{
    const char *id;
    const char *name;
    std::function<QString(const TempFolder &)> prepare; // returns XDG_RUNTIME_DIR, empty to unset it
    Where where;
    bool needsRoot = false;
    mode_t mask = 022;
};

void PrintTo(const FolderCase &c, std::ostream *out)
{
    *out << c.name;
}

QString noRuntimeFolder(const TempFolder &)
{
    return QString();
}

const FolderCase kFolderCases[] = {
    { "RuntimeFolderOfOurs", "a runtime folder of ours",
      [](const TempFolder &home) { return home.makeFolder(QStringLiteral("run")); }, Where::Runtime },
    { "NoRuntimeFolder", "no runtime folder", noRuntimeFolder, Where::Cache },
    { "NoRuntimeNorCacheFolderGroupMask", "no runtime folder nor cache folder, with a mask that lets the group write",
      noRuntimeFolder, Where::Cache, false, 002 },
    { "CacheFolderTheGroupMayWrite", "no runtime folder, a cache folder its group may write",
      [](const TempFolder &home) {
          ::chmod(QFile::encodeName(home.makeFolder(QStringLiteral("cache"))).constData(), 0775);
          return QString();
      },
      Where::Temporary },
    { "RelativeRuntimeFolder", "a relative runtime folder", [](const TempFolder &) { return QStringLiteral("run"); },
      Where::Cache },
    { "RuntimeFolderOthersMayWrite", "a runtime folder others may write",
      [](const TempFolder &home) {
          const QString run = home.makeFolder(QStringLiteral("run"));
          ::chmod(QFile::encodeName(run).constData(), 0777);
          return run;
      },
      Where::Cache },
    { "OurFolderOpenToOthers", "our folder in it left open to others",
      [](const TempFolder &home) {
          const QString ours = home.makeFolder(QStringLiteral("run/pagelark"));
          ::chmod(QFile::encodeName(ours).constData(), 0777);
          return home.file(QStringLiteral("run"));
      },
      Where::Runtime },
    { "OurFolderALinkElsewhere", "our folder in it is a link elsewhere",
      [](const TempFolder &home) {
          const QString elsewhere = home.makeFolder(QStringLiteral("elsewhere"));
          home.makeFolder(QStringLiteral("run"));
          QFile::link(elsewhere, home.file(QStringLiteral("run/pagelark")));
          return home.file(QStringLiteral("run"));
      },
      Where::Cache },
    { "OurFolderAnotherUsers", "our folder in it belongs to another user",
      [](const TempFolder &home) {
          const QString theirs = home.makeFolder(QStringLiteral("run/pagelark"));
          [[maybe_unused]] const int changed = ::chown(QFile::encodeName(theirs).constData(), 65534, 65534);
          return home.file(QStringLiteral("run"));
      },
      Where::Cache, true },
};

class SingleInstanceFolder : public ::testing::TestWithParam<FolderCase>
{
};

// The folder that SingleInstance::Folder() gives (with its mode) and the one it falls back to in /tmp.
struct FolderFound
{
    QString folder;
    int mode = -1;
    QString temporary;
};

FolderFound findFolder()
{
    const QString folder = SingleInstance::Folder();
    return { folder, folderMode(folder), QStringLiteral("/tmp/pagelark-%1").arg(::geteuid()) };
}

// As findFolder, in a child with a /tmp of its own (see TmpOfItsOwn): the folder that every
// copy of the user shares in /tmp stays as it is. Empty when the system lets the test make no such child.
std::optional<FolderFound> findFolderInTmpOfItsOwn(const TempFolder &home)
{
    const QString found = home.file(QStringLiteral("found"));
    const TmpOfItsOwn tmp;
    const std::optional<int> code = RunInBoundedChild(
        [&] {
            if (!tmp.Take())
                return 77;
            const FolderFound result = findFolder();
            QFile out(found);
            const QByteArray text =
                result.folder.toUtf8() + '\n' + QByteArray::number(result.mode) + '\n' + result.temporary.toUtf8();
            return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() ? 0 : 1;
        },
        std::chrono::seconds(30));
    if (code == 77)
        return std::nullopt;
    QFile in(found);
    const QList<QByteArray> lines = in.open(QIODevice::ReadOnly) ? in.readAll().split('\n') : QList<QByteArray>();
    if (code != 0 || lines.size() != 3)
        return FolderFound { QStringLiteral("(the child found none)"), -1, QStringLiteral("/tmp/pagelark-*") };
    return FolderFound { QString::fromUtf8(lines[0]), lines[1].toInt(), QString::fromUtf8(lines[2]) };
}

TEST_P(SingleInstanceFolder, IsPrivateAndNeverAnotherUsers)
{
    const FolderCase &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    TempFolder home;
    ScopedEnv cache("XDG_CACHE_HOME", home.file(QStringLiteral("cache")));
    const QString runtime = c.prepare(home);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
    if (runtime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");

    const mode_t mask = ::umask(c.mask);
    // The last resort is shared by every copy of this user: the test keeps to a /tmp of its own.
    const std::optional<FolderFound> found =
        c.where == Where::Temporary ? findFolderInTmpOfItsOwn(home) : std::optional(findFolder());
    ::umask(mask);
    if (!found)
        GTEST_SKIP() << "needs a /tmp of its own, in a mount namespace (and a user namespace without root)";
    const QString expected = c.where == Where::Runtime ? home.file(QStringLiteral("run/pagelark"))
        : c.where == Where::Cache                      ? home.file(QStringLiteral("cache/pagelark"))
                                                       : found->temporary;
    EXPECT_EQ(found->folder, expected);
    EXPECT_EQ(found->mode, 0700);
    if (c.where == Where::Cache) {
        EXPECT_EQ(folderMode(home.file(QStringLiteral("cache"))), 0700);
    }
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, SingleInstanceFolder, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.id); });

// Copies on other settings and data folders do not meet; copies on the same ones do.
TEST(SingleInstance, KeyFollowsTheSettingsAndDataFolders)
{
    TempFolder home;
    QStringList keys;
    for (const char *config : { "a", "b" }) {
        for (const char *data : { "a", "b" }) {
            ScopedEnv configEnv("XDG_CONFIG_HOME", home.file(QString::fromLatin1(config)));
            ScopedEnv dataEnv("XDG_DATA_HOME", home.file(QStringLiteral("data-") + QString::fromLatin1(data)));
            keys << SingleInstance::Key();
            EXPECT_EQ(SingleInstance::Key(), keys.last());
        }
    }
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 4);
}

// The first start holds the lock and listens only as long as it runs; a start meanwhile whose
// request gets no answer (here the holder cannot answer: it is this very thread) does not run.
TEST(SingleInstance, LaterStartsWaitForTheHolderAndTakeOverWhenItEnds)
{
    TempFolder home;
    const QString folder = home.makeFolder(QStringLiteral("run"));
    const QString key = QStringLiteral("k");
    auto first = std::make_unique<SingleInstance>(folder, folder, key);
    ASSERT_EQ(first->Begin(), SingleInstance::Outcome::First);
    EXPECT_TRUE(QFileInfo::exists(first->LockPath()));
    QLocalSocket probe;
    probe.connectToServer(first->SocketPath());
    EXPECT_TRUE(probe.waitForConnected(1000));
    probe.abort();

    EXPECT_EQ(SingleInstance(folder, folder, key, 300ms).Begin(), SingleInstance::Outcome::NoAnswer);

    // Quitting: it no longer answers, but it still holds the lock until it has gone.
    first->StopListening();
    EXPECT_FALSE(QFileInfo::exists(first->SocketPath()));
    EXPECT_EQ(SingleInstance(folder, folder, key, 300ms).Begin(), SingleInstance::Outcome::NoAnswer);

    first.reset();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Pagelark.lock")));
    SingleInstance next(folder, folder, key, 300ms);
    EXPECT_EQ(next.Begin(), SingleInstance::Outcome::First);
}

// A lock file that no copy holds is taken over whatever date it bears (a clock set back or forward
// since it was made): here an empty one, made just before a power loss.
TEST(SingleInstance, ALockNoCopyHoldsIsTakenWhateverItsDate)
{
    const std::chrono::seconds offsets[] = { 1h, -24h * 365 * 20 };
    for (const std::chrono::seconds offset : offsets) {
        SCOPED_TRACE(offset.count());
        TempFolder home;
        const QString folder = home.makeFolder(QStringLiteral("run"));
        const QString lock = home.write(QStringLiteral("run/Pagelark.lock"), "");
        const timespec date = { ::time(nullptr) + offset.count(), 0 };
        const timespec dates[2] = { date, date };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), dates, 0), 0);

        SingleInstance start(folder, folder, QStringLiteral("k"), 5s);
        EXPECT_EQ(start.Begin(), SingleInstance::Outcome::First);
        QFile taken(lock);
        ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
        EXPECT_EQ(taken.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    }
}

// Runs the event loop until `done`, or for at most half a minute.
bool pumpUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    int rounds = 0;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || ++rounds > 1500)
            loop.quit();
    });
    check.start(20);
    if (!done())
        loop.exec();
    return done();
}

// A later start on another thread, answered by the copy that runs on this one.
SingleInstance::Outcome laterStart(const QString &folder, const QString &key)
{
    auto outcome = std::async(std::launch::async, [=] { return SingleInstance(folder, folder, key, 5s).Begin(); });
    pumpUntil([&] { return outcome.wait_for(0ms) == std::future_status::ready; });
    return outcome.get();
}

// A socket path may pass the system's 108-byte limit when the runtime folder is long; later starts
// reach the copy that runs all the same.
TEST(SingleInstance, LaterStartsReachTheCopyWhereverItsFolderIs)
{
    const int lengths[] = { 8, 95, 120, 400 };
    for (const int length : lengths) {
        SCOPED_TRACE(length);
        TempFolder home;
        // Names of at most 100 characters, as one path component may not pass 255.
        QString relative;
        for (int left = length; left > 0; left -= 101)
            relative += (relative.isEmpty() ? QString() : QStringLiteral("/")) + QString(std::min(left, 100), u'r');
        const QString folder = home.makeFolder(relative + QStringLiteral("/pagelark"));
        const QString key = QStringLiteral("0123456789abcdef");
        SingleInstance first(folder, folder, key);
        int handOvers = 0;
        first.onHandOver = [&] { ++handOvers; };
        ASSERT_EQ(first.Begin(), SingleInstance::Outcome::First);
        EXPECT_TRUE(QFileInfo::exists(first.SocketPath()));
        EXPECT_EQ(laterStart(folder, key), SingleInstance::Outcome::HandedOver);
        EXPECT_EQ(handOvers, 1);

        first.StopListening();
        EXPECT_FALSE(QFileInfo::exists(first.SocketPath()));
    }
}

// A client that connects and then says nothing, or not a whole line, is dropped after a few
// seconds: idle clients would otherwise use up the running copy's files for good.
TEST(SingleInstance, IdleClientsAreDropped)
{
    const QByteArray sent[] = { QByteArray(), QByteArrayLiteral("come for") };
    for (const QByteArray &text : sent) {
        SCOPED_TRACE(text.constData());
        TempFolder home;
        const QString folder = home.makeFolder(QStringLiteral("run"));
        SingleInstance first(folder, folder, QStringLiteral("k"));
        first.onHandOver = [] {};
        ASSERT_EQ(first.Begin(), SingleInstance::Outcome::First);
        QLocalSocket idle;
        idle.connectToServer(first.SocketPath());
        ASSERT_TRUE(idle.waitForConnected(1000));
        idle.write(text);
        idle.flush();
        EXPECT_TRUE(pumpUntil([&] { return idle.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(laterStart(folder, QStringLiteral("k")), SingleInstance::Outcome::HandedOver);
    }
}

// Whether the debug log got the running copy's word for an accept that failed since it read
// `before` (newest first, its oldest entries dropped as new ones come).
bool acceptFailed(const QStringList &before)
{
    const QStringList now = RuntimeExceptionPlus::DebugLogEntries();
    qsizetype added = 0;
    while (added < now.size() && now.mid(added) != before.mid(0, now.size() - added))
        ++added;
    return !now.mid(0, added).filter(QStringLiteral("A later start waits to be answered: ")).isEmpty();
}

// With no file left to accept a client with (too many open files), the copy keeps listening and
// answers once files are free again.
TEST(SingleInstance, FailedAcceptDoesNotEndListening)
{
#ifdef PAGELARK_SANITIZED
    // The sanitizers check memory through a pipe of their own: with no descriptor free they find
    // every object unreadable and report a fault that is not there.
    GTEST_SKIP() << "needs free descriptors that the sanitizers would take";
#endif
    TempFolder home;
    const QString folder = home.makeFolder(QStringLiteral("run"));
    SingleInstance first(folder, folder, QStringLiteral("k"));
    int handOvers = 0;
    first.onHandOver = [&] { ++handOvers; };
    ASSERT_EQ(first.Begin(), SingleInstance::Outcome::First);

    QLocalSocket waiting[3];
    for (QLocalSocket &client : waiting) {
        client.connectToServer(first.SocketPath());
        ASSERT_TRUE(client.waitForConnected(1000));
    }
    rlimit original = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // The lowest free descriptor becomes the limit: no accept can succeed.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit lowered = original;
    lowered.rlim_cur = rlim_t(lowestFree);
    const QStringList logBefore = RuntimeExceptionPlus::DebugLogEntries();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int i = 0; i < 100 && !acceptFailed(logBefore); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    // The copy did try to accept while no file was free, and failed.
    ASSERT_TRUE(acceptFailed(logBefore)) << RuntimeExceptionPlus::DebugLogEntries().join(u'\n').toStdString();

    EXPECT_TRUE(QFileInfo::exists(first.SocketPath()));
    EXPECT_EQ(laterStart(folder, QStringLiteral("k")), SingleInstance::Outcome::HandedOver);
    EXPECT_EQ(handOvers, 1);
}

// The lock goes beside the settings file, wherever the runtime and cache folders are: starts with
// other environments on the same settings take the same lock.
TEST(SingleInstance, LockFolderIsTheSettingsFolder)
{
    struct Case
    {
        const char *name;
        bool settingsInConfig;
        bool runtime;
        bool dataBlocked;
    };
    const Case cases[] = {
        { "a runtime folder", false, true, false },
        { "no runtime folder", false, false, false },
        { "the settings file in the config folder", true, false, false },
        { "the settings file in the config folder and a runtime folder", true, true, false },
        { "a data folder that cannot be made", false, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Before the settings are read, as at start.
        Preferences::Reset();
        TempFolder home;
        ScopedEnv identifier("PAGELARK_APP_ID", QString());
        ScopedEnv config("XDG_CONFIG_HOME", home.file(QStringLiteral("config")));
        ScopedEnv data("XDG_DATA_HOME", home.file(QStringLiteral("data")));
        ScopedEnv cache("XDG_CACHE_HOME", home.file(QStringLiteral("cache")));
        ScopedEnv runtime("XDG_RUNTIME_DIR", home.makeFolder(QStringLiteral("run")));
        if (!c.runtime)
            qunsetenv("XDG_RUNTIME_DIR");
        if (c.settingsInConfig)
            home.write(QStringLiteral("config/org.pagelark.Pagelark.xml"), "<x/>");
        if (c.dataBlocked)
            home.write(QStringLiteral("data"), "not a folder");

        const mode_t mask = ::umask(002);
        const QString folder = SingleInstance::LockFolder();
        ::umask(mask);
        if (c.dataBlocked) {
            // Where it would be, for the start to name it as it refuses.
            EXPECT_EQ(folder, home.file(QStringLiteral("data/Pagelark")));
            SingleInstance start(folder, home.file(QStringLiteral("run")), QStringLiteral("k"), 300ms);
            EXPECT_EQ(start.Begin(), SingleInstance::Outcome::CannotMake);
            EXPECT_EQ(start.Reason(), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
            continue;
        }
        EXPECT_EQ(folder, home.file(c.settingsInConfig ? QStringLiteral("config") : QStringLiteral("data/Pagelark")));
        // Made as the program makes its own folders, for this user alone.
        EXPECT_EQ(folderMode(home.file(QStringLiteral("data"))), 0700);
        EXPECT_EQ(folderMode(home.file(QStringLiteral("data/Pagelark"))), 0700);
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("data/Pagelark/org.pagelark.Pagelark.xml"))));
    }
}

// The lock alone decides which copy runs: one with no socket folder (or its socket in another
// folder) still holds it, and a later start that cannot reach it does not run.
TEST(SingleInstance, UnreachableCopyStillHoldsTheLock)
{
    TempFolder home;
    const QString settings = home.makeFolder(QStringLiteral("settings"));
    const QString otherSocketFolder = home.makeFolder(QStringLiteral("run"));
    SingleInstance first(settings, QString(), QStringLiteral("k"));
    ASSERT_EQ(first.Begin(), SingleInstance::Outcome::First);
    EXPECT_EQ(first.SocketPath(), QString());
    EXPECT_TRUE(QFileInfo::exists(first.LockPath()));

    for (const QString &socketFolder : { QString(), otherSocketFolder }) {
        SCOPED_TRACE(socketFolder.toStdString());
        EXPECT_EQ(SingleInstance(settings, socketFolder, QStringLiteral("k"), 300ms).Begin(),
                  SingleInstance::Outcome::NoAnswer);
    }
    EXPECT_TRUE(QDir(otherSocketFolder).isEmpty());
}

bool logSays(const QStringList &before, const QString &text, QString *said);

// A lock that cannot be made at all (no folder for it, or a file where its folder goes) lets no
// copy start, never one unguarded: its settings could not be saved either.
TEST(SingleInstance, NoLockMeansNoCopyStarts)
{
    TempFolder home;
    const QString socketFolder = home.makeFolder(QStringLiteral("run"));
    const QString notAFolder = home.write(QStringLiteral("file"), "x");
    for (const QString &lockFolder : { QString(), notAFolder }) {
        SCOPED_TRACE(lockFolder.toStdString());
        const QStringList logBefore = RuntimeExceptionPlus::DebugLogEntries();
        SingleInstance start(lockFolder, socketFolder, QStringLiteral("k"), 300ms);
        EXPECT_EQ(start.Begin(), SingleInstance::Outcome::CannotMake);
        EXPECT_EQ(start.LockFolderPath(), lockFolder);
        EXPECT_EQ(start.Reason(), lockFolder.isEmpty() ? QString() : QString::fromLocal8Bit(std::strerror(ENOTDIR)));
        QString said;
        EXPECT_TRUE(logSays(logBefore, QStringLiteral("this copy does not start"), &said)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("unguarded"))) << said.toStdString();
        EXPECT_TRUE(QDir(socketFolder).isEmpty());
    }
}

// The entry at `path` as lstat sees it; st_mode 0 when there is none.
struct stat entryAt(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// The lock file at `path` is a regular file naming this process, and a later start finds it held.
void expectHeldLock(const QString &folder, const QString &path)
{
    ASSERT_TRUE(S_ISREG(entryAt(path).st_mode));
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(SingleInstance(folder, QString(), QStringLiteral("k"), 300ms).Begin(), SingleInstance::Outcome::NoAnswer);
}

// Begins `start` on another thread, so that a start held up by a FIFO fails the test instead of
// hanging it: the FIFO at `fifo` is then opened for writing (which lets a held-up open go on) and
// removed.
SingleInstance::Outcome beginUnlessHeldUp(SingleInstance &start, const QString &fifo)
{
    auto outcome = std::async(std::launch::async, [&] { return start.Begin(); });
    if (outcome.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "the start is held up at the lock's place";
        const QByteArray path = QFile::encodeName(fifo);
        const int writer = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ::unlink(path.constData());
        if (writer >= 0)
            ::close(writer);
    }
    return outcome.get();
}

// What a start may meet at the lock's place.
struct AtTheLock
{
    const char *id;
    const char *name;
    // Puts the entry at `lock`; what it leads to is in `home`.
    std::function<void(const TempFolder &home, const QByteArray &lock)> prepare;
    SingleInstance::Obstacle obstacle; // None: the start takes the lock
    bool needsRoot = false;
};

void checkAtTheLock(const AtTheLock &c)
{
    using Obstacle = SingleInstance::Obstacle;
    TempFolder home;
    // What the links lead to, which must stay as it is.
    home.write(QStringLiteral("kept/file"), "not the lock");
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(QStringLiteral("kept/fifo"))).constData(), 0600), 0);
    const QString folder = home.makeFolder(QStringLiteral("settings"));
    const QString lock = folder + QStringLiteral("/Pagelark.lock");
    ASSERT_NO_FATAL_FAILURE(c.prepare(home, QFile::encodeName(lock)));
    const struct stat before = entryAt(lock);
    const QStringList logBefore = RuntimeExceptionPlus::DebugLogEntries();

    SingleInstance start(folder, QString(), QStringLiteral("k"), 5s);
    const SingleInstance::Outcome outcome =
        beginUnlessHeldUp(start, S_ISLNK(before.st_mode) ? home.file(QStringLiteral("kept/fifo")) : lock);
    if (c.obstacle == Obstacle::None) {
        EXPECT_EQ(outcome, SingleInstance::Outcome::First);
        expectHeldLock(folder, lock);
    } else {
        EXPECT_EQ(outcome, SingleInstance::Outcome::InTheWay);
        EXPECT_EQ(start.WhatIsInTheWay(), c.obstacle);
        const struct stat after = entryAt(lock);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The log names the place and says what to do.
        const QStringList log = RuntimeExceptionPlus::DebugLogEntries();
        EXPECT_NE(log, logBefore);
        const QString said = log.value(0);
        EXPECT_TRUE(said.contains(QStringLiteral("\"") + lock + QStringLiteral("\""))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("remove it")) || said.contains(QStringLiteral("remove the folder")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("did not answer"))) << said.toStdString();
    }
    EXPECT_EQ(home.read(QStringLiteral("kept/file")), QByteArray("not the lock"));
    EXPECT_TRUE(S_ISFIFO(entryAt(home.file(QStringLiteral("kept/fifo"))).st_mode));
    if (c.obstacle == Obstacle::Folder) {
        EXPECT_TRUE(QFileInfo::exists(lock + QStringLiteral("/inside")));
    }
}

void PrintTo(const AtTheLock &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<AtTheLock> atTheLockCases()
{
    const auto fifo = [](const TempFolder &, const QByteArray &lock) {
        ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0);
    };
    const auto linkTo = [](const char *target) {
        return [target](const TempFolder &home, const QByteArray &lock) {
            ASSERT_EQ(
                ::symlink(QFile::encodeName(home.file(QString::fromLatin1(target))).constData(), lock.constData()), 0);
        };
    };
    const auto socketFile = [](const TempFolder &, const QByteArray &lock) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(descriptor, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(lock.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, lock.constData(), size_t(lock.size()));
        EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(descriptor);
    };
    const auto lockFile = [](const TempFolder &, const QByteArray &lock) {
        QFile file(QFile::decodeName(lock));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\nPagelark\nelsewhere\n");
    };
    const auto ofNobody = [](std::function<void(const TempFolder &, const QByteArray &)> prepare) {
        return [prepare](const TempFolder &home, const QByteArray &lock) {
            ASSERT_NO_FATAL_FAILURE(prepare(home, lock));
            ASSERT_EQ(::lchown(lock.constData(), 65534, 65534), 0);
        };
    };
    using Obstacle = SingleInstance::Obstacle;
    return {
        { "Fifo", "a FIFO", fifo, Obstacle::None },
        { "LinkToNothing", "a link to nothing", linkTo("nowhere"), Obstacle::None },
        { "LinkToAFile", "a link to a file", linkTo("kept/file"), Obstacle::None },
        { "LinkToAFifo", "a link to a FIFO", linkTo("kept/fifo"), Obstacle::None },
        { "LinkToAFolder", "a link to a folder", linkTo("kept"), Obstacle::None },
        { "Folder", "a folder",
          [](const TempFolder &, const QByteArray &lock) {
              ASSERT_EQ(::mkdir(lock.constData(), 0700), 0);
              QFile inside(QFile::decodeName(lock) + QStringLiteral("/inside"));
              ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
          },
          Obstacle::Folder },
        { "Socket", "a socket", socketFile, Obstacle::SpecialFile },
        { "AnotherUsersLockFile", "another user's lock file", ofNobody(lockFile), Obstacle::AnotherUsers, true },
        { "AnotherUsersFifo", "another user's FIFO", ofNobody(fifo), Obstacle::AnotherUsers, true },
        { "AnotherUsersLinkToNothing", "another user's link to nothing", ofNobody(linkTo("nowhere")),
          Obstacle::AnotherUsers, true },
    };
}

// Whatever is at the lock's place, a start never waits on it for good: a link or a FIFO of this
// user's goes like a lock no copy holds (never what a link leads to), and anything else is left
// where it is and named, never taken for a copy that did not answer.
class AtTheLocksPlace : public ::testing::TestWithParam<AtTheLock>
{
};

TEST_P(AtTheLocksPlace, NothingHoldsUpAStart)
{
    const AtTheLock &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the entry to another user";
    checkAtTheLock(c);
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, AtTheLocksPlace, ::testing::ValuesIn(atTheLockCases()),
                         [](const ::testing::TestParamInfo<AtTheLock> &info) { return std::string(info.param.id); });

// A start held up between making its lock file and locking it (heavy swapping) may find that a
// later start saw the file unlocked for a while, removed it and took a lock file of its own. It
// then leaves that lock to the later start, as held, and never removes it.
TEST(SingleInstance, ALockFileTakenBeforeItWasLockedIsLeftToTheStartThatTookIt)
{
    TempFolder home;
    const QString folder = home.makeFolder(QStringLiteral("settings"));
    const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/Pagelark.lock"));
    int theirs = -1;
    auto heldUp = std::make_unique<SingleInstance>(folder, QString(), QStringLiteral("k"), 300ms);
    heldUp->onLockFileMade = [&] {
        if (theirs >= 0)
            return;
        ASSERT_EQ(::unlink(lock.constData()), 0);
        theirs = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(theirs, 0);
        ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
    };
    EXPECT_EQ(heldUp->Begin(), SingleInstance::Outcome::NoAnswer);
    ASSERT_GE(theirs, 0);
    heldUp.reset();

    // The later start's file is still the lock, and still held.
    struct stat held = {};
    ASSERT_EQ(::fstat(theirs, &held), 0);
    const struct stat named = entryAt(QFile::decodeName(lock));
    EXPECT_EQ(named.st_dev, held.st_dev);
    EXPECT_EQ(named.st_ino, held.st_ino);
    EXPECT_EQ(SingleInstance(folder, QString(), QStringLiteral("k"), 300ms).Begin(), SingleInstance::Outcome::NoAnswer);
    ::close(theirs);
}

// Whether the newest entries of the debug log since `before` name `text`; the newest of them in
// `said`.
bool logSays(const QStringList &before, const QString &text, QString *said = nullptr)
{
    const QStringList now = RuntimeExceptionPlus::DebugLogEntries();
    qsizetype added = 0;
    while (added < now.size() && now.mid(added) != before.mid(0, now.size() - added))
        ++added;
    if (said)
        *said = now.mid(0, added).join(u'\n');
    return !now.mid(0, added).filter(text).isEmpty();
}

// A settings folder that may not be written: whether or not a lock file was left there, every
// start says so, naming the folder, and none runs (unguarded or beside another) or takes it for
// a copy that did not answer. Root writes any folder: the program's own run makes one read-only
// by a mount instead.
TEST(SingleInstance, AFolderThatCannotBeWrittenIsSaidAndNoCopyStarts)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any folder; the program-run test mounts one read-only";
    struct Case
    {
        const char *name;
        std::function<void(const QByteArray &lock)> leave;
    };
    const Case cases[] = {
        { "no lock file", [](const QByteArray &) {} },
        { "an empty lock file left by a crashed copy",
          [](const QByteArray &lock) {
              const int descriptor = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
              ASSERT_GE(descriptor, 0);
              ::close(descriptor);
          } },
        { "a link left at the lock's place",
          [](const QByteArray &lock) { ASSERT_EQ(::symlink("nowhere", lock.constData()), 0); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        const QString folder = home.makeFolder(QStringLiteral("settings"));
        const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/Pagelark.lock"));
        ASSERT_NO_FATAL_FAILURE(c.leave(lock));
        const struct stat before = entryAt(QFile::decodeName(lock));
        const QByteArray folderPath = QFile::encodeName(folder);
        ASSERT_EQ(::chmod(folderPath.constData(), 0500), 0);
        const auto writable = qScopeGuard([&] { ::chmod(folderPath.constData(), 0700); });

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const QStringList logBefore = RuntimeExceptionPlus::DebugLogEntries();
            SingleInstance later(folder, home.makeFolder(QStringLiteral("run")), QStringLiteral("k"), 5s);
            EXPECT_EQ(later.Begin(), SingleInstance::Outcome::CannotWrite);
            EXPECT_EQ(later.LockFolderPath(), folder);
            EXPECT_EQ(later.Reason(), QString::fromLocal8Bit(std::strerror(EACCES)));
            QString said;
            EXPECT_TRUE(logSays(logBefore, QStringLiteral("The folder \"") + folder + QStringLiteral("\""), &said))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("cannot be written"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("Make the folder writable"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("did not answer"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("unguarded"))) << said.toStdString();
        }
        const struct stat after = entryAt(QFile::decodeName(lock));
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

#if defined(__x86_64__)
constexpr __u32 kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr __u32 kAuditArch = 0;
#endif

// Runs `work` on a thread of its own whose system calls `calls` fail with `error`; false when the
// kernel takes no such filter.
bool onAThreadWhereCallsFail(const std::vector<long> &calls, int error, const std::function<void()> &work)
{
    bool filtered = false;
    std::thread thread([&] {
        const auto count = static_cast<unsigned char>(calls.size());
        std::vector<sock_filter> filter = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        // Each match jumps past the rest and the allow, to the failure.
        for (unsigned char i = 0; i < count; ++i)
            filter.push_back(
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(calls[i]), static_cast<unsigned char>(count - i), 0));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (__u32(error) & SECCOMP_RET_DATA)));
        const sock_fprog program = { static_cast<unsigned short>(filter.size()), filter.data() };
        // Both hold for this thread alone, which ends below.
        filtered = kAuditArch != 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        if (filtered)
            work();
    });
    thread.join();
    return filtered;
}

// What a start made it to, and said, with `calls` failing with `error`.
struct FailedStart
{
    std::optional<SingleInstance::Outcome> outcome;
    QString reason;
    QString lockFolder;
    bool diskFull = false;
};

// A start in `folder` on a thread whose system calls `calls` fail with `error`; nothing when the
// kernel takes no such filter.
std::optional<FailedStart> startWhereCallsFail(const std::vector<long> &calls, int error, const QString &folder,
                                               const QString &run)
{
    FailedStart start;
    if (!onAThreadWhereCallsFail(calls, error, [&] {
            SingleInstance later(folder, run, QStringLiteral("k"), 5s);
            start.outcome = later.Begin();
            start.reason = later.Reason();
            start.lockFolder = later.LockFolderPath();
            start.diskFull = later.DiskFull();
        }))
        return std::nullopt;
    return start;
}

// Where the file system gives no locks, no start runs: a lock it cannot lock guards nothing, and a
// lock file left by a crashed copy cannot be told from a held one. Every start says so, naming the
// folder, never that a copy did not answer; it leaves no lock file of its own behind, and once
// locks work again the next start takes a crashed copy's lock over.
TEST(SingleInstance, AFileSystemWithoutLocksIsSaidAndNoCopyStarts)
{
    for (const bool crashedCopysLock : { false, true }) {
        SCOPED_TRACE(crashedCopysLock ? "a lock file left by a crashed copy" : "no lock file");
        TempFolder home;
        const QString folder = home.makeFolder(QStringLiteral("settings"));
        const QString run = home.makeFolder(QStringLiteral("run"));
        const QString lock = folder + QStringLiteral("/Pagelark.lock");
        if (crashedCopysLock)
            home.write(QStringLiteral("settings/Pagelark.lock"), "1\nPagelark\nelsewhere\n");

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const QStringList logBefore = RuntimeExceptionPlus::DebugLogEntries();
            // flock failing with ENOLCK, as on a network home whose lock service is not there.
            const std::optional<FailedStart> tried = startWhereCallsFail({ SYS_flock }, ENOLCK, folder, run);
            if (!tried)
                GTEST_SKIP() << "the kernel takes no system-call filter here";
            EXPECT_EQ(tried->outcome, SingleInstance::Outcome::NoLocks);
            EXPECT_EQ(tried->reason, QString::fromLocal8Bit(std::strerror(ENOLCK)));
            EXPECT_EQ(tried->lockFolder, folder);
            QString said;
            EXPECT_TRUE(
                logSays(logBefore, QStringLiteral("The file system of \"") + folder + QStringLiteral("\""), &said))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("gives no file locks"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("did not answer"))) << said.toStdString();
            EXPECT_EQ(QFileInfo::exists(lock), crashedCopysLock);
            EXPECT_TRUE(QDir(run).isEmpty());
        }
        SingleInstance withLocks(folder, run, QStringLiteral("k"), 5s);
        EXPECT_EQ(withLocks.Begin(), SingleInstance::Outcome::First);
        expectHeldLock(folder, lock);
    }
}

// Whatever keeps the lock file, or its missing folder, from being made (a full disk, a quota, a
// failing disk, a read-only mount), every start says so, naming the folder, the reason and what to
// do, and none runs; once the disk is mended, the next start runs.
TEST(SingleInstance, ALockThatCannotBeMadeIsSaidAndNoCopyStarts)
{
    enum class Fails { LockFile, Folder };
    struct Case
    {
        const char *name;
        Fails fails;
        int error;
        SingleInstance::Outcome outcome;
        const char *advice;
    };
    const char *freeSpace = "Free space on the disk of \"";
    const char *checkDisk = "can be made and its disk works";
    const Case cases[] = {
        { "a full disk", Fails::LockFile, ENOSPC, SingleInstance::Outcome::CannotMake, freeSpace },
        { "a quota used up", Fails::LockFile, EDQUOT, SingleInstance::Outcome::CannotMake, freeSpace },
        { "a failing disk", Fails::LockFile, EIO, SingleInstance::Outcome::CannotMake, checkDisk },
        { "a network home gone stale", Fails::LockFile, ESTALE, SingleInstance::Outcome::CannotMake, checkDisk },
        { "a read-only mount", Fails::LockFile, EROFS, SingleInstance::Outcome::CannotWrite,
          "Make the folder writable" },
        { "a full disk for the folder", Fails::Folder, ENOSPC, SingleInstance::Outcome::CannotMake, freeSpace },
        { "a quota used up for the folder", Fails::Folder, EDQUOT, SingleInstance::Outcome::CannotMake, freeSpace },
        { "a failing disk for the folder", Fails::Folder, EIO, SingleInstance::Outcome::CannotMake, checkDisk },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        const QString folder = c.fails == Fails::Folder ? home.file(QStringLiteral("data/Pagelark"))
                                                        : home.makeFolder(QStringLiteral("data/Pagelark"));
        const QString run = home.makeFolder(QStringLiteral("run"));
        const std::vector<long> calls =
            c.fails == Fails::Folder ? std::vector<long> { SYS_mkdir, SYS_mkdirat } : std::vector<long> { SYS_openat };
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const QStringList logBefore = RuntimeExceptionPlus::DebugLogEntries();
            const std::optional<FailedStart> tried = startWhereCallsFail(calls, c.error, folder, run);
            if (!tried)
                GTEST_SKIP() << "the kernel takes no system-call filter here";
            EXPECT_EQ(tried->outcome, c.outcome);
            EXPECT_EQ(tried->reason, QString::fromLocal8Bit(std::strerror(c.error)));
            EXPECT_EQ(tried->lockFolder, folder);
            EXPECT_EQ(tried->diskFull, c.error == ENOSPC || c.error == EDQUOT);
            QString said;
            EXPECT_TRUE(logSays(logBefore, folder, &said)) << said.toStdString();
            EXPECT_TRUE(said.contains(tried->reason)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("this copy does not start"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.advice))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("unguarded"))) << said.toStdString();
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Pagelark.lock")));
            EXPECT_TRUE(QDir(run).isEmpty());
        }
        SingleInstance mended(folder, run, QStringLiteral("k"), 5s);
        EXPECT_EQ(mended.Begin(), SingleInstance::Outcome::First);
        expectHeldLock(folder, folder + QStringLiteral("/Pagelark.lock"));
    }
}

// A later start that waits for a copy that holds the lock but does not answer (it listens but is
// stuck, or cannot be reached) ends as soon as it is asked to, long before its patience is out.
TEST(SingleInstance, AStartWaitingForASilentCopyEndsWhenAskedTo)
{
    for (const bool listening : { true, false }) {
        SCOPED_TRACE(listening ? "the copy listens but never answers" : "the copy cannot be reached");
        TempFolder home;
        const QString folder = home.makeFolder(QStringLiteral("run"));
        const QString key = QStringLiteral("k");
        // The stuck copy: its lock file held, and a socket whose queue takes the request unread.
        const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/Pagelark.lock"));
        const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        const auto release = qScopeGuard([&] { ::close(held); });
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        const auto closeListener = qScopeGuard([&] { ::close(listener); });
        if (listening) {
            const QByteArray path = QFile::encodeName(folder + QStringLiteral("/k.socket"));
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(listener, 8), 0);
        }

        const QStringList logBefore = RuntimeExceptionPlus::DebugLogEntries();
        SingleInstance later(folder, folder, key, 30s);
        int asked = 0;
        // Asked to end once it has looked a few times.
        later.stopWaiting = [&] { return ++asked > 3; };
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(later.Begin(), SingleInstance::Outcome::Stopped);
        EXPECT_LT(waited.elapsed(), 15000);
        QString said;
        EXPECT_TRUE(logSays(logBefore, QStringLiteral("Asked to end while waiting"), &said)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("did not answer"))) << said.toStdString();
        // The copy's lock is left to it.
        const struct stat named = entryAt(QFile::decodeName(lock));
        struct stat ours = {};
        ASSERT_EQ(::fstat(held, &ours), 0);
        EXPECT_EQ(named.st_ino, ours.st_ino);
    }
}

} // namespace
