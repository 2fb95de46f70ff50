/*
 * Checks the reading of whole files under a size cap, with refusal of anything that is not a
 * regular file. Callers may also name a folder that the file must lie in after links are resolved,
 * or ask that a link at the path is not followed. Each refusal has its own status, and the tests
 * compare statuses so that a read refused for the wrong reason does not pass.
 */
#include "framework/FileReading.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Takes the arguments in the order of symlink: first what the link points to, then where it is
// made. The target need not exist and is stored as given. The assertion needs a function returning
// void, and a failure ends only this helper, not the calling test.
void link(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

} // namespace

TEST(FileReading, ReadsARegularFileWithinItsCap)
{
    TempFolder folder;
    const QString file = folder.write(u"feed.xml"_s, "<rss/>");
    const FileReading::Result result = FileReading::ReadRegularFile(file, 6);
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_EQ(result.data, QByteArray("<rss/>"));
}

TEST(FileReading, RefusesWhatIsNotARegularFile)
{
    TempFolder folder;
    link(u"/dev/zero"_s, folder.file(u"zero.xml"_s));
    folder.makeFolder(u"dir.xml"_s);
    // Opening a FIFO for reading normally blocks until a writer comes, and this one never gets a
    // writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(u"fifo.xml"_s)).constData(), 0600), 0);

    struct Case
    {
        const char *name;
        FileReading::Result::Status expected;
    };
    const Case cases[] = {
        { "zero.xml", FileReading::Result::NotRegularFile },
        { "dir.xml", FileReading::Result::NotRegularFile },
        { "fifo.xml", FileReading::Result::NotRegularFile },
        { "missing.xml", FileReading::Result::OpenFailed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.name));
        // In a child: a FIFO or a device that were opened or read would hang or exhaust memory.
        const auto code = RunInBoundedChild(
            [&] {
                const auto result = FileReading::ReadRegularFile(path, 16 * 1024 * 1024);
                // The child reports through its exit code: 0 only if the status is the expected
                // one, no data came back and an error text is set.
                return result.status == c.expected && result.data.isEmpty() && !result.error.isEmpty() ? 0 : 1;
            },
            std::chrono::seconds(20));
        // An empty value means that the child gave no exit code within its 20 seconds, so it must
        // be ruled out before the code is read.
        ASSERT_TRUE(code.has_value()) << "the read did not end";
        EXPECT_EQ(*code, 0);
    }
}

// A link at the path is read through only where links are followed; a plain file is read either way.
TEST(FileReading, ALinkIsNotReadWhereLinksAreNotFollowed)
{
    TempFolder folder;
    const QString file = folder.write(u"installed-files"_s, "bin/pagelark\n");
    link(file, folder.file(u"link"_s));
    // Links are followed by default.
    EXPECT_TRUE(FileReading::ReadRegularFile(folder.file(u"link"_s), 64));
    const FileReading::Result viaLink =
        FileReading::ReadRegularFile(folder.file(u"link"_s), 64, QString(), FileReading::Links::NotFollowed);
    // The link is judged itself, not its target, so it gets the same status as a folder or a
    // device.
    EXPECT_EQ(viaLink.status, FileReading::Result::NotRegularFile);
    EXPECT_TRUE(viaLink.data.isEmpty());
    const FileReading::Result plain =
        FileReading::ReadRegularFile(file, 64, QString(), FileReading::Links::NotFollowed);
    ASSERT_TRUE(plain) << plain.error.toStdString();
    EXPECT_EQ(plain.data, QByteArray("bin/pagelark\n"));
}

TEST(FileReading, StopsAtTheCap)
{
    TempFolder folder;
    const QString file = folder.write(u"big.xml"_s, QByteArray(1000, 'x'));
    // The cap is inclusive: 1000 bytes fail with a cap of 999 and pass with 1000.
    EXPECT_EQ(FileReading::ReadRegularFile(file, 999).status, FileReading::Result::TooLarge);
    EXPECT_TRUE(FileReading::ReadRegularFile(file, 1000));
    // A cap of 0 is a real limit, not a sign for "no limit".
    EXPECT_EQ(FileReading::ReadRegularFile(file, 0).status, FileReading::Result::TooLarge);
}

TEST(FileReading, StopsAtTheCapWhateverSizeIsReported)
{
    // /proc files report a size of 0 but have content.
    const FileReading::Result result = FileReading::ReadRegularFile(u"/proc/self/maps"_s, 10);
    // A check of the reported size alone would let this through, since 0 is below 10; the bytes
    // read have to be counted as well.
    EXPECT_EQ(result.status, FileReading::Result::TooLarge);
}

TEST(FileReading, ConfinementResolvesLinks)
{
    TempFolder folder;
    folder.write(u"outside/Welcome/feed.xml"_s, "<rss><id>outside</id></rss>");
    folder.write(u"site/Own/feed.xml"_s, "<rss><id>own</id></rss>");
    const QString site = folder.file(u"site"_s);
    // The first link replaces a folder on the way to the file, the second the file itself. Both
    // lead out of the site, so confinement has to resolve the whole path and not just its last
    // part.
    link(folder.file(u"outside/Welcome"_s), folder.file(u"site/Welcome"_s));
    link(folder.file(u"outside/Welcome/feed.xml"_s), folder.file(u"site/feed.xml"_s));
    // A relative target counts from the link's own folder, so this one resolves to
    // site/Own/feed.xml and stays inside.
    link(u"Own/feed.xml"_s, folder.file(u"site/inner.xml"_s));

    EXPECT_TRUE(FileReading::ReadRegularFile(folder.file(u"site/Own/feed.xml"_s), 1000, site));
    EXPECT_TRUE(FileReading::ReadRegularFile(folder.file(u"site/inner.xml"_s), 1000, site));
    EXPECT_EQ(FileReading::ReadRegularFile(folder.file(u"site/Welcome/feed.xml"_s), 1000, site).status,
              FileReading::Result::OutsideFolder);
    EXPECT_EQ(FileReading::ReadRegularFile(folder.file(u"site/feed.xml"_s), 1000, site).status,
              FileReading::Result::OutsideFolder);

    // The file does not exist: the part of the path that does is resolved and the rest is added to
    // it, so a path can be checked before anything is created there.
    EXPECT_TRUE(FileReading::IsInsideFolder(folder.file(u"site/Own/missing.html"_s), site));
    EXPECT_TRUE(FileReading::IsInsideFolder(site, site));
    // The missing name changes nothing here, as the Welcome link before it already leads outside.
    EXPECT_FALSE(FileReading::IsInsideFolder(folder.file(u"site/Welcome/missing.html"_s), site));
    EXPECT_FALSE(FileReading::IsInsideFolder(folder.file(u"site/Welcome/../../outside"_s), site));
    // "site-other" begins with the text of "site"; a plain prefix comparison without the separator
    // would take it for being inside.
    EXPECT_FALSE(FileReading::IsInsideFolder(folder.file(u"site-other"_s), site));
    // Welcome resolves to outside/Welcome, the missing "new" is cancelled by the ".." after it,
    // and x.html remains in the resolved folder.
    EXPECT_EQ(FileReading::RealPath(folder.file(u"site/Welcome/new/../x.html"_s)),
              FileReading::RealPath(folder.file(u"outside/Welcome"_s)) + u"/x.html"_s);
}
