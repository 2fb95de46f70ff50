// Opens a page whose robots tag holds N and then 10 N directives as the window does (the page read
// from its file, then what it says of itself), and a page whose robots tag holds one value of N and
// 10 N words. Each is timed next to the same page with a description of the same length in place
// of the robots tag, which the reader takes in as any attribute; the pages take turns and the
// fastest of many runs counts. Ten times the directives must take about ten times as long; the
// program fails over 20 times, and when the directives read are not the page's, each once and in
// its order.
//
//   bench_robots [directives]   default 10000

#include "bench/support/LoadAverage.h"
#include "framework/FolderItem.h"
#include "mainwindow/PageLoader.h"
#include "site/HTMLFileParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Shape
{
    const char *name;
    QString content; // of the robots tag
    QStringList others; // the directives beyond the pair, as they must be read
};

// Directives as plugins and hand editors write them: values, repeats, unknown words, empty values.
Shape directives(int count)
{
    QStringList written = { u"noindex"_s };
    QStringList others;
    QSet<QString> seen;
    for (int i = 1; i < count; ++i) {
        const QString number = QString::number(i);
        QString directive;
        switch (i % 5) {
        case 0:
            directive = u"max-snippet:"_s + number;
            break;
        case 1:
            directive = u"noarchive"_s;
            break;
        case 2:
            directive = u"tag-"_s + number;
            break;
        case 3:
            directive = u"x"_s + number + u':';
            break;
        default:
            directive = u"unavailable_after: Friday, 25-Jun-2038 15:00:00 PST"_s;
            break;
        }
        written.append(directive);
        if (!seen.contains(directive)) {
            seen.insert(directive);
            others.append(directive);
        }
    }
    return { "directives", written.join(u", "_s), others };
}

// One directive whose value runs on over many words.
Shape longValue(int words)
{
    QString value = u"note:"_s;
    for (int i = 0; i < words; ++i)
        value += u" w"_s + QString::number(i);
    return { "words of one value", u"noindex, "_s + value, { value } };
}

QByteArray pageWith(const QByteArray &name, const QString &content)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Robots</title>\n<meta name=\"" + name +
        "\" content=\"" + content.toUtf8() +
        "\">\n</head>\n<body>\n<p>Text</p>\n<img src=\"a.png\" alt=\"A\">\n"
        "</body>\n</html>\n";
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Seconds to open the page as the window does, and what it says of itself.
double openSeconds(const QString &path, PageLoader::OwnValues &own)
{
    QElapsedTimer timer;
    timer.start();
    HTMLFileParser page;
    if (!page.LoadFile(FolderItem(path)))
        throw std::runtime_error("cannot load " + path.toStdString());
    own = PageLoader::ReadOwn(page);
    return double(timer.nsecsElapsed()) / 1e9;
}

void check(const Shape &shape, const PageLoader::OwnValues &own)
{
    if (own.robots.index || !own.robots.follow || own.robots.others != shape.others)
        throw std::runtime_error(std::string(shape.name) + ": the directives read are not the page's (" +
                                 std::to_string(own.robots.others.size()) + " of " +
                                 std::to_string(shape.others.size()) + ")");
}

// The ratio of the times to open the pages of `count` and 10 `count`, after checking what was read.
// The four pages (each size, and each with a description in place of its robots tag) take turns,
// the order turning every round, so that all meet the same load and caches; the fastest of at
// least 15 rounds and half a second counts.
double measure(const QDir &folder, Shape (*make)(int), int count)
{
    const Shape shapes[] = { make(count), make(count * 10) };
    QStringList paths;
    for (const Shape &shape : shapes) {
        paths.append(folder.filePath(u"robots"_s + QString::number(paths.size()) + u".html"_s));
        write(paths.last(), pageWith("robots", shape.content));
        paths.append(folder.filePath(u"baseline"_s + QString::number(paths.size()) + u".html"_s));
        write(paths.last(), pageWith("description", shape.content));
    }
    std::vector<double> fastest(paths.size(), 1e9);
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < 15 || total.elapsed() < 500; ++round) {
        for (qsizetype turn = 0; turn < paths.size(); ++turn) {
            const qsizetype which = (turn + round) % paths.size();
            PageLoader::OwnValues own;
            fastest[which] = std::min(fastest[which], openSeconds(paths.at(which), own));
            if (which % 2 == 0)
                check(shapes[which / 2], own);
        }
    }
    for (int size = 0; size < 2; ++size)
        std::printf("%7d %-18s: %8.4f s, with a description in its place %8.4f s\n", count * (size == 0 ? 1 : 10),
                    shapes[0].name, fastest[size * 2], fastest[size * 2 + 1]);
    const double ratio = fastest[2] / fastest[0];
    std::printf("%-26s: %6.1f x the time for 10 x as many (target: about 10, at most 20; baseline %.1f x)\n",
                shapes[0].name, ratio, fastest[3] / fastest[1]);
    return ratio;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrintLoadAverage("before");
    const int count = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 10'000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    bool fast = true;
    try {
        const QDir folder(dir.path());
        for (const auto make : { &directives, &longValue })
            fast = measure(folder, make, count) <= 20 && fast;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_robots: %s\n", error.what());
        return 1;
    }
    PrintLoadAverage("after");
    return fast ? 0 : 1;
}
