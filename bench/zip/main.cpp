// Extracts an archive of about 3,000 files and 100 MB made by `zip`, with pagelark_zip and with
// `unzip -q`, and prints both times and their ratio.
// Usage: bench_zip [files] [megabytes]   (defaults 3000 and 100)

#include "zip/archive/ZipArchive.h"
#include "zip/entries/ZipEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool runQuietly(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Half the files compress well (text), half do not (random bytes), in nested folders.
void makeTree(const QString &root, int files, qint64 totalBytes)
{
    QRandomGenerator generator(42);
    const qint64 each = qMax<qint64>(1, totalBytes / files);
    for (int i = 0; i < files; ++i) {
        const QString folder = root + u"/src/d"_s + QString::number(i % 30) + u"/e"_s + QString::number(i % 7);
        QDir().mkpath(folder);
        QByteArray data(each, '\0');
        if (i % 2) {
            for (char &c : data)
                c = char(generator.bounded(256));
        } else {
            const QByteArray line = "Line of page text number " + QByteArray::number(i) + " for the update.\n";
            for (qint64 at = 0; at < each; ++at)
                data[at] = line[at % line.size()];
        }
        QFile file(folder + u"/f"_s + QString::number(i) + u".dat"_s);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
}

QString extractWithPagelark(const QString &archivePath, const QString &dest)
{
    ZipArchive archive;
    if (!archive.Open(FolderItem(archivePath), false, ZipArchive::EncodedAsUnicode(), false, true))
        return archive.ErrorMessage();
    const FolderItem root(dest);
    const int count = archive.EntryCount();
    for (int i = 1; i <= count; ++i) {
        auto entry = archive.Entry(i);
        if (!entry->IsDirectory() && !entry->Extract(entry->MakeDestination(root, false), true, true, false, false))
            return entry->RawPath() + u": "_s + entry->ErrorMessage();
    }
    for (int i = count; i >= 1; --i) {
        auto entry = archive.Entry(i);
        if (entry->IsDirectory() && !entry->Extract(entry->MakeDestination(root, false)))
            return entry->RawPath() + u": "_s + entry->ErrorMessage();
    }
    archive.Close();
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? qMax(1, atoi(argv[1])) : 3000;
    const qint64 megabytes = argc > 2 ? qMax(1, atoi(argv[2])) : 100;
    QTemporaryDir work;
    const QString root = work.path();

    std::printf("Making %d files, %lld MB ...\n", files, static_cast<long long>(megabytes));
    makeTree(root, files, megabytes * 1024 * 1024);
    if (!runQuietly(u"zip"_s, { u"-q"_s, u"-r"_s, u"a.zip"_s, u"src"_s }, root)) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    std::printf("Archive: %lld bytes\n", static_cast<long long>(QFile(root + u"/a.zip"_s).size()));

    // Alternate the two, each time after the disk has caught up, and keep each one's best time.
    QElapsedTimer timer;
    qint64 ours = -1;
    qint64 peer = -1;
    for (int round = 0; round < 3; ++round) {
        QDir(root + u"/ours"_s).removeRecursively();
        QDir(root + u"/peer"_s).removeRecursively();
        QDir().mkpath(root + u"/ours"_s);
        ::sync();
        timer.start();
        const QString failure = extractWithPagelark(root + u"/a.zip"_s, root + u"/ours"_s);
        const qint64 oursNow = timer.elapsed();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "pagelark_zip failed: %s\n", qPrintable(failure));
            return 1;
        }
        ::sync();
        timer.restart();
        if (!runQuietly(u"unzip"_s, { u"-q"_s, u"a.zip"_s, u"-d"_s, u"peer"_s }, root)) {
            std::fprintf(stderr, "unzip failed\n");
            return 1;
        }
        const qint64 peerNow = timer.elapsed();
        ours = ours < 0 ? oursNow : qMin(ours, oursNow);
        peer = peer < 0 ? peerNow : qMin(peer, peerNow);
    }

    std::printf("pagelark_zip: %lld ms (best of 3)\n", static_cast<long long>(ours));
    std::printf("unzip -q:     %lld ms (baseline, best of 3)\n", static_cast<long long>(peer));
    std::printf("ratio:        %.2f (below 1 is faster than unzip)\n", double(ours) / double(qMax<qint64>(1, peer)));
    return 0;
}
