#pragma once

#include "framework/Alerts.h"
#include "framework/FolderItem.h"
#include "sitedb/cDB.h"
#include "sitedb/iwebDb.h"
#include "tests/sitedb/RawSQLite.h"
#include "tests/support/TempFolder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// Texts that SQL quoting, encodings and line-end handling tend to get wrong.
inline QStringList awkwardTexts()
{
    return {
        QStringLiteral("it's \"quoted\" ''twice''"),
        QStringLiteral("line one\nline two\r\nline three\rend"),
        QStringLiteral("é ü ß 日本語 🙂 \u200fעברית"),
        QStringLiteral("back\\slash %_ wildcards; DROP TABLE pages; --"),
        QStringLiteral("  leading and trailing space  "),
    };
}

// A temporary data folder holding the database file "Pagelark", with alerts recorded.
class StoreFixture : public ::testing::Test
{
protected:
    static constexpr const char *kVersion = "3.1.0";

    QString dbPath() const { return temp.file(QStringLiteral("Pagelark")); }
    FolderItem folder() const { return FolderItem(temp.path()); }

    // Opens (or creates) the file with a fresh store of type T, recording its events in `events`.
    template<typename T> std::unique_ptr<T> open(const QString &version = QString::fromLatin1(kVersion))
    {
        auto db = std::make_unique<T>();
        db->SetApplicationLongVersion(version);
        db->onCreateTables = [this] { events.append(QStringLiteral("CreateTables")); };
        db->onVersionUpdated = [this] { events.append(QStringLiteral("VersionUpdated")); };
        db->onSetFileType = [this] { events.append(QStringLiteral("SetFileType")); };
        db->onDBOpened = [this] { events.append(QStringLiteral("DBOpened")); };
        db->NewDB(QStringLiteral("Pagelark"), folder());
        return db;
    }

    RawSQLite raw() const { return RawSQLite(dbPath()); }

    TempFolder temp;
    ScopedRecordingAlerts alerts;
    QStringList events;
};

// A store holding one site and one page of it.
class OnePageStoreFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        db = open<iwebDb>();
        ASSERT_EQ(db->LastErrorCode, 0);
        site = db->GetWebsite(QStringLiteral("Site"), QStringLiteral("urn:site"));
        page = db->GetWebPage(site, QStringLiteral("Home.html"));
        ASSERT_GT(page, 0);
    }

    // Closes and reopens the file, so reads come from what was made durable.
    void reopen()
    {
        db.reset();
        db = open<iwebDb>();
    }

    std::unique_ptr<iwebDb> db;
    qint64 site = 0;
    qint64 page = 0;
};
