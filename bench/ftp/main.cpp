// Uploads a generated site of N files (default 500: mixed sizes, a few folders) to a local pure-ftpd
// over one connection, then lets lftp's "mirror -R" upload the same folder to the same server, and
// prints both wall times; once in plain FTP and once with explicit TLS (control and data protected).
// lftp is set to do the same work per file as our upload: it sends the file and sets neither its
// permissions nor its modification time afterwards; the commands each sends per file are counted on
// one more, untimed, upload and printed. Every upload must leave a tree identical to the site.
// Usage: bench_ftp [files]
#include "bench/support/CommandCounter.h"
#include "bench/support/LftpPeer.h"
#include "bench/support/LoadAverage.h"
#include "ftp/FTPSocket.h"
#include "tests/ftp/PureFtpdServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

qint64 MakeSite(const QString &root, int files)
{
    QRandomGenerator random(42);
    const QStringList folders = { u""_s, u"images"_s, u"css"_s, u"scripts"_s, u"pages"_s, u"pages/archive"_s };
    qint64 total = 0;
    for (const QString &folder : folders)
        QDir().mkpath(root + u'/' + folder);
    for (int i = 0; i < files; ++i) {
        const QString folder = folders[i % folders.size()];
        // Mostly small pages and styles, some pictures of a few hundred kilobytes.
        const bool picture = i % 10 == 0;
        const int size = picture ? 100000 + int(random.bounded(400000)) : 500 + int(random.bounded(20000));
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        QFile file(root + u'/' + folder + u"/file"_s + QString::number(i) + (picture ? u".png"_s : u".html"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return -1;
        total += size;
    }
    return total;
}

// `port` is the server's, or a relay's in front of it.
double UploadWithFTPSocket(const PureFtpdServer &server, quint16 port, const QString &site, const QString &target,
                           bool tls, bool &ok)
{
    FTPSocket socket;
    socket.SetTimeout(60);
    if (tls) {
        socket.SetConnectionType(3);
        socket.SetPinnedFingerprint(server.Fingerprint());
    }
    bool done = false;
    ok = false;
    socket.onLoggedIn = [&] { socket.UploadFolder(FolderItem(site), target, true, false); };
    socket.onDirectoryComplete = [&](const QString &, const FolderItem &, bool, bool, bool) {
        ok = true;
        done = true;
    };
    const auto fail = [&](const FTPResponsePtr &reply) {
        std::fprintf(stderr, "FTPSocket failed: %s\n", reply ? qPrintable(reply->Text()) : "(no reply)");
        done = true;
    };
    socket.onLoginFailed = fail;
    socket.onProtocolError = fail;
    socket.onTCPError = [&](int code) {
        std::fprintf(stderr, "FTPSocket socket error %d\n", code);
        done = true;
    };
    socket.onTimedOut = [&](const FTPCommandPtr &, const FTPResponsePtr &) { done = true; };
    QElapsedTimer clock;
    clock.start();
    socket.Login(u"127.0.0.1"_s, port, server.User(), server.Password());
    QDeadlineTimer deadline(600000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return clock.elapsed() / 1000.0;
}

double UploadWithLftp(const PureFtpdServer &server, quint16 port, const QString &site, const QString &target, bool tls,
                      bool &ok)
{
    QProcess lftp;
    lftp.setProcessChannelMode(QProcess::MergedChannels);
    const QString security = tls ? u"set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
                                   "set ftp:ssl-protect-list yes; set ssl:verify-certificate no; "_s
                                 : u"set ftp:ssl-allow no; "_s;
    const QString script = security + LftpSameWorkSettings() +
        u"set net:max-retries 1; open -u \"%1,%2\" -p %3 127.0.0.1; "
        "mirror -R --no-perms --parallel=1 %4 %5; quit"_s.arg(server.User(), server.Password())
            .arg(port)
            .arg(site, target);
    QElapsedTimer clock;
    clock.start();
    lftp.start(u"lftp"_s, { u"-c"_s, script });
    ok = lftp.waitForFinished(600000) && lftp.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "lftp failed: %s\n", lftp.readAll().constData());
    return clock.elapsed() / 1000.0;
}

QString Diff(const QString &a, const QString &b)
{
    QProcess diff;
    diff.start(u"diff"_s, { u"-rq"_s, a, b });
    diff.waitForFinished(60000);
    return diff.exitCode() == 0 ? QString() : QString::fromLocal8Bit(diff.readAllStandardOutput());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrintLoadAverage("before");
    const int files = argc > 1 ? qMax(1, atoi(argv[1])) : 500;
    PureFtpdServer server;
    if (!StartServerForLftp(server))
        return 1;
    QTemporaryDir work;
    const QString site = work.path() + u"/site"_s;
    const qint64 bytes = MakeSite(site, files);
    if (bytes < 0)
        return 1;
    std::printf("site: %d files, %.1f MB, 6 folders, one connection each, binary mode\n", files, bytes / 1048576.0);

    bool allOK = true;
    for (const bool tls : { false, true }) {
        const QString mode = tls ? u"tls"_s : u"plain"_s;
        bool oursOK = false;
        bool lftpOK = false;
        const double ours = UploadWithFTPSocket(server, server.Port(), site, u"/ours-"_s + mode, tls, oursOK);
        const double theirs = UploadWithLftp(server, server.Port(), site, u"/lftp-"_s + mode, tls, lftpOK);
        const QString oursDiff = oursOK ? Diff(site, server.Root() + u"/ours-"_s + mode) : u"failed"_s;
        const QString lftpDiff = lftpOK ? Diff(site, server.Root() + u"/lftp-"_s + mode) : u"failed"_s;
        std::printf("%s:\n", tls ? "explicit TLS (AUTH TLS, PROT P)" : "plain FTP");
        std::printf("  FTPSocket.UploadFolder:    %7.2f s  %s\n", ours,
                    oursDiff.isEmpty() ? "(tree identical)" : "MISMATCH");
        std::printf("  lftp mirror -R (baseline): %7.2f s  %s\n", theirs,
                    lftpDiff.isEmpty() ? "(tree identical)" : "MISMATCH");
        std::printf("  ratio ours/lftp: %.2f\n", theirs > 0 ? ours / theirs : 0.0);
        allOK = allOK && oursOK && lftpOK && oursDiff.isEmpty() && lftpDiff.isEmpty();
    }

    // What each side sends, from one more plain upload of each through a relay that counts the
    // commands, untimed; with TLS each sends the same after AUTH TLS, PBSZ and PROT.
    CommandCounter counter(server.Port());
    if (counter.Port() == 0)
        return 1;
    bool oursOK = false;
    bool lftpOK = false;
    UploadWithFTPSocket(server, counter.Port(), site, u"/ours-counted"_s, false, oursOK);
    const auto ours = counter.Take();
    UploadWithLftp(server, counter.Port(), site, u"/lftp-counted"_s, false, lftpOK);
    const auto theirs = counter.Take();
    std::printf("commands sent per file (plain FTP, counted on an untimed upload; login and folders included):\n");
    std::printf("  FTPSocket: %s\n", qPrintable(CommandCounter::Describe(ours, files)));
    std::printf("  lftp:      %s\n", qPrintable(CommandCounter::Describe(theirs, files)));
    allOK = allOK && oursOK && lftpOK && Diff(site, server.Root() + u"/ours-counted"_s).isEmpty() &&
        Diff(site, server.Root() + u"/lftp-counted"_s).isEmpty();
    PrintLoadAverage("after");
    return allOK ? 0 : 1;
}
