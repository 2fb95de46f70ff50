// How fast the settings store lists a large site, applies pages and reads them back, against the
// same statements run inside one transaction on a plain connection.
//
//   bench_sitedb [pages] [applies]     (defaults 5000 and 2000)

#include "sitedb/iwebDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The baseline: one plain connection, statements prepared and bound one by one as the store does.
class Plain
{
public:
    explicit Plain(const QString &path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open the baseline file");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    ~Plain() { sqlite3_close(m_db); }

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    // Runs one statement; returns the first column of the first row (0 when none).
    qint64 run(const char *sql, std::initializer_list<QVariant> params)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        int index = 1;
        for (const QVariant &value : params) {
            if (value.typeId() == QMetaType::QString) {
                const QByteArray text = value.toString().toUtf8();
                sqlite3_bind_text(statement, index++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(statement, index++, value.toLongLong());
            }
        }
        qint64 first = 0;
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            first = sqlite3_column_int64(statement, 0);
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return first;
    }

    qint64 lastRowId() const { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3 *m_db = nullptr;
};

QString pageName(int i)
{
    return u"Folder %1/Page number %2.html"_s.arg(i / 50).arg(i);
}

// One Apply of the main window: the site values, then the page's.
void applyWithStore(iwebDb &db, qint64 site, qint64 page, int i)
{
    db.SetConvertHTMLinTextBoxes(site, (i & 1) != 0);
    db.SetHeaderCode(site, u"<meta name='verify' content='abc'>"_s);
    db.SetAnalyticsCode(site, u"<script>var n = %1;</script>"_s.arg(i));
    db.RemoveCustomMetaTags(page);
    db.SetMetaTag(page, u"$author"_s, u"Ann"_s);
    db.SetMetaTag(page, u"$generator"_s, u"Pagelark"_s);
    db.SetMetaTag(page, u"content-language"_s, u"EN"_s);
    db.SetMetaTag(page, u"revisit-after"_s, u"7 days"_s);
    db.SetMetaTag(page, u"robots"_s, u"follow,index"_s);
    db.SetTitle(page, u"Title of page %1"_s.arg(i));
    Dictionary<QString> images;
    for (int n = 0; n < 3; ++n)
        images.SetValue(u"Page_files/image%1.png"_s.arg(n), u"Picture %1 of page %2"_s.arg(n).arg(i));
    db.SetImages(page, images);
    db.SetDescription(page, u"Description of page %1, it's fine"_s.arg(i));
    db.SetKeywords(page, u"one, two, three"_s);
}

// The same statements on the plain connection.
void applyPlain(Plain &db, qint64 site, qint64 page, int i)
{
    db.run("UPDATE websites SET convert_html = ? WHERE id = ?", { i & 1, site });
    db.run("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", {});
    db.run("SELECT name, type FROM pragma_table_info(?)", { u"websites"_s });
    db.run("UPDATE websites SET head_code = ? WHERE id = ?", { u"<meta name='verify' content='abc'>"_s, site });
    db.run("UPDATE websites SET analytics_code = ? WHERE id = ?", { u"<script>var n = %1;</script>"_s.arg(i), site });
    db.run("DELETE FROM metatags WHERE pageid = ? AND name LIKE '$%'", { page });
    const std::pair<QString, QString> tags[] = { { u"$author"_s, u"Ann"_s },
                                                 { u"$generator"_s, u"Pagelark"_s },
                                                 { u"content-language"_s, u"EN"_s },
                                                 { u"revisit-after"_s, u"7 days"_s },
                                                 { u"robots"_s, u"follow,index"_s } };
    for (const auto &[name, content] : tags) {
        const qint64 id = db.run("SELECT id FROM metatags WHERE name = ? AND pageid = ?", { name, page });
        if (id > 0)
            db.run("UPDATE metatags SET content = ? WHERE id = ?", { content, id });
        else
            db.run("INSERT INTO metatags (pageid, name, content) VALUES (?, ?, ?)", { page, name, content });
    }
    db.run("UPDATE pages SET title = ? WHERE id = ?", { u"Title of page %1"_s.arg(i), page });
    db.run("DELETE FROM images WHERE pageId = ?", { page });
    for (int n = 0; n < 3; ++n)
        db.run("INSERT INTO images (pageId, imagePath, alt) VALUES (?, ?, ?)",
               { page, u"Page_files/image%1.png"_s.arg(n), u"Picture %1 of page %2"_s.arg(n).arg(i) });
    db.run("UPDATE pages SET description = ? WHERE id = ?", { u"Description of page %1, it's fine"_s.arg(i), page });
    db.run("UPDATE pages SET keywords = ? WHERE id = ?", { u"one, two, three"_s, page });
}

double rate(int count, qint64 nanoseconds)
{
    return nanoseconds > 0 ? count * 1e9 / double(nanoseconds) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int applies = argc > 2 ? std::min(std::atoi(argv[2]), pages) : std::min(2000, pages);
    if (pages <= 0 || applies <= 0) {
        std::fprintf(stderr, "usage: bench_sitedb [pages] [applies]\n");
        return EXIT_FAILURE;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return EXIT_FAILURE;

    // The store, committing after every operation as it does in the program.
    iwebDb db;
    db.SetApplicationLongVersion(u"bench"_s);
    db.NewDB(u"Pagelark"_s, FolderItem(folder.path()));
    if (db.LastErrorCode != 0)
        return EXIT_FAILURE;
    const qint64 site = db.GetWebsite(u"Site"_s, u"urn:bench"_s);
    std::vector<qint64> ids(size_t(pages), 0);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < pages; ++i)
        ids[size_t(i)] = db.GetWebPage(site, pageName(i));
    const qint64 storeListing = timer.nsecsElapsed();

    timer.restart();
    for (int i = 0; i < applies; ++i)
        applyWithStore(db, site, ids[size_t(i)], i);
    const qint64 storeApply = timer.nsecsElapsed();

    timer.restart();
    qsizetype readBytes = 0;
    for (int i = 0; i < applies; ++i) {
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

    // The baseline: a second file with the same schema, the same statements in one transaction.
    {
        iwebDb schema;
        schema.SetApplicationLongVersion(u"bench"_s);
        schema.NewDB(u"Baseline"_s, FolderItem(folder.path()));
    }
    Plain plain(folder.filePath(u"Baseline"_s));
    plain.run("INSERT INTO websites (name, iwebId) VALUES ('Site', 'urn:bench')", {});
    const qint64 plainSite = plain.lastRowId();
    std::vector<qint64> plainIds(size_t(pages), 0);

    timer.restart();
    plain.exec("BEGIN");
    for (int i = 0; i < pages; ++i) {
        const QString name = pageName(i);
        plainIds[size_t(i)] =
            plain.run("SELECT id FROM pages WHERE websiteId = ? AND pageName = ?", { plainSite, name });
        if (plainIds[size_t(i)] == 0) {
            plain.run("INSERT INTO pages (pageName, websiteId) VALUES (?, ?)", { name, plainSite });
            plainIds[size_t(i)] = plain.lastRowId();
        }
    }
    plain.exec("COMMIT");
    const qint64 plainListing = timer.nsecsElapsed();

    timer.restart();
    plain.exec("BEGIN");
    for (int i = 0; i < applies; ++i)
        applyPlain(plain, plainSite, plainIds[size_t(i)], i);
    plain.exec("COMMIT");
    const qint64 plainApply = timer.nsecsElapsed();

    const double listingRatio = double(storeListing) / double(std::max<qint64>(plainListing, 1));
    const double applyRatio = double(storeApply) / double(std::max<qint64>(plainApply, 1));
    std::printf("settings store, %d new pages, %d applies (journal: WAL, synchronous: NORMAL)\n", pages, applies);
    std::printf("  page ids:  store %9.0f pages/s   one transaction %9.0f pages/s   ratio %5.1f\n",
                rate(pages, storeListing), rate(pages, plainListing), listingRatio);
    std::printf("  apply:     store %9.0f pages/s   one transaction %9.0f pages/s   ratio %5.1f\n",
                rate(applies, storeApply), rate(applies, plainApply), applyRatio);
    std::printf("  read back: store %9.0f pages/s   (%lld characters)\n", rate(applies, storeRead),
                static_cast<long long>(readBytes));
    std::printf("  target: ratio at most 20 -> %s\n", listingRatio <= 20 && applyRatio <= 20 ? "met" : "NOT met");
    return EXIT_SUCCESS;
}
