// Applies a full set of values to every page of a generated site through HTMLFileParser and
// compares the rate with plainly reading and writing the same files through the same safe save,
// once with the flush to disk of every file and once without it on both sides. The two sides take
// turns page by page, each going first on every other page. After each run a sample of the written
// pages is read back and must hold exactly the values asked (title, meta tags, alternate texts,
// head and footer code, converted markup); the program fails otherwise. Then it times the alternate
// texts of many images on one page without a DOCTYPE, which must grow linearly.
//
//   bench_html [pages] [--no-flush] [--keep FOLDER]
//     pages       default 2000 pages of about 40 KB, 20 images and a dozen meta tags
//     --no-flush  only the run without the flush
//     --keep      writes the site into FOLDER and leaves the applied pages there

#include "bench/support/LoadAverage.h"
#include "bench/support/PlainPageCopy.h"
#include "framework/SafeSave.h"
#include "site/HTMLFileParser.h"
#include "site/PageValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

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

// The text of an attribute or element as a browser reads it: the character references the values of
// this benchmark can be written with, by name or number; any other is an error of the page.
QString decoded(const QString &html, const std::function<void(const QString &)> &fail)
{
    static const std::map<QString, QString> names = {
        { u"amp"_s, u"&"_s },  { u"quot"_s, u"\""_s }, { u"apos"_s, u"'"_s },   { u"lt"_s, u"<"_s },
        { u"gt"_s, u">"_s },   { u"ndash"_s, u"–"_s }, { u"eacute"_s, u"é"_s }, { u"agrave"_s, u"à"_s },
        { u"uuml"_s, u"ü"_s }, { u"euml"_s, u"ë"_s },  { u"iuml"_s, u"ï"_s },
    };
    QString text;
    for (qsizetype at = 0; at < html.size();) {
        const qsizetype amp = html.indexOf(u'&', at);
        const qsizetype semicolon = amp < 0 ? -1 : html.indexOf(u';', amp);
        if (amp < 0 || semicolon < 0) {
            text += QStringView(html).mid(at);
            break;
        }
        text += QStringView(html).mid(at, amp - at);
        const QString name = html.mid(amp + 1, semicolon - amp - 1);
        bool number = false;
        const uint code = name.startsWith(u"#x"_s) ? name.mid(2).toUInt(&number, 16)
            : name.startsWith(u'#')                ? name.mid(1).toUInt(&number, 10)
                                                   : 0;
        if (number) {
            const char32_t character = code;
            text += QString::fromUcs4(&character, 1);
        } else if (const auto known = names.find(name); known != names.end()) {
            text += known->second;
        } else {
            fail(u"unknown character reference &"_s + name + u';');
        }
        at = semicolon + 1;
    }
    return text;
}

// Reads a written page back, on its own and not through the parser that wrote it, and compares it
// with the values asked.
void checkPage(const QString &path, const PageValues &asked)
{
    const QString page = QString::fromUtf8(PlainRead(path));
    const auto fail = [&path](const QString &what) {
        throw std::runtime_error(QFileInfo(path).fileName().toStdString() + ": " + what.toStdString());
    };
    static const QRegularExpression tag(u"<(meta|img)\\s[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(u"([a-zA-Z-]+)\\s*=\\s*\"([^\"]*)\""_s);
    static const QRegularExpression titleElement(u"<title>(.*?)</title>"_s,
                                                 QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::DotMatchesEverythingOption);
    std::map<QString, QStringList> metas; // name (or http-equiv), lower case: contents
    std::map<QString, QStringList> alts; // image source: alternate texts
    for (auto tags = tag.globalMatch(page); tags.hasNext();) {
        const auto found = tags.next();
        std::map<QString, QString> attributes;
        for (auto pairs = attribute.globalMatch(found.captured(0)); pairs.hasNext();) {
            const auto pair = pairs.next();
            attributes[pair.captured(1).toLower()] = decoded(pair.captured(2), fail);
        }
        if (found.captured(1).toLower() == u"img"_s) {
            alts[attributes[u"src"_s]].append(attributes[u"alt"_s]);
        } else {
            const QString name = attributes.count(u"name"_s) ? attributes[u"name"_s] : attributes[u"http-equiv"_s];
            metas[name.toLower()].append(attributes[u"content"_s]);
        }
    }
    const auto titles = titleElement.globalMatch(page);
    QStringList titleTexts;
    for (auto all = titles; all.hasNext();)
        titleTexts.append(decoded(all.next().captured(1), fail));
    const QString title = titleTexts.join(u" | "_s);
    if (titleTexts != QStringList { asked.title })
        fail(u"title \""_s + title + u'"');
    const std::pair<QString, QString> wanted[] = {
        { u"description"_s, asked.description },
        { u"keywords"_s, asked.keywords },
        { u"robots"_s, asked.robots },
        { u"revisit-after"_s, asked.revisitAfter },
        { u"content-language"_s, asked.contentLanguage },
        { u"author"_s, u"Zoë"_s },
        { u"copyright"_s, u"2026"_s },
        { u"rating"_s, u"Old value of rating"_s },
    };
    for (const auto &[name, content] : wanted) {
        if (metas[name] != QStringList { content })
            fail(u"meta "_s + name + u": "_s + metas[name].join(u" | "_s));
    }
    for (int image = 0; image < 20; ++image) {
        const QString source = u"Page_files/shapeimage_"_s + QString::number(image) + u".png"_s;
        if (alts[source] != QStringList { asked.altTexts.Lookup(source, QString()) })
            fail(u"alternate text of "_s + source + u": "_s + alts[source].join(u" | "_s));
    }
    const QString &text = page;
    const qsizetype headEnd = text.indexOf(u"</head>"_s);
    const qsizetype bodyEnd = text.indexOf(u"</body>"_s);
    if (text.count(asked.headCode) != 1 || text.indexOf(asked.headCode) > headEnd)
        fail(u"the head code is not in the head once"_s);
    if (text.count(asked.footerCode) != 1 || text.indexOf(asked.footerCode) < headEnd ||
        text.indexOf(asked.footerCode) > bodyEnd)
        fail(u"the footer code is not in the body once"_s);
    if (text.count(u"with <b>markup</b> typed in"_s) < 20 || text.contains(u"&lt;b&gt;"_s))
        fail(u"the markup typed into text boxes is not converted"_s);
}

// A sample of the pages: about fifty spread over the run, the last one included.
int checkPages(const QStringList &paths, const PageValues &asked)
{
    const qsizetype step = std::max<qsizetype>(1, paths.size() / 50);
    int checked = 0;
    for (qsizetype i = 0; i < paths.size(); i += step, ++checked)
        checkPage(paths.at(i), asked);
    checkPage(paths.last(), asked);
    return checked + 1;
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
    const int checked = checkPages(paths, values);
    const char *label = flush ? "flushed" : "unflushed";
    std::printf("%-9s plain read + safe save: %8.1f pages/s (baseline)\n", label, plain);
    std::printf("%-9s full apply + safe save: %8.1f pages/s\n", label, apply);
    std::printf("%-9s pages checked: %d, read back: every value asked is there\n", label, checked);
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
    PrintLoadAverage("before");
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
    // Every run starts from the site as published: a page that already holds the values is not
    // written again, which would leave the apply nothing to save.
    const auto publish = [&] {
        paths.clear();
        bytes = 0;
        for (int i = 0; i < pages; ++i) {
            const QString path = folder.filePath(u"page"_s + QString::number(i) + u".html"_s);
            QFile file(path);
            const QByteArray page = makePage(i);
            if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
                return false;
            bytes += page.size();
            paths.append(path);
        }
        return true;
    };
    if (!publish())
        return 1;
    std::printf("site: %d pages, %.1f KB each on average\n", pages, double(bytes) / pages / 1024.0);

    try {
        const PageValues values = makeValues();
        const double flushed = flushedRun ? compare(paths, values, true) : 0.0;
        if (flushedRun && !publish())
            return 1;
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
    PrintLoadAverage("after");
    return 0;
}
