/*
 * Runs SQLiteDatabase against a real file to check that prepared statements are kept, reused and
 * dropped at the right times, that errors leave the connection usable, and that selected rows are
 * compared strictly. Each test starts from three committed rows, such as a1 and b1 for id 1. The
 * helper row() sends the same SELECT text at each call, so repeated calls exercise the kept
 * statement. RawSQLite plays the other program that alters or replaces the file.
 */
#include "sitedb/SQLiteDatabase.h"
#include "tests/sitedb/RawSQLite.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SQLiteDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.CreateDatabaseFile());
        db.SQLExecute(u"CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)"_s);
        for (int i = 1; i <= 3; ++i)
            db.SQLExecute(u"INSERT INTO t (id, a, b) VALUES (?, ?, ?)"_s, { i, u"a%1"_s.arg(i), u"b%1"_s.arg(i) });
        // Other connections see the table and its rows only once they are committed.
        ASSERT_TRUE(db.Commit());
    }

    // The row's columns a and b, "|"-joined; "" when there is none.
    QString row(int id)
    {
        const auto records = db.SQLSelect(u"SELECT a, b FROM t WHERE id = ?"_s, { id });
        // A failed SELECT gives the same empty text as a missing row.
        if (!records || records->AtEnd())
            return {};
        // Fields count from 1.
        return records->IdxField(1).toString() + u"|"_s + records->IdxField(2).toString();
    }

    TempFolder temp;
    // Members are built in this order, each from the one before, and destroyed in reverse, so the
    // database goes before its folder.
    QString path = temp.file(u"store"_s);
    SQLiteDatabase db { path };
};

} // namespace

TEST_F(SQLiteDatabaseTest, AStatementIsPreparedOnceAndRunWithFreshValuesEachTime)
{
    // Taken as a baseline, because SetUp has already run statements of its own.
    const int kept = db.PreparedCount();
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(row(i), i <= 3 ? u"a%1|b%1"_s.arg(i) : QString());
    }
    // Twelve calls with one text add a single statement.
    EXPECT_EQ(db.PreparedCount(), kept + 1);

    // A value left out is NULL, not the one bound at the previous use.
    db.SQLExecute(u"UPDATE t SET a = ?, b = ? WHERE id = ?"_s, { u"x"_s, u"y"_s, 1 });
    db.SQLExecute(u"UPDATE t SET a = ?, b = ? WHERE id = ?"_s, { u"z"_s });
    ASSERT_FALSE(db.Error());
    // The missing id is bound as NULL, and "id = NULL" matches no row. Had the 1 stayed bound, row
    // 1 would now hold z.
    EXPECT_EQ(db.Changes(), 0);
    EXPECT_EQ(row(1), u"x|y"_s);
}

TEST_F(SQLiteDatabaseTest, KeptStatementsGoWithTheConnectionAndWorkOnTheFileOpenedAgain)
{
    EXPECT_EQ(row(2), u"a2|b2"_s);
    ASSERT_GT(db.PreparedCount(), 0);
    const int generation = db.Generation();
    ASSERT_TRUE(db.Close());
    EXPECT_EQ(db.PreparedCount(), 0);

    // Another file in its place: the statements must be made anew against it.
    QFile::remove(path);
    {
        RawSQLite other(path);
        // The columns are swapped on purpose: a statement still compiled for the old layout would
        // return them the wrong way round.
        other.exec(u"CREATE TABLE t (id INTEGER PRIMARY KEY, b, a); INSERT INTO t VALUES (2, 'new b', 'new a')"_s);
    }
    ASSERT_TRUE(db.Connect());
    EXPECT_EQ(db.Generation(), generation + 1);
    EXPECT_EQ(row(2), u"new a|new b"_s);
    EXPECT_EQ(row(3), QString());
}

TEST_F(SQLiteDatabaseTest, AKeptStatementFollowsASchemaChangedByAnotherConnection)
{
    EXPECT_EQ(row(1), u"a1|b1"_s);
    RawSQLite other(path);
    // The old value a1 moves to old_a, so a statement that missed the change would still answer
    // a1.
    other.exec(u"ALTER TABLE t RENAME COLUMN a TO old_a; ALTER TABLE t ADD COLUMN a; UPDATE t SET a = 'fresh'"_s);
    EXPECT_EQ(row(1), u"fresh|b1"_s);
    EXPECT_FALSE(db.Error());
}

TEST_F(SQLiteDatabaseTest, AKeptStatementHoldsNoReadLockBetweenUses)
{
    // A reader still inside its statement would keep the log from being folded back.
    EXPECT_EQ(row(1), u"a1|b1"_s);
    RawSQLite other(path);
    other.exec(u"INSERT INTO t (id, a, b) VALUES (9, 'n', 'n')"_s);
    EXPECT_EQ(other.rows(u"PRAGMA wal_checkpoint(TRUNCATE)"_s).at(0).at(0), u"0"_s); // 0: not busy
    EXPECT_EQ(row(9), u"n|n"_s);
}

TEST_F(SQLiteDatabaseTest, ATextOfSeveralStatementsRunsInTurnAndIsNotKept)
{
    const int kept = db.PreparedCount();
    // The values are dealt out in order, one to each statement's placeholder.
    db.SQLExecute(u"UPDATE t SET a = ? WHERE id = 1; UPDATE t SET a = ? WHERE id = 2"_s, { u"one"_s, u"two"_s });
    ASSERT_FALSE(db.Error());
    EXPECT_EQ(db.PreparedCount(), kept);
    EXPECT_EQ(row(1), u"one|b1"_s);
    EXPECT_EQ(row(2), u"two|b2"_s);
}

TEST_F(SQLiteDatabaseTest, AFailedStepLeavesTheStatementUsable)
{
    db.SQLExecute(u"CREATE UNIQUE INDEX t_a ON t (a)"_s);
    ASSERT_TRUE(db.Commit());
    const QString insert = u"INSERT INTO t (id, a, b) VALUES (?, ?, ?)"_s;
    db.SQLExecute(insert, { 10, u"a1"_s, u"dup"_s });
    // 19 is SQLITE_CONSTRAINT: row 1 already holds a1.
    EXPECT_EQ(db.ErrorCode(), 19);
    // The same text again, so this runs on the statement that has just failed.
    db.SQLExecute(insert, { 11, u"unique"_s, u"ok"_s });
    EXPECT_FALSE(db.Error());
    ASSERT_TRUE(db.Commit());
    EXPECT_EQ(row(11), u"unique|ok"_s);
    EXPECT_EQ(row(10), QString());
}

TEST_F(SQLiteDatabaseTest, ATransactionBegunOnAReplacedFileFails)
{
    // The log files go too, or the new file would lie beside the log of the old one.
    QFile::remove(path + u"-wal"_s);
    QFile::remove(path + u"-shm"_s);
    ASSERT_TRUE(QFile::remove(path));
    // The temporary closes at the end of this line, so the new file is complete before Begin().
    RawSQLite(path).exec(u"CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)"_s);
    EXPECT_FALSE(db.Begin());
    // 10 is SQLITE_IOERR.
    EXPECT_EQ(db.ErrorCode(), 10);
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(SQLiteDatabaseTest, RowsAreComparedAsTextInOrder)
{
    // Columns a and b have no declared type, so 6 stays an integer and x'41' stays a blob,
    // although both would read as the texts 6 and A.
    db.SQLExecute(u"INSERT INTO t (id, a, b) VALUES (4, 'caf\u00e9 \U0001F642', NULL), (5, 6, x'41')"_s);
    const QString all = u"SELECT a, b FROM t WHERE id <= ? ORDER BY id"_s;
    const std::vector<QStringList> three { { u"a1"_s, u"b1"_s }, { u"a2"_s, u"b2"_s }, { u"a3"_s, u"b3"_s } };
    struct Case
    {
        const char *what;
        // Bound to the query's id limit: 3 selects the three plain rows, 0 selects none.
        int upTo;
        std::vector<QStringList> wanted;
        bool same;
    };
    const Case cases[] = {
        { "the same rows", 3, three, true },
        { "no rows", 0, {}, true },
        { "a row less", 2, three, false },
        { "a row more", 3, { three[0], three[1] }, false },
        { "another order", 3, { three[1], three[0], three[2] }, false },
        { "another value", 3, { three[0], three[1], { u"a3"_s, u"b4"_s } }, false },
        { "a case apart", 3, { three[0], three[1], { u"A3"_s, u"b3"_s } }, false },
        { "NULL is no empty text",
          4,
          { three[0], three[1], three[2], { u"caf\u00e9 \U0001F642"_s, QString() } },
          false },
        { "a number or bytes are no text",
          5,
          { three[0], three[1], three[2], { u"caf\u00e9 \U0001F642"_s, QString() }, { u"6"_s, u"A"_s } },
          false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(db.SelectsRows(all, { c.upTo }, c.wanted), std::optional<bool>(c.same));
    }
    EXPECT_EQ(db.SelectsRows(u"SELECT a FROM t WHERE id = ?"_s, { 1 }, { { u"a1"_s } }), std::optional<bool>(true));
    // A query that fails answers nullopt, which is distinct from false for rows that differ.
    EXPECT_EQ(db.SelectsRows(u"SELECT a FROM missing"_s, {}, {}), std::nullopt);
}
