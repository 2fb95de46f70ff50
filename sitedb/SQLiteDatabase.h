#pragma once

#include "sitedb/DatabaseRecord.h"
#include "sitedb/RecordSet.h"

#include <QString>
#include <QVariantList>

#include <memory>

struct sqlite3;

// One connection to an SQLite file, on libsqlite3. Values always travel as bound parameters.
// After every operation Error(), ErrorCode() (SQLite's primary result code) and ErrorMessage()
// describe its outcome.
//
// A statement that changes the file opens a transaction when none is open, so that the statements
// of one store operation become durable together at the next Commit.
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

    // Runs the statement with its "?" parameters bound to `params` in order.
    void SQLExecute(const QString &sql, const QVariantList &params = {});
    // nullptr when the query failed.
    std::unique_ptr<RecordSet> SQLSelect(const QString &sql, const QVariantList &params = {});

    // One row per table (name first) and one row per column of a table (name first).
    std::unique_ptr<RecordSet> TableSchema();
    std::unique_ptr<RecordSet> FieldSchema(const QString &table);

    void InsertRecord(const QString &table, const DatabaseRecord &record);
    qint64 LastRowID() const;

    bool Error() const { return m_errorCode != 0; }
    int ErrorCode() const { return m_errorCode; }
    const QString &ErrorMessage() const { return m_errorMessage; }

private:
    bool open(int flags);
    bool run(const QString &sql, const QVariantList &params, std::vector<QVariantList> *rows, QStringList *columns);
    bool fileStillThere();
    bool setResult(int code);
    void setFailure(int code, const QString &message);

    QString m_path;
    sqlite3 *m_db = nullptr;
    // The file that was opened, to notice when it is deleted or replaced while open.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    int m_errorCode = 0;
    QString m_errorMessage;
};
