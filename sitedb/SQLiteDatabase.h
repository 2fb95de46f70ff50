#pragma once

#include "sitedb/DatabaseRecord.h"
#include "sitedb/RecordSet.h"

#include <QString>
#include <QVariantList>

#include <QByteArray>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The current row of a statement being stepped, read in place rather than copied out first.
class StatementRow
{
public:
    explicit StatementRow(sqlite3_stmt *statement)
        : m_statement(statement)
    {
    }
    int ColumnCount() const;
    // The 0-based column as RecordSet gives it.
    QVariant Value(int column) const;
    // The column converted to an integer as SQLite converts it.
    qint64 Integer(int column) const;

private:
    sqlite3_stmt *m_statement;
};

// One connection to an SQLite file, on libsqlite3. Values always travel as bound parameters.
// After every operation Error(), ErrorCode() (SQLite's primary result code) and ErrorMessage()
// describe its outcome.
//
// A statement that changes the file opens a transaction when none is open, so that the statements
// of one store operation become durable together at the next Commit.
//
// Statements are prepared once per connection and kept, keyed by their SQL text, then reset and
// rebound at each use; closing or reopening the file finalizes them.
class SQLiteDatabase
{
public:
    explicit SQLiteDatabase(const QString &path);
    ~SQLiteDatabase();
    Q_DISABLE_COPY(SQLiteDatabase)

    const QString &DatabaseFile() const { return m_path; }
    QString DatabaseName;

    // Creates the file (it must not exist) and connects.
    bool CreateDatabaseFile();
    // Opens the existing file and reads enough of it to know it is a database. Succeeds at once
    // when already connected.
    bool Connect();
    bool IsConnected() const { return m_db != nullptr; }
    // Commits what is pending, then closes. Returns false when the commit failed.
    bool Close();

    // With nothing pending, Commit and Rollback succeed without doing anything.
    bool Commit();
    bool Rollback();
    bool InTransaction() const;
    // Opens a transaction (reads included) when none is open; fails with code 10 when the file
    // has been moved or deleted since it was opened.
    bool Begin();

    // Runs the statement with its "?" parameters bound to `params` in order.
    void SQLExecute(const QString &sql, const QVariantList &params = {});
    // nullptr when the query failed.
    std::unique_ptr<RecordSet> SQLSelect(const QString &sql, const QVariantList &params = {});
    // Hands each row of the query to `onRow` in turn; false from it stops the query there. False
    // when the query failed.
    using RowReader = std::function<bool(const StatementRow &)>;
    bool SelectEach(const QString &sql, const QVariantList &params, const RowReader &onRow);
    // Whether the query gives exactly the rows `wanted`, each column as text (a NULL or a value of
    // another type never equals one), in order; nullopt when the query failed. Nothing is copied
    // out of the store to tell.
    std::optional<bool> SelectsRows(const QString &sql, const QVariantList &params,
                                    const std::vector<QStringList> &wanted);

    // One row per table (name first) and one row per column of a table (name first).
    std::unique_ptr<RecordSet> TableSchema();
    std::unique_ptr<RecordSet> FieldSchema(const QString &table);

    void InsertRecord(const QString &table, const DatabaseRecord &record);
    qint64 LastRowID() const;
    // Rows changed by the latest insert, update or delete.
    int Changes() const;
    // Tells one opening of a connection from every other in this process, so callers can tell a
    // reopened or replaced connection.
    int Generation() const { return m_generation; }
    // Rows inserted, changed or deleted through this connection since it was opened.
    qint64 TotalChanges() const;
    // Statements kept prepared right now.
    int PreparedCount() const { return int(m_statements.size()); }

    bool Error() const { return m_errorCode != 0; }
    int ErrorCode() const { return m_errorCode; }
    const QString &ErrorMessage() const { return m_errorMessage; }

private:
    bool open(int flags);
    // Called with each row a statement gives; false stops the statement there.
    using RowVisitor = std::function<bool(sqlite3_stmt *)>;
    bool run(const QString &sql, const QVariantList &params, const RowVisitor &onRow, QStringList *columns);
    bool step(sqlite3_stmt *statement, const QString &sql, const QVariantList &params, qsizetype &nextParam,
              const RowVisitor &onRow, QStringList *columns);
    bool fileStillThere();
    // The kept statement for a single statement's text; nullptr (with the error set) when it
    // cannot be prepared, and `single` false when the text holds more than one statement.
    sqlite3_stmt *prepared(const QString &text, bool &single);
    bool execute(const QString &sql);
    void finalizeAll();
    void closeConnection();
    bool setResult(int code);
    void setFailure(int code, const QString &message);

    QString m_path;
    QByteArray m_encodedPath; // for the check at every transaction
    sqlite3 *m_db = nullptr;
    // The file that was opened, to notice when it is deleted or replaced while open.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    int m_errorCode = 0;
    QString m_errorMessage;
    QHash<QString, sqlite3_stmt *> m_statements;
    int m_generation = 0;
};
