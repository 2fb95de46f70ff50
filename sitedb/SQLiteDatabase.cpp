#include "sitedb/SQLiteDatabase.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cctype>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

struct Statement
{
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Leaves a kept statement ready for its next use: holding no read lock and no bound values.
struct ResetWhenDone
{
    sqlite3_stmt *handle = nullptr;
    ~ResetWhenDone()
    {
        sqlite3_reset(handle);
        sqlite3_clear_bindings(handle);
    }
};

// Texts the program runs are a fixed set; this only bounds a caller that builds texts freely.
constexpr qsizetype kMaxKeptStatements = 256;

bool onlySpaceLeft(const char *tail, const char *end)
{
    for (; tail < end; ++tail) {
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
            return false;
    }
    return true;
}

// Statements that SQLite refuses inside a transaction.
bool mustRunOutsideTransaction(const QString &sql)
{
    const QString start = sql.trimmed();
    return start.startsWith(u"VACUUM"_s, Qt::CaseInsensitive);
}

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_s);
    return u"\""_s + quoted + u"\""_s;
}

int bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return sqlite3_bind_int64(statement, index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }
    default:
        return QVariant();
    }
}

} // namespace

int StatementRow::ColumnCount() const
{
    return sqlite3_column_count(m_statement);
}

QVariant StatementRow::Value(int column) const
{
    return columnValue(m_statement, column);
}

qint64 StatementRow::Integer(int column) const
{
    return qint64(sqlite3_column_int64(m_statement, column));
}

SQLiteDatabase::SQLiteDatabase(const QString &path)
    : m_path(path)
    , m_encodedPath(QFile::encodeName(path))
{
}

SQLiteDatabase::~SQLiteDatabase()
{
    closeConnection();
}

void SQLiteDatabase::finalizeAll()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
}

void SQLiteDatabase::closeConnection()
{
    finalizeAll();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3_stmt *SQLiteDatabase::prepared(const QString &text, bool &single)
{
    single = true;
    if (const auto found = m_statements.constFind(text); found != m_statements.constEnd())
        return *found;
    const QByteArray sql = text.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc != SQLITE_OK) {
        setResult(rc);
        return nullptr;
    }
    if (!statement || !onlySpaceLeft(tail, sql.constData() + sql.size())) {
        // Nothing but white space, or several statements: run piece by piece, keeping none.
        sqlite3_finalize(statement);
        single = false;
        return nullptr;
    }
    m_statements.insert(text, statement);
    return statement;
}

bool SQLiteDatabase::execute(const QString &sql)
{
    bool single = true;
    sqlite3_stmt *statement = prepared(sql, single);
    if (!statement)
        return false;
    ResetWhenDone reset { statement };
    return setResult(sqlite3_step(statement));
}

bool SQLiteDatabase::setResult(int code)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) {
        m_errorCode = 0;
        m_errorMessage.clear();
        return true;
    }
    setFailure(code & 0xff, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code)));
    return false;
}

void SQLiteDatabase::setFailure(int code, const QString &message)
{
    m_errorCode = code;
    m_errorMessage = message;
}

bool SQLiteDatabase::open(int flags)
{
    if (m_path.isEmpty()) {
        setFailure(SQLITE_CANTOPEN, u"No database file"_s);
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    finalizeAll();
    // A connection belongs to the thread that opened it and is never shared, so SQLite need not
    // lock it around every call.
    int rc = sqlite3_open_v2(path.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        setResult(rc);
        closeConnection();
        return false;
    }
    struct stat info = {};
    if (stat(path.constData(), &info) == 0) {
        m_device = quint64(info.st_dev);
        m_inode = quint64(info.st_ino);
    }
    sqlite3_busy_timeout(m_db, 2000);
    // Opening is lazy: read the schema now so that a file that is not a database fails here (26).
    rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        setResult(rc);
        closeConnection();
        return false;
    }
    static std::atomic<int> openings = 0;
    m_generation = ++openings;
    // Every store operation commits on its own, many per Apply and thousands when a large site is
    // first listed. With the write-ahead log and synchronous=NORMAL a commit is an append without
    // an fsync, and the file stays consistent after a crash; only the last commits before a power
    // failure can be lost, which costs the user at most a re-apply. The default rollback journal
    // syncs twice per commit. A file that cannot be written (read-only) keeps its mode.
    sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return setResult(SQLITE_OK);
}

bool SQLiteDatabase::fileStillThere()
{
    // An open file that has been deleted keeps taking writes that no one will ever read again.
    struct stat info = {};
    if (stat(m_encodedPath.constData(), &info) == 0 && quint64(info.st_dev) == m_device &&
        quint64(info.st_ino) == m_inode)
        return true;
    setFailure(SQLITE_IOERR, u"The database file has been moved or deleted"_s);
    return false;
}

bool SQLiteDatabase::CreateDatabaseFile()
{
    closeConnection();
    if (QFile::exists(m_path)) {
        setFailure(SQLITE_CANTOPEN, u"The database file exists already"_s);
        return false;
    }
    return open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SQLiteDatabase::Connect()
{
    if (m_db)
        return setResult(SQLITE_OK);
    return open(SQLITE_OPEN_READWRITE);
}

bool SQLiteDatabase::Close()
{
    if (!m_db)
        return setResult(SQLITE_OK);
    const bool committed = Commit();
    const int code = m_errorCode;
    const QString message = m_errorMessage;
    closeConnection();
    if (!committed)
        setFailure(code, message);
    return committed;
}

bool SQLiteDatabase::InTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool SQLiteDatabase::Commit()
{
    if (!InTransaction())
        return setResult(SQLITE_OK);
    if (!fileStillThere()) {
        const QString message = m_errorMessage;
        execute(u"ROLLBACK"_s);
        setFailure(SQLITE_IOERR, message);
        return false;
    }
    if (execute(u"COMMIT"_s))
        return true;
    // What could not be made durable must not ride along with a later commit.
    const int code = m_errorCode;
    const QString message = m_errorMessage;
    if (InTransaction())
        execute(u"ROLLBACK"_s);
    setFailure(code, message);
    return false;
}

bool SQLiteDatabase::Rollback()
{
    if (!InTransaction())
        return setResult(SQLITE_OK);
    return execute(u"ROLLBACK"_s);
}

bool SQLiteDatabase::Begin()
{
    if (!m_db) {
        setFailure(SQLITE_MISUSE, u"The database is not open"_s);
        return false;
    }
    if (InTransaction())
        return setResult(SQLITE_OK);
    if (!fileStillThere())
        return false;
    return execute(u"BEGIN"_s);
}

bool SQLiteDatabase::step(sqlite3_stmt *statement, const QString &sql, const QVariantList &params, qsizetype &nextParam,
                          const RowVisitor &onRow, QStringList *columns)
{
    const int count = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i) {
        const QVariant value = nextParam < params.size() ? params[nextParam] : QVariant();
        ++nextParam;
        const int rc = bindValue(statement, i, value);
        if (rc != SQLITE_OK)
            return setResult(rc);
    }
    // The first change opens the transaction; the file is checked then and again at the commit.
    if (!sqlite3_stmt_readonly(statement) && sqlite3_get_autocommit(m_db)) {
        if (!fileStillThere())
            return false;
        if (!mustRunOutsideTransaction(sql) && !execute(u"BEGIN"_s))
            return false;
    }
    if (columns && columns->isEmpty()) {
        const int n = sqlite3_column_count(statement);
        for (int c = 0; c < n; ++c)
            columns->append(QString::fromUtf8(sqlite3_column_name(statement, c)));
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (onRow && !onRow(statement))
            return true;
    }
    return rc == SQLITE_DONE || setResult(rc);
}

bool SQLiteDatabase::run(const QString &sql, const QVariantList &params, const RowVisitor &onRow, QStringList *columns)
{
    if (!m_db) {
        setFailure(SQLITE_MISUSE, u"The database is not open"_s);
        return false;
    }
    // No kept statement is in use here, so this is the one place that may let them all go.
    if (m_statements.size() >= kMaxKeptStatements && !m_statements.contains(sql))
        finalizeAll();
    qsizetype nextParam = 0;
    bool single = true;
    if (sqlite3_stmt *statement = prepared(sql, single)) {
        ResetWhenDone reset { statement };
        return step(statement, sql, params, nextParam, onRow, columns) && setResult(SQLITE_OK);
    }
    if (single)
        return false; // the text could not be prepared; the error is set

    // Several statements in one text run in turn and are not kept.
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    const char *end = tail + text.size();
    while (tail < end) {
        Statement statement;
        const int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &statement.handle, &tail);
        if (rc != SQLITE_OK)
            return setResult(rc);
        if (!statement.handle)
            break; // only white space or a comment was left
        if (!step(statement.handle, sql, params, nextParam, onRow, columns))
            return false;
    }
    return setResult(SQLITE_OK);
}

void SQLiteDatabase::SQLExecute(const QString &sql, const QVariantList &params)
{
    run(sql, params, {}, nullptr);
}

std::unique_ptr<RecordSet> SQLiteDatabase::SQLSelect(const QString &sql, const QVariantList &params)
{
    std::vector<QVariantList> rows;
    QStringList columns;
    const auto collect = [&rows](sqlite3_stmt *statement) {
        const StatementRow current(statement);
        const int n = current.ColumnCount();
        QVariantList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(current.Value(c));
        rows.push_back(std::move(row));
        return true;
    };
    if (!run(sql, params, collect, &columns))
        return nullptr;
    return std::make_unique<RecordSet>(std::move(columns), std::move(rows));
}

bool SQLiteDatabase::SelectEach(const QString &sql, const QVariantList &params, const RowReader &onRow)
{
    return run(
        sql, params, [&onRow](sqlite3_stmt *statement) { return onRow(StatementRow(statement)); }, nullptr);
}

std::optional<bool> SQLiteDatabase::SelectsRows(const QString &sql, const QVariantList &params,
                                                const std::vector<QStringList> &wanted)
{
    size_t row = 0;
    bool same = true;
    const auto compare = [&](sqlite3_stmt *statement) {
        const int n = sqlite3_column_count(statement);
        same = row < wanted.size() && wanted[row].size() == n;
        for (int c = 0; same && c < n; ++c) {
            // The type first: reading the text would convert a value of another type.
            same = sqlite3_column_type(statement, c) == SQLITE_TEXT;
            if (same) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                same = QAnyStringView::equal(QUtf8StringView(text, sqlite3_column_bytes(statement, c)), wanted[row][c]);
            }
        }
        ++row;
        return same; // the first difference settles it
    };
    if (!run(sql, params, compare, nullptr))
        return std::nullopt;
    return same && row == wanted.size();
}

std::unique_ptr<RecordSet> SQLiteDatabase::TableSchema()
{
    return SQLSelect(u"SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"_s);
}

std::unique_ptr<RecordSet> SQLiteDatabase::FieldSchema(const QString &table)
{
    return SQLSelect(u"SELECT name, type FROM pragma_table_info(?)"_s, { table });
}

void SQLiteDatabase::InsertRecord(const QString &table, const DatabaseRecord &record)
{
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (const auto &[name, value] : record.Values()) {
        names.append(quotedIdentifier(name));
        marks.append(u"?"_s);
        values.append(value);
    }
    QString sql = u"INSERT INTO "_s + quotedIdentifier(table);
    if (names.isEmpty())
        sql += u" DEFAULT VALUES"_s;
    else
        sql += u" ("_s + names.join(u',') + u") VALUES ("_s + marks.join(u',') + u")"_s;
    run(sql, values, nullptr, nullptr);
}

qint64 SQLiteDatabase::LastRowID() const
{
    return m_db ? qint64(sqlite3_last_insert_rowid(m_db)) : 0;
}

int SQLiteDatabase::Changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

qint64 SQLiteDatabase::TotalChanges() const
{
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}
