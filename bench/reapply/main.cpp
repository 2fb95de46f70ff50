// Re-applies the stored values to every page of a generated site through the re-apply core (the
// batch the main window drives from its timer, without the timer's pacing of one tick every 500 ms)
// and compares the cost with plainly reading and safely saving the same pages, once on one thread
// and once pipelined as the re-apply is (read and write the temporary file on one thread, flush and
// rename on the other). Each side works on its own copy of the site, published anew and settled on
// disk before every round, so that no side replaces a file another side has just written. The
// three sides are interleaved tick by tick, the order turning each tick, so that all meet the same
// disk and cache conditions; the run is made with the flush to disk of every file and without it on
// all sides, a few rounds each, and the medians are compared. Every re-applied page must come out
// byte for byte as a single Apply of the same values wrote it.
//
//   bench_reapply [pages] [--rounds N] [--no-flush] [--keep FOLDER]
//     pages       default 2000 pages of about 40 KB in folders of 50
//     --rounds    rounds of each run (default 3)
//     --no-flush  only the run without the flush
//     --keep      writes the re-applied site into FOLDER and leaves the re-applied pages there

#include "bench/support/LoadAverage.h"
#include "bench/support/PipelinedPlainCopy.h"
#include "bench/support/PlainPageCopy.h"
#include "framework/SafeSave.h"
#include "mainwindow/PageApplier.h"
#include "mainwindow/ReapplyBatch.h"
#include "site/SiteFinder.h"
#include "sitedb/iwebDb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPagesPerFolder = 50;
constexpr int kImagesPerPage = 12;

// A page as iWeb publishes it: a dozen meta tags, a title, pictures in text, about 40 KB.
QByteArray publishedPage(int index)
{
    QByteArray page = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                      "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
                      "  <meta name=\"Generator\" content=\"iWeb 3.0.4\" />\n"
                      "  <meta name=\"iWeb-Build\" content=\"local-build-20261217\" />\n"
                      "  <meta name=\"viewport\" content=\"width=700\" />\n"
                      "  <title>Published page " +
        QByteArray::number(index) +
        "</title>\n  <link rel=\"stylesheet\" type=\"text/css\" href=\"Page_files/Page.css\" />\n</head>\n"
        "<body style=\"background: rgb(255, 255, 255); margin: 0pt;\">\n";
    for (int image = 0; image < kImagesPerPage; ++image) {
        page += "  <div class=\"box\" style=\"top: " + QByteArray::number(image * 130) +
            "px;\">\n    <img src=\"Page_files/shape_" + QByteArray::number(image) +
            ".png\" alt=\"\" style=\"border: none;\" />\n";
        while (page.size() < (image + 1) * 3300)
            page += "    <p class=\"paragraph_style\">Text of the page about the caf\xC3\xA9 &amp; its bread, "
                    "as typed into a text box.</p>\n";
        page += "  </div>\n";
    }
    return page + "</body>\n</html>\n";
}

QString pagePath(int index)
{
    return u"Folder %1/Page %2.html"_s.arg(index / kPagesPerFolder, 3, 10, QChar(u'0')).arg(index);
}

// What the user applied to every page before iWeb published the site again.
EditorValues storedValues(int index)
{
    EditorValues values;
    values.title = u"Page %1 – Café & Bar"_s.arg(index);
    values.description = u"What page %1 is about, with \"quotes\" & accents: é à ü"_s.arg(index);
    values.keywords = u"café, bar, bread, coffee"_s;
    values.revisit = true;
    values.revisitDays = u"7"_s;
    values.languageOn = true;
    values.language = u"fr"_s;
    values.customTags = { { u"author"_s, u"Zoë"_s }, { u"copyright"_s, u"2026"_s } };
    for (int image = 0; image < kImagesPerPage; ++image)
        values.images.emplace_back(u"Page_files/shape_%1.png"_s.arg(image), u"Picture %1 of the café"_s.arg(image));
    return values;
}

QByteArray fileHash(const QString &path)
{
    return QCryptographicHash::hash(PlainRead(path), QCryptographicHash::Sha256);
}

void publish(const QDir &siteDir, int pages)
{
    for (int i = 0; i < pages; ++i) {
        if (i % kPagesPerFolder == 0 && !QDir().mkpath(QFileInfo(siteDir.filePath(pagePath(i))).path()))
            throw std::runtime_error("cannot make a folder of the site");
        if (!SafeSave::WriteFile(siteDir.filePath(pagePath(i)), publishedPage(i), PlainSaveOptions(false)))
            throw std::runtime_error("cannot publish a page");
    }
}

enum Side { Reapply, Plain, Pipelined, kSides };

// Processor time of the whole process, both threads of a pipelined side included.
qint64 cpuNs()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + qint64(usage.ru_stime.tv_sec)) * 1'000'000'000 +
        (qint64(usage.ru_utime.tv_usec) + qint64(usage.ru_stime.tv_usec)) * 1000;
}

// The times of one round, or their medians over the rounds.
struct Round
{
    std::array<qint64, kSides> ns {};
    std::array<qint64, kSides> cpu {};
    qint64 prepareNs = 0;
};

// The copies of the published site that the plain sides save.
struct PlainCopies
{
    QDir oneThread;
    QDir pipelined;
};

// One re-apply of the whole published site, each tick's pages read and saved plainly on one thread
// and pipelined too, each in its own copy; the pages are then checked, the re-applied ones against
// the reference and the plainly saved ones against the published bytes.
Round reapplyRound(iwebDb &db, const SiteFinder::SiteLookup &site, const FolderItem &siteFolder,
                   const PlainCopies &copies, const std::vector<QByteArray> &reference, bool flush, int round)
{
    const int pages = int(reference.size());
    SettleDisk();
    Round result;
    ReapplyBatch run(db, siteFolder, site.siteId, SiteFinder::kDefaultHTMLExtensions);
    run.SetSyncOnSave(flush);
    PipelinedPlainCopy pipeline;
    QElapsedTimer timer;
    timer.start();
    if (!run.Prepare())
        throw std::runtime_error("cannot prepare the run");
    result.prepareNs = timer.nsecsElapsed();

    const QDir siteDir(siteFolder.Path());
    for (int tick = 0; !run.Finished(); ++tick) {
        // The pages this tick will handle, in the plain sides' copies.
        QStringList oneThreadPages;
        QStringList pipelinedPages;
        for (int row = run.Position(); row < std::min(run.RowCount(), run.Position() + ReapplyBatch::kRowsPerTick);
             ++row) {
            if (run.Rows()[size_t(row)].folder)
                continue;
            const QString page = siteDir.relativeFilePath(run.Rows()[size_t(row)].file.Path());
            oneThreadPages.append(copies.oneThread.filePath(page));
            pipelinedPages.append(copies.pipelined.filePath(page));
        }
        for (int step = 0; step < kSides; ++step) {
            const Side side = Side((step + tick + round) % kSides);
            const qint64 cpuBefore = cpuNs();
            timer.restart();
            switch (side) {
            case Reapply:
                run.Tick();
                break;
            case Plain:
                for (const QString &path : std::as_const(oneThreadPages))
                    PlainReadAndSave(path, flush);
                break;
            case Pipelined:
                pipeline.Copy(pipelinedPages, flush);
                break;
            case kSides:
                break;
            }
            result.ns[side] += timer.nsecsElapsed();
            result.cpu[side] += cpuNs() - cpuBefore;
        }
    }
    if (run.Applied() != pages || !run.Failures().isEmpty())
        throw std::runtime_error("the run did not apply every page: " + run.Summary().toStdString());
    for (int i = 0; i < pages; ++i) {
        if (fileHash(siteDir.filePath(pagePath(i))) != reference[size_t(i)])
            throw std::runtime_error("a re-applied page differs from what Apply wrote: " + pagePath(i).toStdString());
        const QByteArray published = QCryptographicHash::hash(publishedPage(i), QCryptographicHash::Sha256);
        for (const QDir &copy : { copies.oneThread, copies.pipelined }) {
            if (fileHash(copy.filePath(pagePath(i))) != published)
                throw std::runtime_error("a plainly saved page differs from what was read: " +
                                         copy.filePath(pagePath(i)).toStdString());
        }
    }
    return result;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Round runRounds(iwebDb &db, const SiteFinder::SiteLookup &site, const FolderItem &siteFolder, const PlainCopies &copies,
                const std::vector<QByteArray> &reference, bool flush, int rounds)
{
    std::vector<Round> results;
    for (int round = 0; round < rounds; ++round) {
        // iWeb publishes the site again before each re-apply.
        for (const QDir &copy : { QDir(siteFolder.Path()), copies.oneThread, copies.pipelined })
            publish(copy, int(reference.size()));
        results.push_back(reapplyRound(db, site, siteFolder, copies, reference, flush, round));
    }
    Round medians;
    for (int side = 0; side < kSides; ++side) {
        std::vector<qint64> ns;
        std::vector<qint64> cpu;
        for (const Round &round : results) {
            ns.push_back(round.ns[size_t(side)]);
            cpu.push_back(round.cpu[size_t(side)]);
        }
        medians.ns[size_t(side)] = median(ns);
        medians.cpu[size_t(side)] = median(cpu);
    }
    std::vector<qint64> prepare;
    for (const Round &round : results)
        prepare.push_back(round.prepareNs);
    medians.prepareNs = median(prepare);
    return medians;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrintLoadAverage("before");
    int pages = 2000;
    int rounds = 3;
    bool flushedRun = true;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--no-flush"_s)
            flushedRun = false;
        else if (argument == u"--keep"_s && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (argument == u"--rounds"_s && i + 1 < argc)
            rounds = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else
            pages = std::max(1, argument.toInt());
    }
    QTemporaryDir data;
    QTemporaryDir tempSite;
    QTemporaryDir oneThreadCopy;
    QTemporaryDir pipelinedCopy;
    if (!data.isValid() || !tempSite.isValid() || !oneThreadCopy.isValid() || !pipelinedCopy.isValid() ||
        (!keep.isEmpty() && !QDir().mkpath(keep)))
        return EXIT_FAILURE;
    const QDir siteDir(keep.isEmpty() ? tempSite.path() : QDir(keep).absolutePath());

    try {
        const QByteArray feed = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><id>urn:bench:"
                                "reapply</id></feed>";
        if (!SafeSave::WriteFile(siteDir.filePath(u"feed.xml"_s), feed))
            throw std::runtime_error("cannot write the feed");
        iwebDb db;
        db.SetApplicationLongVersion(u"bench"_s);
        db.NewDB(u"Pagelark"_s, FolderItem(data.path()));
        if (db.LastErrorCode != 0)
            throw std::runtime_error("cannot make the store");
        const FolderItem siteFolder(siteDir.path());
        const SiteFinder::SiteLookup site = SiteFinder::FindSite(siteFolder, db);
        if (site.status != SiteFinder::SiteLookup::Found)
            throw std::runtime_error("cannot find the site");

        // The values the user applied, stored, page by page through a single Apply: what it writes
        // is what every re-apply must write again.
        SiteValues siteValues;
        siteValues.footerCode = u"<script type=\"text/javascript\">var _gaq = _gaq || [];</script>"_s;
        siteValues.headCode = u"<link rel=\"alternate\" href=\"feed.xml\" />"_s;
        siteValues.convertHTML = true;
        qint64 bytes = 0;
        std::vector<QByteArray> reference;
        for (int i = 0; i < pages; ++i) {
            const QString path = siteDir.filePath(pagePath(i));
            const QByteArray page = publishedPage(i);
            bytes += page.size();
            FolderItem(path).Parent().CreateAsFolder();
            if (!SafeSave::WriteFile(path, page, PlainSaveOptions(false)))
                throw std::runtime_error("cannot write a page");
            const PageRecord record { FolderItem(path), db.GetWebPage(site.siteId, pagePath(i)), site.siteId,
                                      siteFolder };
            if (PageApplier::ApplyChanges(db, record, siteValues, storedValues(i)).status !=
                PageApplier::ApplyResult::Saved)
                throw std::runtime_error("cannot apply a page");
            reference.push_back(fileHash(path));
        }
        std::printf("site: %d pages in folders of %d, %.1f KB each on average\n", pages, kPagesPerFolder,
                    double(bytes) / pages / 1024.0);
        std::printf("timed: each tick of %d rows, without the program's pacing of one tick every 500 ms;\n"
                    "the three sides take turns within each tick, in an order that turns every tick;\n"
                    "medians of %d rounds, each over the site as published again, each side on its own copy\n",
                    ReapplyBatch::kRowsPerTick, rounds);

        const auto rate = [pages](qint64 ns) { return double(pages) / (double(ns) / 1e9); };
        std::vector<std::pair<bool, Round>> runs;
        for (const bool flush : { true, false }) {
            if (flush && !flushedRun)
                continue;
            const Round m = runRounds(db, site, siteFolder, { QDir(oneThreadCopy.path()), QDir(pipelinedCopy.path()) },
                                      reference, flush, rounds);
            runs.emplace_back(flush, m);
            const char *label = flush ? "flushed" : "unflushed";
            std::printf("%s (%s)\n", label,
                        flush ? "every file flushed to disk before its rename" : "no file flushed to disk");
            const auto line = [&](const char *what, Side side, const char *note) {
                std::printf("  %-34s %8.1f pages/s %7.1f us CPU a page%s\n", what, rate(m.ns[side]),
                            double(m.cpu[side]) / pages / 1e3, note);
            };
            line("plain read + safe save, one thread:", Plain, " (baseline)");
            line("plain read + safe save, pipelined:", Pipelined, " (baseline)");
            line("re-apply, per page:", Reapply, "");
            std::printf("  %-34s %8.1f pages/s (listing the site: %.0f ms)\n",
                        "re-apply with listing:", rate(m.ns[Reapply] + m.prepareNs), double(m.prepareNs) / 1e6);
            std::printf("  re-apply / one-thread plain:       %8.2f x time %6.2f x CPU\n",
                        double(m.ns[Reapply]) / double(m.ns[Plain]), double(m.cpu[Reapply]) / double(m.cpu[Plain]));
            std::printf("  re-apply / pipelined plain:        %8.2f x time %6.2f x CPU\n",
                        double(m.ns[Reapply]) / double(m.ns[Pipelined]),
                        double(m.cpu[Reapply]) / double(m.cpu[Pipelined]));
        }
        std::printf("pages checked: every re-applied page, every round, identical to what Apply wrote;\n"
                    "every plainly saved page identical to what was published\n");
        bool met = true;
        for (const auto &[flush, m] : runs) {
            // Flushed, the re-apply is held to the plain form that overlaps its flushes the same
            // way; unflushed, to the faster plain form, so that no work hides behind the disk.
            const qint64 baseline = flush ? m.ns[Pipelined] : std::min(m.ns[Plain], m.ns[Pipelined]);
            const double ratio = double(m.ns[Reapply]) / double(baseline);
            met = met && ratio <= 1.5;
            std::printf("cost of a re-apply, %-9s %5.2f x the %s (target: at most 1.5)\n",
                        flush ? "flushed:" : "unflushed:", ratio,
                        flush ? "pipelined plain read and save" : "faster plain read and save");
        }
        std::printf("targets %s\n", met ? "met" : "NOT met");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_reapply: %s\n", error.what());
        return EXIT_FAILURE;
    }
    PrintLoadAverage("after");
    return EXIT_SUCCESS;
}
