// How fast the settings store lists a large site, applies pages and reads them back, against the
// same statements on a plain connection that keeps them prepared and runs no schema queries:
// once committed as the program commits (one transaction per folder listed and per Apply), and
// once inside a single transaction for the whole run. Afterwards a sample of the pages is read back
// from the store and the baselines' row counts are compared with what was written; the program
// fails if anything differs.
//
//   bench_sitedb [pages] [applies]     (defaults 5000 and 2000)

#include "bench/support/LoadAverage.h"
#include "sitedb/iwebDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The baseline: one plain connection, each statement prepared once and reset and rebound per use.
class Plain
{
public:
    explicit Plain(const QString &path)
    {
        // The path goes to SQLite as the encoded file name; the file must already hold the tables,
        // because this class creates none.
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open the baseline file");
        // WAL with synchronous=NORMAL means a commit appends to the log without flushing it to
        // disk each time. The results are printed under these two settings, so changing them here
        // alone would make the baselines' commits cost something different from the store's.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    ~Plain()
    {
        // Statements have to be finalized before the close: sqlite3_close refuses with SQLITE_BUSY
        // while a prepared statement is left and keeps the connection open.
        for (const auto &[sql, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    // Runs one statement; returns the first column of the first row (0 when none).
    qint64 run(const char *sql, std::initializer_list<QVariant> params)
    {
        // The key is the address of the text, not its characters, so callers must pass string
        // literals. A buffer reused for another statement would find the old one under the same
        // address. The reference lets the prepare below store its result straight in the map; a
        // new entry starts as null, which is what triggers the prepare.
        sqlite3_stmt *&statement = m_statements[sql];
        if (!statement &&
            sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // SQLite numbers parameters from 1, and the values are bound in the order given, so they
        // must follow the order of the question marks.
        int index = 1;
        for (const QVariant &value : params) {
            // Only QString is bound as text; every other type becomes a 64-bit integer, so a
            // fractional number or a blob would not survive.
            if (value.typeId() == QMetaType::QString) {
                const QByteArray text = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the UTF-8
                // array is gone before the statement is stepped.
                sqlite3_bind_text(statement, index++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(statement, index++, value.toLongLong());
            }
        }
        qint64 first = 0;
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            first = sqlite3_column_int64(statement, 0);
        // The remaining rows are stepped through and dropped, so a query runs to its end and rc
        // finishes as SQLITE_DONE unless something failed.
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement);
        // The reset comes before the error check, so even a failed statement is left ready for its
        // next use and does not stay active on the connection.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return first;
    }

    // Valid only straight after an INSERT through run, before another one on this connection
    // replaces the value.
    qint64 lastRowId() const { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3 *m_db = nullptr;
    std::map<const char *, sqlite3_stmt *> m_statements; // the texts are literals
};

// Also the number of pages per transaction in the listing phase, so changing it changes how often
// the store and the first baseline commit.
constexpr int kPagesPerFolder = 50;

QString pageName(int i)
{
    // Integer division groups the pages: number 49 is in "Folder 0", number 50 in "Folder 1" and
    // number 120 gives "Folder 2/Page number 120.html". The number itself keeps every name unique.
    return u"Folder %1/Page number %2.html"_s.arg(i / kPagesPerFolder).arg(i);
}

// One Apply of the main window: the site values, then the page's, in one transaction.
void applyWithStore(iwebDb &db, qint64 site, qint64 page, int i)
{
    // Lives until the function returns, so every call below falls inside it.
    cDB::Transaction apply(db);
    // Alternates with the page number, false for 0 and true for 1, so that successive applies do
    // not write the same value.
    db.SetConvertHTMLinTextBoxes(site, (i & 1) != 0);
    db.SetHeaderCode(site, u"<meta name='verify' content='abc'>"_s);
    db.SetAnalyticsCode(site, u"<script>var n = %1;</script>"_s.arg(i));
    // Has to come before the tags are set: the custom ones are those whose names begin with "$",
    // and clearing them later would take away the two that checkStore looks for.
    db.RemoveCustomMetaTags(page);
    db.SetMetaTag(page, u"$author"_s, u"Ann"_s);
    db.SetMetaTag(page, u"$generator"_s, u"Pagelark"_s);
    db.SetMetaTag(page, u"content-language"_s, u"EN"_s);
    db.SetMetaTag(page, u"revisit-after"_s, u"7 days"_s);
    db.SetMetaTag(page, u"robots"_s, u"follow,index"_s);
    db.SetTitle(page, u"Title of page %1"_s.arg(i));
    Dictionary<QString> images;
    // Three images per page is a number that checkStore and the baseline's row count both rely on.
    for (int n = 0; n < 3; ++n)
        images.SetValue(u"Page_files/image%1.png"_s.arg(n), u"Picture %1 of page %2"_s.arg(n).arg(i));
    db.SetImages(page, images);
    // The apostrophe is deliberate test data: checkStore compares the whole text, so a quote
    // mishandled on the way in or out would show.
    db.SetDescription(page, u"Description of page %1, it's fine"_s.arg(i));
    db.SetKeywords(page, u"one, two, three"_s);
}

// The same statements on the plain connection.
void applyPlain(Plain &db, qint64 site, qint64 page, int i)
{
    // Keeps the order and the values of applyWithStore; a change to one must be made in the other,
    // or the two timings no longer cover the same work. It opens no transaction itself, the caller
    // decides where the commits fall.
    db.run("UPDATE websites SET convert_html = ? WHERE id = ?", { i & 1, site });
    db.run("UPDATE websites SET head_code = ? WHERE id = ?", { u"<meta name='verify' content='abc'>"_s, site });
    db.run("UPDATE websites SET analytics_code = ? WHERE id = ?", { u"<script>var n = %1;</script>"_s.arg(i), site });
    // Removes only names beginning with "$"; the other three tags would stay and be updated by the
    // loop below if the page were applied again.
    db.run("DELETE FROM metatags WHERE pageid = ? AND name LIKE '$%'", { page });
    const std::pair<QString, QString> tags[] = { { u"$author"_s, u"Ann"_s },
                                                 { u"$generator"_s, u"Pagelark"_s },
                                                 { u"content-language"_s, u"EN"_s },
                                                 { u"revisit-after"_s, u"7 days"_s },
                                                 { u"robots"_s, u"follow,index"_s } };
    for (const auto &[name, content] : tags) {
        // run gives 0 when no row matches, which sends the tag to the INSERT. Each page is applied
        // once per run, so on these fresh files all five tags are inserted, yet the lookup is
        // still paid for.
        const qint64 id = db.run("SELECT id FROM metatags WHERE name = ? AND pageid = ?", { name, page });
        if (id > 0)
            db.run("UPDATE metatags SET content = ? WHERE id = ?", { content, id });
        else
            db.run("INSERT INTO metatags (pageid, name, content) VALUES (?, ?, ?)", { page, name, content });
    }
    db.run("UPDATE pages SET title = ? WHERE id = ?", { u"Title of page %1"_s.arg(i), page });
    // The images are replaced as a whole, so the page ends with exactly the three inserted next,
    // whatever it had before.
    db.run("DELETE FROM images WHERE pageId = ?", { page });
    for (int n = 0; n < 3; ++n)
        db.run("INSERT INTO images (pageId, imagePath, alt) VALUES (?, ?, ?)",
               { page, u"Page_files/image%1.png"_s.arg(n), u"Picture %1 of page %2"_s.arg(n).arg(i) });
    db.run("UPDATE pages SET description = ? WHERE id = ?", { u"Description of page %1, it's fine"_s.arg(i), page });
    db.run("UPDATE pages SET keywords = ? WHERE id = ?", { u"one, two, three"_s, page });
}

void expect(bool holds, const std::string &what)
{
    // Throwing rather than returning lets a mismatch deep in a check reach the single catch in
    // main, which prints the text and fails the run.
    if (!holds)
        throw std::runtime_error(what);
}

// A sample of the applied pages, read back from the store, against what applyWithStore wrote.
void checkStore(iwebDb &db, const std::vector<qint64> &ids, int applies)
{
    // Spreads the sample evenly: 2000 applies give a step of 40 and so 50 pages, 0 to 1960. Below
    // 50 applies the division gives 0, and the lower bound of 1 both checks each page and keeps
    // the loop moving.
    const int step = std::max(1, applies / 50);
    for (int i = 0; i < applies; i += step) {
        const qint64 page = ids[size_t(i)];
        const std::string where = "page " + std::to_string(i) + ": ";
        expect(db.GetTitle(page) == u"Title of page %1"_s.arg(i), where + "title");
        expect(db.GetDescription(page) == u"Description of page %1, it's fine"_s.arg(i), where + "description");
        expect(db.GetKeywords(page) == u"one, two, three"_s, where + "keywords");
        expect(db.GetMetaTag(page, u"robots"_s) == u"follow,index"_s, where + "robots");
        QStringList names, contents;
        db.GetCustomTags(page, names, contents);
        // Exactly two: the three tags without "$" must not be reported as custom.
        expect(names.size() == 2 && names.contains(u"$author"_s) && contents.contains(u"Ann"_s), where + "custom tags");
        Dictionary<QString> images;
        db.GetImages(page, images);
        // With the count fixed at three, the lookups that follow also prove that no other image is
        // present. A missing path yields an empty string, which never equals the expected text.
        expect(images.Count() == 3, where + "images");
        for (int n = 0; n < 3; ++n)
            expect(images.Lookup(u"Page_files/image%1.png"_s.arg(n), QString()) ==
                       u"Picture %1 of page %2"_s.arg(n).arg(i),
                   where + "image text");
    }
}

double rate(int count, qint64 nanoseconds)
{
    // For example, 2000 items in 400,000,000 ns give 5000 per second. A zero time gives 0 instead
    // of a division by zero.
    return nanoseconds > 0 ? count * 1e9 / double(nanoseconds) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 5000;
    // Apply number i uses page number i, so there cannot be more applies than pages: arguments 100
    // and 500 run 100 applies. Text that is not a number becomes 0 and ends in the usage message.
    const int applies = argc > 2 ? std::min(std::atoi(argv[2]), pages) : std::min(2000, pages);
    if (pages <= 0 || applies <= 0) {
        std::fprintf(stderr, "usage: bench_sitedb [pages] [applies]\n");
        return EXIT_FAILURE;
    }
    PrintLoadAverage("before");
    // Declared before the store, so it is destroyed after it and the folder is removed only once
    // the store object is gone.
    QTemporaryDir folder;
    if (!folder.isValid())
        return EXIT_FAILURE;

    // The store, grouping its operations as the program does.
    iwebDb db;
    db.SetApplicationLongVersion(u"bench"_s);
    db.NewDB(u"Pagelark"_s, FolderItem(folder.path()));
    if (db.LastErrorCode != 0)
        return EXIT_FAILURE;
    const qint64 site = db.GetWebsite(u"Site"_s, u"urn:bench"_s);
    // Filled by the listing phase and indexed by page number; the applies, the reading and
    // checkStore all depend on that order.
    std::vector<qint64> ids(size_t(pages), 0);

    QElapsedTimer timer;
    timer.start();
    // Each round is one transaction. With 120 pages the rounds cover 0 to 49, 50 to 99 and 100 to
    // 119, the inner bound cutting the last one short.
    for (int folderStart = 0; folderStart < pages; folderStart += kPagesPerFolder) {
        cDB::Transaction listing(db); // one folder row expanded
        for (int i = folderStart; i < std::min(pages, folderStart + kPagesPerFolder); ++i)
            ids[size_t(i)] = db.GetWebPage(site, pageName(i));
    }
    const qint64 storeListing = timer.nsecsElapsed();

    timer.restart();
    for (int i = 0; i < applies; ++i)
        applyWithStore(db, site, ids[size_t(i)], i);
    const qint64 storeApply = timer.nsecsElapsed();

    timer.restart();
    // A total of string lengths and item counts, not of bytes. Printing it at the end gives the
    // reads a visible result.
    qsizetype readBytes = 0;
    for (int i = 0; i < applies; ++i) {
        cDB::Transaction load(db); // one page shown in the editor
        const qint64 page = ids[size_t(i)];
        readBytes += db.GetAnalyticsForSite(site).size() + db.GetHeaderCodeForSite(site).size();
        readBytes += db.GetConvertHTMLinTextBoxes(site) ? 1 : 0;
        readBytes += db.GetFaviconData(site).size();
        readBytes += db.GetTitle(page).size() + db.GetDescription(page).size() + db.GetKeywords(page).size();
        for (const QString &name : { u"robots"_s, u"revisit-after"_s, u"content-language"_s })
            readBytes += db.GetMetaTag(page, name).size();
        QStringList names, contents;
        db.GetCustomTags(page, names, contents);
        Dictionary<QString> images;
        db.GetImages(page, images);
        readBytes += names.size() + images.Count();
    }
    const qint64 storeRead = timer.nsecsElapsed();

    // The baselines: files with the same schema, the same statements kept prepared.
    const auto baseline = [&](const QString &name, bool commitAsTheProgram) {
        {
            // Lets the store create the tables, so the baseline works on the same schema. The
            // inner block destroys this object before the plain connection opens the file.
            iwebDb schema;
            schema.SetApplicationLongVersion(u"bench"_s);
            schema.NewDB(name, FolderItem(folder.path()));
        }
        Plain plain(folder.filePath(name));
        plain.run("INSERT INTO websites (name, iwebId) VALUES ('Site', 'urn:bench')", {});
        const qint64 plainSite = plain.lastRowId();
        std::vector<qint64> plainIds(size_t(pages), 0);
        // Both levels of transaction are written out in the phases below, and only the one whose
        // flag equals commitAsTheProgram takes effect. With true, begin(true) opens one per folder
        // or apply and begin(false) does nothing; with false, only the outer pair runs. The two
        // never nest, which SQLite would reject.
        const auto begin = [&](bool unit) {
            if (unit == commitAsTheProgram)
                plain.exec("BEGIN");
        };
        const auto commit = [&](bool unit) {
            if (unit == commitAsTheProgram)
                plain.exec("COMMIT");
        };

        timer.restart();
        begin(false);
        for (int folderStart = 0; folderStart < pages; folderStart += kPagesPerFolder) {
            begin(true);
            for (int i = folderStart; i < std::min(pages, folderStart + kPagesPerFolder); ++i) {
                const QString page = pageName(i);
                // The names are unique and the file is new, so the lookup finds nothing and the
                // INSERT follows; both are part of the measured cost.
                plainIds[size_t(i)] =
                    plain.run("SELECT id FROM pages WHERE websiteId = ? AND pageName = ?", { plainSite, page });
                if (plainIds[size_t(i)] == 0) {
                    plain.run("INSERT INTO pages (pageName, websiteId) VALUES (?, ?)", { page, plainSite });
                    plainIds[size_t(i)] = plain.lastRowId();
                }
            }
            commit(true);
        }
        // Kept before the clock is read, so the single large commit is charged to the listing.
        commit(false);
        const qint64 listing = timer.nsecsElapsed();

        timer.restart();
        begin(false);
        for (int i = 0; i < applies; ++i) {
            begin(true);
            applyPlain(plain, plainSite, plainIds[size_t(i)], i);
            commit(true);
        }
        commit(false);
        const qint64 apply = timer.nsecsElapsed();
        // The same rows as the store's.
        expect(plain.run("SELECT count(*) FROM pages", {}) == pages, "baseline pages");
        // These counts hold because each apply has a page of its own: 2000 applies leave 6000
        // images and, at five per page, 10000 meta tags.
        expect(plain.run("SELECT count(*) FROM images", {}) == qint64(applies) * 3, "baseline images");
        expect(plain.run("SELECT count(*) FROM metatags", {}) == qint64(applies) * 5, "baseline meta tags");
        return std::pair<qint64, qint64>(listing, apply);
    };
    std::pair<qint64, qint64> committed;
    std::pair<qint64, qint64> single;
    try {
        // The store is checked first, so a wrong result there ends the run before any baseline is
        // made. Errors thrown by the plain connection arrive in the same catch.
        checkStore(db, ids, applies);
        committed = baseline(u"Committed"_s, true);
        single = baseline(u"Single"_s, false);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_sitedb: %s\n", error.what());
        return EXIT_FAILURE;
    }
    const auto [committedListing, committedApply] = committed;
    const auto [singleListing, singleApply] = single;

    // Times are divided, not rates, so 2.00 means the store took twice as long. The lower bound of
    // 1 ns avoids dividing by zero.
    const auto ratio = [](qint64 ours, qint64 theirs) { return double(ours) / double(std::max<qint64>(theirs, 1)); };
    std::printf("settings store, %d new pages in folders of %d, %d applies (journal: WAL, synchronous: NORMAL)\n",
                pages, kPagesPerFolder, applies);
    std::printf("baselines keep every statement prepared and run no schema queries; \"same commits\" commits once\n"
                "per folder listed and per apply, as the store does; \"one transaction\" commits once in all\n");
    // The first ratio column compares with the baseline that has the same commits, the second with
    // the one that uses a single transaction.
    std::printf("%-10s %12s %14s %16s %8s %8s\n", "pages/s", "store", "same commits", "one transaction", "ratio",
                "ratio");
    std::printf("%-10s %12.0f %14.0f %16.0f %8.2f %8.2f\n", "page ids", rate(pages, storeListing),
                rate(pages, committedListing), rate(pages, singleListing), ratio(storeListing, committedListing),
                ratio(storeListing, singleListing));
    std::printf("%-10s %12.0f %14.0f %16.0f %8.2f %8.2f\n", "apply", rate(applies, storeApply),
                rate(applies, committedApply), rate(applies, singleApply), ratio(storeApply, committedApply),
                ratio(storeApply, singleApply));
    std::printf("read back: store %9.0f pages/s   (%lld characters)\n", rate(applies, storeRead),
                static_cast<long long>(readBytes));
    // Only the comparison with the same commits counts towards the target. A missed target is
    // printed but leaves the exit code at success; differing data is what fails the run.
    const bool met = ratio(storeListing, committedListing) <= 5 && ratio(storeApply, committedApply) <= 5;
    std::printf("checked: a sample of the pages read back from the store, and the baselines' row counts\n");
    std::printf("target: at most 5 x the baseline with the same commits -> %s\n", met ? "met" : "NOT met");
    PrintLoadAverage("after");
    return EXIT_SUCCESS;
}
