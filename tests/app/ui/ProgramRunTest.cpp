#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

namespace {

// The child of `parent` that runs the program.
qint64 programPid(qint64 parent)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (!children.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &child : children.readAll().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
        if (!child.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "pagelark")
            return child.trimmed().toLongLong();
    }
    return -1;
}

// The built program, started under xvfb-run in a temporary home: it starts, makes its files and
// quits through its quit order when asked.
TEST(ProgramRunTest, StartsMakesItsFilesAndQuitsWhenAsked)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/pagelark"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!QFileInfo(program).isExecutable() || xvfb.isEmpty())
        GTEST_SKIP() << "needs the built program and xvfb-run";

    TempFolder home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // exec: the signal goes to the program itself, not to the xvfb-run script.
    process.start(
        QStringLiteral("sh"),
        { QStringLiteral("-c"), QStringLiteral("exec \"$0\" -a -s '-screen 0 1024x768x24' \"$1\""), xvfb, program });
    ASSERT_TRUE(process.waitForStarted(10000));

    const QString database = home.file(QStringLiteral("data/Pagelark/Pagelark"));
    for (int i = 0; i < 300 && !QFileInfo::exists(database); ++i)
        process.waitForFinished(100);
    ASSERT_TRUE(QFileInfo::exists(database)) << process.readAll().constData();
    process.waitForFinished(1500); // let the window come up
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAll().constData();

    // Ask the program (xvfb-run's child) to quit, as the desktop does at log-out.
    const qint64 pid = programPid(process.processId());
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000)) << process.readAll().constData();
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().constData();

    // The quit order saved the settings file.
    QStringList settings = QDir(home.file(QStringLiteral("data/Pagelark"))).entryList({ QStringLiteral("*.xml") });
    settings += QDir(home.file(QStringLiteral("config"))).entryList({ QStringLiteral("*.xml") });
    EXPECT_FALSE(settings.isEmpty());
}

// A data folder that cannot be made ends start-up with an alert. The system's quit signal, sent
// while that alert is up, ends the program through its quit order: the settings that cannot be
// saved are logged, and the program exits cleanly instead of aborting.
TEST(ProgramRunTest, QuitSignalDuringTheDataFolderAlertExitsCleanly)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/pagelark"));
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "needs the built program";

    TempFolder home;
    // A plain file where the data folder should be: nothing can be made below it.
    const QString blocked = home.write(QStringLiteral("data"), "not a folder");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), blocked);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000));

    // The start-up logs the failure before its alert opens.
    QByteArray output;
    for (int i = 0; i < 300 && !output.contains("Unhandled exception"); ++i) {
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    ASSERT_TRUE(output.contains("Unhandled exception")) << output.constData();
    process.waitForFinished(500); // the alert is up
    ASSERT_EQ(process.state(), QProcess::Running) << output.constData();

    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000)) << (output + process.readAll()).constData();
    output += process.readAll();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(process.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("The settings could not be saved at quit")) << output.constData();
}

} // namespace
