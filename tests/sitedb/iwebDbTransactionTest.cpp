/*
 * Checks that writes grouped by a cDB::Transaction reach the file together or not at all. The
 * tests write through the fixture's store and read with durable() on a second connection, which
 * sees only what has been committed. End() gives the outcome of the group, and a group left
 * without it is rolled back. Failures come from triggers, deferred foreign keys and files that are
 * replaced or removed.
 */
#include "sitedb/iwebDb.h"
#include "tests/sitedb/StoreFixture.h"

#include <QFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class iwebDbTransactionTest : public OnePageStoreFixture
{
protected:
    // What another connection sees of the page: title, description, and its meta tags and images.
    QString durable()
    {
        // An SQL null reads as "<null>", so an untouched page gives "<null>|<null>|0|0" and a full
        // applySome() "T|D|2|1". The counts cover the whole tables, which is enough with one page
        // in use.
        RawSQLite file = raw();
        return file.value(u"SELECT title FROM pages WHERE id = %1"_s.arg(page)) + u"|"_s +
            file.value(u"SELECT description FROM pages WHERE id = %1"_s.arg(page)) + u"|"_s +
            file.value(u"SELECT count(*) FROM metatags"_s) + u"|"_s + file.value(u"SELECT count(*) FROM images"_s);
    }

    // Part of an Apply: title, two meta tags, images, description.
    void applySome()
    {
        // One image, hence the last 1 in "T|D|2|1".
        Dictionary<QString> images;
        images.SetValue(u"a.png"_s, u"A"_s);
        db->SetTitle(page, u"T"_s);
        db->SetMetaTag(page, u"robots"_s, u"follow,index"_s);
        db->SetMetaTag(page, u"$bad"_s, u"x"_s);
        db->SetImages(page, images);
        db->SetDescription(page, u"D"_s);
    }

    void refuseBadTag()
    {
        // Refuses only the tag named $bad, so a test can fail at a chosen point while other writes
        // pass.
        raw().exec(u"CREATE TRIGGER refuse BEFORE INSERT ON metatags WHEN NEW.name = '$bad' "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    }
};

} // namespace

TEST_F(iwebDbTransactionTest, AGroupBecomesDurableOnceAtItsEnd)
{
    cDB::Transaction group(*db);
    applySome();
    const qint64 added = db->GetWebPage(site, u"New.html"_s);
    // The id of the new page is known and usable before anything is committed.
    EXPECT_GT(added, page);
    // The other connection still sees the old state, although all the calls in the group have run.
    EXPECT_EQ(durable(), u"<null>|<null>|0|0"_s);
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM pages"_s), u"1"_s);
    EXPECT_TRUE(group.End());
    EXPECT_EQ(durable(), u"T|D|2|1"_s);
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM pages"_s), u"2"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_FALSE(db->LinksDb->InTransaction());
}

TEST_F(iwebDbTransactionTest, AFailureInTheMiddleRollsTheWholeGroupBack)
{
    refuseBadTag();
    {
        cDB::Transaction group(*db);
        // True here means that the statement ran; the later rollback takes the title away again.
        EXPECT_TRUE(db->SetTitle(page, u"T"_s));
        EXPECT_FALSE(db->SetMetaTag(page, u"$bad"_s, u"x"_s));
        EXPECT_EQ(db->LastErrorCode, 19);
        // What follows the failure is rolled back with it, so it cannot answer true.
        EXPECT_FALSE(db->SetDescription(page, u"D"_s));
        EXPECT_FALSE(group.End());
        EXPECT_NE(db->LastErrorCode, 0);
    }
    EXPECT_EQ(durable(), u"<null>|<null>|0|0"_s);
    // Three calls answered false, but only the one that really failed is reported.
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(u"disk full"_s));
    // The store's own connection must not see the title any more either.
    EXPECT_EQ(db->GetTitle(page), QString());

    // The store goes on as before.
    EXPECT_TRUE(db->SetTitle(page, u"After"_s));
    EXPECT_EQ(raw().value(u"SELECT title FROM pages WHERE id = %1"_s.arg(page)), u"After"_s);
}

TEST_F(iwebDbTransactionTest, GroupsNestAndOnlyTheOutermostCommits)
{
    refuseBadTag();
    {
        cDB::Transaction outer(*db);
        {
            cDB::Transaction inner(*db);
            db->SetTitle(page, u"T"_s);
            // The inner end succeeds without committing, as the next look at the file shows.
            EXPECT_TRUE(inner.End());
        }
        EXPECT_EQ(durable(), u"<null>|<null>|0|0"_s);
        EXPECT_TRUE(outer.End());
    }
    EXPECT_EQ(durable(), u"T|<null>|0|0"_s);

    // A failure in an inner group fails the outer one too.
    {
        cDB::Transaction outer(*db);
        db->SetDescription(page, u"D"_s);
        {
            cDB::Transaction inner(*db);
            // The inner group fails here, and the outer one has to answer false although its own
            // write went well.
            db->SetMetaTag(page, u"$bad"_s, u"x"_s);
            EXPECT_FALSE(inner.End());
        }
        EXPECT_FALSE(outer.End());
    }
    // T comes from the first half, committed before; D went with the failed group.
    EXPECT_EQ(durable(), u"T|<null>|0|0"_s);
}

TEST_F(iwebDbTransactionTest, AnExceptionLeavingAGroupRollsItBack)
{
    try {
        cDB::Transaction group(*db);
        db->SetTitle(page, u"T"_s);
        db->SetDescription(page, u"D"_s);
        // Thrown before End(), so the destructor of the group has to do the rollback.
        throw std::runtime_error("page could not be parsed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(durable(), u"<null>|<null>|0|0"_s);
    EXPECT_FALSE(db->LinksDb->InTransaction());
    // Works only if the abandoned group left no transaction behind; otherwise the title would not
    // be durable.
    EXPECT_TRUE(db->SetTitle(page, u"T2"_s));
    EXPECT_EQ(durable(), u"T2|<null>|0|0"_s);
}

TEST_F(iwebDbTransactionTest, AFailedCommitAtTheEndIsReportedOnceAndLosesTheGroup)
{
    // The trigger plants a child row without a parent, which the deferred key lets pass until the
    // commit.
    raw().exec(u"CREATE TABLE parent (id INTEGER PRIMARY KEY);"
               "CREATE TABLE child (pid integer REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED);"
               "CREATE TRIGGER poison AFTER UPDATE OF description ON pages BEGIN INSERT INTO child VALUES (9); END"_s);
    db->SQLExecute(u"PRAGMA foreign_keys = ON"_s);
    {
        cDB::Transaction group(*db);
        EXPECT_TRUE(db->SetTitle(page, u"T"_s));
        EXPECT_TRUE(db->SetDescription(page, u"D"_s)); // the broken key shows only at the commit
        EXPECT_FALSE(group.End());
        EXPECT_EQ(db->LastErrorCode, 19);
    }
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(u"'COMMIT'"_s));
    EXPECT_EQ(durable(), u"<null>|<null>|0|0"_s);
    EXPECT_FALSE(db->LinksDb->InTransaction());
}

TEST_F(iwebDbTransactionTest, AGroupOnAReplacedFileOpensTheFileAgainFirst)
{
    // Brings the page into the main file, which is all that gets copied.
    raw().exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    ASSERT_TRUE(QFile::copy(dbPath(), dbPath() + u".copy"_s));
    ASSERT_TRUE(QFile::remove(dbPath()));
    ASSERT_TRUE(QFile::rename(dbPath() + u".copy"_s, dbPath()));
    {
        // The replaced file has to be noticed at the beginning: a change of file in the middle
        // would leave the group's earlier statements behind in the old one.
        cDB::Transaction group(*db);
        EXPECT_TRUE(db->SetTitle(page, u"Found again"_s));
        EXPECT_TRUE(group.End());
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_EQ(durable(), u"Found again|<null>|0|0"_s);
}

TEST_F(iwebDbTransactionTest, AGroupOnAVanishedFileIsReportedAndNothingIsTakenForStored)
{
    for (const QString &suffix : { u""_s, u"-wal"_s, u"-shm"_s })
        QFile::remove(dbPath() + suffix);
    cDB::Transaction group(*db);
    EXPECT_FALSE(db->SetTitle(page, u"Lost"_s));
    EXPECT_FALSE(group.End());
    // The group and the write may each report, so only the first alert is checked.
    ASSERT_GE(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(u"because the database file could not be found"_s));
}
