// FTPSync against a server whose listing holds a name with a CR in it, through the tests' scripted server.
#include "publish/FTPSync.h"

#include "framework/Alerts.h"
#include "tests/ftp/ScriptedFtpServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/publish/PublishRun.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

void Age(const QString &path, qint64 secondsAgo)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const utimbuf times { time_t(when), time_t(when) };
    ::utime(QFile::encodeName(path).constData(), &times);
}

struct Form
{
    const char *what;
    const char *listing; // the scripted server's listing form
    // A listing line for a current copy of `name` of `size` bytes, dated `when`.
    QString (*line)(const QString &name, qint64 size, const QDateTime &when);
};

QString UnixLine(const QString &name, qint64 size, const QDateTime &when)
{
    return u"-rw-r--r-- 1 o g "_s + QString::number(size) + u' ' + QLocale::c().toString(when, u"MMM d HH:mm"_s) +
        u' ' + name;
}

QString DosLine(const QString &name, qint64 size, const QDateTime &when)
{
    return QLocale::c().toString(when, u"MM-dd-yy  hh:mmAP"_s) + u"                   "_s + QString::number(size) +
        u' ' + name;
}

const Form kForms[] = { { "Unix", "unix", UnixLine }, { "DOS", "dos", DosLine } };

void PrintTo(const Form &form, std::ostream *os)
{
    *os << form.what;
}

class FTPSyncListedName : public testing::TestWithParam<Form>
{
protected:
    ScriptedFtpServer server;
    TempFolder local;
    FTPSync sync;
    QStringList statuses;
    QStringList events;
    ScopedRecordingAlerts alerts;

    void SetUp() override
    {
        sync.SetTimeout(20);
        WriteDownRun(sync, statuses, events);
    }

    QStringList Publish()
    {
        statuses.clear();
        events.clear();
        sync.SyncFolders(u"/"_s, FolderItem(local.file(u"site"_s)), u"127.0.0.1"_s, u"tester"_s, u"secret"_s, false,
                         server.Port());
        const bool ended = WaitFor([&] { return !events.isEmpty(); }, 30000);
        EXPECT_TRUE(ended) << Log().toStdString();
        return UploadedPaths(statuses);
    }

    QString Log() { return (events + statuses + server.Commands()).join(u"\n"_s); }
};

} // namespace

// The server holds a file whose name is a CR and then a listing line of its own, for a current copy
// of the page the server lacks. The page is sent all the same.
TEST_P(FTPSyncListedName, ACarriageReturnInANameForgesNoEntry)
{
    const Form &form = GetParam();
    const QString error = server.Start(QJsonObject { { u"listing"_s, QString::fromLatin1(form.listing) } });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QByteArray page = "<html><body>About us</body></html>\n";
    local.write(u"site/about.html"_s, page);
    Age(local.file(u"site/about.html"_s), 600);
    Age(local.file(u"site"_s), 600);
    const QString forged = u"x\r"_s + form.line(u"about.html"_s, page.size(), QDateTime::currentDateTime());
    QFile odd(server.Root() + u'/' + forged);
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly)) << odd.errorString().toStdString();
    odd.close();

    EXPECT_EQ(Publish(), QStringList { u"/about.html"_s }) << Log().toStdString();
    ASSERT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
    QFile sent(server.Root() + u"/about.html"_s);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly)) << Log().toStdString();
    EXPECT_EQ(sent.readAll(), page);
    EXPECT_TRUE(QFileInfo::exists(odd.fileName()));
    EXPECT_TRUE(alerts->shown.isEmpty());

    // Now the page is there, and the odd name still matches nothing here.
    EXPECT_EQ(Publish(), QStringList()) << Log().toStdString();
    EXPECT_EQ(events, QStringList { u"Done"_s }) << Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Listings, FTPSyncListedName, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form> &info) { return std::string(info.param.what); });
