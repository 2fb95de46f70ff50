// On a tree of about 3,000 files and 100 MB: extracts the archive `zip` made of it with
// pagelark_zip, `unzip -q` and `bsdtar -xf` (and checks that our tree is unzip's), then packs the
// tree with ZipThread.Compress and with `zip -r -q -6`, the order of the two sides changing from
// round to round. Prints every packing round, the first one (the first archive a process makes)
// on its own line, the ratio of the slowest round and the medians, with the baselines from the
// same run; checks each archive we made with `unzip -t` and the last one, unpacked by unzip,
// against the tree. The machine's load is printed before and after: figures taken on a busy
// machine say so.
// Usage: bench_zip [files] [megabytes] [rounds]   (defaults 3000, 100 and 5)

#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipThread.h"
#include "zip/archive/messenger.h"
#include "zip/entries/ZipEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Waits without a time limit, so a tool that hangs stops the whole benchmark. A program that
// cannot be started, one that crashes and one that ends with a code other than 0 all give false.
// Calls with relative paths such as a.zip depend on `folder` being the working directory.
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
    // The fixed seed gives the same "random" bytes in every run with the same arguments, so
    // figures from separate runs describe the same tree.
    QRandomGenerator generator(42);
    // The division drops the remainder: 104,857,600 bytes over 3000 files gives 34,952 bytes each,
    // 1,600 bytes short of the total. The lower bound of 1 keeps the files from being empty when
    // there are more files than bytes.
    const qint64 each = qMax<qint64>(1, totalBytes / files);
    for (int i = 0; i < files; ++i) {
        // 30 and 7 share no factor, so the pairs repeat only after 210 files and the default 3000
        // files land in 210 folders of 14 or 15 files. File 31, for instance, goes to d1/e3.
        const QString folder = root + u"/src/d"_s + QString::number(i % 30) + u"/e"_s + QString::number(i % 7);
        QDir().mkpath(folder);
        QByteArray data(each, '\0');
        if (i % 2) {
            for (char &c : data)
                c = char(generator.bounded(256));
        } else {
            // The number of the file is part of the line, so no two text files are equal. The line
            // is repeated and cut off wherever the size is reached.
            const QByteArray line = "Line of page text number " + QByteArray::number(i) + " for the update.\n";
            for (qint64 at = 0; at < each; ++at)
                data[at] = line[at % line.size()];
        }
        QFile file(folder + u"/f"_s + QString::number(i) + u".dat"_s);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
}

// Returns an empty string on success, otherwise the error text, led by the entry's path when a
// single entry failed. Entries are numbered from 1.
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
    // Folder entries wait until every file is written. `zip -r` lists a folder ahead of what it
    // holds, so walking backwards reaches the inner folders before the ones around them.
    for (int i = count; i >= 1; --i) {
        auto entry = archive.Entry(i);
        if (entry->IsDirectory() && !entry->Extract(entry->MakeDestination(root, false)))
            return entry->RawPath() + u": "_s + entry->ErrorMessage();
    }
    archive.Close();
    return {};
}

// Item by item (name, kind, permissions), the two trees are the same; the contents are left to diff.
QString treeDifference(const QString &a, const QString &b)
{
    // Turns a tree into sorted lines of relative path, permissions in hexadecimal and size, with a
    // slash after folder names. The sort is needed because QDirIterator promises no order, and
    // paths relative to `root` let trees in different places compare equal.
    const auto describe = [](const QString &root) {
        QStringList items;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            items << QDir(root).relativeFilePath(info.filePath()) + (info.isDir() ? u"/"_s : QString()) + u' ' +
                    QString::number(int(info.permissions()), 16) + u' ' + QString::number(info.size());
        }
        items.sort();
        return items;
    };
    const QStringList left = describe(a);
    const QStringList right = describe(b);
    // The two counts may well be equal here: one changed permission among 3000 items is enough to
    // make the lists differ.
    if (left != right)
        return u"the listings differ (%1 against %2 items)"_s.arg(left.size()).arg(right.size());
    // diff ends with 0 only when it finds no difference; 1 for a difference and 2 for trouble both
    // lead to this message.
    if (!runQuietly(u"diff"_s, { u"-r"_s, u"-q"_s, a, b }, a))
        return u"the contents differ"_s;
    return {};
}

// Keeps the text of the last ZipThread_Error message; every other message is ignored.
// packWithPagelark takes an `error` that stayed empty as success.
class Waiter : public messenger
{
public:
    bool SendMessage(const QString &name, const QVariant &value) override
    {
        if (name == u"ZipThread_Error")
            error = value.toString();
        return false;
    }
    QString error;
};

// Turns the threaded packing into a blocking call that can be timed. The archive passes to the
// worker, and the local loop runs until the worker object is destroyed, so the measured time
// covers opening, packing and the worker's end. Nothing here deletes the worker: the wait ends
// only when it is deleted elsewhere.
QString packWithPagelark(const QString &folder, const QString &archivePath)
{
    auto archive = std::make_unique<ZipArchive>();
    if (!archive->Open(FolderItem(archivePath), true, ZipArchive::EncodedAsUnicode(), false, false))
        return archive->ErrorMessage();
    Waiter waiter;
    auto *worker = new ZipThread;
    QEventLoop loop;
    // Connected before the work starts, so that the end of the worker cannot go unnoticed.
    // `waiter` and `loop` live in this stack frame, which loop.exec() holds open until then.
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->Compress(std::move(archive), { FolderItem(folder) }, 0, 0, true, &waiter);
    loop.exec();
    return waiter.error;
}

// Takes a copy, because main still needs its vectors in round order to find the slowest round.
// With an even count the upper of the two middle values is returned: 10, 20, 30, 40 gives 30. The
// list must not be empty; main runs at least one round.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `step` after the disk has caught up and returns its time in milliseconds; -1 when it failed.
template<typename Step> qint64 timed(Step step)
{
    ::sync();
    QElapsedTimer timer;
    timer.start();
    // The clock is read after the step has returned. A step faster than a millisecond gives 0,
    // which still counts as success, since only negative values mean failure.
    return step() ? timer.elapsed() : -1;
}

// /proc/loadavg exists on Linux; where it cannot be opened the report says "unknown" and the
// benchmark goes on.
QByteArray loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

// A baseline of 0 ms counts as 1 ms, which avoids dividing by zero: 50 ms against 0 ms gives
// 50.00.
double ratio(qint64 ours, qint64 baseline)
{
    return double(ours) / double(qMax<qint64>(1, baseline));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and qMax raises that to 1. A mistyped argument
    // therefore means 1, not the default; the same goes for megabytes and rounds.
    const int files = argc > 1 ? qMax(1, atoi(argv[1])) : 3000;
    const qint64 megabytes = argc > 2 ? qMax(1, atoi(argv[2])) : 100;
    // Everything is built below this folder, which is removed when main returns, on the failure
    // paths too.
    QTemporaryDir work;
    const QString root = work.path();

    std::printf("Making %d files, %lld MB ...\n", files, static_cast<long long>(megabytes));
    makeTree(root, files, megabytes * 1024 * 1024);
    // Packing `src` relative to the root makes the entry names start with src/, which is why the
    // trees compared later are ours/src and peer/src.
    if (!runQuietly(u"zip"_s, { u"-q"_s, u"-r"_s, u"a.zip"_s, u"src"_s }, root)) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    std::printf("Archive: %lld bytes\n", static_cast<long long>(QFile(root + u"/a.zip"_s).size()));

    const int rounds = argc > 3 ? qMax(1, atoi(argv[3])) : 5;
    std::printf("Load average before: %s\n", loadAverage().constData());
    // The vectors grow in step: index i holds round i + 1 in each of them, so packOurs[i] and
    // packZip[i] can be set against each other.
    std::vector<qint64> ours, unzipTimes, bsdtarTimes, packOurs, packZip;
    QString failure;
    QString check;
    for (int round = 0; round < rounds; ++round) {
        // The clean-up stands outside the timed steps, so deleting the last round's trees is not
        // charged to either side.
        for (const QString &name : { u"ours"_s, u"peer"_s, u"bsd"_s })
            QDir(root + u'/' + name).removeRecursively();
        QDir().mkpath(root + u"/ours"_s);
        // bsdtar -C needs a folder that exists, while unzip -d makes `peer` itself.
        QDir().mkpath(root + u"/bsd"_s);
        QFile::remove(root + u"/p.zip"_s);
        // zip updates an archive that is already there, so a leftover z.zip would make later
        // rounds measure an update instead of a fresh pack.
        QFile::remove(root + u"/z.zip"_s);
        // The order of the contestants changes from round to round.
        const auto extractOurs = [&] {
            ours.push_back(timed([&] {
                failure = extractWithPagelark(root + u"/a.zip"_s, root + u"/ours"_s);
                return failure.isEmpty();
            }));
        };
        const auto extractPeers = [&] {
            unzipTimes.push_back(timed([&] {
                return runQuietly(u"unzip"_s, { u"-q"_s, u"a.zip"_s, u"-d"_s, u"peer"_s }, root);
            }));
            bsdtarTimes.push_back(timed([&] {
                return runQuietly(u"bsdtar"_s, { u"-xf"_s, u"a.zip"_s, u"-C"_s, u"bsd"_s }, root);
            }));
        };
        const auto packOursNow = [&] {
            packOurs.push_back(timed([&] {
                failure = packWithPagelark(root + u"/src"_s, root + u"/p.zip"_s);
                return failure.isEmpty();
            }));
        };
        const auto packZipNow = [&] {
            packZip.push_back(timed([&] {
                return runQuietly(u"zip"_s, { u"-r"_s, u"-q"_s, u"-6"_s, u"z.zip"_s, u"src"_s }, root);
            }));
        };
        // Whoever runs second may find files already cached by the system, so neither side keeps
        // that place. With 5 rounds ours goes first in rounds 1, 3 and 5.
        if (round % 2) {
            extractPeers();
            extractOurs();
            packZipNow();
            packOursNow();
        } else {
            extractOurs();
            extractPeers();
            packOursNow();
            packZipNow();
        }
        for (const auto *times : { &ours, &unzipTimes, &bsdtarTimes, &packOurs, &packZip }) {
            // Looking at the newest value is enough, as this runs in each round. It also keeps a
            // -1 out of the medians and ratios.
            if (times->back() < 0) {
                std::fprintf(stderr, "a step failed: %s\n", qPrintable(failure));
                return 1;
            }
        }
        std::printf("round %d: pack ours %6lld ms, zip -6 %6lld ms, ratio %.2f%s\n", round + 1,
                    static_cast<long long>(packOurs.back()), static_cast<long long>(packZip.back()),
                    ratio(packOurs.back(), packZip.back()), round % 2 ? " (zip first)" : " (ours first)");
        // Keeps the first complaint and skips the test in later rounds. The run still goes on to
        // print its figures and ends with exit code 1.
        if (check.isEmpty() && !runQuietly(u"unzip"_s, { u"-tqq"_s, u"p.zip"_s }, root))
            check = u"unzip -t refuses our archive of round %1"_s.arg(round + 1);
    }
    // Each round wipes these folders, so the comparison covers the last round's extraction.
    const QString difference = treeDifference(root + u"/ours/src"_s, root + u"/peer/src"_s);
    const qint64 ourSize = QFileInfo(root + u"/p.zip"_s).size();
    const qint64 zipSize = QFileInfo(root + u"/z.zip"_s).size();
    // What we packed, unpacked by another reader, is the tree we packed.
    QDir(root + u"/check"_s).removeRecursively();
    if (check.isEmpty() && !runQuietly(u"unzip"_s, { u"-q"_s, u"p.zip"_s, u"-d"_s, u"check"_s }, root))
        check = u"unzip cannot extract our archive"_s;
    if (check.isEmpty()) {
        const QString packed = treeDifference(root + u"/check/src"_s, root + u"/src"_s);
        if (!packed.isEmpty())
            check = u"our archive, unpacked by unzip, is not the tree: "_s + packed;
    }

    const auto line = [&](const char *what, qint64 ms, const char *note) {
        std::printf("%-26s %6lld ms %s\n", what, static_cast<long long>(ms), note);
    };
    std::printf("Load average after:  %s\n", loadAverage().constData());
    std::printf("Medians of %d rounds\n", rounds);
    line("extract pagelark_zip:", median(ours), "");
    line("extract unzip -q:", median(unzipTimes), "(baseline)");
    line("extract bsdtar -xf:", median(bsdtarTimes), "(second baseline)");
    std::printf("ratio to unzip:  %.2f   ratio to bsdtar: %.2f (below 1 is faster)\n",
                ratio(median(ours), median(unzipTimes)), ratio(median(ours), median(bsdtarTimes)));
    std::printf("extracted tree against unzip's: %s\n", difference.isEmpty() ? "the same" : qPrintable(difference));
    size_t slowest = 0;
    for (size_t i = 1; i < packOurs.size(); ++i) {
        // Slowest means the worst ratio, not the longest time: 300 ms against 200 ms (1.50) ranks
        // above 400 ms against 400 ms (1.00). On a tie the earlier round stays.
        if (ratio(packOurs[i], packZip[i]) > ratio(packOurs[slowest], packZip[slowest]))
            slowest = i;
    }
    std::printf("first round:     pack ours %lld ms, zip -6 %lld ms, ratio %.2f (target: at most 1)\n",
                static_cast<long long>(packOurs.front()), static_cast<long long>(packZip.front()),
                ratio(packOurs.front(), packZip.front()));
    std::printf("slowest round:   ratio %.2f (round %zu; target: at most 1)\n",
                ratio(packOurs[slowest], packZip[slowest]), slowest + 1);
    line("pack ZipThread.Compress:", median(packOurs), "");
    line("pack zip -r -q -6:", median(packZip), "(baseline)");
    std::printf("ratio to zip:    %.2f (medians; target: at most 1)\n", ratio(median(packOurs), median(packZip)));
    // The sign tells the direction: 10,100,000 bytes against 10,000,000 prints +1.00%.
    std::printf("archive sizes:   ours %lld, zip's %lld bytes: %+.2f%% (target: within 1%%)\n",
                static_cast<long long>(ourSize), static_cast<long long>(zipSize),
                100.0 * double(ourSize - zipSize) / double(qMax<qint64>(1, zipSize)));
    std::printf("our archive:     %s\n",
                check.isEmpty() ? "passes unzip -t and unpacks to the tree" : qPrintable(check));
    // The exit code speaks for correctness only; a missed speed or size target is printed but does
    // not fail the run.
    return difference.isEmpty() && check.isEmpty() ? 0 : 1;
}
