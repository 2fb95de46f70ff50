// Applies a full set of values to every page of a generated site through HTMLFileParser and
// compares the rate with plainly reading and writing the same files through the same safe save.
//
//   bench_html [pages]    (default 2000 pages of about 40 KB, 20 images and a dozen meta tags)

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

void plainReadAndWrite(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a page");
    const QByteArray bytes = file.readAll();
    file.close();
    if (!SafeSave::WriteFile(path, bytes))
        throw std::runtime_error("cannot write a page");
}

void fullApply(const QString &path, const PageValues &values)
{
    HTMLFileParser page;
    if (!page.LoadFile(FolderItem(path)))
        throw std::runtime_error("cannot load a page");
    values.ApplyTo(page);
    if (!page.SaveFile())
        throw std::runtime_error("cannot save a page");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QStringList paths;
    qint64 bytes = 0;
    for (int i = 0; i < pages; ++i) {
        const QString path = dir.filePath(u"page"_s + QString::number(i) + u".html"_s);
        QFile file(path);
        const QByteArray page = makePage(i);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
            return 1;
        bytes += page.size();
        paths.append(path);
    }
    std::printf("site: %d pages, %.1f KB each on average\n", pages, double(bytes) / pages / 1024.0);

    try {
        // Page by page, the plain read and write and the full apply of the same file, so that both
        // meet the same disk and cache conditions; the order alternates, since the second write of
        // a file just synced to disk costs more than the first.
        const PageValues values = makeValues();
        qint64 plainNs = 0;
        qint64 applyNs = 0;
        QElapsedTimer timer;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            for (int step = 0; step < 2; ++step) {
                const bool apply = (step == 0) == (i % 2 == 0);
                timer.start();
                if (apply)
                    fullApply(paths.at(i), values);
                else
                    plainReadAndWrite(paths.at(i));
                (apply ? applyNs : plainNs) += timer.nsecsElapsed();
            }
        }
        const double plain = double(pages) / (double(plainNs) / 1e9);
        const double apply = double(pages) / (double(applyNs) / 1e9);
        std::printf("plain read + safe save: %8.1f pages/s (baseline)\n", plain);
        std::printf("full apply + safe save: %8.1f pages/s\n", apply);
        std::printf("cost of a full apply:   %8.2f x the plain read and write (target: at most 2)\n", plain / apply);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_html: %s\n", error.what());
        return 1;
    }
    return 0;
}
