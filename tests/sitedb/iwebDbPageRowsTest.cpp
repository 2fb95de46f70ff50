// Inside a transaction group the store keeps what it read of a page's rows, so that a page's load
// and its apply query each table once. These tests hold the kept rows to what the statements find.

#include "sitedb/iwebDb.h"
#include "tests/sitedb/StoreFixture.h"

#include <QFile>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Tags = std::vector<std::pair<QString, QString>>;

// Every value of the page's rows, with its type, in the order made.
QStringList dump(RawSQLite &file)
{
    QStringList lines;
    for (const QString &sql :
         { u"SELECT id, typeof(title), title, typeof(description), description, typeof(keywords), keywords "
           "FROM pages ORDER BY id"_s,
           u"SELECT id, pageid, typeof(name), name, typeof(content), content FROM metatags ORDER BY id"_s,
           u"SELECT id, pageId, typeof(imagePath), imagePath, typeof(alt), alt FROM images ORDER BY id"_s }) {
        for (const QStringList &row : file.rows(sql))
            lines.append(row.join(u'|'));
    }
    return lines;
}

class iwebDbPageRowsTest : public OnePageStoreFixture
{
protected:
    // Runs `script` both ways on copies of the current file; both must answer alike and leave
    // the same rows.
    void expectGroupedAsSingle(const std::function<void(iwebDb &, QStringList &)> &script)
    {
        db.reset(); // the copies are made from a closed file
        const QString single = temp.file(u"single.d/Pagelark"_s);
        const QString grouped = temp.file(u"grouped.d/Pagelark"_s);
        temp.makeFolder(u"single.d"_s);
        temp.makeFolder(u"grouped.d"_s);
        QStringList singleAnswers = runIn(script, false, temp.file(u"single.d"_s));
        QStringList groupedAnswers = runIn(script, true, temp.file(u"grouped.d"_s));
        ASSERT_FALSE(groupedAnswers.isEmpty());
        EXPECT_EQ(groupedAnswers.takeLast(), u"group ends: 1"_s);
        EXPECT_EQ(groupedAnswers, singleAnswers);
        RawSQLite singleFile(single);
        RawSQLite groupedFile(grouped);
        EXPECT_EQ(dump(groupedFile), dump(singleFile));
        EXPECT_TRUE(alerts->shown.isEmpty());
    }

private:
    // What each step of `script` answers, run on a copy of the file as it is now in `folder`:
    // each step on its own, or all in one group.
    QStringList runIn(const std::function<void(iwebDb &, QStringList &)> &script, bool grouped, const QString &folder)
    {
        const QString copy = folder + u"/Pagelark"_s;
        QFile::remove(copy);
        if (!QFile::copy(dbPath(), copy))
            throw std::runtime_error("cannot copy the store");
        iwebDb store;
        store.SetApplicationLongVersion(QString::fromLatin1(kVersion));
        store.NewDB(u"Pagelark"_s, FolderItem(folder));
        QStringList answers;
        if (grouped) {
            cDB::Transaction transaction(store);
            script(store, answers);
            answers.append(u"group ends: %1"_s.arg(transaction.End()));
        } else {
            script(store, answers);
        }
        return answers;
    }
};

// Every read a page's load makes, as text.
void readAll(iwebDb &store, qint64 page, QStringList &answers)
{
    const iwebDb::PageTexts texts = store.GetPageTexts(page);
    answers.append(u"texts: "_s + texts.title + u'|' + texts.description + u'|' + texts.keywords);
    for (const QString &name : { u"robots"_s, u"revisit-after"_s, u"content-language"_s, u"$blob"_s, u"$author"_s })
        answers.append(u"meta "_s + name + u": "_s + store.GetMetaTag(page, name));
    QStringList names, contents;
    store.GetCustomTags(page, names, contents);
    answers.append(u"custom: "_s + names.join(u',') + u" = "_s + contents.join(u','));
    Dictionary<QString> images;
    store.GetImages(page, images);
    QStringList pairs;
    for (const auto &[source, alt] : images)
        pairs.append(source + u'=' + alt);
    answers.append(u"images: "_s + pairs.join(u','));
}

// The same reads from a page's values read ahead.
void readAll(const iwebDb::PageSnapshot &snapshot, QStringList &answers)
{
    const iwebDb::PageTexts texts = snapshot.Texts();
    answers.append(u"texts: "_s + texts.title + u'|' + texts.description + u'|' + texts.keywords);
    for (const QString &name : { u"robots"_s, u"revisit-after"_s, u"content-language"_s, u"$blob"_s, u"$author"_s })
        answers.append(u"meta "_s + name + u": "_s + snapshot.MetaTag(name));
    QStringList names, contents;
    snapshot.CustomTags(names, contents);
    answers.append(u"custom: "_s + names.join(u',') + u" = "_s + contents.join(u','));
    Dictionary<QString> images;
    snapshot.Images(images);
    QStringList pairs;
    for (const auto &[source, alt] : images)
        pairs.append(source + u'=' + alt);
    answers.append(u"images: "_s + pairs.join(u','));
}

// The page's values with a little of everything the store writes.
void storeSomeValues(iwebDb &store, qint64 page)
{
    ASSERT_TRUE(store.SetTitle(page, u"Title é"_s));
    ASSERT_TRUE(store.SetKeywords(page, u"a, b"_s));
    ASSERT_TRUE(store.SetMetaTag(page, u"robots"_s, u"follow,index"_s));
    ASSERT_TRUE(store.SetCustomMetaTags(page, { { u"author"_s, u"Zoë"_s }, { u"copyright"_s, u"2026"_s } }));
    Dictionary<QString> images;
    images.SetValue(u"a.png"_s, u"Ay"_s);
    images.SetValue(u"b.png"_s, QString());
    ASSERT_TRUE(store.SetImages(page, images));
}

} // namespace

TEST_F(iwebDbPageRowsTest, AGroupReadsAndWritesWhatSingleOperationsDo)
{
    // Rows as the store writes them, and rows it never writes: NULL, a blob, a name twice.
    ASSERT_TRUE(db->SetTitle(page, u"Title é"_s));
    ASSERT_TRUE(db->SetKeywords(page, u"a, b"_s));
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"follow,index"_s));
    ASSERT_TRUE(db->SetCustomMetaTags(page, { { u"author"_s, u"Zoë"_s }, { u"copyright"_s, u"2026"_s } }));
    Dictionary<QString> images;
    images.SetValue(u"a.png"_s, u"Ay"_s);
    images.SetValue(u"b.png"_s, QString());
    ASSERT_TRUE(db->SetImages(page, images));

    struct Case
    {
        const char *what;
        QString rows; // raw SQL run on the file first
    };
    const std::vector<Case> cases {
        { "rows the store writes", QString() },
        { "NULL texts",
          u"UPDATE pages SET title = NULL, description = NULL; "
          "UPDATE metatags SET content = NULL WHERE name = 'robots'; "
          "UPDATE images SET alt = NULL WHERE imagePath = 'b.png'"_s },
        { "blobs",
          u"INSERT INTO metatags (pageid, name, content) VALUES (%1, CAST('$blob' AS BLOB), 'x'); "
          "UPDATE metatags SET content = CAST('Zoë' AS BLOB) WHERE name = '$author'; "
          "UPDATE images SET alt = CAST('Ay' AS BLOB) WHERE imagePath = 'a.png'"_s },
        { "a name twice",
          u"INSERT INTO metatags (pageid, name, content) VALUES (%1, 'robots', 'second'); "
          "INSERT INTO metatags (pageid, name, content) VALUES (%1, '$author', 'again')"_s },
        { "empty custom content", u"UPDATE metatags SET content = '' WHERE name = '$copyright'"_s },
    };
    const auto script = [this](iwebDb &store, QStringList &answers) {
        readAll(store, page, answers);
        // What a re-apply stores: the values just read, then the page's own where none was stored.
        answers.append(
            u"set: %1 %2 %3 %4 %5 %6"_s.arg(store.SetTitle(page, u"Title é"_s))
                .arg(store.SetDescription(page, QString()))
                .arg(store.SetKeywords(page, u"a, b"_s))
                .arg(store.SetMetaTag(page, u"robots"_s, u"follow,index"_s))
                .arg(store.SetCustomMetaTags(page, { { u"author"_s, u"Zoë"_s }, { u"copyright"_s, u"2026"_s } }))
                .arg(store.SetImages(page, [] {
                    Dictionary<QString> same;
                    same.SetValue(u"a.png"_s, u"Ay"_s);
                    same.SetValue(u"b.png"_s, QString());
                    return same;
                }())));
        readAll(store, page, answers);
        // Changes, each read back at once.
        answers.append(u"change: %1 %2 %3"_s.arg(store.SetMetaTag(page, u"robots"_s, u"nofollow,index"_s))
                           .arg(store.SetMetaTag(page, u"content-language"_s, u"fr"_s))
                           .arg(store.SetTitle(page, u"Other"_s)));
        readAll(store, page, answers);
        answers.append(u"custom: %1"_s.arg(store.SetCustomMetaTags(page, { { u"copyright"_s, u"2027"_s } })));
        readAll(store, page, answers);
        Dictionary<QString> fewer;
        fewer.SetValue(u"b.png"_s, u"Bee"_s);
        answers.append(u"images: %1"_s.arg(store.SetImages(page, fewer)));
        readAll(store, page, answers);
        // An id without a row reads empty and stores nothing, read first or not.
        const qint64 rowless = page + 1000;
        readAll(store, rowless, answers);
        answers.append(u"rowless: %1 %2 %3"_s.arg(store.SetTitle(rowless, u"x"_s))
                           .arg(store.SetMetaTag(rowless, u"robots"_s, u"x"_s))
                           .arg(store.LastErrorCode));
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        if (!testCase.rows.isEmpty()) {
            db.reset();
            raw().exec(testCase.rows.contains(u"%1"_s) ? testCase.rows.arg(page) : testCase.rows);
        }
        expectGroupedAsSingle(script);
        db = open<iwebDb>();
    }
}

TEST_F(iwebDbPageRowsTest, AChangeMadeByAnyStatementOfTheGroupIsReadBack)
{
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"follow,index"_s));
    Dictionary<QString> images;
    images.SetValue(u"a.png"_s, u"Ay"_s);
    ASSERT_TRUE(db->SetImages(page, images));
    cDB::Transaction transaction(*db);
    ASSERT_EQ(db->GetMetaTag(page, u"robots"_s), u"follow,index"_s);
    ASSERT_EQ(db->GetPageTexts(page).title, QString());
    Dictionary<QString> read;
    db->GetImages(page, read);
    ASSERT_EQ(read.Lookup(u"a.png"_s, QString()), u"Ay"_s);

    db->SQLExecute(u"UPDATE metatags SET content = 'noindex' WHERE pageid = ?"_s, { page });
    db->SQLExecute(u"UPDATE pages SET title = 'Typed' WHERE id = ?"_s, { page });
    db->SQLExecute(u"DELETE FROM images WHERE pageId = ?"_s, { page });
    EXPECT_EQ(db->GetMetaTag(page, u"robots"_s), u"noindex"_s);
    EXPECT_EQ(db->GetPageTexts(page).title, u"Typed"_s);
    db->GetImages(page, read);
    EXPECT_EQ(read.Count(), 0);
    // Storing what was there before the change writes it again.
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"follow,index"_s));
    ASSERT_TRUE(db->SetTitle(page, QString()));
    ASSERT_TRUE(db->SetImages(page, images));
    ASSERT_TRUE(transaction.End());
    EXPECT_EQ(raw().value(u"SELECT content FROM metatags WHERE name = 'robots'"_s), u"follow,index"_s);
    EXPECT_EQ(raw().value(u"SELECT title FROM pages WHERE id = %1"_s.arg(page)), QString());
    EXPECT_EQ(raw().value(u"SELECT alt FROM images WHERE imagePath = 'a.png'"_s), u"Ay"_s);
}

TEST_F(iwebDbPageRowsTest, ARolledBackGroupLeavesNothingKeptForTheNext)
{
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"follow,index"_s));
    {
        cDB::Transaction transaction(*db);
        ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"noindex"_s));
        EXPECT_EQ(db->GetMetaTag(page, u"robots"_s), u"noindex"_s);
        db->SQLExecute(u"INSERT INTO no_such_table VALUES (1)"_s); // fails: the group rolls back
        EXPECT_FALSE(transaction.End());
    }
    alerts->shown.clear();
    cDB::Transaction transaction(*db);
    EXPECT_EQ(db->GetMetaTag(page, u"robots"_s), u"follow,index"_s);
    ASSERT_TRUE(db->SetMetaTag(page, u"robots"_s, u"noindex"_s));
    ASSERT_TRUE(transaction.End());
    EXPECT_EQ(raw().value(u"SELECT content FROM metatags WHERE name = 'robots'"_s), u"noindex"_s);
}

TEST_F(iwebDbPageRowsTest, ValuesReadAheadAnswerAsTheStoreDoes)
{
    storeSomeValues(*db, page);
    const qint64 second = db->GetWebPage(site, u"Second.html"_s);
    ASSERT_TRUE(db->SetTitle(second, u"Second"_s));
    const qint64 rowless = page + 1000;
    struct Case
    {
        const char *what;
        QString rows; // raw SQL run on the file first
        bool usable; // for the page
    };
    const std::vector<Case> cases {
        { "rows the store writes", QString(), true },
        { "NULL texts", u"UPDATE pages SET title = NULL; UPDATE images SET alt = NULL WHERE imagePath = 'b.png'"_s, true },
        { "a name twice", u"INSERT INTO metatags (pageid, name, content) VALUES (%1, 'robots', 'second')"_s, true },
        // Only the store's queries read such rows as it does.
        { "a meta tag that is not text",
          u"INSERT INTO metatags (pageid, name, content) VALUES (%1, CAST('$blob' AS BLOB), 'x')"_s, false },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        if (!testCase.rows.isEmpty())
            raw().exec(testCase.rows.arg(page));
        const std::vector<qint64> ids { second, page, rowless };
        const std::vector<iwebDb::PageSnapshot> ahead = db->ReadAhead(ids);
        ASSERT_EQ(ahead.size(), ids.size());
        EXPECT_EQ(ahead[1].Usable(), testCase.usable);
        EXPECT_TRUE(ahead[0].Usable());
        EXPECT_TRUE(ahead[2].Usable()); // reads as empty, as the store's getters do
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(ahead[i].PageId(), ids[i]);
            if (!ahead[i].Usable())
                continue;
            QStringList fromSnapshot, fromStore;
            readAll(ahead[i], fromSnapshot);
            cDB::Transaction transaction(*db);
            readAll(*db, ids[i], fromStore);
            EXPECT_EQ(fromSnapshot, fromStore) << "page " << i;
        }
        EXPECT_TRUE(alerts->shown.isEmpty());
    }
    EXPECT_FALSE(db->ReadAhead({ -1 }).front().Usable());
}

TEST_F(iwebDbPageRowsTest, APageNamedTwiceIsReadAheadAtEachPlace)
{
    storeSomeValues(*db, page);
    const std::vector<iwebDb::PageSnapshot> ahead = db->ReadAhead({ page, page + 1000, page });
    ASSERT_EQ(ahead.size(), 3u);
    QStringList fromStore;
    {
        cDB::Transaction transaction(*db);
        readAll(*db, page, fromStore);
    }
    for (const size_t i : { size_t(0), size_t(2) }) {
        ASSERT_TRUE(ahead[i].Usable());
        QStringList fromSnapshot;
        readAll(ahead[i], fromSnapshot);
        EXPECT_EQ(fromSnapshot, fromStore) << "place " << i;
    }
}

TEST_F(iwebDbPageRowsTest, ValuesReadAheadHoldOnlyWhileNothingHasChangedTheStore)
{
    storeSomeValues(*db, page);
    const auto resumeAndReadTitle = [this](const iwebDb::PageSnapshot &snapshot, bool &resumed) {
        cDB::Transaction transaction(*db);
        resumed = db->Resume(snapshot);
        return db->GetPageTexts(page).title;
    };
    bool resumed = false;

    iwebDb::PageSnapshot ahead = db->ReadAhead({ page }).front();
    ASSERT_TRUE(ahead.Usable());
    EXPECT_FALSE(db->Resume(ahead)) << "outside a group";
    EXPECT_EQ(resumeAndReadTitle(ahead, resumed), u"Title é"_s);
    EXPECT_TRUE(resumed);
    // Reading and committing change nothing.
    EXPECT_EQ(resumeAndReadTitle(ahead, resumed), u"Title é"_s);
    EXPECT_TRUE(resumed);

    // Another program (or another window) writes to the file.
    raw().exec(u"UPDATE pages SET title = 'From elsewhere' WHERE id = %1"_s.arg(page));
    EXPECT_EQ(resumeAndReadTitle(ahead, resumed), u"From elsewhere"_s);
    EXPECT_FALSE(resumed);

    // This connection writes, in its own group or in none.
    ahead = db->ReadAhead({ page }).front();
    ASSERT_TRUE(db->SetTitle(page, u"Written here"_s));
    EXPECT_EQ(resumeAndReadTitle(ahead, resumed), u"Written here"_s);
    EXPECT_FALSE(resumed);

    ahead = db->ReadAhead({ page }).front();
    {
        cDB::Transaction transaction(*db);
        ASSERT_TRUE(db->Resume(ahead));
        ASSERT_TRUE(db->SetTitle(page, u"In the group"_s));
        EXPECT_EQ(db->GetPageTexts(page).title, u"In the group"_s);
    }
    EXPECT_EQ(resumeAndReadTitle(ahead, resumed), u"In the group"_s);
    EXPECT_FALSE(resumed);

    // A write that was rolled back changed the store for as long as it stood.
    ahead = db->ReadAhead({ page }).front();
    {
        cDB::Transaction transaction(*db);
        ASSERT_TRUE(db->SetTitle(page, u"Rolled back"_s));
        db->SQLExecute(u"SELECT * FROM no_such_table"_s); // fails, so the group rolls back
        EXPECT_FALSE(transaction.End());
    }
    EXPECT_EQ(resumeAndReadTitle(ahead, resumed), u"In the group"_s);
    EXPECT_FALSE(resumed);
    alerts->shown.clear();

    // The file opened again is another connection.
    ahead = db->ReadAhead({ page }).front();
    reopen();
    EXPECT_EQ(resumeAndReadTitle(ahead, resumed), u"In the group"_s);
    EXPECT_FALSE(resumed);
}

TEST_F(iwebDbPageRowsTest, ValuesAreNotReadAheadInsideATransaction)
{
    storeSomeValues(*db, page);
    {
        // What a transaction still open has read may yet be rolled back.
        cDB::Transaction transaction(*db);
        EXPECT_FALSE(db->ReadAhead({ page }).front().Usable());
    }
    // A store operation that leaves its change to the caller's commit.
    ASSERT_TRUE(db->SetConvertHTMLinTextBoxes(site, true));
    EXPECT_FALSE(db->ReadAhead({ page }).front().Usable());
    ASSERT_TRUE(db->CommitDB());
    EXPECT_TRUE(db->ReadAhead({ page }).front().Usable());
}
