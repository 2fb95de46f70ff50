// Re-applies the stored values to every page of a generated site through the re-apply core (the
// batch the main window drives from its timer, without the timer's pacing) and compares the cost
// with plainly reading and safely saving the same files. The two are interleaved tick by tick,
// alternating which goes first, so that both meet the same disk and cache conditions.
//
//   bench_reapply [pages] [--no-flush] [--keep FOLDER]
//     pages       default 2000 pages of about 40 KB in folders of 50
//     --no-flush  both sides skip the flush of every file to disk
//     --keep      writes the site into FOLDER and leaves the re-applied pages there

#include "bench/support/PlainPageCopy.h"
#include "framework/SafeSave.h"
#include "mainwindow/PageApplier.h"
#include "mainwindow/ReapplyBatch.h"
#include "site/SiteFinder.h"
#include "sitedb/iwebDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int pages = 2000;
    bool flush = true;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--no-flush"_s)
            flush = false;
        else if (argument == u"--keep"_s && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else
            pages = std::max(1, argument.toInt());
    }
    QTemporaryDir data;
    QTemporaryDir tempSite;
    if (!data.isValid() || !tempSite.isValid() || (!keep.isEmpty() && !QDir().mkpath(keep)))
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

        // The values the user applied, stored; then iWeb publishes every page again.
        SiteValues siteValues;
        siteValues.footerCode = u"<script type=\"text/javascript\">var _gaq = _gaq || [];</script>"_s;
        siteValues.headCode = u"<link rel=\"alternate\" href=\"feed.xml\" />"_s;
        siteValues.convertHTML = true;
        qint64 bytes = 0;
        for (int i = 0; i < pages; ++i) {
            const QString path = siteDir.filePath(pagePath(i));
            const QByteArray page = publishedPage(i);
            bytes += page.size();
            FolderItem(path).Parent().CreateAsFolder();
            if (!SafeSave::WriteFile(path, page, { .newFileMode = {}, .forceMode = false, .sync = false }))
                throw std::runtime_error("cannot write a page");
            const PageRecord record { FolderItem(path), db.GetWebPage(site.siteId, pagePath(i)), site.siteId,
                                      siteFolder };
            if (PageApplier::ApplyChanges(db, record, siteValues, storedValues(i)).status !=
                PageApplier::ApplyResult::Saved)
                throw std::runtime_error("cannot apply a page");
        }
        for (int i = 0; i < pages; ++i) {
            if (!SafeSave::WriteFile(siteDir.filePath(pagePath(i)), publishedPage(i), { .newFileMode = {}, .forceMode = false, .sync = false }))
                throw std::runtime_error("cannot publish a page");
        }
        std::printf("site: %d pages in folders of %d, %.1f KB each on average\n", pages, kPagesPerFolder,
                    double(bytes) / pages / 1024.0);

        SettleDisk();
        ReapplyBatch run(db, siteFolder, site.siteId, SiteFinder::kDefaultHTMLExtensions);
        run.SetSyncOnSave(flush);
        QElapsedTimer timer;
        timer.start();
        if (!run.Prepare())
            throw std::runtime_error("cannot prepare the run");
        const qint64 prepareNs = timer.nsecsElapsed();

        qint64 reapplyNs = 0;
        qint64 plainNs = 0;
        for (int tick = 0; !run.Finished(); ++tick) {
            // The rows this tick will handle, for the plain side.
            QStringList tickPages;
            for (int row = run.Position(); row < std::min(run.RowCount(), run.Position() + ReapplyBatch::kRowsPerTick);
                 ++row) {
                if (!run.Rows()[size_t(row)].folder)
                    tickPages.append(run.Rows()[size_t(row)].file.Path());
            }
            for (int step = 0; step < 2; ++step) {
                const bool reapply = (step == 0) == (tick % 2 == 0);
                timer.restart();
                if (reapply) {
                    run.Tick();
                } else {
                    for (const QString &path : std::as_const(tickPages))
                        PlainReadAndSave(path, flush);
                }
                (reapply ? reapplyNs : plainNs) += timer.nsecsElapsed();
            }
        }
        if (run.Applied() != pages || !run.Failures().isEmpty())
            throw std::runtime_error("the run did not apply every page: " + run.Summary().toStdString());

        const auto rate = [pages](qint64 ns) { return double(pages) / (double(ns) / 1e9); };
        std::printf("%s\n", flush ? "every file flushed to disk" : "no file flushed to disk (--no-flush)");
        std::printf("plain read + safe save:  %8.1f pages/s (baseline)\n", rate(plainNs));
        std::printf("re-apply, per page:      %8.1f pages/s\n", rate(reapplyNs));
        std::printf("re-apply with listing:   %8.1f pages/s (listing the site: %.0f ms)\n", rate(reapplyNs + prepareNs),
                    double(prepareNs) / 1e6);
        std::printf("cost of a re-apply:      %8.2f x the plain read and save (target: at most 1.5)\n",
                    double(reapplyNs) / double(plainNs));
        std::printf("  with the listing:      %8.2f x\n", double(reapplyNs + prepareNs) / double(plainNs));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_reapply: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
