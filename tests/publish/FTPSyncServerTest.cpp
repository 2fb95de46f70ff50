#include "publish/FTPGMTOffset.h"
#include "publish/FTPSync.h"
#include "publish/PublishRules.h"
#include "publish/UploadQueue.h"

#include "framework/Alerts.h"
#include "ftp/ListAction.h"
#include "tests/ftp/PureFtpdServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/publish/PublishRun.h"
#include "tests/publish/SiteFiles.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <utime.h>

using namespace Qt::StringLiterals;
using namespace SiteFiles;

namespace {

// A test gets its own server, folder and sync object, but the publishes within one test share
// them. That is what lets a second publish find the files of the first.
class FTPSyncServer : public testing::Test
{
protected:
    PureFtpdServer server;
    TempFolder local;
    FTPSync sync;
    QStringList statuses;
    QStringList events;
    // Records the alerts raised during a run, so that a test can check their number and text.
    ScopedRecordingAlerts alerts;

    void SetUp() override
    {
        // Skipping here keeps the test body from running, so the tests need no check of their own
        // for a missing server.
        if (const QString missing = PureFtpdServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        sync.SetTimeout(20);
        // Connects the callbacks to the two lists. A test that replaces sync.onUpdateStatus later
        // must append to statuses itself, or Publish and Log have nothing to read.
        WriteDownRun(sync, statuses, events);
    }

    // SetClockOffset and SetLoginFolder are called before this, as the tests that use them show.
    void StartServer()
    {
        const QString error = server.Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // A site made ten minutes ago: folders, non-ASCII names, CR LF and binary files, ".htaccess",
    // a hidden file and a link to a folder outside the site.
    QString MakeSite()
    {
        // Eight files are written into the site and seven of them are published: ".hidden" stays
        // home and the link is not followed. The counts of 7 in the tests rest on this list, so a
        // file added here changes them.
        local.write(u"site/index.html"_s, "<html>\n<body>Home</body>\n</html>\n");
        local.write(u"site/windows.html"_s, "<p>made\r\non\r\nWindows</p>\r\n");
        local.write(u"site/Café Menü/Über uns.html"_s, "<p>über</p>\n");
        // The mixed CR and LF bytes at the end would be altered by a transfer that converts line
        // ends, and the comparison would then fail.
        local.write(u"site/images/logo.png"_s, RandomBytes(90000, 1) + "\r\n\r\r\n\n");
        local.write(u"site/images/deep/er/a.css"_s, "body{}\n");
        local.write(u"site/empty.txt"_s, "");
        local.write(u"site/.htaccess"_s, "Options -Indexes\n");
        local.write(u"site/.hidden"_s, "not for the server\n");
        local.write(u"secret/passwords.txt"_s, "outside the site\n");
        EXPECT_TRUE(QFile::link(local.file(u"secret"_s), local.file(u"site/outside"_s)));
        // Ageing comes last because writing a file gives it the current date. Ten minutes is
        // enough to keep the files older than their stored copies even where a listing shows whole
        // minutes.
        Age(local.file(u"site"_s), 600);
        return local.file(u"site"_s);
    }

    // Runs one publish to the end, Done or not; returns the remote paths stored.
    QStringList Publish(const QString &remote, bool secure = false, const QString &pin = {})
    {
        // Both lists must be empty before the run starts: the wait below ends at the first event,
        // so one left from an earlier publish would end it at once.
        statuses.clear();
        events.clear();
        // Set on each call, so a publish without a pin does not keep the one from the call before.
        sync.SetPinnedFingerprint(pin);
        sync.SyncFolders(remote, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, server.User(), server.Password(),
                         secure, server.Port());
        // A failure event ends the wait as well, so callers check events themselves before they
        // trust the result.
        const bool ended = WaitFor([&] { return !events.isEmpty(); }, 60000);
        EXPECT_TRUE(ended) << statuses.join(u"\n"_s).toStdString();
        return UploadedPaths(statuses);
    }

    QString Log() const { return (events + statuses).join(u"\n"_s); }
};

} // namespace

TEST_F(FTPSyncServer, FirstPublishMirrorsTheSiteAndASecondSendsNothing)
{
    StartServer();
    const QString site = MakeSite();
    // An empty remote path puts the site straight into the server's root here, which is why the
    // checks below look there.
    const QStringList first = Publish(QString());
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    // Diff gives an empty text when the folders match. It is told to pass over the two names that
    // stay home, so the next two lines have to check that they are absent.
    EXPECT_EQ(Diff(site, server.Root(), { u".hidden"_s, u"outside"_s }), QString());
    EXPECT_FALSE(QFileInfo::exists(server.Root() + u"/.hidden"_s));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + u"/outside"_s));
    EXPECT_TRUE(QFileInfo::exists(server.Root() + u"/.htaccess"_s));
    EXPECT_EQ(first.size(), 7) << first.join(u' ').toStdString();
    // The clock marker is gone again.
    EXPECT_TRUE(QDir(server.Root()).entryList({ u".wd*"_s }, QDir::Hidden | QDir::Files).isEmpty());

    // The stored copies have the same sizes and later dates than the local files, so no file
    // qualifies for sending.
    EXPECT_EQ(Publish(QString()), QStringList()) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s });

    // One page touched, one changed at the same size: exactly those two go up.
    Age(local.file(u"site/index.html"_s), -5);
    QFile changed(local.file(u"site/Café Menü/Über uns.html"_s));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    // "ü" and "Ü" both take two bytes in UTF-8, so the page stays at 13 bytes and its new date
    // alone gives the change away.
    changed.write("<p>ÜBER</p>\n");
    changed.close();
    EXPECT_EQ(Publish(QString()), (QStringList { u"/Café Menü/Über uns.html"_s, u"/index.html"_s }))
        << Log().toStdString();
    EXPECT_EQ(Diff(site, server.Root(), { u".hidden"_s, u"outside"_s }), QString());
}

TEST_F(FTPSyncServer, PublishesOverTLSWithAPinnedCertificateOnly)
{
    StartServer();
    const QString site = MakeSite();
    // Without a pin the certificate is refused and the run ends at the login. The refused
    // fingerprint is kept, so a caller can pin it and try again, as the second publish does.
    Publish(u"/"_s, true);
    EXPECT_EQ(events, QStringList { u"LoginFailed"_s });
    EXPECT_EQ(sync.RefusedFingerprint(), server.Fingerprint());
    EXPECT_TRUE(statuses.last().startsWith(u"Login Failed: "_s)) << Log().toStdString();
    EXPECT_TRUE(QDir(server.Root()).isEmpty());

    Publish(u"/"_s, true, server.Fingerprint());
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_TRUE(sync.DataProtected());
    EXPECT_EQ(Diff(site, server.Root(), { u".hidden"_s, u"outside"_s }), QString());
}

namespace {

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one from FTPSyncServer.
class ShiftedClock : public FTPSyncServer, public testing::WithParamInterface<int>
{
};

} // namespace

// A server clock that is off breaks date comparison in two ways. With the server 7 hours behind,
// fresh copies look older than the local files and all would be sent again; with it 5:30 ahead, an
// edited file looks older than its copy and would be missed. The second and third publish cover
// these two.
TEST_P(ShiftedClock, SendsExactlyTheChangedFiles)
{
    server.SetClockOffset(GetParam());
    StartServer();
    const QString site = MakeSite();
    EXPECT_EQ(Publish(QString()).size(), 7) << Log().toStdString();
    // The offset is what must be added to server time, so its sign is the reverse of the
    // parameter: 19800 seconds ahead gives -5.5 hours, 25200 seconds behind gives 7.
    EXPECT_DOUBLE_EQ(sync.GMTOffset(), -GetParam() / 3600.0);
    EXPECT_EQ(Publish(QString()), QStringList()) << Log().toStdString();

    Age(local.file(u"site/images/deep/er/a.css"_s), -5);
    QFile changed(local.file(u"site/index.html"_s));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    // "HOME" is as long as "Home", so the size cannot reveal this change.
    changed.write("<html>\n<body>HOME</body>\n</html>\n");
    changed.close();
    EXPECT_EQ(Publish(QString()), (QStringList { u"/images/deep/er/a.css"_s, u"/index.html"_s }))
        << Log().toStdString();
    EXPECT_EQ(Diff(site, server.Root(), { u".hidden"_s, u"outside"_s }), QString());
}

INSTANTIATE_TEST_SUITE_P(Offsets, ShiftedClock, testing::Values(5 * 3600 + 1800, -7 * 3600));

TEST_F(FTPSyncServer, ARelativeRemoteFolderLiesUnderTheLoginFolder)
{
    server.SetLoginFolder(u"home"_s);
    StartServer();
    const QString site = MakeSite();
    QDir().mkpath(server.Root() + u"/home/www"_s);
    // The test process made the folder, so it is handed over before the server has to store files
    // in it.
    server.GiveToServer(server.Root() + u"/home/www"_s);
    Publish(u"www"_s);
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    // The relative "www" is joined to the login folder, and the status lines carry the joined path
    // too. The check on "/www" below rules out that it was taken from the root.
    EXPECT_EQ(sync.ResolvedPath(), u"/home/www"_s);
    EXPECT_EQ(Diff(site, server.Root() + u"/home/www"_s, { u".hidden"_s, u"outside"_s }), QString());
    EXPECT_FALSE(QFileInfo::exists(server.Root() + u"/www"_s));
    EXPECT_TRUE(statuses.contains(u"File uploaded:/home/www/index.html"_s)) << Log().toStdString();
}

TEST_F(FTPSyncServer, AMissingRemoteFolderEndsTheRun)
{
    StartServer();
    MakeSite();
    Publish(u"/no/such/folder"_s);
    // A remote folder that does not exist is an error that ends the run. The connection is closed
    // and the sync object is idle again afterwards.
    EXPECT_EQ(events, QStringList { u"RunDisconnected"_s });
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().startsWith(u"Protocol Error: "_s)) << Log().toStdString();
    EXPECT_FALSE(sync.IsConnected());
    EXPECT_TRUE(sync.IsIdle());
}

TEST_F(FTPSyncServer, NamesAreMatchedExactly)
{
    StartServer();
    MakeSite();
    // A newer file of the same size whose name differs only in case is another file.
    QFile other(server.Root() + u"/Index.html"_s);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // This copy has the 33 bytes of index.html and a later date. If names were matched without
    // regard to case, it would pass for a current copy and index.html would not be sent.
    other.write(QByteArray(QFileInfo(local.file(u"site/index.html"_s)).size(), 'x'));
    other.close();
    server.GiveToServer(other.fileName());
    Publish(u"/"_s);
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    // The size of a file that does not exist is 0, so equal sizes show that index.html was stored
    // beside "Index.html".
    EXPECT_EQ(QFile(server.Root() + u"/index.html"_s).size(), other.size());
    EXPECT_TRUE(statuses.contains(u"File uploaded:/index.html"_s));
}

TEST_F(FTPSyncServer, AFlatSiteWithNothingChangedEndsTheRun)
{
    StartServer();
    // The walk starts from the listing the clock probe took; with no folders and nothing changed it
    // has nothing to send at all and must still end.
    local.write(u"site/index.html"_s, "<p>home</p>\n");
    local.write(u"site/about.html"_s, "<p>about</p>\n");
    Age(local.file(u"site"_s), 600);
    EXPECT_EQ(Publish(u"/"_s).size(), 2) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    // A walk that failed to end would leave events empty, and the wait in Publish would run out.
    EXPECT_EQ(Publish(u"/"_s), QStringList()) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_TRUE(sync.IsIdle());
}

TEST_F(FTPSyncServer, FoldersDifferingOnlyInCaseKeepTheirOwnFiles)
{
    StartServer();
    // pure-ftpd on a Linux file system is case-sensitive: "Blog" and "blog" are two folders.
    local.write(u"site/Blog/page.html"_s, "<p>the Blog folder</p>\n");
    // The pages are 23 and 31 bytes long, so a page stored in the wrong folder cannot pass for the
    // right one.
    local.write(u"site/blog/page.html"_s, "<p>the blog folder, longer</p>\n");
    Age(local.file(u"site"_s), 600);
    EXPECT_EQ(Publish(u"/"_s), (QStringList { u"/Blog/page.html"_s, u"/blog/page.html"_s })) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(Diff(local.file(u"site"_s), server.Root()), QString());

    // Both pages change; the walk lists and stores in one folder right after the other.
    local.write(u"site/Blog/page.html"_s, "<p>the Blog folder, edited</p>\n");
    local.write(u"site/blog/page.html"_s, "<p>blog, edited</p>\n");
    // The first publish stored its copies moments ago. A date five seconds ahead makes the pages
    // newer than those copies even if all this happens within one second.
    Age(local.file(u"site/Blog/page.html"_s), -5);
    Age(local.file(u"site/blog/page.html"_s), -5);
    EXPECT_EQ(Publish(u"/"_s), (QStringList { u"/Blog/page.html"_s, u"/blog/page.html"_s })) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(Diff(local.file(u"site"_s), server.Root()), QString());
}

TEST_F(FTPSyncServer, FolderNamesAServerCouldReadAsPatternsKeepTheirOwnFiles)
{
    StartServer();
    // Folders are listed by path where that is safe; these names must not list a neighbour instead.
    const QStringList folders { u"x1"_s, u"x[1]"_s, u"x?"_s, u"x*"_s, u"x 1"_s };
    // Sizes run from 10 to 14 bytes and the letters from a to e, so no page can be mistaken for
    // another folder's.
    for (int i = 0; i < folders.size(); ++i)
        local.write(u"site/"_s + folders[i] + u"/page.html"_s, QByteArray(10 + i, char('a' + i)));
    Age(local.file(u"site"_s), 600);
    EXPECT_EQ(Publish(u"/"_s).size(), folders.size()) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    // Read as a pattern, "x[1]" matches the folder "x1". Its 10-byte page would then be compared
    // with the local 11 bytes, and the page would be sent again.
    EXPECT_EQ(Publish(u"/"_s), QStringList()) << Log().toStdString();

    // Same sizes, newer dates: each folder's page goes up into that folder.
    QStringList expected;
    for (int i = 0; i < folders.size(); ++i) {
        local.write(u"site/"_s + folders[i] + u"/page.html"_s, QByteArray(10 + i, char('A' + i)));
        Age(local.file(u"site/"_s + folders[i] + u"/page.html"_s), -5);
        expected << u"/"_s + folders[i] + u"/page.html"_s;
    }
    // The lists are compared in order, and folders is not in sorted order: by character code "x 1"
    // comes first and "x[1]" last.
    expected.sort();
    EXPECT_EQ(Publish(u"/"_s), expected) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(Diff(local.file(u"site"_s), server.Root()), QString());
}

TEST_F(FTPSyncServer, ALeadingBlankNameNeverOverwritesAnotherFile)
{
    StartServer();
    MakeSite();
    local.write(u"site/ blank.html"_s, "blank\n");
    QFile existing(server.Root() + u"/_blank.html"_s);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me\n");
    existing.close();
    // The server gets the file, so file rights are not what keeps it unchanged. It survives
    // because the page goes up under its own name, blank included.
    server.GiveToServer(existing.fileName());
    Publish(u"/"_s);
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    QFile kept(server.Root() + u"/_blank.html"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me\n"));
    QFile renamed(server.Root() + u"/ blank.html"_s);
    ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
    EXPECT_EQ(renamed.readAll(), QByteArray("blank\n"));
    EXPECT_TRUE(statuses.contains(u"File uploaded:/ blank.html"_s)) << Log().toStdString();
}

TEST_F(FTPSyncServer, AServerThatStopsAnsweringEndsInTheTimeOutText)
{
    StartServer();
    MakeSite();
    // A short limit, since this test has to wait for it to run out.
    sync.SetTimeout(2);
    bool frozen = false;
    sync.onUpdateStatus = [&](const QString &text) {
        statuses << text;
        // Waiting for the first upload puts the stop in the middle of a run, after login and with
        // files left to send. While Freeze catches nothing, frozen stays false and the next upload
        // tries again.
        if (!frozen && text.startsWith(u"File uploaded:"_s))
            frozen = server.Freeze() > 0;
    };
    Publish(u"/"_s);
    ASSERT_TRUE(frozen);
    // A stop that caught no session holding our connection stopped nothing the run waits on.
    ASSERT_GT(server.FrozenServing(), 0) << Log().toStdString();
    // Only a server that stayed stopped is one that stopped answering; one whose session went
    // (ended, or killed from outside) is another case.
    if (!server.StillFrozen())
        GTEST_SKIP() << "the server's session did not stay stopped (" << server.ServingStates().toStdString()
                     << "): " << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"RunDisconnected"_s });
    EXPECT_TRUE(statuses.last().startsWith(FTPSync::kTimedOut())) << Log().toStdString();
    EXPECT_FALSE(sync.IsConnected());
}

TEST_F(FTPSyncServer, NamesThatCannotBeOneRemoteComponentStayHome)
{
    StartServer();
    MakeSite();
    // FTP commands end at a line break, so a name holding CR or LF would cut its own command
    // short. One such name lies in the site's root and one in a subfolder.
    local.write(u"site/two\nlines.html"_s, "x\n");
    local.write(u"site/images/carriage\rreturn.png"_s, "x\n");
    Publish(u"/"_s);
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    EXPECT_EQ(statuses.filter(u"Not sent, the name cannot be used on a server:"_s).size(), 2);
    // Nothing else arrived: every name on the server is one of the site's safe names.
    EXPECT_EQ(Diff(local.file(u"site"_s), server.Root(),
                   { u".hidden"_s, u"outside"_s, u"two\nlines.html"_s, u"carriage\rreturn.png"_s }),
              QString());
    EXPECT_FALSE(QFileInfo::exists(server.Root() + u"/two\nlines.html"_s));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + u"/images/carriage\rreturn.png"_s));
}

TEST_F(FTPSyncServer, ALocalFolderThatGoesAwayStopsTheWalk)
{
    StartServer();
    MakeSite();
    bool removed = false;
    sync.onUpdateStatus = [&](const QString &text) {
        statuses << text;
        // Removing the folder inside the callback makes it vanish between two files of a walk that
        // is already under way.
        if (!removed && text.startsWith(u"File uploaded:"_s))
            removed = QDir(local.file(u"site/images"_s)).removeRecursively();
    };
    Publish(u"/"_s);
    ASSERT_TRUE(removed);
    EXPECT_EQ(events, QStringList { u"RunDisconnected"_s });
    EXPECT_EQ(statuses.last(), FTPSync::kPublishingFailed());
    // The folder held two files, yet the user gets a single alert for the whole run.
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, UploadQueue::kErrorWhileUploadingFilesToYourFtpServer());
    EXPECT_FALSE(sync.IsConnected());
}

TEST_F(FTPSyncServer, PublishEntireSiteSendsEveryFileWithoutListing)
{
    StartServer();
    MakeSite();
    EXPECT_EQ(Publish(u"/"_s).size(), 7);
    // The first publish left current copies of all files, so without this flag the second would
    // send none.
    sync.doPublishAllFiles = true;
    EXPECT_EQ(Publish(u"/"_s).size(), 7) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s });
}

TEST_F(FTPSyncServer, AMarkerThatCannotBeRemovedIsNamedAndNothingWaitsForIt)
{
    StartServer();
    MakeSite();
    QString marker;
    // Watches for the moment when the clock probe is the current sequence and a listing its
    // current action. The test on marker lets the body run once, even if progress is reported
    // again while stopping.
    sync.onProgressChange = [&](const QString &, const QString &) {
        const auto probe = std::dynamic_pointer_cast<FTPGMTOffset>(sync.CurrentSequence());
        if (!marker.isEmpty() || !probe || !std::dynamic_pointer_cast<ListAction>(sync.CurrentAction()))
            return;
        // The marker is stored and being listed when the server goes away, and the user stops.
        marker = probe->MarkerPath();
        // The server has to go first: over a live connection the marker could still be removed.
        server.Stop();
        sync.DisconnectFromServer();
    };
    // Started directly and not through Publish, which waits for an event; a stop by the user
    // brings none, as the last check shows.
    sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, server.User(), server.Password(), false,
                     server.Port());
    WaitFor([&] { return !marker.isEmpty() || !events.isEmpty(); }, 30000);
    ASSERT_FALSE(marker.isEmpty()) << Log().toStdString();
    EXPECT_FALSE(sync.IsWorking());
    // Removal of the marker goes on apart from the run, which is already over at this point. The
    // status line about it can be read once no removal is left.
    ASSERT_TRUE(WaitFor([] { return FTPSync::ProbeRemovalsUnderWay() == 0; }, 60000)) << Log().toStdString();
    ASSERT_FALSE(statuses.isEmpty());
    // Stopped by the user, whose window says so: the line names only the marker.
    QString before;
    EXPECT_TRUE(NamesALeftMarker(statuses.last(), &before)) << Log().toStdString();
    EXPECT_EQ(before, QString());
    EXPECT_TRUE(statuses.last().contains(marker)) << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(server.Root() + marker));
    EXPECT_TRUE(events.isEmpty()) << Log().toStdString();
}
