/*
 * Follows cDB from opening a file to its release, checking the events it raises, the options it
 * stores and the way it reports failures. Options are held in memory and written to their table
 * when the store is released, so ending a scope or calling reset() is a step of the test, not mere
 * cleanup. The fixture's open() attaches the event recorders before NewDB runs. Reads through
 * raw() use a second connection and see only committed work, which is why CommitDB() comes before
 * them.
 */
#include "sitedb/cDB.h"
#include "app/RuntimeExceptionPlus.h"
#include "tests/sitedb/StoreFixture.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Compared with sqlite_master, which keeps the text of a CREATE statement, so spacing and case
// count.
const QString kOptionsStatement = u"CREATE TABLE options (_rowid INTEGER PRIMARY KEY, key varchar, keyvalue varchar)"_s;

// A cDB whose CreateTables handler fails, as a store's would on a broken disk.
class FailingTablesDB : public cDB
{
protected:
    void CreateTables() override
    {
        SQLExecute(u"CREATE TABLE sites (id INTEGER PRIMARY KEY)"_s);
        // The repeated CREATE fails because the table now exists, so the failure comes when the
        // file is already half made.
        SQLExecute(u"CREATE TABLE sites (id INTEGER PRIMARY KEY)"_s);
    }
};

bool logHas(const QString &text)
{
    // Matches any part of an entry, with case.
    for (const QString &entry : RuntimeExceptionPlus::DebugLogEntries()) {
        if (entry.contains(text))
            return true;
    }
    return false;
}

} // namespace

using cDBTest = StoreFixture;

TEST_F(cDBTest, NewFileRaisesItsEventsInOrderAndStampsTheVersionAtRelease)
{
    {
        auto db = open<cDB>();
        EXPECT_EQ(db->LastErrorCode, 0);
        // In a new file DBOpened comes before VersionUpdated; when an existing file is opened with
        // another version, the order is reversed.
        EXPECT_EQ(events, (QStringList { u"CreateTables"_s, u"DBOpened"_s, u"VersionUpdated"_s }));
        EXPECT_EQ(db->GetOption(u"version"_s), u"3.1.0"_s);
        EXPECT_EQ(raw().value(u"SELECT sql FROM sqlite_master WHERE name='options'"_s), kOptionsStatement);
        // GetOption() already answers 3.1.0 while the table is empty: the version waits in memory
        // until the release.
        EXPECT_EQ(raw().value(u"SELECT count(*) FROM options"_s), u"0"_s);
    }
    EXPECT_EQ(events.last(), u"SetFileType"_s);
    EXPECT_EQ(raw().rows(u"SELECT key, keyvalue FROM options"_s),
              (std::vector<QStringList> { { u"version"_s, u"3.1.0"_s } }));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(cDBTest, ReopeningRaisesVersionUpdatedOnlyWhenTheVersionDiffers)
{
    // The steps share one file, so each is compared with the version the step before left there.
    // The first finds 3.1.0 and changes nothing; the second brings 3.1.0b, which is written at
    // once and again at the release, hence two SetFileType events.
    const struct
    {
        QString version;
        QStringList expected;
    } opens[] = {
        { u"3.1.0"_s, { u"DBOpened"_s, u"SetFileType"_s } },
        { u"3.1.0B"_s.toLower(), { u"VersionUpdated"_s, u"SetFileType"_s, u"DBOpened"_s, u"SetFileType"_s } },
        { u"3.1.0B"_s, { u"DBOpened"_s, u"SetFileType"_s } }, // differs only in case
        { u"4.0"_s, { u"VersionUpdated"_s, u"SetFileType"_s, u"DBOpened"_s, u"SetFileType"_s } },
        { u"4.0"_s, { u"DBOpened"_s, u"SetFileType"_s } },
    };
    // Creates the file at 3.1.0, so that every step of the loop is a reopening.
    open<cDB>().reset();
    for (const auto &step : opens) {
        SCOPED_TRACE(step.version.toStdString());
        events.clear();
        open<cDB>(step.version).reset(); // the last SetFileType comes from the release
        EXPECT_EQ(events, step.expected);
    }
    EXPECT_EQ(raw().value(u"SELECT keyvalue FROM options WHERE key='version'"_s), u"4.0"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(cDBTest, AFileThatIsNotADatabaseGivesCode26AndTheFormatMessage)
{
    temp.write(u"Pagelark"_s, QByteArray("This is a text file, long enough to be read as a header. ").repeated(20));
    auto db = open<cDB>();
    // 26 is SQLITE_NOTADB. No event is raised, not even DBOpened.
    EXPECT_EQ(db->LastErrorCode, 26);
    EXPECT_TRUE(events.isEmpty());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"An error occurred during the operation."_s);
    EXPECT_EQ(alerts->shown[0].explanation,
              u"The Project File Could not be opened because it is not the correct format"_s);
}

TEST_F(cDBTest, AFileThatCannotBeCreatedGivesMinusOne)
{
    auto db = std::make_unique<cDB>();
    // The parent folder does not exist, so SQLite cannot create the file. The -1 expected below is
    // the store's own code, as SQLite's result codes are not negative.
    db->NewDB(u"Pagelark"_s, FolderItem(temp.file(u"missing/folder"_s)));
    EXPECT_EQ(db->LastErrorCode, -1);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Could not Create Database File"_s);
}

TEST_F(cDBTest, AFailureInCreateTablesRemovesTheHalfMadeFileSoTheNextStartTriesAgain)
{
    {
        auto db = open<FailingTablesDB>();
        EXPECT_NE(db->LastErrorCode, 0);
        // The file is already gone while the store is still alive, and the release must not bring
        // it back.
        EXPECT_FALSE(db->DatabaseExists());
        EXPECT_EQ(alerts->shown.size(), 1);
    }
    EXPECT_FALSE(QFile::exists(dbPath()));
    EXPECT_EQ(alerts->shown.size(), 1); // the release does not report again

    events.clear();
    auto db = open<cDB>();
    EXPECT_EQ(db->LastErrorCode, 0);
    // CreateTables is raised for a new file only, so a half-made one left behind would have been
    // opened without its tables.
    EXPECT_EQ(events.first(), u"CreateTables"_s);
}

TEST_F(cDBTest, OptionsFollowTheirRules)
{
    // Options need no open file: NewDB is not called in this test.
    cDB db;
    EXPECT_EQ(db.GetOption(u"version"_s), u""_s);
    db.AddOption(u""_s, u"ignored"_s);
    db.AddOption(u"colour"_s, u"red"_s);
    // Keys are compared without case, so this replaces red rather than adding a second option.
    db.AddOption(u"Colour"_s, u"blue"_s);
    EXPECT_EQ(db.GetOption(u"COLOUR"_s), u"blue"_s);
    db.AddOption(u"colour"_s, u""_s);
    // An emptied option reads the same as one that was never set.
    EXPECT_EQ(db.GetOption(u"colour"_s), u""_s);
    EXPECT_EQ(db.GetOption(u""_s), u""_s);
}

TEST_F(cDBTest, OptionValuesRoundTripThroughTheTable)
{
    const QString value = u"say \"hi\", it's"_s + QChar(0) + u" here\r\nnext line: é 日本 🙂 \\n"_s;
    {
        auto db = open<cDB>();
        db->AddOption(u"it's"_s, value);
    }
    // The first store has been released, so this one can know the value only from the file.
    auto db = open<cDB>();
    QString expected = value;
    // NUL is the one character lost on the way; quotes, line ends and the backslash come back
    // unchanged.
    expected.remove(QChar(0));
    EXPECT_EQ(db->GetOption(u"it's"_s), expected);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(cDBTest, OfTwoRowsWithOneKeyTheLaterWinsAndTheNextWriteKeepsOne)
{
    open<cDB>().reset();
    // The key column has no unique constraint, so the table accepts both rows.
    raw().exec(u"INSERT INTO options (key, keyvalue) VALUES ('colour', 'red'), ('colour', 'blue')"_s);
    {
        auto db = open<cDB>();
        EXPECT_EQ(db->GetOption(u"colour"_s), u"blue"_s);
    }
    // Had both rows survived the release, this would give both values joined by a comma.
    EXPECT_EQ(raw().value(u"SELECT group_concat(keyvalue) FROM options WHERE key='colour'"_s), u"blue"_s);
}

TEST_F(cDBTest, AFileWithoutAnOptionsTableIsReportedAndStillOpens)
{
    raw().exec(u"CREATE TABLE websites (id INTEGER PRIMARY KEY)"_s);
    auto db = open<cDB>();
    // The file already exists, so CreateTables is not raised. With no stored version to match,
    // VersionUpdated is, but SetFileType stays out because the write fails.
    EXPECT_EQ(events, (QStringList { u"VersionUpdated"_s, u"DBOpened"_s }));
    ASSERT_EQ(alerts->shown.size(), 2); // the read, then the write at "DELETE FROM options"
    EXPECT_TRUE(alerts->shown[1].explanation.contains(u"'DELETE FROM options'"_s));
    EXPECT_NE(db->LastErrorCode, 0);
}

TEST_F(cDBTest, AFailedStatementIsReportedWithItsCodeAndText)
{
    auto db = open<cDB>();
    db->SQLExecute(u"INSERT INTO nowhere VALUES (1)"_s);
    // 1 is SQLITE_ERROR, the general code for SQL that cannot be prepared.
    EXPECT_EQ(db->LastErrorCode, 1);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"An error occurred during the operation."_s);
    EXPECT_EQ(alerts->shown[0].explanation,
              u"no such table: nowhere\n\nError: 1 no such table: nowhere\n\n'INSERT INTO nowhere VALUES (1)'"_s);
    EXPECT_TRUE(logHas(u"Database Error for DB: file://"_s));

    // A statement that succeeds clears the last error, which leaves DisplayError() nothing to
    // show.
    db->SQLExecute(u"SELECT 1"_s);
    db->DisplayError();
    EXPECT_EQ(db->LastErrorCode, 0);
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(cDBTest, InhibitedFailuresAreLoggedButNotShown)
{
    auto db = open<cDB>();
    db->inHibitMsgBox = true;
    db->SQLExecute(u"SELECT * FROM inhibited_missing_table"_s);
    EXPECT_EQ(db->LastErrorCode, 1);
    EXPECT_TRUE(alerts->shown.isEmpty());
    // The table name occurs in no other test here, so the entry must come from this statement.
    EXPECT_TRUE(logHas(u"inhibited_missing_table"_s));
}

TEST_F(cDBTest, ValuesAreBoundNotSpliced)
{
    auto db = open<cDB>();
    db->SQLExecute(u"CREATE TABLE t (v varchar)"_s);
    // Spliced into the INSERT, the quote would end the literal and the rest would run as a DROP
    // TABLE.
    const QString hostile = u"x'); DROP TABLE options; --"_s;
    db->SQLExecute(u"INSERT INTO t (v) VALUES (?)"_s, { hostile });
    ASSERT_TRUE(db->CommitDB());
    EXPECT_EQ(raw().value(u"SELECT v FROM t"_s), hostile);
    EXPECT_TRUE(db->HasTable(u"options"_s));
}

TEST_F(cDBTest, AnInsertFailingInTheOptionsWriteLeavesTheTableAsItWas)
{
    open<cDB>().reset();
    // RAISE(ABORT) reports a constraint failure, hence code 19 below. The write empties the table
    // before it inserts, so the version row survives only if the DELETE is rolled back with the
    // refused INSERT.
    raw().exec(u"CREATE TRIGGER refuse BEFORE INSERT ON options WHEN NEW.key = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    auto db = open<cDB>();
    db->AddOption(u"bad"_s, u"x"_s);
    db->AddOption(u"later"_s, u"y"_s);
    events.clear();
    db->WriteOptionsToDB();
    EXPECT_EQ(db->LastErrorCode, 19);
    EXPECT_EQ(alerts->shown.size(), 1);
    // SetFileType follows a completed write only.
    EXPECT_FALSE(events.contains(u"SetFileType"_s));
    EXPECT_EQ(raw().rows(u"SELECT key, keyvalue FROM options"_s),
              (std::vector<QStringList> { { u"version"_s, u"3.1.0"_s } }));
}

TEST_F(cDBTest, PreventDBWritingKeepsTheReleaseFromWriting)
{
    {
        auto db = open<cDB>();
        db->PreventDBWriting = true;
    }
    EXPECT_FALSE(events.contains(u"SetFileType"_s));
    // Even the version of a new file is left unwritten.
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM options"_s), u"0"_s);
}

TEST_F(cDBTest, AFailedCommitIsReportedAndLosesOnlyItsOwnTransaction)
{
    auto db = open<cDB>();
    raw().exec(u"CREATE TABLE parent (id INTEGER PRIMARY KEY);"
               "CREATE TABLE child (pid integer REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)"_s);
    db->SQLExecute(u"PRAGMA foreign_keys = ON"_s);
    ASSERT_EQ(db->LastErrorCode, 0);
    // No parent 42 exists, but the deferred constraint is checked only at COMMIT, so the INSERT
    // itself succeeds.
    db->SQLExecute(u"INSERT INTO child (pid) VALUES (42)"_s);
    ASSERT_EQ(db->LastErrorCode, 0);

    EXPECT_FALSE(db->CommitDB());
    EXPECT_EQ(db->LastErrorCode, 19);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(u"'COMMIT'"_s));
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM child"_s), u"0"_s);

    // If the failed transaction were still open, this row would join it and the next commit would
    // fail on the same child.
    db->SQLExecute(u"INSERT INTO parent (id) VALUES (1)"_s);
    EXPECT_TRUE(db->CommitDB());
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM parent"_s), u"1"_s);
}

TEST_F(cDBTest, CreateTableRefusesEmptyArgumentsAndExistingTables)
{
    auto db = open<cDB>();
    Dictionary<QString> columns;
    EXPECT_FALSE(db->CreateTable(u"t"_s, columns));
    columns.SetValue(u"id"_s, u"INTEGER PRIMARY KEY"_s);
    columns.SetValue(u"label"_s, u"varchar"_s);
    EXPECT_FALSE(db->CreateTable(u""_s, columns));
    // Empty arguments are refused silently, while an existing table, tried below, raises an alert.
    EXPECT_TRUE(alerts->shown.isEmpty());

    EXPECT_TRUE(db->CreateTable(u"t"_s, columns));
    ASSERT_TRUE(db->CommitDB());
    // Columns keep the order in which they were set and are joined by a bare comma.
    EXPECT_EQ(raw().value(u"SELECT sql FROM sqlite_master WHERE name='t'"_s),
              u"CREATE TABLE t (id INTEGER PRIMARY KEY,label varchar)"_s);
    EXPECT_FALSE(db->CreateTable(u"t"_s, columns));
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(cDBTest, TableAndColumnTestsIgnoreCase)
{
    auto db = open<cDB>();
    db->SQLExecute(u"CREATE TABLE websites (id INTEGER PRIMARY KEY, head_code varchar)"_s);
    EXPECT_TRUE(db->HasTable(u"Websites"_s));
    EXPECT_FALSE(db->HasTable(u"pages"_s));
    EXPECT_TRUE(db->HasColumnForTable(u"websites"_s, u"HEAD_CODE"_s));
    EXPECT_FALSE(db->HasColumnForTable(u"websites"_s, u"favicon"_s));
    // A missing table answers false and is not treated as an error.
    EXPECT_FALSE(db->HasColumnForTable(u"pages"_s, u"id"_s));

    db->AddColumnToTable(u"websites"_s, u"head_code"_s, u"varchar"_s);
    // SQLite refuses the duplicate column, and the table keeps its two columns.
    EXPECT_EQ(db->LastErrorCode, 1);
    EXPECT_EQ(alerts->shown.size(), 1);
    ASSERT_TRUE(db->CommitDB());
    EXPECT_EQ(raw().columns(u"websites"_s), (QStringList { u"id INTEGER"_s, u"head_code varchar"_s }));
}

TEST_F(cDBTest, FieldOperationsQuoteTheirValues)
{
    auto db = open<cDB>();
    db->SQLExecute(u"CREATE TABLE t (k varchar, v varchar, n integer)"_s);
    db->SQLExecute(u"INSERT INTO t (k, v, n) VALUES ('it''s', 'old', 1)"_s);
    EXPECT_TRUE(db->SetFieldInTable(u"t"_s, u"v"_s, u"new 'one'"_s, u"k"_s, u"it's"_s));
    // 2 to the power 40 does not fit in 32 bits, so a value narrowed on the way would show.
    EXPECT_TRUE(db->SetFieldForTable(u"t"_s, u"n"_s, u"k"_s, u"it's"_s, qint64(1) << 40));
    ASSERT_TRUE(db->CommitDB());
    EXPECT_EQ(raw().rows(u"SELECT v, n FROM t"_s),
              (std::vector<QStringList> { { u"new 'one'"_s, u"1099511627776"_s } }));
    EXPECT_EQ(db->GetFieldFromTable(u"t"_s, u"v"_s, u"k"_s, u"it's"_s)->toString(), u"new 'one'"_s);
    EXPECT_FALSE(db->GetFieldFromTable(u"t"_s, u"v"_s, u"k"_s, u"nobody"_s).has_value());
    // The column names come first, then the rows, with no newline at the end. The quotes inside
    // the value are left as they are.
    EXPECT_EQ(db->GetTableAsCSV(u"t"_s), u"k;v;n\nit's;new 'one';1099511627776"_s);
    // VACUUM fails inside a transaction; the commit above has ended the one holding the writes.
    EXPECT_TRUE(db->VacuumDB());
    EXPECT_TRUE(alerts->shown.isEmpty());

    EXPECT_EQ(db->GetTableAsCSV(u"absent"_s), u""_s);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].explanation, u"The table 'absent' does not exist in the database."_s);
}

TEST_F(cDBTest, StatementsBeforeNewDBRaiseNilObject)
{
    cDB db;
    // Without a connection the call throws, rather than setting LastErrorCode and showing an
    // alert.
    EXPECT_THROW(db.SQLExecute(u"SELECT 1"_s), NilObjectException);
    EXPECT_THROW(db.SQLSelect(u"SELECT 1"_s), NilObjectException);
}

TEST_F(cDBTest, TheDataFolderIsMadeUnderTheUsersDataFolder)
{
    // A null result means the variable was unset, which differs from empty, so the end of the test
    // can restore either state.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", temp.file(u"share"_s).toUtf8());
    {
        cDB db;
        db.SetApplicationLongVersion(u"1.0"_s);
        EXPECT_TRUE(db.CreateDBinApplicationSupport(u"Pagelark"_s, u"Settings"_s));
        EXPECT_EQ(db.GetNewDBRef().Path(), temp.file(u"share/Pagelark/Settings"_s));
    }
    // Checked after the release, so the file has outlived the store that made it.
    EXPECT_TRUE(QFile::exists(temp.file(u"share/Pagelark/Settings"_s)));
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}
