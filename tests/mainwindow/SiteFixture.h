#pragma once

#include "app/FileFilter.h"
#include "app/Preferences.h"
#include "app/TransportableArray.h"
#include "framework/Alerts.h"
#include "framework/FolderItem.h"
#include "mainwindow/PageRecord.h"
#include "sitedb/iwebDb.h"
#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

// A page as iWeb publishes it, with a title, meta tags and two pictures.
inline QByteArray iwebPage(const QByteArray &title, const QByteArray &extraHead = {})
{
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
           "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
           "  <meta name=\"Generator\" content=\"iWeb 3.0.4\" />\n"
           "  <title>" +
        title + "</title>\n" + extraHead +
        "</head>\n<body style=\"margin: 0pt; \">\n"
        "  <div id=\"body_content\">  Text   with  odd spacing &amp; entities &eacute;\n"
        "    <img src=\"Home_files/shapeimage_1.png\" alt=\"\" style=\"border: none;\" />\n"
        "    <img src=\"Home_files/shapeimage_2.jpg\" style=\"border: none;\" />\n"
        "  </div>\n</body>\n</html>\n";
}

// A search engine's verification file: no place for any of the site's code.
inline const QByteArray kVerificationFile = "google-site-verification: google5f2c1a0b9e8d7c6a.html\n";

// Which file a path holds and when it was last written: a save makes a new file and renames it
// over the old one, so both change when a page is written.
struct FileIdentity
{
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity &) const = default;
};

inline FileIdentity identityOf(const QString &path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return { st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
}

// The identity of each of these files of the folder, by name.
inline QHash<QString, FileIdentity> identitiesOf(const TempFolder &folder, const QStringList &names)
{
    QHash<QString, FileIdentity> found;
    for (const QString &name : names)
        found.insert(name, identityOf(folder.file(name)));
    return found;
}

// Dates the file back to 2001, so that a write, however soon, shows in its date.
inline void ageFile(const QString &path)
{
    const timespec times[2] = { { 978307200, 0 }, { 978307200, 0 } };
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A temporary database and a temporary site folder with its feed; preferences in memory.
class SiteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::Reset();
        Preferences::TestSetup();
        db.inHibitMsgBox = true;
        db.NewDB(QStringLiteral("Pagelark"), FolderItem(data.path()));
        ASSERT_EQ(db.LastErrorCode, 0);
        site.write(QStringLiteral("feed.xml"),
                   "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><id>urn:test:site</id></feed>");
        siteId = db.GetWebsite(QStringLiteral("Site"), QStringLiteral("urn:test:site"));
        ASSERT_GT(siteId, 0);
    }
    void TearDown() override { Preferences::Reset(); }

    // Writes a page into the site and gives its record.
    PageRecord page(const QString &relative, const QByteArray &content)
    {
        PageRecord record;
        record.file = FolderItem(site.write(relative, content));
        record.pageId = db.GetWebPage(siteId, relative);
        record.siteId = siteId;
        record.siteFolder = FolderItem(site.path());
        return record;
    }

    void setRules(std::initializer_list<std::shared_ptr<FileFilter>> rules)
    {
        auto array = std::make_shared<TransportableArray>();
        for (const auto &rule : rules)
            array->Append(rule);
        Preferences::SetObjectValue(QStringLiteral("FileFilters"), array);
    }

    static std::shared_ptr<FileFilter> rule(int filter, int condition, const QString &text)
    {
        auto made = std::make_shared<FileFilter>();
        made->Filter = filter;
        made->Condition = condition;
        made->ConditionText = text;
        return made;
    }

    ScopedRecordingAlerts alerts;
    TempFolder data;
    TempFolder site;
    iwebDb db;
    qint64 siteId = -1;
};
