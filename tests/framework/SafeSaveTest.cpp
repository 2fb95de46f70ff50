/*
 * Checks saving that writes the new content to a temporary file beside the target and then renames
 * it into place, so that a failure leaves the old file whole. WriteFile and WriteWith do this in
 * one call. Stage stops after the temporary file is written and returns an object that owns it;
 * moving that object into Commit finishes the save, and dropping it removes the file. Failures
 * come back in a Result with a text and an error number, and the tests list the folder afterwards
 * to see that no temporary file remains.
 */
#include "framework/SafeSave.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Uses lstat so that a symbolic link is reported as a link and not as its target. If the path
// cannot be looked up, the zeroed struct gives mode 0, which matches none of the expected modes.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

// Hidden files are included so that a temporary file with a leading dot is seen too. Only files
// directly in the folder are listed, sorted by name; subfolders and their content do not appear.
QStringList leftovers(const TempFolder &folder)
{
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(SafeSave, ReplacesContentAndKeepsPermissions)
{
    // Written at once, or staged first: the target changes only when the staged file is committed.
    for (const bool staging : { false, true }) {
        SCOPED_TRACE(staging ? "staged" : "at once");
        TempFolder folder;
        const QString page = folder.write(u"page.html"_s, "old content that is longer");
        ::chmod(QFile::encodeName(page).constData(), 0640);

        SafeSave::Result result;
        if (staging) {
            SafeSave::Staged staged = SafeSave::Stage(page, "new");
            EXPECT_EQ(staged.Path(), page);
            // Until the commit, readers of the page still get the old content.
            EXPECT_EQ(folder.read(u"page.html"_s), QByteArray("old content that is longer"));
            EXPECT_EQ(leftovers(folder).size(), 2); // the page and the written temporary file
            // Commit takes the staging over, hence the move; after it, `staged` no longer owns a
            // temporary file.
            result = SafeSave::Commit(std::move(staged));
        } else {
            result = SafeSave::WriteFile(page, "new");
        }
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(folder.read(u"page.html"_s), QByteArray("new"));
        // The rename brings in a new file, so the old permissions have to be carried over to it.
        // The mask drops the file type bits that lstat also returns.
        EXPECT_EQ(modeOf(page) & 07777, mode_t(0640));
        EXPECT_EQ(leftovers(folder), QStringList { u"page.html"_s });
    }
}

TEST(SafeSave, NewFileTakesTheRequestedMode)
{
    TempFolder folder;
    SafeSave::Options options;
    // This mode is for a file that does not exist yet; an existing one keeps its own unless
    // forceMode is set.
    options.newFileMode = 0600;
    ASSERT_TRUE(SafeSave::WriteFile(folder.file(u"settings.xml"_s), "<x/>", options).ok);
    EXPECT_EQ(modeOf(folder.file(u"settings.xml"_s)) & 07777, mode_t(0600));
}

TEST(SafeSave, ForcedModeAppliesToAnExistingFile)
{
    TempFolder folder;
    const QString path = folder.write(u"settings.xml"_s, "old");
    ::chmod(QFile::encodeName(path).constData(), 0644);
    SafeSave::Options options;
    options.newFileMode = 0600;
    // Without this the existing 0644 would be kept, as the file is already there.
    options.forceMode = true;
    ASSERT_TRUE(SafeSave::WriteFile(path, "new", options).ok);
    EXPECT_EQ(modeOf(path) & 07777, mode_t(0600));
}

TEST(SafeSave, FailedWriterLeavesTheOriginalWhole)
{
    TempFolder folder;
    const QString page = folder.write(u"page.html"_s, "original");
    // The callback writes to the temporary file, and its return value decides: false gives up the
    // save even though the device took the bytes.
    const SafeSave::Result result = SafeSave::WriteWith(page, [](QIODevice &device) {
        device.write("partial");
        return false;
    });
    EXPECT_FALSE(result.ok);
    // The callback gives no reason of its own, yet the caller still gets a text to show.
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(folder.read(u"page.html"_s), QByteArray("original"));
    EXPECT_EQ(leftovers(folder), QStringList { u"page.html"_s });
}

TEST(SafeSave, FullFileSystemLeavesTheOriginalWhole)
{
    TempFolder folder;
    const QString page = folder.write(u"page.html"_s, "original");
    // A child process whose file size limit stops the write half-way, as a full disk would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The write of 65536 bytes hits the limit after 1024. With SIGXFSZ ignored, the write
        // returns an error instead of the signal ending the process. The limit is set in a child
        // because it would otherwise hold for the tests that follow.
        struct rlimit limit = { 1024, 1024 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child leaves through _exit, so it does not run the destructor of its copy of the
        // temporary folder, which the parent still needs.
        const bool ok = SafeSave::WriteFile(page, QByteArray(64 * 1024, 'x')).ok;
        ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so this comes before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    // The 3 says that WriteFile itself noticed the failure and returned.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(folder.read(u"page.html"_s), QByteArray("original"));
    EXPECT_EQ(leftovers(folder), QStringList { u"page.html"_s });
}

TEST(SafeSave, ReplacesASymbolicLinkInsteadOfFollowingIt)
{
    TempFolder folder;
    const QString outside = folder.write(u"outside/secret.txt"_s, "keep me");
    const QString link = folder.file(u"site/favicon.ico"_s);
    folder.makeFolder(u"site"_s);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);

    // The rename replaces the entry at the path, which is the link, so the file outside the site
    // is never opened for writing.
    ASSERT_TRUE(SafeSave::WriteFile(link, "icon").ok);
    EXPECT_EQ(folder.read(u"outside/secret.txt"_s), QByteArray("keep me"));
    EXPECT_EQ(folder.read(u"site/favicon.ico"_s), QByteArray("icon"));
    EXPECT_FALSE(S_ISLNK(modeOf(link)));
}

TEST(SafeSave, RefusesAFolder)
{
    TempFolder folder;
    folder.makeFolder(u"dir"_s);
    // A folder cannot be replaced by a file, and a missing parent folder is not created.
    EXPECT_FALSE(SafeSave::WriteFile(folder.file(u"dir"_s), "x").ok);
    EXPECT_FALSE(SafeSave::WriteFile(folder.file(u"missing/file"_s), "x").ok);
}

TEST(SafeSave, RefusesAFileTheUserMayNotWrite)
{
    TempFolder folder;
    // "nobody" may write the folder, so only the file's own permissions stand in the way.
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    // A rename needs write permission on the folder only, so a read-only file would be replaced
    // without complaint. The save therefore has to check the file's own permissions first.
    const QString locked = folder.write(u"locked page.html"_s, "original");
    ::chmod(QFile::encodeName(locked).constData(), 0444);
    const QString open = folder.write(u"open.html"_s, "original");
    ::chmod(QFile::encodeName(open).constData(), 0666);

    // Root may write any file: the refusal is checked as the unprivileged user "nobody".
    const bool asRoot = ::geteuid() == 0;
    // Without root no process is forked: child is 0, and the block below runs in the test process
    // itself.
    const pid_t child = asRoot ? ::fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, since after setuid the process has no right to change it any
        // more.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        const SafeSave::Result refused = SafeSave::WriteFile(locked, "changed");
        const SafeSave::Result written = SafeSave::WriteFile(open, "changed");
        // Each failed check adds its own power of two, so the exit code tells which ones failed:
        // 6, for example, means a wrong text (2) and a wrong error number (4).
        int failures = 0;
        failures += refused.ok ? 1 : 0;
        failures += refused.error == u"\""_s + locked + u"\" is read-only."_s ? 0 : 2;
        failures += refused.errorNumber == EACCES ? 0 : 4;
        // The writable file shows that the refusal comes from the permissions and not from saving
        // in this folder as such.
        failures += written.ok ? 0 : 8;
        if (asRoot)
            ::_exit(failures);
        EXPECT_EQ(failures, 0);
        // Here the checks ran in this process, and there is no child to wait for.
        return;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.read(u"locked page.html"_s), QByteArray("original"));
    EXPECT_EQ(modeOf(locked) & 07777, mode_t(0444));
    EXPECT_EQ(folder.read(u"open.html"_s), QByteArray("changed"));
    EXPECT_EQ(leftovers(folder), (QStringList { u"locked page.html"_s, u"open.html"_s }));
}

TEST(SafeSave, StagedSaveNeverCommittedLeavesNoTrace)
{
    TempFolder folder;
    const QString page = folder.write(u"page.html"_s, "original");
    struct Case
    {
        // Names the way in which the staged save is given up; each `drop` lets its staging go out
        // of scope without a commit.
        const char *what;
        std::function<void()> drop;
    };
    const std::vector<Case> cases {
        { "dropped", [&] { SafeSave::Staged staged = SafeSave::Stage(page, "new"); } },
        { "replaced by another staging", [&] {
              SafeSave::Staged staged = SafeSave::Stage(page, "first");
              // The assignment must remove the temporary file of the first staging, as nothing
              // else refers to it afterwards. The second one goes at the end of the scope.
              staged = SafeSave::Stage(page, "second");
          } },
        { "moved, and the moved-to one dropped", [&] {
              SafeSave::Staged staged = SafeSave::Stage(page, "new");
              // Ownership passes to `other`, which removes the file; the emptied `staged` is
              // destroyed after it and must have nothing left to remove.
              SafeSave::Staged other(std::move(staged));
          } },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        testCase.drop();
        EXPECT_EQ(folder.read(u"page.html"_s), QByteArray("original"));
        EXPECT_EQ(leftovers(folder), QStringList { u"page.html"_s });
    }
}

TEST(SafeSave, StagingThatFailedGivesItsFailureOnCommit)
{
    TempFolder folder;
    folder.makeFolder(u"dir"_s);
    // Stage does not report a failure by itself but keeps it in the returned object, so callers
    // need to check only the result of Commit.
    const SafeSave::Result intoFolder = SafeSave::Commit(SafeSave::Stage(folder.file(u"dir"_s), "x"));
    EXPECT_FALSE(intoFolder.ok);
    EXPECT_EQ(intoFolder.errorNumber, EISDIR);
    EXPECT_TRUE(intoFolder.error.contains(folder.file(u"dir"_s))) << intoFolder.error.toStdString();

    const SafeSave::Result missing = SafeSave::Commit(SafeSave::Stage(folder.file(u"missing/file"_s), "x"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.errorNumber, ENOENT);

    // A default-made staging has no target and no temporary file; committing it is a failure with
    // a text, not a quiet success.
    const SafeSave::Result nothing = SafeSave::Commit(SafeSave::Staged());
    EXPECT_FALSE(nothing.ok);
    EXPECT_FALSE(nothing.error.isEmpty());
    EXPECT_EQ(leftovers(folder), QStringList());
}

TEST(SafeSave, CommitThatFailsLeavesNoTrace)
{
    TempFolder folder;
    const QString page = folder.write(u"page.html"_s, "original");
    // Staging has to come before the page is swapped for a folder; otherwise Stage would already
    // refuse and the rename would not be reached.
    SafeSave::Staged staged = SafeSave::Stage(page, "new");
    // The page became a folder in the meantime: the rename cannot replace it.
    ASSERT_TRUE(QFile::remove(page));
    folder.write(u"page.html/inside.txt"_s, "x");

    const SafeSave::Result result = SafeSave::Commit(std::move(staged));
    EXPECT_FALSE(result.ok);
    // The start of the text shows that the failure came from the rename and not from an earlier
    // step.
    EXPECT_TRUE(result.error.startsWith(u"Cannot replace"_s)) << result.error.toStdString();
    // The list holds files only, so the folder page.html does not count and any entry would be the
    // temporary file.
    EXPECT_EQ(leftovers(folder), QStringList());
    EXPECT_EQ(folder.read(u"page.html/inside.txt"_s), QByteArray("x"));
}

// The folder was moved away (a site folder moved by the user) while a save was staged in it: the
// save fails, and its temporary file does not stay behind in the moved folder.
TEST(SafeSave, FolderMovedAwayKeepsNoTemporaryFile)
{
    TempFolder folder;
    const QString page = folder.write(u"site/page.html"_s, "original");
    SafeSave::Staged staged = SafeSave::Stage(page, "new");
    // The temporary file lies beside the page and moves along with it, so the path it was made
    // under no longer leads to it.
    ASSERT_TRUE(QDir().rename(folder.file(u"site"_s), folder.file(u"moved"_s)));

    const SafeSave::Result result = SafeSave::Commit(std::move(staged));
    EXPECT_FALSE(result.ok);
    // The old path of the folder is gone, so the commit must not create it again or report
    // success.
    EXPECT_EQ(result.errorNumber, ENOENT);
    // Removing by the old path would miss the file; it has to be found in the folder under its new
    // name.
    EXPECT_EQ(QDir(folder.file(u"moved"_s)).entryList(QDir::Files | QDir::Hidden), QStringList { u"page.html"_s });
    EXPECT_EQ(folder.read(u"moved/page.html"_s), QByteArray("original"));
}
