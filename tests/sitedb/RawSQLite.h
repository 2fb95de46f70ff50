/*
 * Opens its own SQLite handle on a path and holds it for the object's lifetime. Scripts that
 * return nothing go through exec(), while rows() steps a query and turns its cells into text;
 * value() and columns() are built on rows(). SQL that cannot be prepared or executed throws
 * std::runtime_error with the statement in the message.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>
#include <vector>

// A second, plain connection to a database file, so tests see what is durable in the file
// rather than what the store believes. Values come back as text ("<null>" for NULL).
class RawSQLite
{
public:
    explicit RawSQLite(const QString &path)
    {
        // The create flag lets a test build a file from nothing, for instance in place of one it
        // removed.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the test database");
    }
    ~RawSQLite() { sqlite3_close_v2(m_db); }
    // A copy would close the same handle twice.
    RawSQLite(const RawSQLite &) = delete;
    RawSQLite &operator=(const RawSQLite &) = delete;

    void exec(const QString &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied before sqlite3_free() releases the text it is made from.
            const std::string message = std::string(error ? error : "?") + " in " + sql.toStdString();
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    std::vector<QStringList> rows(const QString &sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
        std::vector<QStringList> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // Asked before the text is fetched, since fetching may convert the value.
                if (sqlite3_column_type(statement, c) == SQLITE_NULL)
                    row.append(QStringLiteral("<null>"));
                else
                    row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                                                 sqlite3_column_bytes(statement, c)));
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    QString value(const QString &sql)
    {
        // No row gives a null QString, whereas a NULL cell gives "<null>", so the two stay apart.
        const auto result = rows(sql);
        return result.empty() || result[0].isEmpty() ? QString() : result[0][0];
    }

    // Each column of a table as "name type".
    QStringList columns(const QString &table)
    {
        QStringList result;
        // An unknown table yields no rows here, hence an empty list.
        for (const QStringList &row : rows(QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(table)))
            result.append(row[0] + QLatin1Char(' ') + row[1]);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};
