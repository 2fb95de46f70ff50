#include "app/ui/SingleInstance.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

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
TEST(SingleInstance, FolderIsPrivateAndNeverAnotherUsers)
{
    enum Where { Runtime, Cache, Temporary };
    struct Case
    {
        const char *name;
        std::function<QString(const TempFolder &)> prepare; // returns XDG_RUNTIME_DIR, empty to unset it
        Where where;
        bool needsRoot = false;
        mode_t mask = 022;
    };
    const auto none = [](const TempFolder &) { return QString(); };
    const Case cases[] = {
        { "a runtime folder of ours", [](const TempFolder &home) { return home.makeFolder(QStringLiteral("run")); },
          Runtime },
        { "no runtime folder", none, Cache },
        { "no runtime folder nor cache folder, with a mask that lets the group write", none, Cache, false, 002 },
        { "no runtime folder, a cache folder its group may write",
          [](const TempFolder &home) {
              ::chmod(QFile::encodeName(home.makeFolder(QStringLiteral("cache"))).constData(), 0775);
              return QString();
          },
          Temporary },
        { "a relative runtime folder", [](const TempFolder &) { return QStringLiteral("run"); }, Cache },
        { "a runtime folder others may write",
          [](const TempFolder &home) {
              const QString run = home.makeFolder(QStringLiteral("run"));
              ::chmod(QFile::encodeName(run).constData(), 0777);
              return run;
          },
          Cache },
        { "our folder in it left open to others",
          [](const TempFolder &home) {
              const QString ours = home.makeFolder(QStringLiteral("run/pagelark"));
              ::chmod(QFile::encodeName(ours).constData(), 0777);
              return home.file(QStringLiteral("run"));
          },
          Runtime },
        { "our folder in it is a link elsewhere",
          [](const TempFolder &home) {
              const QString elsewhere = home.makeFolder(QStringLiteral("elsewhere"));
              home.makeFolder(QStringLiteral("run"));
              QFile::link(elsewhere, home.file(QStringLiteral("run/pagelark")));
              return home.file(QStringLiteral("run"));
          },
          Cache },
        { "our folder in it belongs to another user",
          [](const TempFolder &home) {
              const QString theirs = home.makeFolder(QStringLiteral("run/pagelark"));
              [[maybe_unused]] const int changed = ::chown(QFile::encodeName(theirs).constData(), 65534, 65534);
              return home.file(QStringLiteral("run"));
          },
          Cache, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        TempFolder home;
        ScopedEnv cache("XDG_CACHE_HOME", home.file(QStringLiteral("cache")));
        const QString runtime = c.prepare(home);
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");

        const mode_t mask = ::umask(c.mask);
        const QString folder = SingleInstance::Folder();
        ::umask(mask);
        const QString expected = c.where == Runtime ? home.file(QStringLiteral("run/pagelark"))
            : c.where == Cache                      ? home.file(QStringLiteral("cache/pagelark"))
                                                    : QStringLiteral("/tmp/pagelark-%1").arg(::geteuid());
        EXPECT_EQ(folder, expected);
        EXPECT_EQ(folderMode(folder), 0700);
        if (c.where == Cache) {
            EXPECT_EQ(folderMode(home.file(QStringLiteral("cache"))), 0700);
        }
    }
}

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
    auto first = std::make_unique<SingleInstance>(folder, key);
    ASSERT_EQ(first->Begin(), SingleInstance::Outcome::First);
    EXPECT_TRUE(QFileInfo::exists(first->LockPath()));
    QLocalSocket probe;
    probe.connectToServer(first->SocketPath());
    EXPECT_TRUE(probe.waitForConnected(1000));
    probe.abort();

    EXPECT_EQ(SingleInstance(folder, key, 300ms).Begin(), SingleInstance::Outcome::NoAnswer);

    // Quitting: it no longer answers, but it still holds the lock until it has gone.
    first->StopListening();
    EXPECT_FALSE(QFileInfo::exists(first->SocketPath()));
    EXPECT_EQ(SingleInstance(folder, key, 300ms).Begin(), SingleInstance::Outcome::NoAnswer);

    first.reset();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/k.lock")));
    SingleInstance next(folder, key, 300ms);
    EXPECT_EQ(next.Begin(), SingleInstance::Outcome::First);
}

TEST(SingleInstance, NoFolderMeansUnguarded)
{
    EXPECT_EQ(SingleInstance(QString(), QStringLiteral("k"), 300ms).Begin(), SingleInstance::Outcome::Unguarded);
}

} // namespace
