#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Everything in `folder`, hidden items included.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// The built program, installed in a folder of the test's own (a hard link, else a copy), so that
// the folder beside its installation is the test's too.
QString installProgram(const TempFolder &home)
{
    const QString built = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"../../bin/pagelark"_s);
    if (!QFileInfo(built).isExecutable())
        return {};
    home.makeFolder(u"apps/pagelark/bin"_s);
    const QString program = home.file(u"apps/pagelark/bin/pagelark"_s);
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) != 0 &&
        !QFile::copy(built, program))
        return {};
    return program;
}

// A start removes what an update of an earlier run left when that run was killed or crashed: its
// staging folders beside the installation and its downloads in the private temporary folder; names
// that only look like ours, links and what the user was told to keep stay. A second start finds
// nothing more to remove.
TEST(AppStartTest, StartRemovesWhatAnEarlierUpdateLeftAndNothingElse)
{
    TempFolder home;
    const QString program = installProgram(home);
    if (program.isEmpty())
        GTEST_SKIP() << "needs the built program";
    // Settings that skip the first-launch window and the update check.
    home.write(u"data/Pagelark/org.pagelark.Pagelark.xml"_s,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TransportableItem><dictionary>"
               "<item><key>Asked_For_Email</key><boolean>1</boolean></item>"
               "<item><key>Check_Version</key><boolean>0</boolean></item>"
               "</dictionary></TransportableItem>");
    home.makeFolder(u"run"_s);
    home.write(u"outside/precious.txt"_s, "not the program's");

    home.write(u"apps/.pagelark-update-Ab12Cd/pagelark-1.1/share/pagelark/version"_s, "1.1\n");
    home.write(u"apps/.pagelark-update-Ab12Cd/pagelark-1.1/bin/pagelark"_s, "half");
    home.write(u"cache/Pagelark/download-Zz99Yy/Pagelark Download.zip"_s, "cut short by kill -9");
    home.write(u"cache/Pagelark/Pagelark Download.zip"_s, "kept by an earlier version");
    home.write(u"apps/.pagelark-update-Ab12Cd/.pagelark-run"_s, "");
    home.write(u"cache/Pagelark/download-Zz99Yy/.pagelark-run"_s, "");
    home.write(u"apps/.pagelark-update-photos/holiday.jpg"_s, "a folder of the user's that no run made");
    home.write(u"apps/.pagelark-update-Ab12C/file.txt"_s, "near miss");
    home.write(u"apps/.pagelark-update-Kept00/pagelark-1.1/bin/pagelark"_s, "the copy the user was told of");
    home.write(u"apps/.pagelark-update-Kept00/.pagelark-kept"_s, "");
    home.write(u"apps/.pagelark-update-Kept00/.pagelark-run"_s, "");
    home.write(u"apps/pagelark.old-123456/bin/pagelark"_s, "an old copy the user was told of");
    QFile::link(home.file(u"outside"_s), home.file(u"apps/.pagelark-update-Link00"_s));
    QFile::link(home.file(u"outside"_s), home.file(u"cache/Pagelark/download-Link00"_s));
    home.write(u"cache/Pagelark/notes.txt"_s, "near miss");
    const QStringList appsAfter = { u".pagelark-update-Ab12C"_s, u".pagelark-update-Kept00"_s,
                                    u".pagelark-update-Link00"_s, u".pagelark-update-photos"_s,
                                    u"pagelark"_s, u"pagelark.old-123456"_s };
    const QStringList cacheAfter = { u"download-Link00"_s, u"notes.txt"_s };

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_DATA_HOME"_s, home.file(u"data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, home.file(u"config"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home.file(u"cache"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.file(u"run"_s));
    const QString database = home.file(u"data/Pagelark/Pagelark"_s);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        QFile::remove(database);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
        // The database is opened after the clean-up.
        for (int i = 0; i < 300 && !QFileInfo::exists(database) && process.state() == QProcess::Running; ++i)
            process.waitForFinished(100);
        ASSERT_TRUE(QFileInfo::exists(database)) << process.readAll().constData();
        EXPECT_EQ(entries(home.file(u"apps"_s)), appsAfter);
        EXPECT_EQ(entries(home.file(u"cache/Pagelark"_s)), cacheAfter);
        EXPECT_EQ(entries(home.file(u"outside"_s)), QStringList { u"precious.txt"_s });
        EXPECT_EQ(home.read(u"apps/.pagelark-update-Kept00/pagelark-1.1/bin/pagelark"_s),
                  "the copy the user was told of");
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(20000)) << process.readAll().constData();
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().constData();
    }
}

} // namespace
