/*
 * Runs iwebDb against real SQLite files and checks what it stores, finds and reports. The calls
 * under test go through the store that open() gives, while RawSQLite connections prepare files
 * beforehand and read them back, so that results are judged by the file and not by the store's own
 * answers. Failures are followed in two places, the store's LastErrorCode and the list
 * alerts->shown. Several tests release the store and open it again, because ids and rows must
 * outlive one opening.
 */
#include "sitedb/iwebDb.h"
#include "sitedb/DBGlobals.h"
#include "tests/sitedb/StoreFixture.h"

#include <QFile>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using iwebDbTest = StoreFixture;

namespace {

// The schema of a file made by an early version: websites without its later columns.
void makeOldFile(RawSQLite &file, const QString &version)
{
    // Here websites lacks analytics_code, head_code and favicon, which an upgrade has to add. The
    // ids 7 and 11 are not what an empty table would hand out first, so a row made anew instead of
    // found shows up as another id.
    file.exec(u"CREATE TABLE options (_rowid INTEGER PRIMARY KEY, key varchar, keyvalue varchar);"
              "CREATE TABLE websites (id INTEGER PRIMARY KEY,iwebId varchar,name varchar,convert_html integer);"
              "CREATE TABLE pages (id INTEGER PRIMARY KEY,websiteId integer,pageName varchar,title varchar,"
              "description varchar,keywords varchar,analytics varchar,footer varchar);"
              "CREATE TABLE metatags (id INTEGER PRIMARY KEY,pageid integer,name varchar,content varchar);"
              "CREATE TABLE images (id INTEGER PRIMARY KEY,pageId integer,imagePath varchar,alt varchar);"
              "INSERT INTO websites (id, iwebId, name, convert_html) VALUES (7, 'site-7', 'Old Site', 1);"
              "INSERT INTO pages (id, websiteId, pageName, title) VALUES (11, 7, 'Home.html', 'Old title');"
              "INSERT INTO metatags (pageid, name, content) VALUES (11, 'robots', 'follow,index');"
              "INSERT INTO images (pageId, imagePath, alt) VALUES (11, 'Home_files/a.png', 'An A');"_s);
    // The caller picks the version, so the same old schema can claim to be old or to be upgraded
    // already.
    file.exec(u"INSERT INTO options (key, keyvalue) VALUES ('version', '%1')"_s.arg(version));
}

// SQLite keeps the text of a CREATE TABLE as it was written and appends added columns to it, so
// this is compared to the letter, spaces included. A new file and an upgraded one must both end
// with this text.
const QString kWebsitesSql = u"CREATE TABLE websites (id INTEGER PRIMARY KEY,iwebId varchar,name varchar,convert_html "
                             "integer, analytics_code varchar, head_code varchar, favicon Binary)"_s;

// Reads the statement from SQLite's own schema table, which shows the columns as the file has
// them.
QString tableSql(RawSQLite &file, const QString &table)
{
    return file.value(u"SELECT sql FROM sqlite_master WHERE type='table' AND name='%1'"_s.arg(table));
}

// Expects the rows that makeOldFile wrote, under their old ids, whatever was done to the tables
// since.
void expectOldRowsKept(iwebDb &db)
{
    // The name differs from the stored 'Old Site' on purpose: the identity alone must find row 7.
    EXPECT_EQ(db.GetWebsite(u"Renamed"_s, u"site-7"_s), 7);
    EXPECT_EQ(db.GetWebPage(7, u"Home.html"_s), 11);
    EXPECT_EQ(db.GetTitle(11), u"Old title"_s);
    EXPECT_EQ(db.GetMetaTag(11, u"robots"_s), u"follow,index"_s);
    EXPECT_TRUE(db.GetConvertHTMLinTextBoxes(7));
    Dictionary<QString> images;
    db.GetImages(11, images);
    // The default given to Lookup differs from "An A", so a missing image fails here too.
    EXPECT_EQ(images.Lookup(u"Home_files/a.png"_s, {}), u"An A"_s);
}

// The store's tables, by name, as the file holds them.
QStringList storeTables(RawSQLite &file)
{
    QStringList names;
    for (const QStringList &row : file.rows(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s))
        names.append(row[0]);
    return names;
}

// In alphabetical order, because storeTables sorts by name and the lists are compared element by
// element.
const QStringList kStoreTables { u"images"_s, u"metatags"_s, u"options"_s, u"pages"_s, u"websites"_s };

// A file-size limit for this process while it lives: every write past it fails, even for root,
// as on a full disk.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is set: by default SIGXFSZ ends the process, whereas
    // with it ignored the write fails with an error that the store can see.
    explicit FileSizeLimit(rlim_t bytes)
        : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit goes down. The hard limit stays, so the destructor may raise the
        // soft one again without being root.
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old handler returns, so no write can meet the limit with
        // the signal active again.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would put the old limit and handler back a second time, at the wrong moment.
    Q_DISABLE_COPY(FileSizeLimit)
    bool set() const { return m_set; }

private:
    // The limit found at the start, which the destructor puts back.
    rlimit m_previous {};
    void (*m_handler)(int);
    // Tells whether the limit took hold; without it a test would run on an unlimited disk and
    // prove nothing.
    bool m_set = false;
};

} // namespace

TEST_F(iwebDbTest, AStoreThatCannotBeMadeOnAFullDiskIsReportedOnceAndMadeAtTheNextStart)
{
    int failedStarts = 0;
    // The limits grow from 0, where no byte can be written, to 1 << 20 (1048576 bytes), so that
    // making the store breaks off at different points.
    for (const rlim_t limit : { 0, 512, 4096, 8192, 16384, 32768, 65536, 1 << 20 }) {
        SCOPED_TRACE(limit);
        alerts->shown.clear();
        std::unique_ptr<iwebDb> db;
        {
            // The limit lives only in this inner scope, while db is declared outside it: the
            // checks, the release and the next start all run with space again.
            const FileSizeLimit full(limit);
            ASSERT_TRUE(full.set());
            db = open<iwebDb>();
        }
        // For a given limit either outcome will do. What may not happen is a store that reports
        // success with tables missing, or one that fails and leaves something behind.
        if (db->LastErrorCode == 0) {
            // Whatever was made is whole.
            EXPECT_TRUE(alerts->shown.isEmpty());
            RawSQLite file(dbPath());
            EXPECT_EQ(storeTables(file), kStoreTables);
        } else {
            ++failedStarts;
            EXPECT_FALSE(db->DatabaseExists());
            ASSERT_EQ(alerts->shown.size(), 1);
            EXPECT_EQ(alerts->shown[0].message, u"Could not Create Database File"_s);
            // Why, as the file system said it; not what failed after it.
            EXPECT_TRUE(alerts->shown[0].explanation.contains(u"disk"_s) ||
                        alerts->shown[0].explanation.contains(u"unable to open"_s))
                << alerts->shown[0].explanation.toStdString();
            // A partial file left here would be met by the next start, which has to begin from
            // nothing.
            EXPECT_FALSE(QFile::exists(dbPath()));
        }
        db.reset();
        EXPECT_LE(alerts->shown.size(), 1); // the release does not report again

        // Space again: the next start has a complete store and nothing to report.
        alerts->shown.clear();
        db = open<iwebDb>();
        EXPECT_EQ(db->LastErrorCode, 0);
        // Making a site and a page shows that the new store can be written, not just opened.
        EXPECT_GT(db->GetWebPage(db->GetWebsite(u"Site"_s, u"urn:s"_s), u"a.html"_s), 0);
        db.reset();
        EXPECT_TRUE(alerts->shown.isEmpty());
        RawSQLite file(dbPath());
        EXPECT_EQ(storeTables(file), kStoreTables);
        EXPECT_EQ(file.value(u"SELECT count(*) FROM pages"_s), u"1"_s);
        // The write-ahead log and shared-memory files are removed with the database, since SQLite
        // would look at leftovers when the next round makes a file of the same name.
        for (const QString &suffix : { u""_s, u"-wal"_s, u"-shm"_s })
            QFile::remove(dbPath() + suffix);
    }
    // If fewer of the eight limits made the start fail, the branch above would hardly have been
    // tested.
    EXPECT_GE(failedStarts, 3);
}

TEST_F(iwebDbTest, AnEmptyDatabaseFileIsMadeAnewWithoutAFuss)
{
    // Both files exist but hold no tables. The second is a proper SQLite file all the same,
    // because setting user_version makes SQLite write its header.
    const struct
    {
        const char *what;
        std::function<void(const QString &)> make;
    } cases[] = {
        { "a file of 0 bytes", [this](const QString &) { temp.write(u"Pagelark"_s, QByteArray()); } },
        { "a database without tables",
          [](const QString &path) { RawSQLite(path).exec(u"PRAGMA user_version = 7"_s); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The raw connection of the second case is a temporary, so it is closed again before the
        // store opens the file.
        c.make(dbPath());
        ASSERT_TRUE(QFile::exists(dbPath()));
        auto db = open<iwebDb>();
        EXPECT_EQ(db->LastErrorCode, 0);
        EXPECT_GT(db->GetWebsite(u"Site"_s, u"urn:s"_s), 0);
        db.reset();
        EXPECT_TRUE(alerts->shown.isEmpty());
        RawSQLite file(dbPath());
        EXPECT_EQ(storeTables(file), kStoreTables);
        // The 7 set in the second case must be gone: it shows that the file was made anew and not
        // just filled with tables.
        EXPECT_EQ(file.value(u"PRAGMA user_version"_s), u"0"_s);
        for (const QString &suffix : { u""_s, u"-wal"_s, u"-shm"_s })
            QFile::remove(dbPath() + suffix);
    }
}

TEST_F(iwebDbTest, ANewFileHasTheExactSchema)
{
    auto db = open<iwebDb>();
    ASSERT_EQ(db->LastErrorCode, 0);
    RawSQLite file = raw();
    // Ordering by rowid gives the order in which the tables were made, unlike storeTables, which
    // sorts by name.
    EXPECT_EQ(file.rows(u"SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"_s),
              (std::vector<QStringList> {
                  { u"websites"_s }, { u"pages"_s }, { u"metatags"_s }, { u"images"_s }, { u"options"_s } }));
    EXPECT_EQ(tableSql(file, u"websites"_s), kWebsitesSql);
    EXPECT_EQ(tableSql(file, u"pages"_s),
              u"CREATE TABLE pages (id INTEGER PRIMARY KEY,websiteId integer,pageName varchar,title varchar,"
              "description varchar,keywords varchar,analytics varchar,footer varchar)"_s);
    EXPECT_EQ(tableSql(file, u"metatags"_s),
              u"CREATE TABLE metatags (id INTEGER PRIMARY KEY,pageid integer,name varchar,content varchar)"_s);
    EXPECT_EQ(tableSql(file, u"images"_s),
              u"CREATE TABLE images (id INTEGER PRIMARY KEY,pageId integer,imagePath varchar,alt varchar)"_s);
    // The store's own events end with the wrapper's: its handlers take CreateTables and VersionUpdated.
    EXPECT_EQ(events, QStringList { u"DBOpened"_s });
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(iwebDbTest, LookupsUseIndexes)
{
    // Opened and released at once, just to have a file with the store's schema and indexes.
    open<iwebDb>().reset();
    RawSQLite file = raw();
    const QString lookups[] = {
        u"SELECT id FROM websites WHERE iwebId = 'x'"_s,
        u"SELECT id FROM pages WHERE websiteId = 1 AND pageName = 'x'"_s,
        u"SELECT id FROM metatags WHERE name = 'x' AND pageid = 1"_s,
        u"SELECT imagePath, alt FROM images WHERE pageId = 1 ORDER BY id"_s,
    };
    for (const QString &lookup : lookups) {
        SCOPED_TRACE(lookup.toStdString());
        // The last column of a plan row is its description, and front() is the first step. An
        // indexed lookup reads like "SEARCH pages USING INDEX ...", a walk through the whole table
        // like "SCAN pages", which fails the check below.
        const QString plan = file.rows(u"EXPLAIN QUERY PLAN "_s + lookup).front().last();
        EXPECT_TRUE(plan.contains(u"USING INDEX"_s) || plan.contains(u"USING COVERING INDEX"_s)) << plan.toStdString();
    }
}

TEST_F(iwebDbTest, AnOldFileIsUpgradedKeepingItsRowsAndTheUpgradeIsHarmlessTwice)
{
    {
        // The inner block closes this connection before the store opens the file.
        RawSQLite file = raw();
        makeOldFile(file, u"1.0"_s);
    }
    // The first round upgrades the 1.0 file, the second opens it again with the same version and
    // the third with a higher one. The schema and the rows must come out the same each time.
    for (const QString &version : { u"3.1.0"_s, u"3.1.0"_s, u"3.2.0"_s }) {
        SCOPED_TRACE(version.toStdString());
        auto db = open<iwebDb>(version);
        EXPECT_EQ(db->LastErrorCode, 0);
        expectOldRowsKept(*db);
        EXPECT_TRUE(db->SetHeaderCode(7, u"<meta name=\"x\">"_s));
        RawSQLite file = raw();
        EXPECT_EQ(tableSql(file, u"websites"_s), kWebsitesSql);
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Still one site after three rounds of lookups, so none of them added a row.
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM websites"_s), u"1"_s);
}

// The stored version equals kVersion while the columns are missing, so the test passes only when
// the opening does not rely on the version alone.
TEST_F(iwebDbTest, AnUpgradeStampedDoneButNotMadeIsMadeAtTheNextOpen)
{
    {
        RawSQLite file = raw();
        makeOldFile(file, QString::fromLatin1(kVersion)); // the version says the upgrade ran
    }
    auto db = open<iwebDb>();
    EXPECT_EQ(db->LastErrorCode, 0);
    RawSQLite file = raw();
    EXPECT_EQ(tableSql(file, u"websites"_s), kWebsitesSql);
    expectOldRowsKept(*db);
}

TEST_F(iwebDbTest, SitesAreFoundByTheirExactIdentity)
{
    auto db = open<iwebDb>();
    const qint64 first = db->GetWebsite(u"Site A"_s, u"urn:site:1"_s);
    ASSERT_GT(first, 0);
    // The name takes no part in the search, and a later name does not replace the stored one, as
    // the next check shows.
    EXPECT_EQ(db->GetWebsite(u"Another Folder"_s, u"urn:site:1"_s), first);
    EXPECT_EQ(raw().value(u"SELECT name FROM websites WHERE id = %1"_s.arg(first)), u"Site A"_s);

    // Differs from the first identity in case only, which is enough for a row of its own.
    const qint64 upper = db->GetWebsite(u"Site A"_s, u"URN:SITE:1"_s);
    // Quotes in an identity would end an SQL string early if they were pasted into the statement
    // as they are.
    const qint64 quoted = db->GetWebsite(u"Bob's"_s, u"it's 'quoted'"_s);
    const qint64 empty = db->GetWebsite(u"E"_s, u""_s);
    // Folders without a feed are identified by their absolute paths, so they do not share rows.
    const qint64 folderA = db->GetWebsite(u"site"_s, u"/home/ann/Sites/one/site"_s);
    const qint64 folderB = db->GetWebsite(u"site"_s, u"/home/ann/Sites/two/site"_s);
    const QList<qint64> ids = { first, upper, quoted, empty, folderA, folderB };
    // A set drops duplicates, so equal sizes mean that the six ids all differ.
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());

    // The same identities again, under other names, must find the rows made above.
    EXPECT_EQ(db->GetWebsite(u"x"_s, u"it's 'quoted'"_s), quoted);
    EXPECT_EQ(db->GetWebsite(u"x"_s, u""_s), empty);
    EXPECT_EQ(db->GetWebsite(u"x"_s, u"/home/ann/Sites/two/site"_s), folderB);
    // Two pages of one name stay apart when their sites differ.
    EXPECT_EQ(db->GetWebPage(folderA, u"index.html"_s) == db->GetWebPage(folderB, u"index.html"_s), false);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(iwebDbTest, AwkwardIdentitiesAndPageNamesKeepTheirIds)
{
    // Site id and page id of each text, in the order of awkwardTexts(), which lets the second
    // opening pair them up by index.
    std::vector<std::pair<qint64, qint64>> ids;
    {
        auto db = open<iwebDb>();
        for (const QString &text : awkwardTexts()) {
            // Each text serves as site name, identity and page name at once, so all three ways
            // into the file are tried.
            const qint64 site = db->GetWebsite(text, text);
            ids.emplace_back(site, db->GetWebPage(site, text));
            EXPECT_GT(ids.back().second, 0);
        }
        // The names come back unchanged and in the order in which they were made.
        EXPECT_EQ(db->GetAllWebPages(), awkwardTexts());
    }
    auto db = open<iwebDb>();
    for (size_t i = 0; i < ids.size(); ++i) {
        const QString text = awkwardTexts()[qsizetype(i)];
        SCOPED_TRACE(text.toStdString());
        // After the reopening the same ids must be found. The name "other" must not overwrite the
        // stored text, which is read from the file below.
        EXPECT_EQ(db->GetWebsite(u"other"_s, text), ids[i].first);
        EXPECT_EQ(db->GetWebPage(ids[i].first, text), ids[i].second);
        EXPECT_EQ(raw().value(u"SELECT name FROM websites WHERE id = %1"_s.arg(ids[i].first)), text);
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(iwebDbTest, PagesAreFoundBySiteAndExactNameWithStableIds)
{
    qint64 home = 0;
    {
        auto db = open<iwebDb>();
        // No website row was made for 1 or 2 here: a page is filed under the site id it is given.
        home = db->GetWebPage(1, u"Home.html"_s);
        ASSERT_GT(home, 0);
        EXPECT_EQ(db->GetWebPage(1, u"Home.html"_s), home);
        // Another case, another site or a similar name each gives a different page.
        EXPECT_NE(db->GetWebPage(1, u"home.html"_s), home);
        EXPECT_NE(db->GetWebPage(2, u"Home.html"_s), home);
        EXPECT_NE(db->GetWebPage(1, u"Home_files"_s), home);
    }
    auto db = open<iwebDb>();
    EXPECT_EQ(db->GetWebPage(1, u"Home.html"_s), home);
}

TEST_F(iwebDbTest, IdsAre64BitAndComparedExactly)
{
    // This is 1099511627781, whose lower 32 bits are 5, the id of the small site. If an id were
    // cut to 32 bits anywhere on the way, the two sites would be taken for one.
    const qint64 bigSite = (qint64(1) << 40) + 5;
    {
        auto db = open<iwebDb>();
        raw().exec(
            u"INSERT INTO websites (id, iwebId, name) VALUES (%1, 'big', 'Big'), (5, 'small', 'Small')"_s.arg(bigSite));
        EXPECT_EQ(db->GetWebsite(u"Big"_s, u"big"_s), bigSite);
        const qint64 page = db->GetWebPage(bigSite, u"a.html"_s);
        EXPECT_NE(db->GetWebPage(5, u"a.html"_s), page);
        EXPECT_TRUE(db->SaveFaviconData(QByteArray("\x89PNG big"), bigSite));
        EXPECT_TRUE(db->SetAnalyticsCode(bigSite, u"big code"_s));
        // Site 5 must show nothing of what was just stored for the big site.
        EXPECT_EQ(db->GetFaviconData(5), QByteArray());
        EXPECT_EQ(db->GetAnalyticsForSite(5), u""_s);
        EXPECT_EQ(db->GetFaviconData(bigSite), QByteArray("\x89PNG big"));
        // A page id beyond 32 bits, put in directly because the store does not choose such ids by
        // itself here. It has to survive both the lookup and the update by id.
        raw().exec(u"INSERT INTO pages (id, websiteId, pageName) VALUES (%1, 5, 'b.html')"_s.arg(bigSite + 1));
        EXPECT_EQ(db->GetWebPage(5, u"b.html"_s), bigSite + 1);
        EXPECT_TRUE(db->SetTitle(bigSite + 1, u"Far"_s));
    }
    EXPECT_EQ(raw().value(u"SELECT title FROM pages WHERE id = %1"_s.arg(bigSite + 1)), u"Far"_s);
}

TEST_F(iwebDbTest, AFailedInsertGivesMinusOne)
{
    auto db = open<iwebDb>();
    // RAISE(ABORT) makes each insert fail as an ordinary SQL error, without harming the file.
    raw().exec(u"CREATE TRIGGER refuse_sites BEFORE INSERT ON websites BEGIN SELECT RAISE(ABORT, 'full'); END;"
               "CREATE TRIGGER refuse_pages BEFORE INSERT ON pages BEGIN SELECT RAISE(ABORT, 'full'); END"_s);
    EXPECT_EQ(db->GetWebsite(u"A"_s, u"a"_s), -1);
    EXPECT_EQ(db->GetWebPage(1, u"a.html"_s), -1);
    // One report for each of the two failed calls.
    EXPECT_EQ(alerts->shown.size(), 2);
}

TEST_F(iwebDbTest, AFailedCommitFailsTheOperation)
{
    auto db = open<iwebDb>();
    const qint64 page = db->GetWebPage(1, u"a.html"_s);
    // The foreign key is deferred: inserting 99 without a parent row is accepted at first and
    // refused only at the commit. So the UPDATE itself succeeds and the commit after it fails.
    raw().exec(u"CREATE TABLE parent (id INTEGER PRIMARY KEY);"
               "CREATE TABLE child (pid integer REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED);"
               "CREATE TRIGGER poison AFTER UPDATE OF title ON pages BEGIN INSERT INTO child VALUES (99); END"_s);
    // SQLite keeps this setting for each connection, so it has to be made on the store's own and
    // not through raw().
    db->SQLExecute(u"PRAGMA foreign_keys = ON"_s);
    EXPECT_FALSE(db->SetTitle(page, u"Never stored"_s));
    // SQLite's code for a violated constraint.
    EXPECT_EQ(db->LastErrorCode, 19);
    EXPECT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(raw().value(u"SELECT title FROM pages WHERE id = %1"_s.arg(page)), u"<null>"_s);
    // The trigger watches title only, so this write commits. It also shows that the failed commit
    // left no transaction open.
    EXPECT_TRUE(db->SetDescription(page, u"Stored"_s));
    EXPECT_EQ(raw().value(u"SELECT description FROM pages WHERE id = %1"_s.arg(page)), u"Stored"_s);
}

TEST_F(iwebDbTest, AVanishedFileIsReported)
{
    auto db = open<iwebDb>();
    const qint64 page = db->GetWebPage(1, u"a.html"_s);
    // On Unix an open file can be removed, and its connection goes on writing to a file that no
    // longer has a name. Such a write would seem to succeed and be lost, so the store has to
    // report it.
    for (const QString &suffix : { u""_s, u"-wal"_s, u"-shm"_s })
        QFile::remove(dbPath() + suffix);
    EXPECT_FALSE(db->SetTitle(page, u"Lost"_s));
    EXPECT_EQ(db->LastErrorCode, 10);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(u"because the database file could not be found"_s));
}

TEST_F(iwebDbTest, AReplacedFileIsReopenedAndTheStatementRunAgain)
{
    auto db = open<iwebDb>();
    const qint64 page = db->GetWebPage(1, u"a.html"_s);
    // Moves what is still in the write-ahead log into the main file. Without it the copy made next
    // could lack the page.
    raw().exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    ASSERT_TRUE(QFile::copy(dbPath(), dbPath() + u".copy"_s));
    ASSERT_TRUE(QFile::remove(dbPath()));
    // Same path and content, but a different file from the one that the store holds open.
    ASSERT_TRUE(QFile::rename(dbPath() + u".copy"_s, dbPath()));
    EXPECT_TRUE(db->SetTitle(page, u"Found again"_s));
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Read through the path, so the title must have reached the new file and not the removed one.
    EXPECT_EQ(raw().value(u"SELECT title FROM pages WHERE id = %1"_s.arg(page)), u"Found again"_s);
}

TEST_F(iwebDbTest, AReadOnlyFileReportsItsWrites)
{
    qint64 page = 0;
    {
        auto db = open<iwebDb>();
        page = db->GetWebPage(1, u"a.html"_s);
        ASSERT_TRUE(db->SetTitle(page, u"Kept"_s));
    }
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The folder is opened to everyone, as SQLite may have to make its side files next to the
    // database, for the ordinary user as well.
    QFile::setPermissions(temp.path(), QFile::Permissions(0x7777));
    // As root every file is writable; check as an ordinary user then.
    const bool asRoot = geteuid() == 0;
    // Without root there is no fork: child is 0 and the test process itself goes through the
    // branch below.
    const pid_t child = asRoot ? fork() : 0;
    if (child == 0) {
        // The group is given up first, since after setuid the process would no longer have the
        // right to change it.
        if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        auto db = open<iwebDb>();
        bool ok = db->LastErrorCode == 0 && alerts->shown.isEmpty() && db->GetTitle(page) == u"Kept"_s;
        // The order matters: the refused write has to run before its error code, 8 for a read-only
        // database, and its alert are looked at.
        ok = ok && !db->SetTitle(page, u"Changed"_s) && db->LastErrorCode == 8 && !alerts->shown.isEmpty();
        // A forked child can answer only by its exit code, as expectations that fail in it do not
        // reach the parent. _exit also keeps it from running the cleanup that belongs to the
        // parent.
        if (asRoot)
            _exit(ok ? 0 : 1);
        EXPECT_TRUE(ok);
        return;
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 3 means that the child could not change its user, 1 that one of its checks failed.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(raw().value(u"SELECT title FROM pages"_s), u"Kept"_s);
}

TEST_F(iwebDbTest, TheGlobalStoreWritesItsOptionsWhenReleased)
{
    DBGlobals::MyDB = std::make_unique<iwebDb>();
    // Set before NewDB, so the store has its version when it opens the file; the release writes it
    // to the options.
    DBGlobals::MyDB->SetApplicationLongVersion(u"9.9"_s);
    DBGlobals::MyDB->NewDB(u"Pagelark"_s, folder());
    ASSERT_EQ(DBGlobals::MyDB->LastErrorCode, 0);
    DBGlobals::MyDB.reset();
    EXPECT_EQ(raw().value(u"SELECT keyvalue FROM options WHERE key = 'version'"_s), u"9.9"_s);
}

TEST_F(iwebDbTest, AFolderOfPagesGetsTheIdsThatEachPageWouldGetAlone)
{
    auto db = open<iwebDb>();
    const qint64 site = db->GetWebsite(u"Site"_s, u"urn:s"_s);
    const qint64 other = db->GetWebsite(u"Other"_s, u"urn:o"_s);
    // Rows that must not be taken for the folder's: another site, a sibling folder sorting right
    // after it, deeper pages, the folder's own row.
    const QStringList around { u"Blog"_s, u"Blog0/a.html"_s, u"Blog.html"_s, u"Blog/Sub/a.html"_s, u"a.html"_s };
    for (const QString &name : around)
        db->GetWebPage(site, name);
    db->GetWebPage(other, u"Blog/a.html"_s);
    const qint64 existing = db->GetWebPage(site, u"Blog/it's \"b\".html"_s);
    // A second row with the same name, which GetWebPage would not make since it finds the first.
    // The apostrophe is doubled for SQL.
    raw().exec(u"INSERT INTO pages (websiteId, pageName) VALUES (%1, 'Blog/it''s \"b\".html')"_s.arg(site));

    // a.html stands here twice and must get one id for both places, not two rows.
    const QStringList names { u"a.html"_s, u"it's \"b\".html"_s, u"Sub"_s, u"é 日本.html"_s, u"a.html"_s };
    for (const QString &folder : { u"Blog/"_s, QString() }) {
        SCOPED_TRACE(folder.toStdString());
        const std::vector<qint64> ids = db->GetWebPages(site, folder, names);
        ASSERT_EQ(ids.size(), size_t(names.size()));
        // GetWebPage is asked after the whole folder, so it finds the rows that GetWebPages made,
        // and both must agree on the id.
        for (qsizetype i = 0; i < names.size(); ++i)
            EXPECT_EQ(ids[size_t(i)], db->GetWebPage(site, folder + names[i])) << names[i].toStdString();
        EXPECT_EQ(ids[0], ids[4]);
        if (!folder.isEmpty()) {
            EXPECT_EQ(ids[1], existing); // of two rows with one name, the older
        }
    }
    // Five rows from around, two named Blog/it's "b".html, three new ones under Blog/ (a.html,
    // Sub, é 日本.html) and three new ones without a folder, where a.html was there already: 5 + 2 +
    // 3 + 3 = 13.
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM pages WHERE websiteId = %1"_s.arg(site)), u"13"_s);
    EXPECT_TRUE(db->GetWebPages(site, u"Blog/"_s, {}).empty());
    EXPECT_TRUE(alerts->shown.isEmpty());
}
