// How much of the program's own memory checking an update's signature takes. Makes an update of
// about 300 MB (a real zip of a program folder with a file of random bytes, stored, as a release
// that does not compress), signs it with an Ed25519 key made for the run and checks it with
// UpdateInstaller::VerifySignature while a second thread samples the private memory (RssAnon in
// /proc/self/status) and the shared memory (RssShmem): the check runs on a sealed copy of the file
// in a memory file, whose pages are shared memory and so show there, as large as the update. The
// baseline, from the same run, is `openssl pkeyutl -verify -rawin` on the
// same file: its peak resident memory (it reads the file whole) and its time. The check must pass,
// the same file with one byte changed must be refused, and the peak above the level before the
// check must stay within 64 MB; otherwise the program exits non-zero.
//
//   bench_update [megabytes]   (default 300)

#include "bench/support/LoadAverage.h"
#include "update/UpdateInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kTargetMB = 64;
constexpr qint64 kMB = 1024 * 1024;

bool run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A field of /proc/self/status in kB, read without allocating.
qint64 statusKB(const char *field)
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    const char *at = std::strstr(text, field);
    return at ? std::atoll(at + std::strlen(field)) : -1;
}

qint64 privateKB()
{
    return statusKB("RssAnon:");
}

qint64 sharedKB()
{
    return statusKB("RssShmem:");
}

struct Peaks
{
    qint64 privateKB = 0;
    qint64 sharedKB = 0;
};

// The peaks of RssAnon and RssShmem while `work` runs, sampled every millisecond and once after.
template<typename Work> Peaks peakKB(Work work)
{
    std::atomic<bool> done { false };
    std::atomic<qint64> peakPrivate { privateKB() };
    std::atomic<qint64> peakShared { sharedKB() };
    const auto sample = [&] {
        const qint64 nowPrivate = privateKB();
        if (nowPrivate > peakPrivate)
            peakPrivate = nowPrivate;
        const qint64 nowShared = sharedKB();
        if (nowShared > peakShared)
            peakShared = nowShared;
    };
    std::thread sampler([&] {
        while (!done) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    sampler.join();
    sample();
    return { peakPrivate.load(), peakShared.load() };
}

// A program folder whose resources hold `megabytes` of random bytes, zipped as it is (stored).
QString makeUpdate(const QString &root, qint64 megabytes)
{
    const QString top = root + u"/staging/pagelark-1.1"_s;
    QDir().mkpath(top + u"/bin"_s);
    QDir().mkpath(top + u"/share/pagelark/resources"_s);
    QFile program(top + u"/bin/pagelark"_s);
    if (!program.open(QIODevice::WriteOnly) || program.write("#!/bin/sh\necho Pagelark 1.1\n") < 0)
        return {};
    program.close();
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    QFile version(top + u"/share/pagelark/version"_s);
    if (!version.open(QIODevice::WriteOnly) || version.write("1.1\n") < 0)
        return {};
    QFile bulk(top + u"/share/pagelark/resources/bulk.bin"_s);
    if (!bulk.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(kMB, '\0');
    QRandomGenerator generator(300);
    for (qint64 i = 0; i < megabytes; ++i) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (bulk.write(block) != block.size())
            return {};
    }
    bulk.close();
    const QString archive = root + u"/update.zip"_s;
    if (!run(u"zip"_s, { u"-q"_s, u"-0"_s, u"-r"_s, archive, u"pagelark-1.1"_s }, root + u"/staging"_s))
        return {};
    QDir(root + u"/staging"_s).removeRecursively();
    return archive;
}

// Flips one byte in the middle of the file, in place.
bool flipMiddleByte(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(file.size() / 2))
        return false;
    char byte = 0;
    if (file.read(&byte, 1) != 1 || !file.seek(file.size() / 2))
        return false;
    byte = char(byte ^ 0x01);
    return file.write(&byte, 1) == 1;
}

struct ChildRun
{
    bool ok = false;
    qint64 peakKB = 0; // the child's peak resident memory
    qint64 ms = 0;
};

ChildRun runMeasured(const QStringList &arguments)
{
    QList<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded << QFile::encodeName(argument);
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.ms = timer.elapsed();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKB = usage.ru_maxrss;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 300;
    if (megabytes <= 0 || megabytes * kMB > UpdateInstaller::kLargestUpdate) {
        std::fprintf(stderr, "usage: bench_update [megabytes]   (1 to %lld)\n",
                     static_cast<long long>(UpdateInstaller::kLargestUpdate / kMB));
        return 2;
    }
    PrintLoadAverage("before");
    QTemporaryDir temp;
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString root = temp.path();
    const QString key = root + u"/key.pem"_s;
    const QString publicKey = root + u"/public.pem"_s;
    const QString publicDer = root + u"/public.der"_s;
    const QString archive = makeUpdate(root, megabytes);
    const QString signatureFile = root + u"/update.sig"_s;
    if (archive.isEmpty() || !run(u"openssl"_s, { u"genpkey"_s, u"-algorithm"_s, u"ed25519"_s, u"-out"_s, key }) ||
        !run(u"openssl"_s, { u"pkey"_s, u"-in"_s, key, u"-pubout"_s, u"-out"_s, publicKey }) ||
        !run(u"openssl"_s, { u"pkey"_s, u"-in"_s, key, u"-pubout"_s, u"-outform"_s, u"DER"_s, u"-out"_s, publicDer }) ||
        !run(
            u"openssl"_s,
            { u"pkeyutl"_s, u"-sign"_s, u"-rawin"_s, u"-inkey"_s, key, u"-in"_s, archive, u"-out"_s, signatureFile })) {
        std::fprintf(stderr, "could not make and sign the update\n");
        return 1;
    }
    QFile der(publicDer);
    QFile signatureBytes(signatureFile);
    if (!der.open(QIODevice::ReadOnly) || !signatureBytes.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "could not read the key or the signature\n");
        return 1;
    }
    UpdateInstaller::SetPublicKeyForTests(der.readAll().right(32));
    const QString signature = QString::fromLatin1(signatureBytes.readAll().toBase64());
    const qint64 archiveBytes = QFile(archive).size();
    std::printf("update: %.1f MB zip\n", double(archiveBytes) / double(kMB));

    // The baseline first, so that both find the file in the page cache.
    const ChildRun baseline = runMeasured({ u"openssl"_s, u"pkeyutl"_s, u"-verify"_s, u"-rawin"_s, u"-pubin"_s,
                                            u"-inkey"_s, publicKey, u"-in"_s, archive, u"-sigfile"_s, signatureFile });

    bool accepted = false;
    QString reason;
    const qint64 before = privateKB();
    const qint64 sharedBefore = sharedKB();
    QElapsedTimer timer;
    timer.start();
    const Peaks peak =
        peakKB([&] { accepted = UpdateInstaller::VerifySignature(FolderItem(archive), signature, reason); });
    const qint64 ms = timer.elapsed();
    const qint64 aboveMB = (peak.privateKB - before + 1023) / 1024;
    const qint64 sharedAboveMB = (peak.sharedKB - sharedBefore + 1023) / 1024;

    bool refusedTampered = false;
    qint64 tamperedPeak = 0;
    if (flipMiddleByte(archive)) {
        QString tamperedReason;
        const qint64 tamperedBefore = privateKB();
        tamperedPeak = peakKB([&] {
                           refusedTampered =
                               !UpdateInstaller::VerifySignature(FolderItem(archive), signature, tamperedReason);
                       }).privateKB -
            tamperedBefore;
    }

    std::printf("private memory before the check: %lld MB\n", static_cast<long long>(before / 1024));
    std::printf("check: %s in %lld ms; the same file with one byte changed: %s (peak %lld MB above)\n",
                accepted ? "accepted" : "REFUSED", static_cast<long long>(ms), refusedTampered ? "refused" : "ACCEPTED",
                static_cast<long long>((tamperedPeak + 1023) / 1024));
    std::printf("baseline openssl pkeyutl -verify -rawin: %s in %lld ms, peak resident memory %lld MB\n",
                baseline.ok ? "verified" : "FAILED", static_cast<long long>(baseline.ms),
                static_cast<long long>(baseline.peakKB / 1024));
    std::printf("peak private memory while verifying a %lld MB update: %lld MB (target: at most %lld)\n",
                static_cast<long long>(megabytes), static_cast<long long>(aboveMB), static_cast<long long>(kTargetMB));
    // Not the program's own memory, yet memory all the same while an update is checked and unpacked.
    std::printf("peak shared memory (the sealed copy, RssShmem) while verifying a %lld MB update: %lld MB "
                "(no target: as large as the update, in RAM, given back when the check or the run ends)\n",
                static_cast<long long>(megabytes), static_cast<long long>(sharedAboveMB));
    PrintLoadAverage("after");
    UpdateInstaller::SetPublicKeyForTests({});
    if (!accepted)
        std::fprintf(stderr, "the signed update was refused: %s\n", qPrintable(reason));
    if (!refusedTampered)
        std::fprintf(stderr, "the changed update was not refused\n");
    return accepted && refusedTampered && aboveMB <= kTargetMB && (tamperedPeak + 1023) / 1024 <= kTargetMB ? 0 : 1;
}
