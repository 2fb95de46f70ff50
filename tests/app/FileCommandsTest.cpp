/*
 * Runs the FileCommands functions against real files and compares the results with fixed
 * expectations: texts for sizes, names and errors, then the Trash, moves, the per-application
 * temporary folder, showing a folder and finding the installation. File trees are built in a
 * TempFolder, and the XDG variables are pointed into it before the call that reads them, so the
 * user's own Trash and cache stay out of play. The blocked-cache test is driven by a table of
 * cases and makes its call without root's rights. The last two tests are a pair: one starts a copy
 * of this program that runs the other, passing a path through the environment and reading the
 * answer from standard output.
 */
#include "app/FileCommands.h"
#include "framework/Alerts.h"
#include "framework/RuntimeException.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/NoFileManager.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedUnprivileged.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace FileCommands;

TEST(FileCommands, FormatFileSize)
{
    // Units step by 1024. Kilobytes are cut to whole numbers, so 1536 (1.5 K) reads "1 K" and
    // 1023.5 K does not round up to 1024 K. From megabytes on, up to two decimals are kept, also
    // cut: 1966080 / 1048576 = 1.875 gives "1.87 MB".
    const std::pair<double, const char *> cases[] = {
        { 0, "0 b" },
        { 100, "100 b" },
        { 1023, "1023 b" },
        { 1024, "1 K" },
        { 1536, "1 K" },
        { 1023.5 * 1024, "1023 K" },
        { 1048576, "1 MB" },
        { 1572864, "1.5 MB" },
        { 1966080, "1.87 MB" },
        { 1073741824, "1 GB" },
        { 1073741824.0 * 2.5, "2.5 GB" },
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(FormatFileSize(bytes), QString::fromLatin1(expected)) << bytes;
}

TEST(FileCommands, TruncCutsWithoutRounding)
{
    // 1.875 is exact in binary, so the result shows cutting alone: rounding to two places would
    // give 1.88.
    EXPECT_EQ(Trunc(1.875, 2), u"1.87"_s);
    EXPECT_EQ(Trunc(1.875, 0), u"1"_s);
    // The second argument is an upper limit on decimals, not a width: no zeros are added to reach
    // it.
    EXPECT_EQ(Trunc(1.5, 3), u"1.5"_s);
    EXPECT_EQ(Trunc(42, 2), u"42"_s);
}

TEST(FileCommands, Extensions)
{
    TempFolder folder;
    // For this name the two ways of asking differ: ExtractExtension on the text returns
    // "textclipping2", Extension on the item returns nothing. NameWithoutExtension still cuts at
    // the dot, so its result and Extension's cannot be joined back into the file name.
    const FolderItem longOne(folder.write(u"notes.textclipping2"_s, ""));
    const FolderItem archive(folder.write(u"archive.tar.gz"_s, ""));
    EXPECT_EQ(ExtractExtension(u"archive.tar.gz"_s), u"gz"_s);
    EXPECT_EQ(ExtractExtension(u".htaccess"_s), u"htaccess"_s);
    EXPECT_EQ(ExtractExtension(u"name."_s), QString());
    EXPECT_EQ(ExtractExtension(u"README"_s), QString());
    EXPECT_EQ(ExtractExtension(u"notes.textclipping2"_s), u"textclipping2"_s);
    EXPECT_EQ(Extension(longOne), QString());
    EXPECT_EQ(NameWithoutExtension(longOne), u"notes"_s);
    EXPECT_EQ(Extension(archive), u"gz"_s);
    EXPECT_EQ(ExtractExtension(FolderItem()), QString());
    // A trailing dot starts no extension, so it stays part of the name. Otherwise only the part
    // after the last dot goes: "a.b.c" becomes "a.b".
    EXPECT_EQ(NameWithoutExtension(u"name."_s), u"name."_s);
    EXPECT_EQ(NameWithoutExtension(u"a.b.c"_s), u"a.b"_s);
    // A nil item is treated differently here than by ExtractExtension, which answers with an empty
    // string.
    EXPECT_THROW(NameWithoutExtension(FolderItem()), NilObjectException);
}

TEST(FileCommands, RetinaNames)
{
    EXPECT_EQ(GetRetinaName(u"folder.png"_s), u"folder@2x.png"_s);
    // The marker is recognised in either case, and a name that already has it comes back unchanged
    // instead of gaining a second one.
    EXPECT_EQ(GetRetinaName(u"folder@2X.png"_s), u"folder@2X.png"_s);
    // Without an extension the dot is still added after the marker, so the result ends in a dot.
    EXPECT_EQ(GetRetinaName(u"banner"_s), u"banner@2x."_s);
    EXPECT_EQ(GetRetinaName(u"a.b.tiff"_s), u"a.b@2x.tiff"_s);
}

TEST(FileCommands, ErrorTexts)
{
    EXPECT_EQ(GetFileSystemError(-43), u"Unknown error: -43"_s);
    EXPECT_EQ(GetFileSystemError(-35), u"The file or folder could not be found"_s);
    // Positive and negative codes are two numberings for the same errors: 101 and -35 share a
    // text, as do 105 and -37. A code outside both, like -43 above, is reported with its number.
    EXPECT_EQ(GetFileSystemError(101), GetFileSystemError(-35));
    EXPECT_EQ(GetFileSystemError(105), GetFileSystemError(-37));
    EXPECT_EQ(GetFileSystemError(102), u"You do not have permission to perform this action on the current file"_s);
    EXPECT_EQ(GetFileSystemErrorMsg(100), GetFileSystemError(100));
    // An errno value has to pass through ErrorCodeFromErrno first; ENOENT then ends at the same
    // "not found" text.
    EXPECT_EQ(GetFileSystemError(FolderItem::ErrorCodeFromErrno(ENOENT)), GetFileSystemError(-35));
}

TEST(FileCommands, PathsAndPresence)
{
    TempFolder folder;
    const FolderItem page(folder.write(u"site/page.html"_s, "x"));
    EXPECT_TRUE(FileIsOK(page));
    EXPECT_FALSE(FileIsOK(FolderItem()));
    // The item here is not nil but names a file that does not exist, which is refused as well.
    EXPECT_FALSE(FileIsOK(page.Parent().Child(u"missing.html"_s)));
    EXPECT_EQ(GetLongAbsolutePath(page), page.Path());
    // A folder's path gets a closing slash while a file's path is returned as it is, so callers
    // can append a child name directly to a folder's result.
    EXPECT_EQ(GetLongAbsolutePath(page.Parent()), page.Parent().Path() + u'/');
    EXPECT_EQ(GetLongAbsolutePathWithSlash(page.Parent()), page.Parent().Path() + u'/');
    EXPECT_THROW(GetLongAbsolutePath(FolderItem()), NilObjectException);
}

TEST(FileCommands, InvisibleFiles)
{
    TempFolder folder;
    const FolderItem hidden(folder.write(u".htaccess"_s, ""));
    const FolderItem index(folder.write(u"index.html"_s, ""));
    EXPECT_TRUE(IsInvisibleFile(hidden, QString()));
    EXPECT_FALSE(IsInvisibleFile(index, QString()));
    // The second argument lists further names to hide, here parted by a space, in addition to the
    // dot files. The comparison respects case, as the next check shows.
    EXPECT_TRUE(IsInvisibleFile(index, u"feed.xml index.html"_s));
    EXPECT_FALSE(IsInvisibleFile(index, u"INDEX.HTML"_s));
    EXPECT_FALSE(IsInvisibleFile(FolderItem(), QString()));
}

TEST(FileCommands, MoveToTrashUsesTheUsersTrash)
{
    TempFolder folder;
    // The Trash is looked up under XDG_DATA_HOME, so this has to be set before the first
    // MoveToTrash; trashed items then land in data/Trash/files.
    ScopedEnv data("XDG_DATA_HOME", folder.makeFolder(u"data"_s));
    const FolderItem first(folder.write(u"old/Pagelark"_s, "one"));
    ASSERT_TRUE(MoveToTrash(first));
    EXPECT_FALSE(first.Exists());
    // A namesake already in the Trash does not stop the next one.
    const FolderItem second(folder.write(u"old/Pagelark"_s, "two"));
    ASSERT_TRUE(MoveToTrash(second));
    // Two files in one folder cannot share a name, so two entries mean the second Pagelark was
    // stored under another name and the first was kept.
    const QStringList trashed = QDir(folder.file(u"data/Trash/files"_s)).entryList(QDir::Files);
    EXPECT_EQ(trashed.size(), 2);
    // Missing and nil items are reported through the return value, not by an exception.
    EXPECT_FALSE(MoveToTrash(FolderItem(folder.file(u"old/missing"_s))));
    EXPECT_FALSE(MoveToTrash(FolderItem()));
}

TEST(FileCommands, MoveToTrashRefusesATrashThatCannotBeSetUp)
{
    TempFolder folder;
    ScopedEnv data("XDG_DATA_HOME", folder.makeFolder(u"data"_s));
    // A plain file where the Trash's folder belongs.
    folder.write(u"data/Trash"_s, "not a folder");
    // An empty folder is made the current one, so that anything written to a relative path by
    // mistake would show up in it.
    const QString work = folder.makeFolder(u"work"_s);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const FolderItem old(folder.write(u"old/Pagelark"_s, "one"));
    const bool moved = MoveToTrash(old);
    // The current folder belongs to the whole process, so the result is held in a variable and the
    // folder put back before any check runs.
    QDir::setCurrent(before);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(old.Exists());
    // Hidden entries are listed too, so a stray dot file would also fail the test.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST(FileCommands, MoveObjectIntoAFolder)
{
    TempFolder folder;
    const FolderItem bundle(folder.makeFolder(u"download/Pagelark"_s));
    folder.write(u"download/Pagelark/bin/pagelark"_s, "exe");
    const FolderItem apps(folder.makeFolder(u"apps"_s));
    FolderItem result;
    // The third argument is the name the item takes inside the target folder, and result receives
    // the item at its new place.
    ASSERT_TRUE(MoveObject(bundle, apps, u"Pagelark"_s, result, 1));
    EXPECT_EQ(result.Path(), apps.Child(u"Pagelark"_s).Path());
    EXPECT_EQ(folder.read(u"apps/Pagelark/bin/pagelark"_s), QByteArray("exe"));
    EXPECT_FALSE(bundle.Exists());
    // An existing item at the destination is never overwritten.
    const FolderItem other(folder.makeFolder(u"download/Pagelark"_s));
    EXPECT_FALSE(MoveObject(other, apps, u"Pagelark"_s, result, 1));
}

TEST(FileCommands, MoveObjectAcrossFileSystems)
{
    // /dev/shm is a tmpfs of its own on most machines; without a second file system there is nothing to show.
    if (!QFileInfo(u"/dev/shm"_s).isWritable())
        GTEST_SKIP() << "no second file system";
    TempFolder folder;
    QTemporaryDir other(u"/dev/shm/pagelark-test-XXXXXX"_s);
    ASSERT_TRUE(other.isValid());
    // A rename cannot cross file systems, so the move only takes the other route if the device
    // numbers differ. Both structures start zeroed: should both stat calls fail, the numbers are
    // equal and the test is skipped.
    struct stat a = {}, b = {};
    ::stat(QFile::encodeName(folder.path()).constData(), &a);
    ::stat(QFile::encodeName(other.path()).constData(), &b);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "temporary folder and /dev/shm share a file system";

    const QString source = other.filePath(u"App"_s);
    QDir().mkpath(source + u"/sub"_s);
    QFile f(source + u"/sub/file.txt"_s);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("payload");
    // QFile buffers its writes; closing puts the payload on disk before the move reads it.
    f.close();
    ::symlink("sub/file.txt", QFile::encodeName(source + u"/link"_s).constData());

    FolderItem result;
    ASSERT_TRUE(MoveObject(FolderItem(source), FolderItem(folder.path()), u"App"_s, result, 1));
    EXPECT_EQ(folder.read(u"App/sub/file.txt"_s), QByteArray("payload"));
    // The link must arrive as a link, not as a copy of the file it points to. Its target is
    // relative, so it still leads to sub/file.txt inside the moved folder.
    EXPECT_TRUE(QFileInfo(folder.file(u"App/link"_s)).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST(FileCommands, TemporaryFolderIsPrivateAndReused)
{
    TempFolder folder;
    ScopedEnv cache("XDG_CACHE_HOME", folder.makeFolder(u"cache"_s));
    const FolderItem first = GetApplicationTemporaryFolder(u"Pagelark"_s);
    ASSERT_TRUE(first.IsFolder());
    EXPECT_EQ(first.Path(), folder.file(u"cache/Pagelark"_s));
    struct stat st = {};
    ::stat(QFile::encodeName(first.Path()).constData(), &st);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for anyone else.
    EXPECT_EQ(st.st_mode & 0777, mode_t(0700));
    // This file survives only if the second call takes the existing folder as it is instead of
    // emptying or replacing it.
    folder.write(u"cache/Pagelark/kept"_s, "x");
    const FolderItem second = GetApplicationTemporaryFolder(u"Pagelark"_s);
    EXPECT_EQ(second.Path(), first.Path());
    EXPECT_TRUE(QFileInfo::exists(folder.file(u"cache/Pagelark/kept"_s)));
}

TEST(FileCommands, TemporaryFolderRefusesALink)
{
    TempFolder folder;
    ScopedEnv cache("XDG_CACHE_HOME", folder.makeFolder(u"cache"_s));
    // The link leads to a real, usable folder, so a check that follows links would accept it; the
    // refusal has to come from looking at the link itself.
    const QString elsewhere = folder.makeFolder(u"elsewhere"_s);
    ::symlink(QFile::encodeName(elsewhere).constData(),
              QFile::encodeName(folder.file(u"cache/Pagelark"_s)).constData());
    // Must be in place before the call, since the failure is told twice: as an alert, recorded
    // here, and as an exception.
    ScopedRecordingAlerts alerts;
    EXPECT_THROW(GetApplicationTemporaryFolder(u"Pagelark"_s), NilObjectException);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Could not create Temporary folder."_s);
    EXPECT_TRUE(alerts->shown[0].explanation.startsWith(u"The system reported an error: "_s));
}

// A cache folder that cannot be made names what stops it: the nearest folder on its way that
// exists, or what stands in its way; a full disk is told as one.
struct BlockedCacheCase
{
    // Becomes the last part of the test's name, so it must be unique and use only characters
    // googletest accepts there.
    const char *name;
    const char *readOnly; // a folder made at 0555 (root, checked as nobody, is bound by it too)
    const char *file; // a file where a folder goes
    bool fullDisk; // home on a disk with no room for another folder
    // The error code the call is expected to hand back.
    int code;
    // The path expected to be named as the obstacle, relative to the test's folder like readOnly
    // and file.
    const char *blocking;
};

// googletest finds this overload by argument type and uses it to print a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const BlockedCacheCase &c, std::ostream *out)
{
    *out << c.name;
}

class TemporaryFolderThatCannotBeMade : public ::testing::TestWithParam<BlockedCacheCase>
{
};

TEST_P(TemporaryFolderThatCannotBeMade, NamesWhatStopsIt)
{
    const BlockedCacheCase &c = GetParam();
    if (c.fullDisk && ::geteuid() != 0)
        GTEST_SKIP() << "mounting a full disk needs root";
    TempFolder folder;
    // The user nobody may pass through the test's own folder, and write nowhere in it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0711), 0);
    const QString home = folder.makeFolder(u"home"_s);
    // Declared after folder, so it is destroyed first, while the home folder it was set up on is
    // still there.
    std::unique_ptr<SmallDisk> disk;
    if (c.fullDisk) {
        // One inode, the disk's own root: no folder can be made on it.
        disk = std::make_unique<SmallDisk>(home, "64k,nr_inodes=1");
        ASSERT_TRUE(disk->Mounted());
    }
    if (c.file)
        folder.write(QString::fromUtf8(c.file), "not a folder");
    if (c.readOnly) {
        // For "home" the folder already exists and only its mode changes; for "home/.cache" it is
        // made here first.
        ASSERT_EQ(::chmod(QFile::encodeName(folder.makeFolder(QString::fromUtf8(c.readOnly))).constData(), 0555), 0);
    }
    ScopedEnv cache("XDG_CACHE_HOME", home + u"/.cache"_s);
    // Starts as NoError, so a call that fails without setting a code is caught by the comparison
    // below.
    int code = FolderItem::NoError;
    QString blocking;
    FolderItem made;
    {
        // Root is not held back by mode bits, so the call runs without its rights. The block ends
        // that before the checks and the chmod below.
        ScopedUnprivileged nobody;
        made = MakeApplicationTemporaryFolder(u"Pagelark"_s, &code, &blocking);
    }
    EXPECT_TRUE(made.IsNil());
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(blocking, folder.file(QString::fromUtf8(c.blocking)));
    EXPECT_FALSE(QFileInfo::exists(home + u"/.cache/Pagelark"_s));
    // Write permission is given back because an ordinary user cannot remove entries from a 0555
    // folder. The checks above are EXPECTs, so this is reached even when one fails.
    if (c.readOnly)
        ::chmod(QFile::encodeName(folder.file(QString::fromUtf8(c.readOnly))).constData(), 0755);
}

// The blocking path depends on what exists. With home at 0555 and no .cache in it, the nearest
// existing folder is home, so home is named; when .cache itself is read-only or a plain file,
// .cache is named. A full disk yields NotEnoughMemory and names home, where .cache could not be
// made.
INSTANTIATE_TEST_SUITE_P(
    FileCommands, TemporaryFolderThatCannotBeMade,
    ::testing::Values(BlockedCacheCase { "ACacheFolderThatCannotBeWritten", "home/.cache", nullptr, false,
                                         FolderItem::AccessDenied, "home/.cache" },
                      BlockedCacheCase { "AMissingCacheFolderInAHomeThatCannotBeWritten", "home", nullptr, false,
                                         FolderItem::AccessDenied, "home" },
                      BlockedCacheCase { "AFileWhereTheCacheFolderGoes", nullptr, "home/.cache", false,
                                         FolderItem::FileNotFound, "home/.cache" },
                      BlockedCacheCase { "AMissingCacheFolderOnAFullDisk", nullptr, nullptr, true,
                                         FolderItem::NotEnoughMemory, "home" }),
    [](const ::testing::TestParamInfo<BlockedCacheCase> &info) { return std::string(info.param.name); });

// With no file manager on the bus, and xdg-open missing or finding no program, showing a folder
// must not do nothing at all.
TEST(FileCommands, RevealWithoutAFileManagerSaysWhere)
{
    const struct
    {
        NoFileManager::Opener opener;
        QString reason; // in the details
    } cases[] = {
        { NoFileManager::NoOpener, u"xdg-open was not found"_s },
        { NoFileManager::OpenerWithoutMethod, u"xdg-open: no method available"_s },
    };
    for (const auto &c : cases) {
        // Adds the case's reason to any failure message, as both rounds of the loop fail on the
        // same lines.
        SCOPED_TRACE(c.reason.toStdString());
        TempFolder folder;
        const QString page = folder.write(u"page.html"_s, "<p>a</p>");
        NoFileManager desktop(c.opener);
        ScopedRecordingAlerts alerts;
        RevealInFinder(FolderItem(page));
        // The alert may come after RevealInFinder has returned, so the test waits for it. An
        // ASSERT is needed here and below, because shown[0] is read next.
        ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 15000));
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, kCantShowFolder());
        EXPECT_TRUE(alerts->shown[0].explanation.contains(folder.path())) << alerts->shown[0].explanation.toStdString();
        EXPECT_TRUE(alerts->shown[0].details.contains(c.reason)) << alerts->shown[0].details.toStdString();
    }
}

// Run by the next test in a copy of this program placed in <installation>/bin: moves its own
// installation away, as an update moves the running copy to the Trash, and prints what it finds.
TEST(FileCommands, InsideAMovedCopy)
{
    // The variable is both the switch and the destination: in an ordinary run it is unset and the
    // test skips itself, so the real installation is never moved.
    const QByteArray moveTo = qgetenv("PAGELARK_TEST_MOVE_INSTALLATION_TO");
    if (moveTo.isEmpty())
        GTEST_SKIP() << "run by InstallationFolderStaysWhereItWasAtStart";
    // Despite its name, getAppFile gives the installation folder, not the executable; it must be
    // asked once before the move to have something to compare with.
    const QString before = getAppFile().Path();
    ASSERT_TRUE(QDir().rename(before, QFile::decodeName(moveTo)));
    // Each line is a key, a blank and a path, the form the next test parses. /proc/self/exe is
    // kept by the kernel and follows the executable to its new place, which proves the move
    // happened.
    std::printf("running %s\nbefore %s\nafter %s\n",
                QFile::encodeName(QFileInfo(u"/proc/self/exe"_s).symLinkTarget()).constData(),
                QFile::encodeName(before).constData(), QFile::encodeName(getAppFile().Path()).constData());
}

TEST(FileCommands, InstallationFolderStaysWhereItWasAtStart)
{
    TempFolder folder;
    const QString program = folder.file(u"pagelark/bin/test_app"_s);
    ASSERT_TRUE(QDir().mkpath(folder.file(u"pagelark/bin"_s)));
    // QFile::copy makes no folders, hence the mkpath before it. It carries the permissions over,
    // so the copy can be run.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcess child;
    // The child's environment is replaced as a whole, so it starts from the current one and gains
    // a single variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PAGELARK_TEST_MOVE_INSTALLATION_TO"_s, folder.file(u"Trash/pagelark"_s));
    child.setProcessEnvironment(environment);
    // The child's rename does not create parent folders, so Trash must exist before it starts.
    ASSERT_TRUE(QDir().mkpath(folder.file(u"Trash"_s)));
    // The filter limits the child to that one test; without it the child would run this test too
    // and start further copies.
    child.start(program, { u"--gtest_filter=FileCommands.InsideAMovedCopy"_s });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    // A failed ASSERT in the child gives a nonzero code. A skipped test still exits with 0, but
    // then the three lines are absent and the comparisons at the end fail.
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    QMap<QString, QString> lines;
    for (const QString &line : output.split(u'\n')) {
        // Only the first blank splits, so paths with blanks stay whole: "before /tmp/x/pagelark"
        // gives the key "before" and the path. googletest's own output is in the same stream; its
        // lines end up under other keys or are dropped.
        const qsizetype blank = line.indexOf(u' ');
        if (blank > 0)
            lines.insert(line.left(blank), line.mid(blank + 1));
    }
    // The copy really ran from its new place, yet its installation is still the one it started in.
    EXPECT_EQ(lines.value(u"running"_s), folder.file(u"Trash/pagelark/bin/test_app"_s));
    // Both answers name the starting folder, so the path asked for after the move must not be
    // worked out from the executable's present place.
    EXPECT_EQ(lines.value(u"before"_s), folder.file(u"pagelark"_s));
    EXPECT_EQ(lines.value(u"after"_s), folder.file(u"pagelark"_s));
}
