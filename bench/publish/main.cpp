// Publishes a generated site (default 2,000 files in 40 folders) to a local pure-ftpd with FTPSync,
// first to an empty folder and then again with nothing changed, and times each next to lftp's
// "mirror -R" and "mirror -R --only-newer" of the same folder to the same server in the same run.
// Usage: bench_publish [files] [repeats]; the nothing-changed pair runs `repeats` times (default 5),
// alternating, and the medians are compared, as the machine may be busy with other work. lftp is set
// to do the same work per file as FTPSync (see LftpPeer.h); the commands each sends per file are
// counted on one more, untimed, run of each and printed. Every run must leave a tree identical to the
// site, and the nothing-changed runs of FTPSync must send no file.
#include "bench/support/CommandCounter.h"
#include "bench/support/LftpPeer.h"
#include "bench/support/LoadAverage.h"
#include "publish/FTPSync.h"
#include "publish/PublishRules.h"
#include "tests/ftp/PureFtpdServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFolders = 40;

qint64 MakeSite(const QString &root, int files)
{
    QRandomGenerator random(42);
    QStringList folders { QString() };
    for (int i = 1; i < kFolders; ++i)
        folders << (i % 4 == 0 ? folders[i / 4] + u"/sub"_s : QString()) + u"/folder"_s + QString::number(i);
    qint64 total = 0;
    for (const QString &folder : std::as_const(folders))
        QDir().mkpath(root + folder);
    // Made an hour ago, as a site exported before it is published.
    const time_t made = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
    const utimbuf times { made, made };
    for (int i = 0; i < files; ++i) {
        const QString folder = folders[i % folders.size()];
        const bool picture = i % 10 == 0;
        const int size = picture ? 50000 + int(random.bounded(200000)) : 500 + int(random.bounded(20000));
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        const QString path = root + folder + u"/file"_s + QString::number(i) + (picture ? u".png"_s : u".html"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return -1;
        file.close();
        ::utime(QFile::encodeName(path).constData(), &times);
        total += size;
    }
    return total;
}

struct Run
{
    double seconds = 0;
    double beforeWalk = 0; // login, folder, listing and clock probe
    int uploaded = 0;
    bool ok = false;
};

// `port` is the server's, or a relay's in front of it.
Run Publish(FTPSync &sync, const PureFtpdServer &server, quint16 port, const QString &site, const QString &remote)
{
    Run run;
    bool ended = false;
    QElapsedTimer clock;
    sync.onUpdateStatus = [&](const QString &text) {
        if (text.startsWith(u"File uploaded:"_s))
            ++run.uploaded;
        else if (text == u"Syncing files..."_s)
            run.beforeWalk = clock.elapsed() / 1000.0;
    };

    sync.onPreventPublishFile = [](const FolderItem &file, const FTPListItem &entry) {
        return PublishRules::PreventPublishFile(file, &entry);
    };
    // A plain event loop, as the program runs: polling processEvents would spin and take the CPU
    // from the server on a busy machine.
    QEventLoop loop;
    QTimer::singleShot(900000, &loop, &QEventLoop::quit);
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    sync.onDone = [&] {
        run.ok = true;
        end();
    };
    sync.onRunDisconnected = end;
    sync.onLoginFailed = [&](const FTPResponsePtr &) { end(); };
    clock.start();
    sync.SyncFolders(remote, FolderItem(site), u"127.0.0.1"_s, server.User(), server.Password(), false, port);
    if (!ended)
        loop.exec();
    run.seconds = clock.elapsed() / 1000.0;
    return run;
}

Run Mirror(const PureFtpdServer &server, quint16 port, const QString &site, const QString &remote, bool onlyNewer)
{
    QProcess lftp;
    lftp.setProcessChannelMode(QProcess::MergedChannels);
    // The same work per file as FTPSync: the file's bytes, no permissions and no time set after.
    const QString script = u"set ftp:ssl-allow no; "_s + LftpSameWorkSettings() +
        u"set net:max-retries 1; open -u \"%1,%2\" -p %3 127.0.0.1; "
        "mirror -R --no-perms --parallel=1 %4 --verbose=1 %5 %6; quit"_s.arg(server.User(), server.Password())
            .arg(port)
            .arg(onlyNewer ? u"--only-newer"_s : QString(), site, remote);
    Run run;
    QElapsedTimer clock;
    clock.start();
    lftp.start(u"lftp"_s, { u"-c"_s, script });
    run.ok = lftp.waitForFinished(900000) && lftp.exitCode() == 0;
    run.seconds = clock.elapsed() / 1000.0;
    const QByteArray output = lftp.readAll();
    run.uploaded = int(output.count("Transferring file"));
    if (!run.ok)
        std::fprintf(stderr, "lftp failed: %s\n", output.constData());
    return run;
}

Run Median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

QString Diff(const QString &a, const QString &b)
{
    QProcess diff;
    diff.start(u"diff"_s, { u"-rq"_s, a, b });
    diff.waitForFinished(60000);
    return diff.exitCode() == 0 ? QString() : QString::fromLocal8Bit(diff.readAllStandardOutput());
}

void Print(const char *what, const Run &run, const QString &diff)
{
    std::printf("%-48s %7.2f s  %5d files sent  %s", what, run.seconds, run.uploaded,
                !run.ok ? "FAILED" : (diff.isEmpty() ? "(tree identical)" : "MISMATCH"));
    if (run.beforeWalk > 0)
        std::printf("  (%.2f s before the walk)", run.beforeWalk);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrintLoadAverage("before");
    const int files = argc > 1 ? qMax(1, atoi(argv[1])) : 2000;
    PureFtpdServer server;
    if (!StartServerForLftp(server))
        return 1;
    for (const QString &folder : { u"/ours"_s, u"/lftp"_s }) {
        QDir().mkpath(server.Root() + folder);
        server.GiveToServer(server.Root() + folder);
    }
    QTemporaryDir work;
    const QString site = work.path() + u"/site"_s;
    const qint64 bytes = MakeSite(site, files);
    if (bytes < 0)
        return 1;
    std::printf("site: %d files, %.1f MB, %d folders; one connection each, binary mode\n", files, bytes / 1048576.0,
                kFolders);

    FTPSync sync;
    sync.SetTimeout(120);
    const Run first = Publish(sync, server, server.Port(), site, u"/ours"_s);
    const Run firstLftp = Mirror(server, server.Port(), site, u"/lftp"_s, false);
    const QString oursDiff = Diff(site, server.Root() + u"/ours"_s);
    const QString lftpDiff = Diff(site, server.Root() + u"/lftp"_s);
    Print("first publish, FTPSync", first, oursDiff);
    Print("first publish, lftp mirror -R (baseline)", firstLftp, lftpDiff);
    const int repeats = argc > 2 ? qMax(1, atoi(argv[2])) : 5;
    std::vector<Run> ours;
    std::vector<Run> theirs;
    for (int i = 0; i < repeats; ++i) {
        // Each goes first in turn.
        if (i % 2 == 0)
            ours.push_back(Publish(sync, server, server.Port(), site, u"/ours"_s));
        theirs.push_back(Mirror(server, server.Port(), site, u"/lftp"_s, true));
        if (i % 2 != 0)
            ours.push_back(Publish(sync, server, server.Port(), site, u"/ours"_s));
    }
    const QString againDiff = Diff(site, server.Root() + u"/ours"_s);
    const QString againLftpDiff = Diff(site, server.Root() + u"/lftp"_s);
    const Run again = Median(ours);
    const Run againLftp = Median(theirs);
    const int sent = std::accumulate(ours.begin(), ours.end(), 0, [](int n, const Run &r) { return n + r.uploaded; });
    Print("nothing changed, FTPSync (median)", again, againDiff);
    Print("nothing changed, lftp --only-newer (median)", againLftp, againLftpDiff);
    std::printf("nothing changed, each run (s): ours");
    for (const Run &run : ours)
        std::printf(" %.3f", run.seconds);
    std::printf("; lftp");
    for (const Run &run : theirs)
        std::printf(" %.3f", run.seconds);
    std::printf("\n");
    std::printf("ratio ours/lftp: first %.2f, nothing changed %.2f (median of %d)\n",
                firstLftp.seconds > 0 ? first.seconds / firstLftp.seconds : 0.0,
                againLftp.seconds > 0 ? again.seconds / againLftp.seconds : 0.0, repeats);

    // What each side sends, from one more first publish and one nothing-changed publish of each
    // through a relay that counts the commands, untimed.
    CommandCounter counter(server.Port());
    if (counter.Port() == 0)
        return 1;
    for (const QString &folder : { u"/ours-counted"_s, u"/lftp-counted"_s }) {
        QDir().mkpath(server.Root() + folder);
        server.GiveToServer(server.Root() + folder);
    }
    FTPSync countedSync;
    countedSync.SetTimeout(120);
    const bool countedOk = Publish(countedSync, server, counter.Port(), site, u"/ours-counted"_s).ok;
    const auto oursFirst = counter.Take();
    const bool countedAgainOk = Publish(countedSync, server, counter.Port(), site, u"/ours-counted"_s).ok;
    const auto oursAgain = counter.Take();
    const bool lftpCountedOk = Mirror(server, counter.Port(), site, u"/lftp-counted"_s, false).ok;
    const auto lftpFirst = counter.Take();
    const bool lftpCountedAgainOk = Mirror(server, counter.Port(), site, u"/lftp-counted"_s, true).ok;
    const auto lftpAgain = counter.Take();
    std::printf("commands sent per file, counted on an untimed run of each (login and folders included):\n");
    std::printf("  first publish, FTPSync:   %s\n", qPrintable(CommandCounter::Describe(oursFirst, files)));
    std::printf("  first publish, lftp:      %s\n", qPrintable(CommandCounter::Describe(lftpFirst, files)));
    std::printf("  nothing changed, FTPSync: %s\n", qPrintable(CommandCounter::Describe(oursAgain, files)));
    std::printf("  nothing changed, lftp:    %s\n", qPrintable(CommandCounter::Describe(lftpAgain, files)));
    PrintLoadAverage("after");

    const bool allOk = std::all_of(ours.begin(), ours.end(), [](const Run &r) { return r.ok; }) &&
        std::all_of(theirs.begin(), theirs.end(), [](const Run &r) { return r.ok; });
    const bool countedAll = countedOk && countedAgainOk && lftpCountedOk && lftpCountedAgainOk &&
        Diff(site, server.Root() + u"/ours-counted"_s).isEmpty() &&
        Diff(site, server.Root() + u"/lftp-counted"_s).isEmpty();
    return first.ok && firstLftp.ok && allOk && countedAll && oursDiff.isEmpty() && againDiff.isEmpty() &&
            lftpDiff.isEmpty() && againLftpDiff.isEmpty() && sent == 0
        ? 0
        : 1;
}
