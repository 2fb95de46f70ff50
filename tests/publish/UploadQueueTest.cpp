/*
 * Publishes small local sites to a running pure-ftpd and checks what happens to entries that
 * cannot or must not go up. The fixture writes two good pages, and each test adds an awkward entry
 * beside them. A test then ages the site, publishes once or twice, and compares the returned
 * paths, the recorded statuses and the server's folder on disk. A skipped entry must not stop the
 * good pages, and must be named in the run's last status.
 */
#include "publish/UploadQueue.h"

#include "framework/Alerts.h"
#include "tests/publish/PublishRun.h"
#include "tests/publish/SiteFiles.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace SiteFiles;

namespace {

// The walk over site folders holding what a site should not: every case publishes to pure-ftpd.
class UploadQueueSite : public testing::Test
{
protected:
    std::unique_ptr<FtpPeer> peer = FtpPeer::Make(FtpPeer::Kind::PureFtpd);
    TempFolder local;
    PublishRun run;
    ScopedRecordingAlerts alerts;

    void SetUp() override
    {
        StartOrSkip(*peer);
        // A skip or a failed assertion inside the helper returns only from the helper, so SetUp
        // has to look at the outcome itself before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        local.write(u"site/index.html"_s, "<p>home</p>\n");
        local.write(u"site/about.html"_s, "<p>about</p>\n");
    }

    QString Site() const { return local.file(u"site"_s); }
    QStringList Publish() { return run.Publish(*peer, Site()); }
    std::string Log() const { return run.Log(*peer).toStdString(); }

    // A file already on the server, as an earlier publish left it.
    void PutOnServer(const QString &name, const QByteArray &content)
    {
        QFile file(peer->Root() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing first flushes the content to disk before the file is handed over.
        file.close();
        peer->GiveToServer(file.fileName());
    }

    QByteArray OnServer(const QString &name) const
    {
        QFile file(peer->Root() + u'/' + name);
        // The marker keeps a file that is absent or cannot be opened apart from one that arrived
        // empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // The run ended without Done, its last status naming each of `names` as not sent.
    void ExpectNamedAtTheEnd(const QStringList &names)
    {
        ASSERT_EQ(run.events, QStringList { u"RunDisconnected"_s }) << Log();
        // Guards the call to last() below, which needs a non-empty list.
        ASSERT_FALSE(run.statuses.isEmpty());
        const QString last = run.statuses.last();
        EXPECT_TRUE(last.startsWith(u"Publishing finished, but these files were not sent"_s)) << Log();
        for (const QString &name : names)
            EXPECT_TRUE(last.contains(name)) << name.toStdString() << "\n" << Log();
    }
};

struct Unreadable
{
    const char *what;
    // Makes site/bad.html so that it cannot be opened; false when that cannot be done here.
    bool (*make)(const TempFolder &local);
};

const Unreadable kUnreadable[] = {
    { "a broken link",
      [](const TempFolder &local) {
          // The first argument is the target, and gone.html is never created, so opening bad.html
          // finds nothing.
          return QFile::link(local.file(u"site/gone.html"_s), local.file(u"site/bad.html"_s));
      } },
    { "a link to itself",
      [](const TempFolder &local) {
          // Resolving the name leads back to itself, so the open fails although the directory
          // entry exists.
          return QFile::link(local.file(u"site/bad.html"_s), local.file(u"site/bad.html"_s));
      } },
    { "a file without read permission",
      [](const TempFolder &local) {
          // Root reads it anyway.
          return ::geteuid() != 0 && QFile::setPermissions(local.write(u"site/bad.html"_s, "secret\n"), {});
      } },
};

} // namespace

TEST_F(UploadQueueSite, AFileThatCannotBeReadLeavesTheServersCopyAndTheRestGoesUp)
{
    for (const Unreadable &test : kUnreadable) {
        SCOPED_TRACE(test.what);
        // All passes share one site. The entry of the pass before has to go, because a link cannot
        // be made over an existing name.
        QFile::remove(local.file(u"site/bad.html"_s));
        if (!test.make(local))
            continue;
        PutOnServer(u"bad.html"_s, "the published page\n");
        // The previous pass uploaded both pages. Without removing them, this pass could find them
        // already published and the list expected below would come up short.
        QFile::remove(peer->Root() + u"/index.html"_s);
        QFile::remove(peer->Root() + u"/about.html"_s);
        Age(Site(), 600);
        EXPECT_EQ(Publish(), (QStringList { u"/about.html"_s, u"/index.html"_s })) << Log();
        EXPECT_EQ(OnServer(u"bad.html"_s), QByteArray("the published page\n"));
        EXPECT_TRUE(run.statuses.contains(u"Not sent:/bad.html"_s)) << Log();
        // The text stops inside the parenthesis because what follows the common wording is not
        // compared.
        ExpectNamedAtTheEnd({ u"/bad.html (Could not read the local file "_s });
        EXPECT_TRUE(alerts->shown.isEmpty());
        EXPECT_TRUE(run.sync.IsIdle());
    }
}

TEST_F(UploadQueueSite, AFileTheServerRefusesIsNamedAndSentByTheNextPublish)
{
    local.write(u"site/page.html"_s, "<p>page</p>\n");
    Age(Site(), 600);
    // A folder of the same name on the server: its store is refused.
    ASSERT_TRUE(QDir().mkpath(peer->Root() + u"/page.html"_s));
    peer->GiveToServer(peer->Root() + u"/page.html"_s);
    EXPECT_EQ(Publish(), (QStringList { u"/about.html"_s, u"/index.html"_s })) << Log();
    // Only the first digit of the reason is fixed: FTP replies from 500 to 599 report a permanent
    // failure.
    ExpectNamedAtTheEnd({ u"/page.html (5"_s });
    EXPECT_TRUE(alerts->shown.isEmpty());

    ASSERT_TRUE(QDir(peer->Root() + u"/page.html"_s).removeRecursively());
    // Publish clears the statuses and events first, so these checks see the second run alone. The
    // two pages sent before must not be sent again.
    EXPECT_EQ(Publish(), QStringList { u"/page.html"_s }) << Log();
    EXPECT_EQ(run.events, QStringList { u"Done"_s }) << Log();
    // The comparison works both ways, so anything extra left on the server fails it too.
    EXPECT_EQ(Diff(Site(), peer->Root()), QString());
}

TEST_F(UploadQueueSite, AFifoIsPassedOverWithoutWaitingForAWriter)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(local.file(u"site/pipe.html"_s)).constData(), 0644), 0);
    // A link inside the site to the FIFO is no regular file either.
    ASSERT_TRUE(QFile::link(local.file(u"site/pipe.html"_s), local.file(u"site/linked.html"_s)));
    Age(Site(), 600);
    // Opening a FIFO for reading waits for a writer: a publish that did so would never end.
    const std::optional<int> code = RunInBoundedChild(
        [&] {
            // Only the number returned here is looked at afterwards, so the statuses are checked
            // beside the publish and reduced to 0 for success or 1 for failure.
            const QStringList sent = Publish();
            const bool named = run.statuses.contains(u"Not sent:/pipe.html"_s) &&
                run.statuses.contains(u"Not sent:/linked.html"_s) && !run.statuses.isEmpty() &&
                run.statuses.last().contains(u"/pipe.html (not a regular file)"_s);
            return sent == QStringList { u"/about.html"_s, u"/index.html"_s } && named ? 0 : 1;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(code.has_value()) << "the publish did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(QFileInfo::exists(peer->Root() + u"/pipe.html"_s));
    EXPECT_FALSE(QFileInfo::exists(peer->Root() + u"/linked.html"_s));
    EXPECT_EQ(OnServer(u"index.html"_s), QByteArray("<p>home</p>\n"));
}

TEST_F(UploadQueueSite, ALinkedFileIsSentOnlyFromInsideTheSite)
{
    local.write(u"private/passwords.txt"_s, "not for the server\n");
    ASSERT_TRUE(QFile::link(local.file(u"private/passwords.txt"_s), local.file(u"site/notes.txt"_s)));
    local.makeFolder(u"site/old"_s);
    // A relative target is resolved from the link's own folder: site/old/../index.html is
    // site/index.html, which is inside the site.
    ASSERT_TRUE(QFile::link(u"../index.html"_s, local.file(u"site/old/home.html"_s)));
    Age(Site(), 600);
    EXPECT_EQ(Publish(), (QStringList { u"/about.html"_s, u"/index.html"_s, u"/old/home.html"_s })) << Log();
    EXPECT_FALSE(QFileInfo::exists(peer->Root() + u"/notes.txt"_s));
    // The target's content arrives as an ordinary file under the link's name.
    EXPECT_EQ(OnServer(u"old/home.html"_s), QByteArray("<p>home</p>\n"));
    EXPECT_TRUE(run.statuses.contains(u"Not sent:/notes.txt"_s)) << Log();
    ExpectNamedAtTheEnd({ u"/notes.txt (a link to a file outside the site folder)"_s });
}

TEST_F(UploadQueueSite, ANameThatIsNotUtf8IsNamedAtTheEnd)
{
    local.makeFolder(u"site/menu"_s);
    // Raw bytes are needed: a lone E9 before a dot is an incomplete UTF-8 sequence, and FF and FE
    // never occur in UTF-8. The dot also ends the hex escape, which would swallow a following hex
    // digit.
    const QList<QByteArray> names { QFile::encodeName(local.path()) + "/site/caf\xe9.html",
                                    QFile::encodeName(local.path()) + "/site/menu/\xff\xfe.html" };
    for (const QByteArray &name : names) {
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x\n", 2), 2);
        ::close(fd);
    }
    // The temporary folder cannot name these files to remove them.
    const auto cleanUp = qScopeGuard([&] {
        for (const QByteArray &name : names)
            ::unlink(name.constData());
    });
    Age(Site(), 600);
    EXPECT_EQ(Publish(), (QStringList { u"/about.html"_s, u"/index.html"_s })) << Log();
    // Each offending byte is reported as a backslash, x and two capital hex digits, so byte E9
    // after "caf" reads caf\xE9.
    ExpectNamedAtTheEnd({ u"/caf\\xE9.html (the name is not UTF-8"_s, u"/menu/\\xFF\\xFE.html"_s });
    EXPECT_EQ(QDir(peer->Root()).entryList(QDir::Files), (QStringList { u"about.html"_s, u"index.html"_s }));
    EXPECT_TRUE(QDir(peer->Root() + u"/menu"_s).isEmpty());
}
