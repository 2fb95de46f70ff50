// Applies a full set of values to every page of a generated site through HTMLFileParser and
// compares the rate with plainly reading and writing the same files through the same safe save,
// once with the flush to disk of every file and once without it on both sides. Then it times the
// alternate texts of many images on one page without a DOCTYPE, which must grow linearly.
//
//   bench_html [pages] [--no-flush] [--keep FOLDER]
//     pages       default 2000 pages of about 40 KB, 20 images and a dozen meta tags
//     --no-flush  only the run without the flush
//     --keep      writes the site into FOLDER and leaves the applied pages there

#include "bench/support/PlainPageCopy.h"
#include "framework/SafeSave.h"
#include "site/HTMLFileParser.h"
#include "site/PageValues.h"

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

QByteArray makePage(int index)
{
    QByteArray page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n  <head>\n"
                      "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
                      "    <meta name=\"Generator\" content=\"iWeb 3.0.4\" />\n";
    const char *names[] = { "description", "keywords",   "robots",        "author", "copyright",
                            "viewport",    "iWeb-Build", "revisit-after", "rating", "distribution" };
    for (const char *name : names)
        page += "    <meta name=\"" + QByteArray(name) + "\" content=\"Old value of " + name + "\" />\n";
    page += "    <title>Page " + QByteArray::number(index) +
        " \xE2\x80\x93 Caf\xC3\xA9</title>\n"
        "    <link rel=\"stylesheet\" type=\"text/css\" href=\"Page_files/Page.css\" />\n  </head>\n"
        "  <body style=\"background: rgb(255, 255, 255); margin: 0pt;\" onload=\"onPageLoad();\">\n";
    for (int image = 0; image < 20; ++image) {
        page +=
            "    <div style=\"height: 120px; left: 40px; position: absolute; top: " + QByteArray::number(image * 130) +
            "px; width: 620px;\">\n      <img src=\"Page_files/shapeimage_" + QByteArray::number(image) +
            ".png\" alt=\"\" style=\"border: none; width: 620px; height: 120px;\" id=\"shapeimage_" +
            QByteArray::number(image) + "\" />\n";
        while (page.size() < (image + 1) * 1950)
            page += "      <p class=\"paragraph_style\">Na\xC3\xAFve text &amp; more text about the caf\xC3\xA9, "
                    "set in a text box of the page, with &lt;b&gt;markup&lt;/b&gt; typed in.</p>\n";
        page += "    </div>\n";
    }
    page += "  </body>\n</html>\n";
    return page;
}

PageValues makeValues()
{
    PageValues values;
    values.footerCode =
        u"<script type=\"text/javascript\">var _gaq = _gaq || []; _gaq.push(['_trackPageview']);</script>"_s;
    values.convertHTML = true;
    values.title = u"A new title – Café & Bar"_s;
    values.description = u"A description of the page with \"quotes\" & accents: é à ü"_s;
    values.keywords = u"café, bar, bread, coffee"_s;
    values.customTags = { { u"author"_s, u"Zoë"_s }, { u"copyright"_s, u"2026"_s } };
    values.contentLanguage = u"fr"_s;
    values.revisitAfter = u"7 days"_s;
    values.robots = u"index,follow"_s;
    for (int image = 0; image < 20; ++image)
        values.altTexts.SetValue(u"Page_files/shapeimage_"_s + QString::number(image) + u".png"_s,
                                 u"Picture "_s + QString::number(image) + u" of the café"_s);
    values.headCode = u"<link rel=\"shortcut icon\" href=\"favicon.ico\" />"_s;
    return values;
}

void fullApply(const QString &path, const PageValues &values, bool flush)
{
    HTMLFileParser page;
    page.syncOnSave = flush;
    if (!page.LoadFile(FolderItem(path)))
        throw std::runtime_error("cannot load a page");
    values.ApplyTo(page);
    if (!page.SaveFile())
        throw std::runtime_error("cannot save a page");
}

// Page by page, the plain read and write and the full apply of the same file, so that both meet
// the same disk and cache conditions; the order alternates, since the second write of a file just
// synced to disk costs more than the first. Returns the cost of an apply in plain read and writes.
double compare(const QStringList &paths, const PageValues &values, bool flush)
{
    SettleDisk();
    qint64 plainNs = 0;
    qint64 applyNs = 0;
    QElapsedTimer timer;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        for (int step = 0; step < 2; ++step) {
            const bool apply = (step == 0) == (i % 2 == 0);
            timer.start();
            if (apply)
                fullApply(paths.at(i), values, flush);
            else
                PlainReadAndSave(paths.at(i), flush);
            (apply ? applyNs : plainNs) += timer.nsecsElapsed();
        }
    }
    const double plain = double(paths.size()) / (double(plainNs) / 1e9);
    const double apply = double(paths.size()) / (double(applyNs) / 1e9);
    const char *label = flush ? "flushed" : "unflushed";
    std::printf("%-9s plain read + safe save: %8.1f pages/s (baseline)\n", label, plain);
    std::printf("%-9s full apply + safe save: %8.1f pages/s\n", label, apply);
    return plain / apply;
}

// Seconds to give every image of a page without a DOCTYPE a new alternate text.
double altTextSeconds(int images)
{
    QString html = u"<html><head><title>Images</title></head><body>\n"_s;
    Dictionary<QString> altTexts;
    for (int i = 0; i < images; ++i) {
        const QString source = u"img/"_s + QString::number(i) + u".png"_s;
        html += u"<p><img src=\""_s + source + u"\" alt=\"\"></p>\n"_s;
        altTexts.SetValue(source, u"Picture "_s + QString::number(i));
    }
    html += u"</body></html>\n"_s;
    HTMLFileParser page;
    page.LoadString(html);
    QElapsedTimer timer;
    timer.start();
    page.SetImages(altTexts);
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int pages = 2000;
    bool flushedRun = true;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--no-flush"_s)
            flushedRun = false;
        else if (argument == u"--keep"_s && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else
            pages = std::max(1, argument.toInt());
    }

    QTemporaryDir dir;
    if (!dir.isValid() || (!keep.isEmpty() && !QDir().mkpath(keep)))
        return 1;
    const QDir folder(keep.isEmpty() ? dir.path() : keep);
    QStringList paths;
    qint64 bytes = 0;
    for (int i = 0; i < pages; ++i) {
        const QString path = folder.filePath(u"page"_s + QString::number(i) + u".html"_s);
        QFile file(path);
        const QByteArray page = makePage(i);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
            return 1;
        bytes += page.size();
        paths.append(path);
    }
    std::printf("site: %d pages, %.1f KB each on average\n", pages, double(bytes) / pages / 1024.0);

    try {
        const PageValues values = makeValues();
        const double flushed = flushedRun ? compare(paths, values, true) : 0.0;
        const double unflushed = compare(paths, values, false);
        if (flushedRun)
            std::printf("cost of a full apply, flushed:   %6.2f x the plain read and write (target: at most 1.5)\n",
                        flushed);
        std::printf("cost of a full apply, unflushed: %6.2f x the plain read and write (target: at most 2)\n",
                    unflushed);
        for (const int images : { 10'000, 40'000, 100'000 }) {
            const double seconds = altTextSeconds(images);
            std::printf("alternate texts of %6d images, no DOCTYPE: %7.3f s (%.2f us an image)\n", images, seconds,
                        seconds * 1e6 / images);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_html: %s\n", error.what());
        return 1;
    }
    return 0;
}
