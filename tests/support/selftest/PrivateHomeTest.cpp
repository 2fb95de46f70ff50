#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every entry below `folder` with its mode and, for files, content: what a user would notice changed.
QStringList snapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString entry = path.mid(folder.size()) + u' ' + QString::number(st.st_mode, 8);
        if (S_ISREG(st.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry += u' ' + QString::fromLatin1(file.readAll().toHex());
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

bool exists(const QByteArray &path)
{
    struct stat st = {};
    return ::lstat(path.constData(), &st) == 0;
}

// Writes below `folder` what tests leave when they fail half-way: a folder made read-only, a file
// in it, and a name that is not UTF-8.
void leaveAMess(const QByteArray &folder)
{
    ASSERT_EQ(::mkdir((folder + "/fixed").constData(), 0700), 0);
    QFile inside(QFile::decodeName(folder + "/fixed/file"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    ASSERT_EQ(::chmod((folder + "/fixed").constData(), 0555), 0);
    const int named = ::open((folder + "/caf\xE9.txt").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
    ASSERT_GE(named, 0);
    ::close(named);
}

const char *const kEnding = "PAGELARK_TEST_PRIVATE_HOME_ENDING";
const char *const kLinkTarget = "PAGELARK_TEST_PRIVATE_HOME_LINK_TARGET";

// Links below `folder` to `target`, one in a read-only folder (another user's, as root).
void plantLinks(const QByteArray &folder, const QByteArray &target)
{
    ASSERT_EQ(::symlink(target.constData(), (folder + "/to a file").constData()), 0);
    ASSERT_EQ(::mkdir((folder + "/linked").constData(), 0700), 0);
    ASSERT_EQ(::symlink(target.constData(), (folder + "/linked/to a file").constData()), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((folder + "/linked").constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod((folder + "/linked").constData(), 0555), 0);
}

// Run by PrivateHome.TheUsersFilesStayAsTheyWereHoweverAProgramEnds, in a test program of its
// own: writes settings and temporary files where the program itself would, then ends as asked.
TEST(PrivateHome, InsideAProgramThatWritesItsFiles)
{
    const QByteArray ending = qgetenv(kEnding);
    if (ending.isEmpty())
        GTEST_SKIP() << "runs only inside PrivateHome.TheUsersFilesStayAsTheyWereHoweverAProgramEnds";
    std::printf("private folder: %s\n", qgetenv("PAGELARK_TEST_PRIVATE_FOLDER").constData());
    std::fflush(stdout);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString &settings :
         { data + u"/Pagelark/org.pagelark.Pagelark.xml"_s, config + u"/org.pagelark.Pagelark.xml"_s,
           QDir::homePath() + u"/.local/share/keyrings/login.keyring"_s }) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("written by a test");
    }
    for (const char *folder : { "TMPDIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        SCOPED_TRACE(folder);
        const QByteArray path = qgetenv(folder);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(path)));
        ASSERT_NO_FATAL_FAILURE(leaveAMess(path));
        ASSERT_NO_FATAL_FAILURE(plantLinks(path, qgetenv(kLinkTarget)));
    }
    TempFolder notRemoved;
    const QString left = notRemoved.path();
    ASSERT_NO_FATAL_FAILURE(leaveAMess(QFile::encodeName(left)));
    if (ending == "crash")
        std::abort();
    if (ending == "kill")
        ::kill(::getpid(), SIGKILL);
    if (ending == "failure")
        ADD_FAILURE() << "a failing test";
}

// A user's own settings, keyring and temporary files stay as they were, whatever a test program
// writes and however it ends, and so does a file that links in its folders lead to (another
// user's, when the tests run as root); and it leaves nothing of its own behind.
TEST(PrivateHome, TheUsersFilesStayAsTheyWereHoweverAProgramEnds)
{
    struct Case
    {
        const char *ending;
        QProcess::ExitStatus status;
        int code;
    };
    const Case cases[] = {
        { "pass", QProcess::NormalExit, 0 },
        { "failure", QProcess::NormalExit, 1 },
        { "crash", QProcess::CrashExit, 0 },
        { "kill", QProcess::CrashExit, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        // The user: a home that holds their files, and their own runtime and temporary folders.
        TempFolder user;
        user.write(u"home/.local/share/Pagelark/org.pagelark.Pagelark.xml"_s, "<the user's settings/>");
        user.write(u"home/.local/share/Pagelark/Pagelark"_s, "the user's sites");
        user.write(u"home/.local/share/keyrings/login.keyring"_s, "the user's passwords");
        user.write(u"tmp/the user's.txt"_s, "kept");
        const QByteArray target = QFile::encodeName(user.write(u"elsewhere/target"_s, "not the test's"));
        ::chmod(target.constData(), 0600);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(target.constData(), 65534, 65534), 0);
        }
        ::chmod(QFile::encodeName(user.makeFolder(u"run"_s)).constData(), 0700);
        const QStringList before = snapshot(user.path());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"PAGELARK_TEST_PRIVATE_FOLDER"_s);
        for (const QString &name :
             { u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_STATE_HOME"_s })
            environment.remove(name);
        environment.insert(u"HOME"_s, user.file(u"home"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, user.file(u"run"_s));
        environment.insert(u"TMPDIR"_s, user.file(u"tmp"_s));
        environment.insert(QString::fromLatin1(kEnding), QString::fromLatin1(c.ending));
        environment.insert(QString::fromLatin1(kLinkTarget), QFile::decodeName(target));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      { u"--gtest_filter=PrivateHome.InsideAProgramThatWritesItsFiles"_s });
        ASSERT_TRUE(program.waitForFinished(60000));
        const QByteArray output = program.readAll();
        EXPECT_EQ(program.exitStatus(), c.status) << output.constData();
        if (c.status == QProcess::NormalExit) {
            EXPECT_EQ(program.exitCode(), c.code) << output.constData();
        }
        const qsizetype at = output.indexOf("private folder: ");
        ASSERT_GE(at, 0) << output.constData();
        const QByteArray folder = output.mid(at + 16, output.indexOf('\n', at) - at - 16);
        ASSERT_FALSE(folder.isEmpty()) << output.constData();

        // After a crash or a kill its watcher removes it, as soon as it has noticed.
        const QDeadlineTimer deadline(30000);
        while (exists(folder) && !deadline.hasExpired())
            QThread::msleep(20);
        EXPECT_FALSE(exists(folder)) << folder.constData();
        EXPECT_EQ(snapshot(user.path()), before);
    }
}

// What a test made in its temporary folder goes with it, whatever its names and modes; what a link
// in it leads to stays.
TEST(TempFolder, RemovesWhateverItHoldsAndNothingElse)
{
    TempFolder outside;
    const QString kept = outside.write(u"kept/file"_s, "not the test's");
    QByteArray path;
    {
        TempFolder folder;
        path = QFile::encodeName(folder.path());
        ASSERT_NO_FATAL_FAILURE(leaveAMess(path));
        folder.write(u"closed/file"_s, "x");
        ASSERT_EQ(::chmod(QFile::encodeName(folder.file(u"closed"_s)).constData(), 0), 0);
        ASSERT_TRUE(QFile::link(outside.file(u"kept"_s), folder.file(u"to a folder"_s)));
        ASSERT_TRUE(QFile::link(kept, folder.file(u"to a file"_s)));
        ASSERT_EQ(::chmod(path.constData(), 0500), 0);
    }
    EXPECT_FALSE(exists(path)) << path.constData();
    EXPECT_EQ(outside.read(u"kept/file"_s), "not the test's");
}

// Another user may add nothing to a test program's private folder, where its clean-up runs as
// root when the tests do; as root, "nobody" (who is given folders in it) may only pass through.
TEST(PrivateHome, NoOtherUserMayWriteInIt)
{
    const QByteArray root = qgetenv("PAGELARK_TEST_PRIVATE_FOLDER");
    ASSERT_FALSE(root.isEmpty());
    const QList<QByteArray> folders = { root, qgetenv("HOME"), qgetenv("XDG_RUNTIME_DIR"), qgetenv("TMPDIR") };
    for (const QByteArray &folder : folders) {
        SCOPED_TRACE(folder.constData());
        struct stat st = {};
        ASSERT_EQ(::lstat(folder.constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0077 & ~0010, 0u) << std::oct << st.st_mode;
    }
    if (::geteuid() != 0)
        return;
    const std::optional<int> made = RunInBoundedChild(
        [&] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 100;
            int made = 0;
            for (const QByteArray &folder : folders) {
                if (::mkdir((folder + "/planted").constData(), 0555) == 0 || errno != EACCES)
                    ++made;
            }
            return made;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(made, 0);
}

// What another user (or another program of the user) does below a folder while it is removed:
// swapping an entry for a link or for a folder, or adding to a folder as it is emptied. The folder
// goes all the same, and the file a link leads to (another user's when the tests run as root)
// keeps its mode and content.
TEST(TempFolder, RemovalNeverFollowsNorLeavesWhatChangesAsItGoes)
{
    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char *name;
        const char *entry; // whose look is followed by the change
        std::function<void(int folder, int elsewhere)> change; // `folder` holds the entry
    };
    const Case cases[] = {
        { "a read-only folder swapped for a link", "entry",
          [](int folder, int elsewhere) { ::renameat2(folder, "entry", elsewhere, "link", RENAME_EXCHANGE); } },
        { "a file swapped for a read-only folder", "file",
          [](int folder, int elsewhere) { ::renameat2(folder, "file", elsewhere, "folder", RENAME_EXCHANGE); } },
        { "entries added to a folder as it is emptied", "inner",
          [](int folder, int) {
              ::close(::openat(folder, "added", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
              ::mkdirat(folder, "added folder", 0700);
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder outside;
        const QByteArray target = QFile::encodeName(outside.write(u"target"_s, "not the test's"));
        ASSERT_EQ(::chmod(target.constData(), 0600), 0);
        if (root) {
            ASSERT_EQ(::chown(target.constData(), 65534, 65534), 0);
        }
        // The tree removed, and beside it what is swapped in.
        TempFolder scratch;
        const QByteArray tree = QFile::encodeName(scratch.makeFolder(u"tree"_s));
        scratch.write(u"tree/file"_s, "a file");
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(scratch.file(u"link"_s)).constData()), 0);
        for (const QString &folder : { u"tree/entry"_s, u"folder"_s }) {
            scratch.write(folder + u"/inner"_s, "in a folder");
            const QByteArray path = QFile::encodeName(scratch.file(folder));
            // As in /tmp, another user's folder when the tests run as root.
            if (root) {
                ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(path.constData(), 0555), 0);
        }
        const int elsewhere = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(elsewhere, 0);
        bool changed = false;
        RemoveTreeLookedAt = [&](int folder, const char *name) {
            if (!changed && std::strcmp(name, c.entry) == 0) {
                changed = true;
                c.change(folder, elsewhere);
            }
        };
        const bool removed = RemoveTree(tree);
        RemoveTreeLookedAt = nullptr;
        ::close(elsewhere);
        EXPECT_TRUE(changed);
        EXPECT_TRUE(removed);
        EXPECT_FALSE(exists(tree)) << tree.constData();
        struct stat st = {};
        ASSERT_EQ(::stat(target.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << st.st_mode;
        EXPECT_EQ(outside.read(u"target"_s), "not the test's");
    }
}

// A place the code under test makes outside every temporary folder goes at the end of the scope;
// one that was there before stays as it was.
TEST(RemovedIfNew, RemovesOnlyWhatWasNotThere)
{
    TempFolder folder;
    const QString made = folder.file(u"made"_s);
    const QString there = folder.write(u"there/file"_s, "before");
    {
        const RemovedIfNew newOne(made);
        const RemovedIfNew oldOne(folder.file(u"there"_s));
        ASSERT_NO_FATAL_FAILURE(leaveAMess(QFile::encodeName(folder.makeFolder(u"made"_s))));
        folder.write(u"there/added"_s, "during");
    }
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_EQ(folder.read(u"there/file"_s), "before");
    EXPECT_EQ(folder.read(u"there/added"_s), "during");
}

} // namespace
