#include "update/UpdateRunFolder.h"

#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Two runs at once never share a folder, so the end of one never removes the other's files.
TEST(UpdateRunFolder, EachRunHasAFolderOfItsOwnAndRemovesOnlyThat)
{
    TempFolder temp;
    UpdateRunFolder first = UpdateRunFolder::Make(temp.path(), u"download-"_s);
    UpdateRunFolder second = UpdateRunFolder::Make(temp.path(), u"download-"_s);
    ASSERT_FALSE(first.IsNil());
    ASSERT_FALSE(second.IsNil());
    EXPECT_NE(first.Folder().Path(), second.Folder().Path());
    EXPECT_TRUE(UpdateRunFolder::IsRunName(first.Folder().Name(), u"download-"_s));
    EXPECT_TRUE(UpdateRunFolder::IsRunName(second.Folder().Name(), u"download-"_s));
    const QString secondFile = temp.write(u"%1/Pagelark Download.zip"_s.arg(second.Folder().Name()), "second");
    temp.write(u"%1/Pagelark Download.zip"_s.arg(first.Folder().Name()), "first");
    const QString firstPath = first.Folder().Path();

    first.Remove();
    EXPECT_TRUE(first.IsNil());
    EXPECT_FALSE(QFileInfo::exists(firstPath));
    EXPECT_EQ(temp.read(QDir(temp.path()).relativeFilePath(secondFile)), "second");
    // Held: no clean-up takes it; kept: none takes it either.
    EXPECT_EQ(UpdateRunFolder::RemoveLeftovers(temp.path(), u"download-"_s), 0);
    const QString secondPath = second.Folder().Path();
    second.Keep();
    EXPECT_EQ(UpdateRunFolder::RemoveLeftovers(temp.path(), u"download-"_s), 0);
    EXPECT_TRUE(QFileInfo::exists(secondFile));
    EXPECT_TRUE(QFileInfo::exists(secondPath + u'/' + UpdateRunFolder::KeptMarker()));

    // Let go without Remove (the run was killed): the next clean-up takes it.
    QString leftPath;
    {
        UpdateRunFolder left = UpdateRunFolder::Make(temp.path(), u"download-"_s);
        leftPath = left.Folder().Path();
        temp.write(u"%1/part"_s.arg(left.Folder().Name()), "cut short");
    }
    EXPECT_EQ(UpdateRunFolder::RemoveLeftovers(temp.path(), u"download-"_s), 1);
    EXPECT_FALSE(QFileInfo::exists(leftPath));
}

TEST(UpdateRunFolder, OnlyTheNamesItGivesAreRunNames)
{
    const struct
    {
        QString name;
        bool runName;
    } cases[] = {
        { u"download-aB3dE9"_s, true },   { u"download-000000"_s, true },       { u"download-aB3dE"_s, false },
        { u"download-aB3dE9x"_s, false }, { u"Download-aB3dE9"_s, false },      { u"download-aB-dE9"_s, false },
        { u"download-aB.dE9"_s, false },  { u"download-\u00e9B3dE9"_s, false }, { u"xdownload-aB3dE"_s, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(UpdateRunFolder::IsRunName(c.name, u"download-"_s), c.runName);
    }
}

// A run folder left by a killed run, in `parent`, holding `files` (relative paths).
QString LeftRunFolder(const QString &parent, const QStringList &files)
{
    QString path;
    {
        UpdateRunFolder left = UpdateRunFolder::Make(parent, u"download-"_s);
        path = left.Folder().Path();
    }
    for (const QString &file : files) {
        QDir().mkpath(QFileInfo(path + u'/' + file).absolutePath());
        QFile out(path + u'/' + file);
        if (!out.open(QIODevice::WriteOnly) || out.write("left") != 4)
            return {};
    }
    return path;
}

// A child's exit code, with what it means on the test's output.
int Said(int code, const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return code;
}

// A folder of the run's own that this user may not read or search is made removable: the clean-up
// takes the whole run folder at once. Run as a plain user (as root no permission binds).
TEST(UpdateRunFolder, ASubFolderWithoutPermissionsIsRemovedWithTheRest)
{
    for (const mode_t mode : { 0000, 0100, 0300 }) {
        SCOPED_TRACE(mode);
        TempFolder temp;
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(temp.path()).constData(), 65534, 65534), 0);
        }
        const std::optional<int> code = RunInBoundedChild(
            [&] {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    return 10;
                const QString run = LeftRunFolder(temp.path(), { u"a.txt"_s, u"sub/deeper/b.txt"_s, u"sub/c.txt"_s });
                if (run.isEmpty())
                    return 11;
                if (::chmod(QFile::encodeName(run + u"/sub"_s).constData(), mode) != 0)
                    return 12;
                if (UpdateRunFolder::RemoveLeftovers(temp.path(), u"download-"_s) != 1)
                    return 13;
                return QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ? 0 : 14;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0) << "10: could not become a plain user, 11: no run folder, 12: no chmod, 13: not "
                               "removed, 14: something left";
    }
}

// A file system mounted inside a run folder is left alone, and so are the folder and its marker:
// the next start tries again, and once the mount has gone it removes everything. A bind mount of a
// folder of the same file system counts as a mount too: what it shows is never removed.
TEST(UpdateRunFolder, AMountInsideIsLeftAloneAndTheNextStartTriesAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount inside the run folder";
    for (const bool bind : { false, true }) {
        SCOPED_TRACE(bind ? "bind mount" : "tmpfs");
        TempFolder temp;
        const QString parent = temp.makeFolder(u"cache"_s);
        const QString outside = temp.write(u"outside/precious.txt"_s, "precious");
        const std::optional<int> code = RunInBoundedChild(
            [&] {
                // A mount namespace of the child's own: whatever happens, no mount outlives it.
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    return 10;
                const QString run = LeftRunFolder(parent, { u"a.txt"_s, u"sub/b.txt"_s });
                if (run.isEmpty() || !QDir().mkdir(run + u"/mnt"_s))
                    return 11;
                const QByteArray point = QFile::encodeName(run + u"/mnt"_s);
                const bool mounted = bind ? ::mount(QFile::encodeName(temp.file(u"outside"_s)).constData(),
                                                    point.constData(), nullptr, MS_BIND, nullptr) == 0
                                          : ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=1m") == 0;
                if (!mounted)
                    return 12;
                if (!bind) {
                    QFile inside(run + u"/mnt/inside.txt"_s);
                    if (!inside.open(QIODevice::WriteOnly) || inside.write("inside") != 6)
                        return 12;
                }
                const QString seen = run + (bind ? u"/mnt/precious.txt"_s : u"/mnt/inside.txt"_s);
                if (UpdateRunFolder::RemoveLeftovers(parent, u"download-"_s) != 0)
                    return Said(13, "the first start removed the folder");
                if (!QFileInfo::exists(run + u'/' + UpdateRunFolder::RunMarker()))
                    return Said(14, "the marker went");
                if (!QFileInfo::exists(seen) || !QFileInfo::exists(outside))
                    return Said(15, "the mount's files went");
                if (::umount2(point.constData(), MNT_DETACH) != 0)
                    return 16;
                if (UpdateRunFolder::RemoveLeftovers(parent, u"download-"_s) != 1 || QFileInfo::exists(run))
                    return Said(17, "the second start left the folder");
                return QFileInfo::exists(outside) ? 0 : 18;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(temp.read(u"outside/precious.txt"_s), "precious");
    }
}

} // namespace
