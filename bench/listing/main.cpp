// Lists one folder of many pages through SiteFinder::ListFolder, as expanding a folder row does:
// the first time (every page gets a new id in the store) and again (every id is found), next to a
// sorted listing of the same folder with a stat per file. Each round uses a new store; the
// baseline goes first in even rounds and last in odd ones; the figures are the medians of the
// rounds. Every round checks the listings: each row the page asked for, in order, as a page of
// the site, with the id the store keeps for it, the same again.
//
//   bench_listing [pages] [rounds]    (defaults 10000 and 3)

#include "bench/support/LoadAverage.h"
#include "site/SiteFinder.h"
#include "sitedb/iwebDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The baseline: the names in order, and what the file system knows of each.
qint64 sortedListingWithStat(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    qint64 folders = 0;
    for (const QString &name : names) {
        struct stat info = {};
        if (::lstat(QFile::encodeName(folder + u'/' + name).constData(), &info) != 0)
            throw std::runtime_error("cannot stat a page");
        folders += S_ISDIR(info.st_mode) ? 1 : 0;
    }
    return names.size() - folders;
}

QString entryName(int i)
{
    return u"Entry %1.html"_s.arg(i, 5, 10, QChar(u'0'));
}

// The rows must be the folder's pages in order of name, each with its own id in the store for its
// path in the site; the second listing must give the same ids. Every row's id is checked for
// being there and unique; a sample is checked against the store's own answer.
void checkListing(const std::vector<SiteFinder::FolderEntry> &first, const std::vector<SiteFinder::FolderEntry> &again,
                  const QString &folder, qint64 siteId, iwebDb &db)
{
    const auto fail = [](const std::string &what, size_t row) {
        throw std::runtime_error("listing, row " + std::to_string(row) + ": " + what);
    };
    if (first.size() != again.size())
        throw std::runtime_error("the listings differ in length");
    std::unordered_set<qint64> ids;
    for (size_t row = 0; row < first.size(); ++row) {
        const QString name = entryName(int(row));
        for (const auto *entry : { &first[row], &again[row] }) {
            if (entry->displayName != name)
                fail("name " + entry->displayName.toStdString() + ", not " + name.toStdString(), row);
            if (entry->record.GetType() != cListItem::kPage || entry->record.WebSiteId() != siteId)
                fail("not a page of the site", row);
            if (entry->record.GetFile().Path() != folder + u'/' + name)
                fail("the file is " + entry->record.GetFile().Path().toStdString(), row);
        }
        const qint64 id = first[row].record.WebpageId();
        if (id <= 0 || again[row].record.WebpageId() != id)
            fail("the page ids differ", row);
        if (!ids.insert(id).second)
            fail("a page id given twice", row);
    }
    const size_t step = std::max<size_t>(1, first.size() / 50);
    for (size_t row = 0; row < first.size(); row += step) {
        if (db.GetWebPage(siteId, u"Blog/"_s + entryName(int(row))) != first[row].record.WebpageId())
            fail("the store keeps another id", row);
    }
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrintLoadAverage("before");
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir siteDir;
    if (!siteDir.isValid())
        return EXIT_FAILURE;

    try {
        const QString folder = siteDir.filePath(u"Blog"_s);
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot make the folder");
        for (int i = 0; i < pages; ++i) {
            QFile page(folder + u'/' + entryName(i));
            if (!page.open(QIODevice::WriteOnly) || page.write("<html><head><title>Entry</title></head></html>\n") <= 0)
                throw std::runtime_error("cannot write a page");
        }
        const FolderItem siteFolder(siteDir.path());
        const FolderItem listed(folder);

        std::vector<qint64> firstNs, againNs, plainNs;
        QElapsedTimer timer;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir data;
            iwebDb db;
            db.SetApplicationLongVersion(u"bench"_s);
            db.NewDB(u"Pagelark"_s, FolderItem(data.path()));
            if (db.LastErrorCode != 0)
                throw std::runtime_error("cannot make the store");
            const qint64 siteId = db.GetWebsite(u"Site"_s, u"urn:bench:listing"_s);

            // The baseline before both listings in even rounds, after them in odd ones; the second
            // listing must follow the first.
            const auto baseline = [&] {
                timer.start();
                if (sortedListingWithStat(folder) != pages)
                    throw std::runtime_error("the baseline missed pages");
                plainNs.push_back(timer.nsecsElapsed());
            };
            if (round % 2 == 0)
                baseline();
            timer.start();
            const auto first =
                SiteFinder::ListFolder(listed, siteFolder, siteId, SiteFinder::kDefaultHTMLExtensions, db);
            firstNs.push_back(timer.nsecsElapsed());

            timer.restart();
            const auto again =
                SiteFinder::ListFolder(listed, siteFolder, siteId, SiteFinder::kDefaultHTMLExtensions, db);
            againNs.push_back(timer.nsecsElapsed());
            if (round % 2 != 0)
                baseline();

            if (int(first.size()) != pages)
                throw std::runtime_error("the listing has " + std::to_string(first.size()) + " rows");
            checkListing(first, again, folder, siteId, db);
        }

        const qint64 plain = median(plainNs);
        const qint64 first = median(firstNs);
        const qint64 again = median(againNs);
        std::printf("listing a folder of %d pages, median of %d rounds, the baseline first or last in turn\n", pages,
                    rounds);
        std::printf("  sorted listing + stat per file: %8.1f ms (baseline)\n", double(plain) / 1e6);
        std::printf("  ListFolder, first time:         %8.1f ms  %6.2f x (target: at most 5)\n", double(first) / 1e6,
                    double(first) / double(plain));
        std::printf("  ListFolder, again:              %8.1f ms  %6.2f x (target: at most 2)\n", double(again) / 1e6,
                    double(again) / double(plain));
        std::printf("  rows checked: every row's name, file, kind and id, both listings, every round\n");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_listing: %s\n", error.what());
        return EXIT_FAILURE;
    }
    PrintLoadAverage("after");
    return EXIT_SUCCESS;
}
