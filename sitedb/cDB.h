#pragma once

#include "framework/Dictionary.h"
#include "framework/FolderItem.h"
#include "framework/Localized.h"
#include "sitedb/DatabaseRecord.h"
#include "sitedb/RecordSet.h"
#include "sitedb/SQLiteDatabase.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// The wrapper around the program's one SQLite file: opening or creating it, its own options table
// (whose "version" entry tells whether another version of the program last opened it), running
// statements, reporting every failure to the user and the debug log, and commits.
//
// Statements take their values as bound parameters ("?"), never spliced into the SQL text.
// A failed statement is reported here (an alert unless inHibitMsgBox, always the debug log) and
// leaves SQLite's result code in LastErrorCode; the operations return normally.
class cDB
{
public:
    cDB() = default;
    virtual ~cDB(); // writes the options table and closes the file
    Q_DISABLE_COPY(cDB)

    // clang-format off
    static PAGELARK_TEXT("cDB", kDBError, "An error occurred during the operation.")
    static PAGELARK_TEXT("cDB", kLoadDBError, "The Project File Could not be opened because it is not the correct format")
    static PAGELARK_TEXT("cDB", kDBCantLoadOptions, "Could not connect to the database. Your project file may have become corrupt. This project file can not be opened. Use the New command from under the File menu to create a new project.")
    static PAGELARK_TEXT("cDB", kCouldNotCreateDatabaseFile, "Could not Create Database File")
    static PAGELARK_TEXT("cDB", kUnableToWriteToDatabase, "Unable to write to database")
    static PAGELARK_TEXT("cDB", kTheDatabaseCouldNotBeOpened, "The database could not be opened.")
    static PAGELARK_TEXT("cDB", kTheTableDoesNotExistInTheDatabase, "The table does not exist in the database")
    static PAGELARK_TEXT("cDB", kTableNameDoesntExistMsg, "The table '[^0]' does not exist in the database.")
    // clang-format on

    // The options in memory; an empty value removes the key, an empty key changes nothing.
    void AddOption(const QString &key, const QString &value);
    QString GetOption(const QString &key) const;

    // Opens the file `name` in `folder`, or creates it. Read LastErrorCode afterwards.
    void NewDB(const QString &name, const FolderItem &folder);
    // Opens an existing file only; does nothing when it does not exist.
    void NewDB(const FolderItem &file);
    void DBConnect();
    // Records the connection's error state in LastErrorCode and reports a failure.
    void DisplayError();
    void ReadOptionsFromDB();
    void WriteOptionsToDB();

    void SQLExecute(const QString &statement, const QVariantList &params = {});
    std::unique_ptr<RecordSet> SQLSelect(const QString &statement, const QVariantList &params = {});
    // SQLiteDatabase::SelectEach, with failures reported as for SQLSelect. Rows handed out cannot
    // be taken back, so a query that fails is not tried again. False when it failed.
    bool SQLSelectEach(const QString &statement, const QVariantList &params, const SQLiteDatabase::RowReader &onRow);
    // SQLiteDatabase::SelectsRows, with failures handled as for SQLSelect.
    std::optional<bool> SQLSelectsRows(const QString &statement, const QVariantList &params,
                                       const std::vector<QStringList> &wanted);

    // Commit operations return false (with LastErrorCode set and the failure reported) when the
    // commit failed; a failed commit rolls back what it could not make durable.
    bool CommitDB();
    bool WriteDB(); // commits, then raises SetFileType
    bool CloseDB();
    bool SaveDB();
    bool BeginTransaction();
    bool RollBackDB();

    // Groups the store operations run while it lives into one transaction, committed once when
    // the outermost group ends. Each failure inside is still reported when it happens, and any
    // failure (or an exception leaving the group) rolls the whole group back; the operations that
    // ran inside then answer false from their commit. Groups nest: only the outermost one begins
    // and ends the transaction.
    class Transaction
    {
    public:
        explicit Transaction(cDB &db);
        ~Transaction();
        Q_DISABLE_COPY(Transaction)
        // Ends the group now. True when nothing inside it failed and, for the outermost group,
        // its commit succeeded.
        bool End();

    private:
        cDB &m_db;
        bool m_open = true;
        int m_failuresAtStart = 0;
        int m_exceptionsAtStart = 0;
    };
    bool InTransactionGroup() const { return m_groupDepth > 0; }
    // Tells one outermost group from the next, so that what a group learned can be kept for its run.
    quint64 TransactionGroupSerial() const { return m_groupSerial; }
    // Changes with every statement that may change the file, so that what was read can be kept
    // until then.
    quint64 ChangeSerial() const { return m_changeSerial; }

    void InsertRecord(const QString &table, const DatabaseRecord &record);
    qint64 LastRowID() const;
    void MSGError(const QString &title, const QString &message);
    bool DatabaseExists() const { return LinksDb != nullptr; }
    FolderItem GetNewDBRef() const { return DataBaseFile; }

    // The data folder `name` under the user's data folder, then NewDB in it. CreateSupportDB tells
    // the user and quits when the folder cannot be made.
    void CreateSupportDB(const QString &name);
    bool CreateDBinApplicationSupport(const QString &folderName, const QString &fileName);

    // Schema and field operations. Table, column and type names go into the SQL text as given:
    // callers pass the fixed names of their schema.
    bool CreateTable(const QString &table, const Dictionary<QString> &columns);
    bool HasTable(const QString &table);
    bool HasColumnForTable(const QString &table, const QString &column);
    void AddColumnToTable(const QString &table, const QString &column, const QString &type);
    std::optional<QVariant> GetFieldFromTable(const QString &table, const QString &field, const QString &keyColumn,
                                              const QString &keyValue);
    QString GetTableAsCSV(const QString &table);
    bool VacuumDB();
    bool SetFieldForTable(const QString &table, const QString &field, const QString &keyColumn, const QString &keyValue,
                          const QVariant &value);
    bool SetFieldInTable(const QString &table, const QString &field, const QString &value, const QString &keyColumn,
                         const QString &keyValue);

    // The version stamped into the options table; QCoreApplication::applicationVersion() unless set.
    QString ApplicationLongVersion() const;
    void SetApplicationLongVersion(const QString &version) { m_longVersion = version; }

    // Events. Each default calls the handler of the same name when one is set.
    std::function<void()> onCreateTables, onVersionUpdated, onSetFileType, onDBOpened;

    std::unique_ptr<SQLiteDatabase> LinksDb;
    int LastErrorCode = 0;
    FolderItem DataBaseFile;
    bool PreventDBWriting = false;
    bool inHibitMsgBox = false;
    QString currentSQL;

protected:
    virtual void CreateTables();
    virtual void VersionUpdated();
    virtual void SetFileType();
    virtual void DBOpened();

private:
    SQLiteDatabase &connection();
    void openExisting();
    bool isEmptyStore();
    void createFile(const FolderItem &file);
    void abandonNewFile(int errorCode);
    void noteFailure(int code, const QString &message);
    // Runs a statement, reopening and trying again after an I/O error while the file is there.
    void runStatement(const QString &statement, const std::function<void(SQLiteDatabase &)> &run, bool reads = false,
                      bool retry = true);
    // A statement that only reads.
    void runQuery(const QString &statement, const std::function<void(SQLiteDatabase &)> &run)
    {
        runStatement(statement, run, true);
    }

    std::unique_ptr<Dictionary<QString>> SiteOptions;
    QString m_longVersion;
    int m_failures = 0;
    int m_lastFailure = 0;
    QString m_firstFailureMessage; // since it was last cleared
    int m_groupDepth = 0;
    quint64 m_groupSerial = 0;
    quint64 m_changeSerial = 0;
    int m_failuresAtGroupStart = 0;
};
