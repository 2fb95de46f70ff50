#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <functional>
#include <memory>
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

QString builtProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/pagelark"));
}

// An account of its own for the program: settings that skip the first-launch window and the update
// check and hold the default rule (so that a start writes nothing), and a runtime folder of its own.
class Account
{
public:
    Account()
    {
        m_home.write(QStringLiteral("data/Pagelark/org.pagelark.Pagelark.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TransportableItem><dictionary>"
                     "<item><key>Asked_For_Email</key><boolean>1</boolean></item>"
                     "<item><key>Check_Version</key><boolean>0</boolean></item>"
                     "<item><key>FileFilters</key><array><FileFilter><Condition>1</Condition>"
                     "<ConditionText>widget</ConditionText><Filter>0</Filter></FileFilter></array></item>"
                     "</dictionary></TransportableItem>");
        m_home.makeFolder(QStringLiteral("run"));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), file(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), file(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), file(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), file(QStringLiteral("run")));
        return environment;
    }
    QString file(const QString &relative) const { return m_home.file(relative); }
    // The lock of the copy that runs on this account, once there is one.
    QString lockFile() const
    {
        const QDir folder(file(QStringLiteral("run/pagelark")));
        const QStringList locks = folder.entryList({ QStringLiteral("*.lock") });
        return locks.isEmpty() ? QString() : folder.absoluteFilePath(locks.first());
    }
    // The process number the lock names.
    qint64 lockHolder() const
    {
        const QString path = lockFile();
        QFile lock(path);
        return !path.isEmpty() && lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
    }
    void setLockHolder(qint64 pid) const
    {
        QFile lock(lockFile());
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        QList<QByteArray> lines = lock.readAll().split('\n');
        lines[0] = QByteArray::number(pid);
        lock.resize(0);
        lock.seek(0);
        lock.write(lines.join('\n'));
    }

private:
    TempFolder m_home;
};

// One start of the program on an account, its output gathered.
class Copy
{
public:
    explicit Copy(const Account &account)
    {
        m_process.setProcessEnvironment(account.environment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(builtProgram(), {});
        m_process.waitForStarted(10000);
    }
    ~Copy()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Q_DISABLE_COPY(Copy)

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    // Waits (up to half a minute) until `done`, or until the program ended.
    bool waitUntil(const std::function<bool()> &done)
    {
        for (int i = 0; i < 300; ++i) {
            if (done())
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return done();
            m_process.waitForFinished(100);
        }
        return done();
    }
    // Until it holds its account's lock and listens.
    bool waitUntilFirst(const Account &account)
    {
        return waitUntil([&] {
            return account.lockHolder() == pid() &&
                QFileInfo::exists(account.lockFile().chopped(4) + QStringLiteral("socket"));
        });
    }
    bool finish()
    {
        const bool finished = m_process.waitForFinished(30000);
        output();
        return finished;
    }
    int exitCode() const { return m_process.exitCode(); }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

const QByteArray kCameForward = "Pagelark was started again: \"Pagelark\" comes forward.";

// A second start on the same settings hands over to the copy that runs and ends, before it has
// touched the settings file or the database; the running copy comes forward.
TEST(ProgramRunTest, SecondStartHandsOverToTheRunningCopy)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    Account account;
    Copy first(account);
    ASSERT_TRUE(first.waitUntilFirst(account)) << first.output().constData();
    const QString settings = account.file(QStringLiteral("data/Pagelark/org.pagelark.Pagelark.xml"));
    const QString database = account.file(QStringLiteral("data/Pagelark/Pagelark"));
    ASSERT_TRUE(first.waitUntil([&] { return QFileInfo::exists(database); }));
    const QDateTime settingsTime = QFileInfo(settings).lastModified();
    const QDateTime databaseTime = QFileInfo(database).lastModified();
    const QStringList dataFiles = QDir(account.file(QStringLiteral("data/Pagelark"))).entryList(QDir::Files);

    // Until its main window is up the running copy has nothing to bring forward, but every start
    // hands over to it all the same.
    for (int start = 1; start <= 50 && first.output().count(kCameForward) < 2; ++start) {
        SCOPED_TRACE(start);
        Copy second(account);
        ASSERT_TRUE(second.finish()) << second.output().constData();
        EXPECT_EQ(second.exitCode(), 0) << second.output().constData();
        ASSERT_TRUE(first.waitUntil([&] { return first.output().count("Pagelark was started again") == start; }))
            << first.output().constData();
    }
    EXPECT_EQ(first.output().count(kCameForward), 2) << first.output().constData();
    EXPECT_TRUE(first.running());
    EXPECT_EQ(account.lockHolder(), first.pid());
    EXPECT_EQ(QFileInfo(settings).lastModified(), settingsTime);
    EXPECT_EQ(QFileInfo(database).lastModified(), databaseTime);
    EXPECT_EQ(QDir(account.file(QStringLiteral("data/Pagelark"))).entryList(QDir::Files), dataFiles);
}

// Whoever the lock of a crashed copy names now, it never keeps the next start from running: that
// start takes the lock over and answers the starts after it.
enum class LockNames { TheCrashedCopy, AnEndedProcess, AnotherProgram, ACopyOnOtherSettings };

class StaleLockTest : public ::testing::TestWithParam<LockNames>
{
};

TEST_P(StaleLockTest, IsTakenOverByTheNextStart)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    Account account;
    {
        Copy crashed(account);
        ASSERT_TRUE(crashed.waitUntilFirst(account)) << crashed.output().constData();
        crashed.kill();
    }
    ASSERT_FALSE(account.lockFile().isEmpty());

    Account otherAccount;
    std::unique_ptr<Copy> otherCopy;
    switch (GetParam()) {
    case LockNames::TheCrashedCopy:
        break;
    case LockNames::AnEndedProcess: {
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        ASSERT_TRUE(ended.waitForStarted(10000));
        const qint64 pid = ended.processId();
        ASSERT_TRUE(ended.waitForFinished(10000));
        account.setLockHolder(pid);
        break;
    }
    case LockNames::AnotherProgram:
        account.setLockHolder(QCoreApplication::applicationPid());
        break;
    case LockNames::ACopyOnOtherSettings:
        otherCopy = std::make_unique<Copy>(otherAccount);
        ASSERT_TRUE(otherCopy->waitUntilFirst(otherAccount)) << otherCopy->output().constData();
        account.setLockHolder(otherCopy->pid());
        break;
    }

    Copy next(account);
    ASSERT_TRUE(next.waitUntilFirst(account)) << next.output().constData();
    Copy later(account);
    ASSERT_TRUE(later.finish()) << later.output().constData();
    EXPECT_EQ(later.exitCode(), 0) << later.output().constData();
    EXPECT_TRUE(next.waitUntil([&] { return next.output().contains(kCameForward); })) << next.output().constData();
    EXPECT_TRUE(next.running());
    if (otherCopy) {
        EXPECT_TRUE(otherCopy->running());
        EXPECT_FALSE(otherCopy->output().contains(kCameForward));
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, StaleLockTest,
                         ::testing::Values(LockNames::TheCrashedCopy, LockNames::AnEndedProcess,
                                           LockNames::AnotherProgram, LockNames::ACopyOnOtherSettings),
                         [](const ::testing::TestParamInfo<LockNames> &info) {
                             switch (info.param) {
                             case LockNames::TheCrashedCopy:
                                 return "TheCrashedCopy";
                             case LockNames::AnEndedProcess:
                                 return "AnEndedProcess";
                             case LockNames::AnotherProgram:
                                 return "AnotherProgram";
                             case LockNames::ACopyOnOtherSettings:
                                 return "ACopyOnOtherSettings";
                             }
                             return "";
                         });

} // namespace
