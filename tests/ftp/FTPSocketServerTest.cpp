/*
 * Runs FTPSocket against a real FTP server on this machine and compares the outcome on disk and in
 * the reported events. The fixture starts a server for each test and connects handlers that write
 * to a list. A test then logs in, starts an operation, waits until the socket is idle and only
 * then looks at the results, since operations go on after the call returns. Where the server
 * cannot be run, the tests are skipped. The last test is about the server helper itself and what
 * it leaves behind when stopped.
 */
#include "ftp/FTPSocket.h"

#include "tests/ftp/PureFtpdServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs diff -r and returns its output; empty when the two trees are equal.
QString Diff(const QString &a, const QString &b)
{
    QProcess diff;
    // Error messages of diff go into the same output, so a missing folder shows up in the failure
    // text.
    diff.setProcessChannelMode(QProcess::MergedChannels);
    diff.start(u"diff"_s, { u"-r"_s, a, b });
    // This is also the way out when diff cannot be started. The text is not empty, so the caller
    // sees a difference and not two equal trees.
    if (!diff.waitForFinished(10000))
        return u"diff did not finish"_s;
    const QString output = QString::fromLocal8Bit(diff.readAll());
    // diff exits with 0 for equal trees only. The exit code is added so that the result is never
    // empty for another outcome, even if diff printed nothing.
    return diff.exitCode() == 0 ? QString() : output + u"(exit "_s + QString::number(diff.exitCode()) + u')';
}

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The size is the seed, so a given size yields the same bytes in every run and a failure can
    // be repeated. Two files of equal size would have equal content, which is why the tree below
    // uses different sizes.
    QRandomGenerator generator(size);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The socket is declared after the server and is therefore destroyed before it. Tests read the
// handlers' results from the fields, where failure and listing hold the latest one received.
class FTPSocketServer : public testing::Test
{
protected:
    PureFtpdServer server;
    FTPSocket socket;
    QStringList events;
    FTPResponsePtr failure;
    FTPListingPtr listing;

    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests can
        // rely on a started server.
        if (const QString missing = PureFtpdServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        const QString error = server.Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        socket.SetTimeout(10);
        socket.SetEncoding(QStringConverter::Utf8);
        socket.onLoggedIn = [this] { events << u"LoggedIn"_s; };
        socket.onLoginFailed = [this](const FTPResponsePtr &reply) {
            failure = reply;
            events << u"LoginFailed"_s;
        };
        socket.onProtocolError = [this](const FTPResponsePtr &reply) {
            failure = reply;
            events << u"ProtocolError "_s + (reply ? reply->Text() : QString());
        };
        socket.onTCPError = [this](int code) { events << u"TCPError "_s + QString::number(code); };
        socket.onTimedOut = [this](const FTPCommandPtr &, const FTPResponsePtr &) { events << u"TimedOut"_s; };
        socket.onDirectoryCreated = [this](const QString &path) { events << u"DirectoryCreated "_s + path; };
        socket.onRenameSuccess = [this](const QString &from, const QString &to) {
            events << u"RenameSuccess "_s + from + u' ' + to;
        };
        socket.onDeleteSuccess = [this](const QString &path, bool folder) {
            events << u"DeleteSuccess "_s + path + (folder ? u" folder"_s : u" file"_s);
        };
        socket.onDirectoryComplete = [this](const QString &path, const FolderItem &, bool, bool, bool upload) {
            events << (upload ? u"Uploaded "_s : u"Downloaded "_s) + path;
        };
        socket.onFileComplete = [this](const QString &path, const FolderItem &, const QByteArray &, bool, bool,
                                       bool upload,
                                       bool) { events << (upload ? u"FileUploaded "_s : u"FileDownloaded "_s) + path; };
        socket.onListReceived = [this](const FTPListingPtr &received, bool) {
            listing = received;
            events << u"ListReceived"_s;
        };
    }

    // Returns after a refused login as well, so a test that needs a login checks IsLoggedIn() or
    // the events itself. Without a pin the server's self-signed certificate is refused on a secure
    // connection.
    void LogIn(bool secure, const QString &pin = {})
    {
        socket.SetConnectionType(secure ? 3 : 0);
        socket.SetPinnedFingerprint(pin);
        socket.Login(u"127.0.0.1"_s, server.Port(), server.User(), server.Password());
        // Both outcomes end the wait; waiting for success alone would turn a refused login into a
        // 15 second timeout.
        ASSERT_TRUE(
            WaitFor([&] { return events.contains(u"LoggedIn"_s) || events.contains(u"LoginFailed"_s); }, 15000));
    }

    // Waits until the running operation has ended, whatever its outcome.
    void Finish()
    {
        // On a timeout the events so far are printed, which shows how far the operation got. The
        // ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(WaitFor([&] { return socket.IsIdle(); }, 20000)) << events.join(u" | "_s).toStdString();
    }

    // A small site: text files with Unix line ends, binary files holding CR and LF bytes, a sub-folder.
    QString MakeTree(TempFolder &local)
    {
        local.write(u"site/index.html"_s, "<html>\n<body>Hello</body>\n</html>\n");
        local.write(u"site/style.css"_s, "body { color: red; }\n");
        local.write(u"site/empty.txt"_s, "");
        // The mixed CR and LF bytes at the end are there to be damaged by any conversion of line
        // ends. Random bytes alone would leave that to chance.
        local.write(u"site/logo.png"_s, RandomBytes(70000) + "\r\n\r\r\n\n");
        local.write(u"site/files/report.bin"_s, RandomBytes(250000));
        local.write(u"site/files/deeper/notes.txt"_s, "line 1\nline 2\n");
        local.write(u"site/name with spaces.html"_s, "spaces\n");
        return local.file(u"site"_s);
    }
};

} // namespace

TEST_F(FTPSocketServer, LogsInPlain)
{
    LogIn(false);
    EXPECT_TRUE(socket.IsLoggedIn());
    EXPECT_EQ(socket.CurrentDirectory(), u"/"_s);
}

TEST_F(FTPSocketServer, RefusesAnUnpinnedSelfSignedCertificate)
{
    // No pin is given, so the login must fail before it is complete. The message and
    // RefusedFingerprint() both carry the fingerprint, which is what a later login needs as its
    // pin.
    LogIn(true);
    EXPECT_FALSE(socket.IsLoggedIn());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->Message().contains(server.Fingerprint())) << failure->Message().toStdString();
    EXPECT_EQ(socket.RefusedFingerprint(), server.Fingerprint());
    EXPECT_FALSE(socket.IsConnected());
}

TEST_F(FTPSocketServer, AcceptsAPinnedCertificateAndProtectsData)
{
    LogIn(true, server.Fingerprint());
    ASSERT_TRUE(socket.IsLoggedIn()) << (failure ? failure->Text().toStdString() : std::string());
    EXPECT_TRUE(socket.IsEncrypted());
    EXPECT_TRUE(socket.DataProtected());
    socket.UploadFile(QByteArray("secret\n"), u"/a.txt"_s, true, true);
    Finish();
    socket.ListFiles(u"/"_s, false);
    Finish();
    ASSERT_TRUE(listing) << events.join(u" | "_s).toStdString();
    ASSERT_EQ(listing->Count(), 1);
    EXPECT_EQ(listing->Item(0)->Name(), u"a.txt"_s);
    // "secret\n" has 7 bytes, so the listing shows that the whole content arrived over the
    // protected connection.
    EXPECT_EQ(listing->Item(0)->Size(), 7);
}

TEST_F(FTPSocketServer, MakesRenamesAndRemovesFolders)
{
    LogIn(false);
    // The name is relative and is reported as "/made", joined to the current directory.
    socket.CreateDirectory(u"made"_s);
    Finish();
    socket.Rename(u"/made"_s, u"/renamed"_s);
    Finish();
    EXPECT_TRUE(QDir(server.Root() + u"/renamed"_s).exists());
    // The file makes the folder non-empty, so the removal has to empty it first.
    socket.UploadFile(QByteArray("x"), u"/renamed/inner.txt"_s, false, false);
    Finish();
    socket.Delete(u"/renamed"_s, true);
    Finish();
    // The first event is the login and is left out. Deleting the inner file is not reported by
    // itself; one event stands for the whole folder.
    EXPECT_EQ(events.mid(1),
              QStringList({ u"DirectoryCreated /made"_s, u"RenameSuccess /made /renamed"_s,
                            u"FileUploaded /renamed/inner.txt"_s, u"DeleteSuccess /renamed folder"_s }));
    EXPECT_FALSE(QDir(server.Root() + u"/renamed"_s).exists());
    // Whatever directory changes the operations needed, the current directory afterwards is the
    // one from before.
    EXPECT_EQ(socket.CurrentDirectory(), u"/"_s);
}

TEST_F(FTPSocketServer, UploadsATreeAndDownloadsItBack)
{
    TempFolder local;
    const QString tree = MakeTree(local);
    LogIn(false);
    socket.UploadFolder(FolderItem(tree), u"/binary"_s, true, false);
    Finish();
    EXPECT_EQ(events.value(1), u"Uploaded /binary"_s);
    // This comparison includes the binary files, so a single changed byte would show.
    EXPECT_EQ(Diff(tree, server.Root() + u"/binary"_s), QString());

    socket.UploadFolder(FolderItem(tree), u"/"_s, u"text"_s, true, true);
    Finish();
    // Line ends may be converted in this second upload, which changes CR and LF bytes in binary
    // files. They are removed on both sides, so the comparison covers the text files. The local
    // tree stays without them for the download below.
    QFile::remove(local.file(u"site/logo.png"_s));
    QFile::remove(local.file(u"site/files/report.bin"_s));
    QFile::remove(server.Root() + u"/text/logo.png"_s);
    QFile::remove(server.Root() + u"/text/files/report.bin"_s);
    EXPECT_EQ(Diff(tree, server.Root() + u"/text"_s), QString());

    // This folder does not exist yet; the download has to create it and its sub-folders.
    const QString back = local.file(u"back"_s);
    socket.DownloadDirectory(u"/text"_s, FolderItem(back), false, false);
    Finish();
    EXPECT_EQ(events.last(), u"Downloaded /text"_s);
    EXPECT_EQ(Diff(tree, back), QString());
}

TEST_F(FTPSocketServer, ATextUploadSendsNetworkLineEnds)
{
    TempFolder local;
    // Contains CR LF, a lone CR and a lone LF. The last line has no end, and none may be added.
    const QString file = local.write(u"page.html"_s, "a\r\nb\rc\nd");
    LogIn(false);
    socket.UploadFile(FolderItem(file), u"/page.html"_s, false, false);
    Finish();
    // The server stores text with its own line ends; every kind of local line end became one.
    QFile stored(server.Root() + u"/page.html"_s);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("a\nb\nc\nd"));
}

TEST_F(FTPSocketServer, AFailedDownloadLeavesTheLocalFileAlone)
{
    TempFolder local;
    const QString file = local.write(u"keep.html"_s, "old content");
    LogIn(false);
    socket.DownloadFile(u"/missing.html"_s, FolderItem(file), true, false);
    Finish();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Code(), 550);
    // The old content survives because the local file is not emptied before the server has agreed
    // to send.
    EXPECT_EQ(local.read(u"keep.html"_s), QByteArray("old content"));

    // Written straight into the server's folder, so this part does not depend on an upload.
    QFile remote(server.Root() + u"/there.bin"_s);
    ASSERT_TRUE(remote.open(QIODevice::WriteOnly));
    remote.write(RandomBytes(5000));
    remote.close();
    // Without the reset the 550 from the first download would satisfy the check below.
    failure.reset();
    // The folders in this local path do not exist, so the file cannot be opened. The server has
    // the file, and the failure comes from the local side.
    socket.DownloadFile(u"/there.bin"_s, FolderItem(local.file(u"no/such/folder/there.bin"_s)), true, false);
    Finish();
    ASSERT_TRUE(failure) << events.join(u" | "_s).toStdString();
    EXPECT_TRUE(failure->Message().contains(u"local file"_s)) << failure->Text().toStdString();
    EXPECT_FALSE(events.contains(u"FileDownloaded /there.bin"_s));
}

TEST_F(FTPSocketServer, ResumesAnUploadWithAppend)
{
    TempFolder local;
    const QByteArray content = RandomBytes(30000);
    const QString file = local.write(u"big.bin"_s, content);
    QFile partial(server.Root() + u"/big.bin"_s);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    // The server has the first 12345 of 30000 bytes, so 17655 are still to be sent. Sending
    // everything again with append would give 42345 bytes, and the comparison at the end would
    // fail.
    partial.write(content.left(12345));
    partial.close();
    // The test created this file itself, and the server has to write to it. The files that are
    // merely downloaded do not need this step.
    server.GiveToServer(partial.fileName());
    LogIn(false);
    socket.ResumeUpload(FolderItem(file), u"/big.bin"_s, true, false);
    Finish();
    EXPECT_TRUE(events.contains(u"FileUploaded /big.bin"_s)) << events.join(u" | "_s).toStdString();
    QFile stored(server.Root() + u"/big.bin"_s);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), content);
}

TEST_F(FTPSocketServer, TransfersInActiveMode)
{
    // In active mode the server opens the data connection to the client. It is chosen before the
    // login and tried in both directions, with an upload and a listing.
    socket.SetUsePassive(false);
    LogIn(false);
    socket.UploadFile(QByteArray("active\n"), u"/active.txt"_s, true, false);
    Finish();
    socket.ListFiles(false);
    Finish();
    ASSERT_TRUE(listing) << events.join(u" | "_s).toStdString();
    ASSERT_EQ(listing->Count(), 1);
    EXPECT_EQ(listing->Item(0)->Size(), 7);
}

TEST_F(FTPSocketServer, ResumesADownloadAfterTheLocalBytes)
{
    TempFolder local;
    const QByteArray content = RandomBytes(40000);
    QFile remote(server.Root() + u"/whole.bin"_s);
    ASSERT_TRUE(remote.open(QIODevice::WriteOnly));
    remote.write(content);
    remote.close();
    // The local file holds the first 15000 of 40000 bytes. The remaining 25000 must be added after
    // them, neither replacing them nor repeating them.
    const QString file = local.write(u"whole.bin"_s, content.left(15000));
    LogIn(false);
    socket.ResumeDownload(u"/whole.bin"_s, FolderItem(file), true, false);
    Finish();
    EXPECT_TRUE(events.contains(u"FileDownloaded /whole.bin"_s)) << events.join(u" | "_s).toStdString();
    EXPECT_EQ(local.read(u"whole.bin"_s), content);
}

TEST_F(FTPSocketServer, RunsAQueueThatGoesOnAfterAFailure)
{
    LogIn(false);
    auto queue = MakeFTP<FTPQueue>();
    QStringList seen;
    queue->onDirectoryCreated = [&](const QString &path) { seen << u"made "_s + path; };
    queue->onFileComplete = [&](const QString &path, const FolderItem &, const QByteArray &, bool, bool, bool, bool) {
        seen << u"stored "_s + path;
    };
    queue->onListReceived = [&](const FTPListingPtr &received, bool) {
        seen << u"listed "_s + QString::number(received->Count());
    };
    queue->onProtocolError = [&](const FTPResponsePtr &reply) { seen << u"error "_s + QString::number(reply->Code()); };
    queue->CreateDirectory(u"/pub"_s);
    // The folder exists by now, so the server answers 550. The upload and the listing behind it
    // must still run.
    queue->CreateDirectory(u"/pub"_s);
    queue->UploadFile(QByteArray("<html></html>\n"), u"/pub"_s, u"index.html"_s, false, false);
    queue->ListFiles(u"/pub"_s, false);
    // Results of the single items go to the queue's handlers, and the socket reports the end of
    // the whole queue. It must be the last event.
    socket.onQueueCompleted = [&](const FTPQueuePtr &) { events << u"QueueCompleted"_s; };
    socket.Perform(FTPSequencePtr(queue));
    Finish();
    EXPECT_EQ(seen, QStringList({ u"made /pub"_s, u"error 550"_s, u"stored /pub/index.html"_s, u"listed 1"_s }));
    EXPECT_EQ(events.last(), u"QueueCompleted"_s);
    // The refused second folder is the one error that stays recorded after the run.
    EXPECT_EQ(queue->Errors().size(), 1u);
}

// libfaketime keeps a shared memory and a semaphore for each process it is loaded into, and
// removes them only when that process ends normally; a stopped server leaves neither behind.
TEST(PureFtpdServerClock, AStoppedServerLeavesNothingInSharedMemory)
{
    if (const QString missing = PureFtpdServer::Missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Without the library the server has no shifted clock, and there would be nothing to look for.
    if (!QFileInfo::exists(u"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"_s))
        GTEST_SKIP() << "libfaketime is not installed (Debian package libfaketime)";
    const auto memoryExists = [](qint64 pid) {
        // Opened without O_CREAT, so the check cannot create what it looks for. Any error other
        // than ENOENT counts as existing, so a refused access is not mistaken for a removed
        // object.
        const int descriptor = ::shm_open(PureFtpdServer::ClockMemory(pid).constData(), O_RDONLY, 0);
        if (descriptor >= 0)
            ::close(descriptor);
        return descriptor >= 0 || errno != ENOENT;
    };
    const auto semaphoreExists = [](qint64 pid) {
        // The same rule as for the memory: no O_CREAT, and only ENOENT means that it is gone.
        sem_t *semaphore = ::sem_open(PureFtpdServer::ClockSemaphore(pid).constData(), 0);
        if (semaphore != SEM_FAILED)
            ::sem_close(semaphore);
        return semaphore != SEM_FAILED || errno != ENOENT;
    };
    // Tries one positive and one negative offset, each with a new server and so with a process of
    // its own.
    for (const int offset : { 3600, -7 * 3600 }) {
        SCOPED_TRACE(offset);
        PureFtpdServer server;
        server.SetClockOffset(offset);
        const QString error = server.Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Taken while the server runs, because both names are built from it and are needed again
        // after the stop.
        const qint64 pid = server.ProcessId();
        ASSERT_GT(pid, 0);
        // The names are the ones the library uses while the server runs.
        EXPECT_TRUE(memoryExists(pid));
        // Without these two checks a wrong name would go unnoticed, as it would be absent after
        // the stop as well.
        EXPECT_TRUE(semaphoreExists(pid));
        server.Stop();
        EXPECT_FALSE(memoryExists(pid));
        EXPECT_FALSE(semaphoreExists(pid));
    }
}
