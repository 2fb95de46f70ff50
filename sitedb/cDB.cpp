/*
 * Opens or creates a store's SQLite file, runs statements on it and keeps the options table in
 * step with a dictionary in memory. SQLExecute goes through runStatement, which may reopen the
 * file after an I/O error and ends in DisplayError; that sets LastErrorCode and, through
 * noteFailure, raises a failure count. A Transaction compares this count with its value at the
 * start to choose between commit and rollback. NewDB has to supply the connection before
 * statements run. A change stays pending until CommitDB or the end of the outermost Transaction.
 */
#include "sitedb/cDB.h"

#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "framework/Alerts.h"
#include "framework/Text.h"
#include "sitedb/StringUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Reopening after an I/O error is worth a couple of tries, not a loop.
constexpr int kIOErrorRetries = 2;
// SQLite's primary result codes as SQLiteDatabase reports them. It also sets the first itself when
// the open file has been moved or deleted.
constexpr int kIOError = 10;
constexpr int kNotADatabase = 26;

QString twoLineEnds()
{
    return Text::EndOfLine + Text::EndOfLine;
}

// SQLite keeps its write-ahead log, shared memory and rollback journal beside the main file, under
// the same name plus a suffix. One left behind could be taken for part of a new database at that
// path. The connection must be closed before this runs; a missing file is no problem.
void removeDatabaseFiles(const QString &path)
{
    for (const QString &suffix : { u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s })
        QFile::remove(path + suffix);
}

PAGELARK_TEXT("kCommonStrings", kUnableToCreateDatabase, "Unable To Create Database")
PAGELARK_TEXT("cDB", kCouldNotMakeDataFolder,
              "Pagelark could not create the database in your Application Support folder. Make sure you have write "
              "permission on this directory. Pagelark will now quit.")

} // namespace

// An exception leaving a destructor would end the program, so it is logged instead.
// WriteOptionsToDB connects again if the file was closed earlier, which is why CloseDB comes
// second.
cDB::~cDB()
{
    try {
        WriteOptionsToDB();
        CloseDB();
    } catch (const std::exception &error) {
        RuntimeExceptionPlus::DebugLog(u"cDB.Destructor: "_s + QString::fromUtf8(error.what()));
    }
}

SQLiteDatabase &cDB::connection()
{
    if (!LinksDb)
        throw NilObjectException(u"cDB: the database has no connection"_s);
    return *LinksDb;
}

QString cDB::ApplicationLongVersion() const
{
    return m_longVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_longVersion;
}

// This hook and the three below do nothing when no handler has been set.
void cDB::CreateTables()
{
    if (onCreateTables)
        onCreateTables();
}

void cDB::VersionUpdated()
{
    if (onVersionUpdated)
        onVersionUpdated();
}

void cDB::SetFileType()
{
    if (onSetFileType)
        onSetFileType();
}

void cDB::DBOpened()
{
    if (onDBOpened)
        onDBOpened();
}

// Changes only the dictionary; the file follows at the next WriteOptionsToDB. An empty value
// removes the key, and since that write replaces the whole table, the row goes too.
void cDB::AddOption(const QString &key, const QString &value)
{
    if (!SiteOptions)
        SiteOptions = std::make_unique<Dictionary<QString>>();
    if (key.isEmpty())
        return;
    if (value.isEmpty()) {
        if (SiteOptions->HasKey(key))
            SiteOptions->Remove(key);
        return;
    }
    SiteOptions->SetValue(key, value);
}

// A missing key and a missing dictionary both give an empty string, which fits AddOption's rule
// that an empty value is no option.
QString cDB::GetOption(const QString &key) const
{
    if (!SiteOptions)
        return {};
    return SiteOptions->Lookup(key, QString());
}

void cDB::NewDB(const QString &name, const FolderItem &folder)
{
    const FolderItem file = folder.IsNil() ? FolderItem() : folder.Child(name);
    // Replacing the connection closes an earlier one without a commit, and SQLite then rolls back
    // its open transaction. Commit pending work before calling this.
    LinksDb = std::make_unique<SQLiteDatabase>(file.Path());
    LinksDb->DatabaseName = name;
    DataBaseFile = file;

    if (FileCommands::FileIsOK(file)) {
        if (!isEmptyStore()) {
            openExisting();
            return;
        }
        // A file without a single table holds nothing (0 bytes, or a creation that failed before
        // its tables were made): make the store anew rather than fail on it at every start.
        RuntimeExceptionPlus::DebugLog(u"cDB.NewDB: making the empty database file anew: "_s + file.Path());
        // The files have to go because CreateDatabaseFile refuses a path that exists, and the
        // connection that isEmptyStore opened has to let go of them first.
        LinksDb->Close();
        removeDatabaseFiles(file.Path());
    }
    createFile(file);
}

void cDB::createFile(const FolderItem &file)
{
    if (file.IsNil() || !LinksDb->CreateDatabaseFile()) {
        RuntimeExceptionPlus::DebugLog(kCouldNotCreateDatabaseFile() + u": "_s + file.Path() + u" "_s +
                                       LinksDb->ErrorMessage());
        Alerts::Inform(kCouldNotCreateDatabaseFile(), {}, AlertIcon::Stop);
        // A nil file never reaches SQLite and so has no code of its own. Any nonzero value serves
        // CreateDBinApplicationSupport, which tests for 0.
        LastErrorCode = -1;
        return;
    }

    // A file whose tables were not all made would be taken for a complete one at the next start.
    // Every step counts, the commits inside DBOpened and VersionUpdated included; the user hears
    // of a failure once, below, and the log keeps each one.
    const bool inhibited = inHibitMsgBox;
    inHibitMsgBox = true;
    LastErrorCode = 0;
    m_firstFailureMessage.clear();
    const int failuresBefore = m_failures;
    // Both tests are needed. If the second of three statements in a hook fails, the third sets
    // LastErrorCode back to 0, but the count stays one higher. LastErrorCode in turn catches a
    // code that was set without being counted.
    const auto failed = [&] { return m_failures != failuresBefore || LastErrorCode != 0; };
    CreateTables();
    if (!failed()) {
        SQLExecute(u"CREATE TABLE options (_rowid INTEGER PRIMARY KEY, key varchar, keyvalue varchar)"_s);
        LastErrorCode = LinksDb->ErrorCode();
    }
    if (!failed()) {
        // The version goes into the dictionary only; WriteOptionsToDB makes the row. For a new
        // file DBOpened runs before VersionUpdated, while openExisting runs them the other way
        // round, so a handler cannot rely on one order.
        AddOption(u"version"_s, ApplicationLongVersion());
        DBOpened();
        VersionUpdated();
    }
    if (!failed())
        CommitDB();
    // Put back as it was rather than cleared, since the caller may have turned messages off
    // already.
    inHibitMsgBox = inhibited;
    if (failed()) {
        const int failure = m_failures != failuresBefore ? m_lastFailure : LastErrorCode;
        // The first failure says why; what failed after it often only follows from it.
        const QString reason = m_firstFailureMessage.isEmpty() ? LinksDb->ErrorMessage() : m_firstFailureMessage;
        // This drops LinksDb, so the reason above has to be read before it.
        abandonNewFile(failure);
        Alerts::Inform(kCouldNotCreateDatabaseFile(), reason, AlertIcon::Stop);
        return;
    }
    // Normally the file is open and this only clears the error state; if a hook closed it, this
    // opens it again.
    DBConnect();
}

// Leaves the connection open for openExisting when the store has content. A failed query counts as
// not empty, because the caller deletes a file that is found empty.
bool cDB::isEmptyStore()
{
    // A file that cannot be opened is not empty: opening it reports why.
    if (!LinksDb->Connect())
        return false;
    const auto tables = LinksDb->SQLSelect(u"SELECT count(*) FROM sqlite_master"_s);
    return tables && !tables->AtEnd() && tables->IdxField(1).toLongLong() == 0;
}

void cDB::abandonNewFile(int errorCode)
{
    // Close commits whatever is pending, so the half-made tables must be rolled back first.
    LinksDb->Rollback();
    LinksDb->Close();
    const QString path = DataBaseFile.Path();
    removeDatabaseFiles(path);
    RuntimeExceptionPlus::DebugLog(u"cDB.NewDB: removed the unfinished database file "_s + path);
    // Nothing is left to connect to; the release must not try again.
    LinksDb.reset();
    LastErrorCode = errorCode;
}

// Opens an existing file and never creates one. When the file is not usable, the current
// connection and LastErrorCode stay as they were.
void cDB::NewDB(const FolderItem &file)
{
    if (!FileCommands::FileIsOK(file))
        return;
    LinksDb = std::make_unique<SQLiteDatabase>(file.Path());
    DataBaseFile = file;
    openExisting();
}

void cDB::openExisting()
{
    DBConnect();
    if (LastErrorCode != 0)
        return;
    ReadOptionsFromDB();
    if (!Text::EqualsIgnoringCase(GetOption(u"version"_s), ApplicationLongVersion())) {
        // Runs on any difference, a missing version or an older program included. The stored
        // version is still in the options while the hook runs: with 1.0 in the file and 1.1
        // running, GetOption gives 1.0 here. It is replaced afterwards, so the next opening finds
        // the two equal and skips the hook.
        VersionUpdated();
        AddOption(u"version"_s, ApplicationLongVersion());
        WriteOptionsToDB();
    }
    DBOpened();
}

// Does nothing but set LastErrorCode to 0 when the file is already open. Without a connection
// object it shows an alert and leaves LastErrorCode unchanged.
void cDB::DBConnect()
{
    if (!LinksDb) {
        Alerts::Inform(kUnableToWriteToDatabase(), kTheDatabaseCouldNotBeOpened(), AlertIcon::Stop);
        return;
    }
    if (LinksDb->Connect()) {
        LastErrorCode = 0;
        return;
    }
    LastErrorCode = LinksDb->ErrorCode();
    if (LastErrorCode == kNotADatabase) {
        // This branch bypasses DisplayError, so the failure has to be counted here. Its alert
        // appears even while inHibitMsgBox is set.
        noteFailure(LastErrorCode, LinksDb->ErrorMessage());
        Alerts::Inform(kDBError(), kLoadDBError(), AlertIcon::Stop);
        return;
    }
    DisplayError();
}

// The count is compared, not reset: a group that began at 3 and finds 4 at its end knows that
// something inside it failed, even if later statements succeeded. The first message is kept until
// createFile clears it.
void cDB::noteFailure(int code, const QString &message)
{
    ++m_failures;
    m_lastFailure = code;
    if (m_firstFailureMessage.isEmpty())
        m_firstFailureMessage = message;
}

// Takes over the outcome of the connection's latest operation, so it must run before another call
// on the connection replaces that outcome. Success sets LastErrorCode to 0, which means an earlier
// failure survives only in the count.
void cDB::DisplayError()
{
    SQLiteDatabase &db = connection();
    LastErrorCode = db.ErrorCode();
    if (!db.Error())
        return;
    const QString code = QString::number(LastErrorCode);
    const QString message = db.ErrorMessage();
    noteFailure(LastErrorCode, message);
    // The flag holds back the alert alone; the failure is still counted above and logged below.
    if (!inHibitMsgBox) {
        QString explanation = message + twoLineEnds() + u"Error: "_s + code + u" "_s;
        if (LastErrorCode == kIOError)
            explanation += u"The function could not be completed because the database file could not be found. You "
                           "should close and re-open your project to continue."_s;
        else
            explanation += message + twoLineEnds() + u"'"_s + currentSQL + u"'"_s;
        Alerts::Inform(kDBError(), explanation, AlertIcon::Stop);
    }
    RuntimeExceptionPlus::DebugLog(kDBError() + twoLineEnds() + message + twoLineEnds() + u"Error: "_s + code + u" "_s +
                                   message + twoLineEnds() + currentSQL);
    if (!db.DatabaseFile().isEmpty())
        RuntimeExceptionPlus::DebugLog(u"Database Error for DB: "_s +
                                       QUrl::fromLocalFile(db.DatabaseFile()).toString(QUrl::FullyEncoded));
}

void cDB::ReadOptionsFromDB()
{
    const bool inhibited = inHibitMsgBox;
    inHibitMsgBox = true;
    const auto records = SQLSelect(u"SELECT key,keyvalue FROM options"_s);
    // The alert is held back during the query only. The connection still has the error, so
    // DisplayError can show it below under the caller's own setting.
    inHibitMsgBox = inhibited;
    if (connection().Error()) {
        DisplayError();
        return;
    }
    if (!records)
        return;
    if (!SiteOptions)
        SiteOptions = std::make_unique<Dictionary<QString>>();
    // Rows are merged into the dictionary: a stored key overwrites the value in memory, and a key
    // that is only in memory stays.
    for (; !records->AtEnd(); records->MoveNext())
        SiteOptions->SetValue(records->IdxField(1).toString(), records->IdxField(2).toString());
    LastErrorCode = 0;
}

void cDB::WriteOptionsToDB()
{
    if (PreventDBWriting || !LinksDb)
        return;
    DBConnect();
    if (LastErrorCode != 0 || !SiteOptions)
        return;
    // Earlier pending changes are committed first, so that rolling back a failed options write
    // cannot take them along. Inside a group both calls only tell whether the group still stands.
    if (!CommitDB() || !BeginTransaction())
        return;
    SQLExecute(u"DELETE FROM options"_s);
    for (const auto &[key, value] : *SiteOptions) {
        // Tested before each insert, so a failed DELETE stops the loop too. Going on would lose
        // the failure, since the next successful statement sets LastErrorCode back to 0.
        if (LastErrorCode != 0)
            break;
        // AddOption refuses an empty key, but one read from the table can be in the dictionary.
        if (key.isEmpty())
            continue;
        SQLExecute(u"INSERT INTO options (key, keyvalue) VALUES (?, ?)"_s,
                   { StringUtils::StoredText(key), StringUtils::StoredText(value) });
    }
    if (LastErrorCode != 0) {
        // The failed statement has been reported; the table keeps its earlier rows.
        const int failure = LastErrorCode;
        RollBackDB();
        // A rollback that fails puts its own code in LastErrorCode; the caller should see the one
        // that started it.
        LastErrorCode = failure;
        return;
    }
    WriteDB();
}

// Calls `run` up to three times: once, then again after each of at most two reopenings for an I/O
// error. `run` must therefore bear repetition, replacing its result rather than adding to it.
void cDB::runStatement(const QString &statement, const std::function<void(SQLiteDatabase &)> &run, bool reads,
                       bool retry)
{
    // Moves before the statement runs and also when it fails, so a new serial means that the data
    // may have changed, not that it did.
    if (!reads)
        ++m_changeSerial;
    SQLiteDatabase &db = connection();
    for (int attempt = 0;; ++attempt) {
        currentSQL = statement;
        run(db);
        // Inside a group, reopening would commit or lose the statements before this one.
        if (!retry || db.ErrorCode() != kIOError || attempt >= kIOErrorRetries || m_groupDepth > 0 ||
            !FileCommands::FileIsOK(DataBaseFile))
            break;
        // Connecting does nothing while the file is open, so it must be closed first. `db` stays
        // valid because the same object reopens. If reopening fails, the next run ends with "not
        // open" instead of an I/O error, and the loop stops.
        db.Close();
        DBConnect();
    }
    // Only the last attempt's outcome is taken, so an I/O error cured by reopening is not reported
    // as this statement's failure.
    DisplayError();
}

void cDB::SQLExecute(const QString &statement, const QVariantList &params)
{
    runStatement(statement, [&](SQLiteDatabase &db) { db.SQLExecute(statement, params); });
}

std::unique_ptr<RecordSet> cDB::SQLSelect(const QString &statement, const QVariantList &params)
{
    std::unique_ptr<RecordSet> records;
    runQuery(statement, [&](SQLiteDatabase &db) { records = db.SQLSelect(statement, params); });
    return records;
}

bool cDB::SQLSelectEach(const QString &statement, const QVariantList &params, const SQLiteDatabase::RowReader &onRow)
{
    bool ok = false;
    // No retry here: `onRow` may already have handled some rows, and a second run would hand them
    // over again. A reader that stops early by returning false still makes the result true.
    runStatement(
        statement, [&](SQLiteDatabase &db) { ok = db.SelectEach(statement, params, onRow); }, true, false);
    return ok;
}

// Check that there is a value before using it: nullopt means that the query failed, not that the
// rows differ.
std::optional<bool> cDB::SQLSelectsRows(const QString &statement, const QVariantList &params,
                                        const std::vector<QStringList> &wanted)
{
    std::optional<bool> same;
    runQuery(statement, [&](SQLiteDatabase &db) { same = db.SelectsRows(statement, params, wanted); });
    return same;
}

bool cDB::CommitDB()
{
    // The group commits once at its end; until then an operation learns whether the group still stands.
    if (m_groupDepth > 0)
        return m_failures == m_failuresAtGroupStart;
    ++m_changeSerial;
    // When its commit fails, the connection rolls the transaction back. The pending changes are
    // then gone, and calling again would succeed with nothing to commit.
    if (connection().Commit())
        return true;
    // Commit does not pass through runStatement, so the text that DisplayError quotes is set by
    // hand.
    currentSQL = u"COMMIT"_s;
    DisplayError();
    return false;
}

bool cDB::WriteDB()
{
    if (!CommitDB())
        return false;
    // Reached once the commit has succeeded or, inside a group that still stands, before the
    // group's commit.
    SetFileType();
    return true;
}

bool cDB::CloseDB()
{
    if (!LinksDb)
        return true;
    // Close would commit as well, but a failure there would not pass through DisplayError. The
    // connection object is kept, so DBConnect can open the same file again.
    const bool committed = CommitDB();
    LinksDb->Close();
    return committed;
}

bool cDB::SaveDB()
{
    WriteOptionsToDB();
    const bool written = WriteDB();
    // CloseDB stands first so that the file is closed even when the write failed.
    return CloseDB() && written;
}

bool cDB::BeginTransaction()
{
    if (m_groupDepth > 0)
        return m_failures == m_failuresAtGroupStart;
    // SQLite refuses BEGIN while a transaction is open, and a pending change has already opened
    // one. Commit first, as WriteOptionsToDB does.
    SQLExecute(u"BEGIN Transaction"_s);
    return LastErrorCode == 0;
}

bool cDB::RollBackDB()
{
    if (!LinksDb)
        return true;
    // Undoing changes alters what a query returns, so the serial moves as it does for a write.
    ++m_changeSerial;
    if (LinksDb->Rollback())
        return true;
    currentSQL = u"ROLLBACK"_s;
    DisplayError();
    return false;
}

// Groups nest by depth. Only the outermost one begins and ends the SQLite transaction; an inner
// one just notes the failure count at its start.
cDB::Transaction::Transaction(cDB &db)
    : m_db(db)
    , m_failuresAtStart(db.m_failures)
    , m_exceptionsAtStart(std::uncaught_exceptions())
{
    if (m_db.m_groupDepth++ > 0)
        return;
    // The count was taken before BEGIN runs, so a BEGIN that fails already marks the group as
    // failed.
    m_db.m_failuresAtGroupStart = m_failuresAtStart;
    if (!m_db.LinksDb)
        return;
    // Reads take part too: one snapshot and one lock for the whole group. The group counts as
    // begun only once BEGIN has run, so that a file replaced since it was opened may be opened
    // again here, before anything of the group has run.
    --m_db.m_groupDepth;
    m_db.runStatement(u"BEGIN"_s, [](SQLiteDatabase &connection) { connection.Begin(); });
    ++m_db.m_groupDepth;
    ++m_db.m_groupSerial;
}

// Ends a group that was not ended explicitly. The result is lost here, so call End to learn
// whether the commit succeeded.
cDB::Transaction::~Transaction()
{
    try {
        End();
    } catch (const std::exception &error) {
        RuntimeExceptionPlus::DebugLog(u"cDB.Transaction: "_s + QString::fromUtf8(error.what()));
    }
}

bool cDB::Transaction::End()
{
    // The group closes only once. A later call, the destructor's included, just compares the
    // counts again.
    if (!m_open)
        return m_db.m_failures == m_failuresAtStart;
    m_open = false;
    // Compared with the number at the start rather than with 0, because a group may be opened by a
    // destructor during unwinding. Going from 1 to 1 is then a normal end, while 0 to 1 means an
    // exception is leaving the group.
    if (std::uncaught_exceptions() > m_exceptionsAtStart) {
        // Left by an exception: what ran inside is not known to be whole.
        RuntimeExceptionPlus::DebugLog(u"cDB.Transaction: rolled back after an exception"_s);
        // Raising the count makes this group, and any that encloses it, end in a rollback.
        m_db.noteFailure(m_db.m_lastFailure, u"an exception left the transaction"_s);
    }
    const bool whole = m_db.m_failures == m_failuresAtStart;
    // An inner group leaves the decision to the outermost, but its failure still counts there: if
    // both began at 2 and one statement failed inside, the outer group finds 3 and rolls back.
    if (--m_db.m_groupDepth > 0)
        return whole;
    if (!m_db.LinksDb)
        return whole;
    if (!whole) {
        m_db.RollBackDB();
        // A statement that ran after the failed one may have set this to 0, and callers test it to
        // learn of the failure.
        if (m_db.LastErrorCode == 0)
            m_db.LastErrorCode = m_db.m_lastFailure;
        return false;
    }
    return m_db.CommitDB();
}

void cDB::InsertRecord(const QString &table, const DatabaseRecord &record)
{
    ++m_changeSerial;
    // Goes straight to the connection, so an I/O error here does not lead to reopening and a
    // second try.
    connection().InsertRecord(table, record);
    DisplayError();
}

qint64 cDB::LastRowID() const
{
    // connection() is not const, so its check is repeated here.
    if (!LinksDb)
        throw NilObjectException(u"cDB: the database has no connection"_s);
    return LinksDb->LastRowID();
}

void cDB::MSGError(const QString &title, const QString &message)
{
    if (LastErrorCode == 0)
        return;
    // Give a message when the connection may be gone, as after an abandoned creation: with an
    // empty one, connection() throws. The alert ignores inHibitMsgBox.
    Alerts::Inform(title, message.isEmpty() ? connection().ErrorMessage() : message, AlertIcon::Stop);
}

namespace {

// The named folder in the user's data folder, made when missing; nil when that fails.
FolderItem dataFolder(const QString &name, int &errorCode)
{
    // Stays 0 when there is no data location or when the name belongs to something other than a
    // folder, so nil with 0 means that no file system error is known.
    errorCode = 0;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    FolderItem parent(base);
    if (!parent.Exists() && !parent.CreateAsFolder()) {
        errorCode = parent.LastErrorCode();
        return {};
    }
    FolderItem folder = parent.Child(name);
    if (!folder.Exists() && !folder.CreateAsFolder()) {
        errorCode = folder.LastErrorCode();
        return {};
    }
    return folder.IsFolder() ? folder : FolderItem();
}

} // namespace

void cDB::CreateSupportDB(const QString &name)
{
    int errorCode = 0;
    const FolderItem folder = dataFolder(name, errorCode);
    if (folder.IsNil()) {
        QString explanation = kCouldNotMakeDataFolder();
        if (errorCode != 0)
            explanation += twoLineEnds() + FileCommands::GetFileSystemError(errorCode);
        Alerts::Inform(kUnableToCreateDatabase(), explanation, AlertIcon::Stop);
        // exit only asks the event loop to end and then comes back, hence the return below.
        if (QCoreApplication::instance())
            QCoreApplication::exit(EXIT_FAILURE);
        return;
    }
    // The folder and the database file inside it share one name.
    NewDB(name, folder);
}

// Unlike CreateSupportDB, it reports a folder that cannot be made through its result alone,
// without an alert, and lets the program go on.
bool cDB::CreateDBinApplicationSupport(const QString &folderName, const QString &fileName)
{
    int errorCode = 0;
    const FolderItem folder = dataFolder(folderName, errorCode);
    if (folder.IsNil())
        return false;
    NewDB(fileName, folder);
    return LastErrorCode == 0;
}

// Names and types go into the statement as given, since SQL cannot bind them as parameters; they
// must be valid SQL already. A column id of type integer becomes "id integer". The new table is
// pending until the next commit.
bool cDB::CreateTable(const QString &table, const Dictionary<QString> &columns)
{
    if (table.isEmpty() || columns.Count() == 0)
        return false;
    QStringList list;
    for (const auto &[name, type] : columns)
        list.append(name + u" "_s + type);
    SQLExecute(u"CREATE TABLE "_s + table + u" ("_s + list.join(u',') + u")"_s);
    return LastErrorCode == 0;
}

// Ignores case, as SQLite does for table names. False can also mean that the schema could not be
// read; LastErrorCode then tells.
bool cDB::HasTable(const QString &table)
{
    const auto tables = connection().TableSchema();
    DisplayError();
    if (!tables)
        return false;
    for (; !tables->AtEnd(); tables->MoveNext()) {
        if (Text::EqualsIgnoringCase(tables->IdxField(1).toString(), table))
            return true;
    }
    return false;
}

bool cDB::HasColumnForTable(const QString &table, const QString &column)
{
    if (!HasTable(table))
        return false;
    const auto columns = connection().FieldSchema(table);
    DisplayError();
    if (!columns)
        return false;
    for (; !columns->AtEnd(); columns->MoveNext()) {
        if (Text::EqualsIgnoringCase(columns->IdxField(1).toString(), column))
            return true;
    }
    return false;
}

// SQLite rejects a column that exists already, so ask HasColumnForTable first.
void cDB::AddColumnToTable(const QString &table, const QString &column, const QString &type)
{
    SQLExecute(u"ALTER TABLE "_s + table + u" ADD "_s + column + u" "_s + type);
}

// nullopt stands for both a failed query and no matching row. A row whose field is NULL gives a
// value instead: a null QVariant.
std::optional<QVariant> cDB::GetFieldFromTable(const QString &table, const QString &field, const QString &keyColumn,
                                               const QString &keyValue)
{
    const auto records =
        SQLSelect(u"SELECT "_s + field + u" FROM "_s + table + u" WHERE "_s + keyColumn + u"=? LIMIT 1"_s,
                  { StringUtils::StoredText(keyValue) });
    if (!records || records->AtEnd())
        return std::nullopt;
    return records->IdxField(1);
}

// The first line holds the column names, and there is no line end after the last row. A NULL
// becomes an empty field, so columns id and name with the row 1, NULL give "id;name" and then
// "1;".
QString cDB::GetTableAsCSV(const QString &table)
{
    if (!HasTable(table)) {
        Alerts::Inform(kTheTableDoesNotExistInTheDatabase(), kTableNameDoesntExistMsg().replace(u"[^0]"_s, table),
                       AlertIcon::Stop);
        return {};
    }
    QStringList lines;
    QStringList names;
    if (const auto columns = connection().FieldSchema(table)) {
        for (; !columns->AtEnd(); columns->MoveNext())
            names.append(columns->IdxField(1).toString());
    }
    lines.append(names.join(u';'));
    if (const auto records = SQLSelect(u"SELECT * FROM "_s + table)) {
        for (; !records->AtEnd(); records->MoveNext()) {
            QStringList fields;
            for (int i = 1; i <= records->FieldCount(); ++i)
                fields.append(records->IdxField(i).toString());
            lines.append(fields.join(u';'));
        }
    }
    return lines.join(u'\n');
}

// Not for use inside a group: CommitDB commits nothing there, and SQLite refuses VACUUM while the
// transaction is open.
bool cDB::VacuumDB()
{
    // VACUUM cannot run inside a transaction: end whatever is pending first.
    if (!CommitDB())
        return false;
    SQLExecute(u"VACUUM"_s);
    if (LastErrorCode != 0) {
        const int failure = LastErrorCode;
        RollBackDB();
        LastErrorCode = failure;
        return false;
    }
    return CommitDB();
}

bool cDB::SetFieldForTable(const QString &table, const QString &field, const QString &keyColumn,
                           const QString &keyValue, const QVariant &value)
{
    // Only text loses its NUL characters; a number or a blob keeps its type, which decides how it
    // is bound.
    const QVariant stored =
        value.typeId() == QMetaType::QString ? QVariant(StringUtils::StoredText(value.toString())) : value;
    SQLExecute(u"UPDATE "_s + table + u" SET "_s + field + u"=? WHERE  "_s + keyColumn + u"=?"_s,
               { stored, StringUtils::StoredText(keyValue) });
    // True means that the statement ran, even if no row had the key. The change waits for a
    // commit, unlike in SetFieldInTable.
    return LastErrorCode == 0;
}

bool cDB::SetFieldInTable(const QString &table, const QString &field, const QString &value, const QString &keyColumn,
                          const QString &keyValue)
{
    const bool inhibited = inHibitMsgBox;
    inHibitMsgBox = true;
    SQLExecute(u"UPDATE "_s + table + u" SET "_s + field + u" = ? WHERE "_s + keyColumn + u"=?"_s,
               { StringUtils::StoredText(value), StringUtils::StoredText(keyValue) });
    inHibitMsgBox = inhibited;
    if (LastErrorCode != 0)
        return false;
    // The commit also takes along changes that were pending before this call. The flag is already
    // restored, so a failed commit can show an alert although a failed update cannot.
    return CommitDB();
}
