#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TmpOfItsOwn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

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
// while that alert is up, ends the program through its quit order: the settings are saved, and
// the program exits cleanly instead of aborting. The settings file is in the config folder, so the
// single-copy lock beside it is made (with no folder for the settings either, no copy would start).
TEST(ProgramRunTest, QuitSignalDuringTheDataFolderAlertExitsCleanly)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/pagelark"));
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "needs the built program";

    TempFolder home;
    // A plain file where the data folder should be: nothing can be made below it.
    const QString blocked = home.write(QStringLiteral("data"), "not a folder");
    const QString settings = home.write(QStringLiteral("config/org.pagelark.Pagelark.xml"),
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TransportableItem><dictionary>"
                                        "<item><key>Asked_For_Email</key><boolean>1</boolean></item>"
                                        "<item><key>Check_Version</key><boolean>0</boolean></item>"
                                        "</dictionary></TransportableItem>");
    // Dated long ago: a save at quit dates it now.
    const timespec longAgo[2] = { { 946684800, 0 }, { 946684800, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(settings).constData(), longAgo, 0), 0);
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

    // The start takes its lock beside the settings before the data folder's alert opens.
    const QString lock = home.file(QStringLiteral("config/Pagelark.lock"));
    QByteArray output;
    for (int i = 0; i < 300 && !QFileInfo::exists(lock) && process.state() == QProcess::Running; ++i) {
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    ASSERT_TRUE(QFileInfo::exists(lock)) << output.constData();
    process.waitForFinished(500); // the alert is up
    ASSERT_EQ(process.state(), QProcess::Running) << output.constData();

    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000)) << (output + process.readAll()).constData();
    output += process.readAll();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(process.exitCode(), 0) << output.constData();
    EXPECT_FALSE(output.contains("The single-copy lock")) << output.constData();
    EXPECT_GT(QFileInfo(settings).lastModified().toSecsSinceEpoch(), 946684800) << output.constData();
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
    // `runtime`: the runtime folder's name in the home, or empty for none (nor a cache folder).
    explicit Account(const QString &runtime = QStringLiteral("run"))
        : m_runtime(runtime)
    {
        m_home.write(QStringLiteral("data/Pagelark/org.pagelark.Pagelark.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TransportableItem><dictionary>"
                     "<item><key>Asked_For_Email</key><boolean>1</boolean></item>"
                     "<item><key>Check_Version</key><boolean>0</boolean></item>"
                     "<item><key>FileFilters</key><array><FileFilter><Condition>1</Condition>"
                     "<ConditionText>widget</ConditionText><Filter>0</Filter></FileFilter></array></item>"
                     "</dictionary></TransportableItem>");
        if (!m_runtime.isEmpty())
            m_home.makeFolder(m_runtime);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), file(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), file(QStringLiteral("config")));
        if (m_runtime.isEmpty()) {
            environment.remove(QStringLiteral("XDG_CACHE_HOME"));
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), file(QStringLiteral("cache")));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), file(m_runtime));
        }
        return environment;
    }
    QString file(const QString &relative) const { return m_home.file(relative); }
    // Where the copies on this account keep their lock and socket.
    QString privateFolder() const
    {
        return file(m_runtime.isEmpty() ? QStringLiteral(".cache/pagelark") : m_runtime + QStringLiteral("/pagelark"));
    }
    // The lock of the copy that runs on this account, beside its settings file, once there is one.
    QString lockFile() const
    {
        const QDir folder(file(QStringLiteral("data/Pagelark")));
        const QStringList locks = folder.entryList({ QStringLiteral("*.lock") });
        return locks.isEmpty() ? QString() : folder.absoluteFilePath(locks.first());
    }
    // The socket of the copy that runs on this account, once there is one.
    QString socketFile() const
    {
        const QDir folder(privateFolder());
        const QStringList sockets = folder.entryList({ QStringLiteral("*.socket") }, QDir::System);
        return sockets.isEmpty() ? QString() : folder.absoluteFilePath(sockets.first());
    }
    // The process number the lock names; 0 while no lock file is there (nor a FIFO opened).
    qint64 lockHolder() const
    {
        const QString path = lockFile();
        struct stat st = {};
        if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        QFile lock(path);
        return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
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
    // Dates the lock file `offset` from now, as a clock set back or forward since its making does.
    void setLockDate(std::chrono::seconds offset) const
    {
        const timespec date = { ::time(nullptr) + offset.count(), 0 };
        const timespec dates[2] = { date, date };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockFile()).constData(), dates, 0), 0);
    }

private:
    QString m_runtime;
    TempFolder m_home;
};

// One start of the program on an account, its output gathered.
class Copy
{
public:
    // `inChild` runs in the new process before the program does (to set its limits, say);
    // `runner`, when given, is a command that runs the program (strace, say).
    explicit Copy(const Account &account, const std::function<void()> &inChild = {}, const QStringList &runner = {})
        : Copy(account.environment(), inChild, runner)
    {
    }
    explicit Copy(const QProcessEnvironment &environment, const std::function<void()> &inChild = {},
                  const QStringList &runner = {})
    {
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (runner.isEmpty())
            m_process.start(builtProgram(), {});
        else
            m_process.start(runner.first(), runner.mid(1) << builtProgram());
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
        return waitUntil([&] { return account.lockHolder() == pid() && !account.socketFile().isEmpty(); });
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
    // The running copy itself still sets its database up until its window is up.
    QDateTime databaseTime;
    QStringList dataFiles;

    // Until its main window is up the running copy has nothing to bring forward, but every start
    // hands over to it all the same.
    for (int start = 1; start <= 50 && first.output().count(kCameForward) < 2; ++start) {
        SCOPED_TRACE(start);
        if (first.output().count(kCameForward) == 1 && dataFiles.isEmpty()) {
            databaseTime = QFileInfo(database).lastModified();
            dataFiles = QDir(account.file(QStringLiteral("data/Pagelark"))).entryList(QDir::Files);
        }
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

// The set-ups in which later starts once could not reach the copy that runs, or ran beside it.
enum class SingleCopyCase { LongRuntimeFolder, GroupMaskWithoutRuntimeOrCacheFolder, FloodOfIdleClients };

class SingleCopySetUpTest : public ::testing::TestWithParam<SingleCopyCase>
{
};

constexpr rlim_t kFewFiles = 64;

// In each set-up a later start brings the copy that runs forward and ends; never do two run.
TEST_P(SingleCopySetUpTest, LaterStartBringsTheCopyForward)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    const SingleCopyCase setUp = GetParam();
    // A runtime folder of about a hundred characters puts the socket's path past 108 bytes.
    const QString runtime = setUp == SingleCopyCase::LongRuntimeFolder  ? QStringLiteral("run-") + QString(96, u'r')
        : setUp == SingleCopyCase::GroupMaskWithoutRuntimeOrCacheFolder ? QString()
                                                                        : QStringLiteral("run");
    Account account(runtime);
    if (setUp == SingleCopyCase::LongRuntimeFolder) {
        ASSERT_GT(QFile::encodeName(account.privateFolder()).size(), 108);
    }
    std::function<void()> inChild;
    if (setUp == SingleCopyCase::GroupMaskWithoutRuntimeOrCacheFolder)
        inChild = [] { ::umask(002); };
    if (setUp == SingleCopyCase::FloodOfIdleClients)
        inChild = [] {
            rlimit limit = {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min(limit.rlim_max, kFewFiles);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        };

    Copy first(account, inChild);
    ASSERT_TRUE(first.waitUntilFirst(account)) << first.output().constData();
    const QString database = account.file(QStringLiteral("data/Pagelark/Pagelark"));
    ASSERT_TRUE(first.waitUntil([&] { return QFileInfo::exists(database); })) << first.output().constData();
    if (setUp == SingleCopyCase::GroupMaskWithoutRuntimeOrCacheFolder) {
        for (const char *folder : { ".cache", ".cache/pagelark" }) {
            SCOPED_TRACE(folder);
            struct stat st = {};
            ASSERT_EQ(::stat(QFile::encodeName(account.file(QString::fromLatin1(folder))).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    if (setUp == SingleCopyCase::FloodOfIdleClients) {
        // More idle clients than the copy may open files; they wait in its queue meanwhile.
        for (rlim_t i = 0; i < kFewFiles * 3; ++i) {
            flood.push_back(std::make_unique<QLocalSocket>());
            flood.back()->connectToServer(account.socketFile());
            EXPECT_TRUE(flood.back()->waitForConnected(5000)) << i;
        }
    }

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Copy second(account, inChild);
        ASSERT_TRUE(second.finish()) << second.output().constData();
        EXPECT_EQ(second.exitCode(), 0) << second.output().constData();
        ASSERT_TRUE(first.waitUntil([&] { return first.output().count("Pagelark was started again") == start; }))
            << first.output().constData();
    }
    // Every one of the idle clients is dropped in the end, though none says a word.
    const QDeadlineTimer deadline(60000);
    for (const auto &client : flood) {
        if (client->state() != QLocalSocket::UnconnectedState)
            client->waitForDisconnected(int(std::max<qint64>(1, deadline.remainingTime())));
        ASSERT_EQ(client->state(), QLocalSocket::UnconnectedState) << first.output().constData();
    }
    if (!flood.empty()) {
        Copy after(account, inChild);
        ASSERT_TRUE(after.finish()) << after.output().constData();
        EXPECT_EQ(after.exitCode(), 0) << after.output().constData();
        EXPECT_TRUE(first.waitUntil([&] { return first.output().count("Pagelark was started again") == 3; }))
            << first.output().constData();
    }
    EXPECT_TRUE(first.running());
    EXPECT_EQ(account.lockHolder(), first.pid());
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, SingleCopySetUpTest,
                         ::testing::Values(SingleCopyCase::LongRuntimeFolder,
                                           SingleCopyCase::GroupMaskWithoutRuntimeOrCacheFolder,
                                           SingleCopyCase::FloodOfIdleClients),
                         [](const ::testing::TestParamInfo<SingleCopyCase> &info) {
                             switch (info.param) {
                             case SingleCopyCase::LongRuntimeFolder:
                                 return "LongRuntimeFolder";
                             case SingleCopyCase::GroupMaskWithoutRuntimeOrCacheFolder:
                                 return "GroupMaskWithoutRuntimeOrCacheFolder";
                             case SingleCopyCase::FloodOfIdleClients:
                                 return "FloodOfIdleClients";
                             }
                             return "";
                         });

// The starts of one account that once took locks in different places and ran side by side: the
// first with a runtime folder and the later one without (or the reverse), whose sockets are in
// different folders; and both with no private folder for a socket at all.
enum class TwoStarts { RuntimeFolderThenNone, NoneThenRuntimeFolder, NoPrivateFolder };

class TwoStartsTest : public ::testing::TestWithParam<TwoStarts>
{
};

// In the started process: the program's folder in /tmp belongs to another user, seen by this
// process alone (a folder of nobody's mounted over it). It needs to mount, so the test runs as root.
QByteArray tmpFolderOfThisUser()
{
    return "/tmp/pagelark-" + QByteArray::number(::geteuid());
}

std::function<void()> tmpFolderHeldByAnotherUser()
{
    const QByteArray folder = tmpFolderOfThisUser();
    const auto tmp = std::make_shared<const TmpOfItsOwn>();
    return [folder, tmp] {
        // In a /tmp of its own: the user's folder in the real one stays as it is.
        if (!tmp->Take() || ::mkdir(folder.constData(), 0700) != 0 ||
            ::mount("tmpfs", folder.constData(), "tmpfs", 0, "mode=0700,uid=65534,gid=65534") != 0)
            ::_exit(125);
    };
}

const QByteArray kDidNotAnswer = "but did not answer";

// Starts two copies one after the other, each of which says `said` and keeps its alert up while the
// other starts; then ends each by the quit signal, which a refused start ends on with a failure.
void startTwiceEachRefusing(const Account &account, const std::function<void()> &inChild, const QByteArray &said,
                            std::vector<std::unique_ptr<Copy>> &copies)
{
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        copies.push_back(std::make_unique<Copy>(account, inChild));
        Copy &copy = *copies.back();
        ASSERT_TRUE(copy.waitUntil([&] { return copy.output().contains(said); })) << copy.output().constData();
        // Its alert is up until the quit signal.
        ASSERT_TRUE(copy.running()) << copy.output().constData();
    }
    for (const auto &copy : copies) {
        ::kill(pid_t(copy->pid()), SIGTERM);
        ASSERT_TRUE(copy->finish()) << copy->output().constData();
        EXPECT_EQ(copy->exitCode(), EXIT_FAILURE) << copy->output().constData();
    }
}

// Whatever folder each start finds for its socket, the later start never runs beside the first: it
// cannot reach it here, so it says that Pagelark is already running and ends, and has touched
// neither the settings nor the store.
TEST_P(TwoStartsTest, LaterStartNeverRunsBesideTheFirst)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    const TwoStarts setUp = GetParam();
    if (setUp == TwoStarts::NoPrivateFolder && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount over the program's folder in /tmp";
    Account account(setUp == TwoStarts::NoPrivateFolder ? QString() : QStringLiteral("run"));
    QProcessEnvironment withRuntime = account.environment();
    QProcessEnvironment withoutRuntime = withRuntime;
    withoutRuntime.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QProcessEnvironment firstEnvironment =
        setUp == TwoStarts::NoneThenRuntimeFolder ? withoutRuntime : withRuntime;
    const QProcessEnvironment laterEnvironment =
        setUp == TwoStarts::RuntimeFolderThenNone ? withoutRuntime : withRuntime;
    std::function<void()> inChild;
    if (setUp == TwoStarts::NoPrivateFolder) {
        // No runtime folder, a cache folder the group may write, and the folder in /tmp taken.
        const QByteArray cache = QFile::encodeName(account.file(QStringLiteral(".cache")));
        ASSERT_EQ(::mkdir(cache.constData(), 0775), 0);
        ASSERT_EQ(::chmod(cache.constData(), 0775), 0);
        inChild = tmpFolderHeldByAnotherUser();
    }

    Copy first(firstEnvironment, inChild);
    const QString settings = account.file(QStringLiteral("data/Pagelark/org.pagelark.Pagelark.xml"));
    const QString database = account.file(QStringLiteral("data/Pagelark/Pagelark"));
    ASSERT_TRUE(first.waitUntil([&] { return QFileInfo::exists(database); })) << first.output().constData();
    EXPECT_EQ(account.lockHolder(), first.pid());
    if (setUp == TwoStarts::NoPrivateFolder) {
        EXPECT_TRUE(first.waitUntil([&] { return first.output().contains("Later starts cannot reach this copy"); }))
            << first.output().constData();
        // It says so before it makes its store. The making's journal goes, and the write-ahead
        // log comes and stays while it runs.
        EXPECT_TRUE(first.waitUntil([&] {
            return QFileInfo::exists(database + QStringLiteral("-wal")) &&
                QFileInfo::exists(database + QStringLiteral("-shm")) &&
                !QFileInfo::exists(database + QStringLiteral("-journal"));
        })) << first.output().constData();
    } else {
        // Starts like its own reach it; once its window is up, it has finished with its store.
        for (int start = 1; start <= 50 && !first.output().contains(kCameForward); ++start) {
            Copy probe(firstEnvironment);
            ASSERT_TRUE(probe.finish()) << probe.output().constData();
            ASSERT_EQ(probe.exitCode(), 0) << probe.output().constData();
            ASSERT_TRUE(first.waitUntil([&] { return first.output().count("Pagelark was started again") == start; }))
                << first.output().constData();
        }
        ASSERT_TRUE(first.output().contains(kCameForward)) << first.output().constData();
    }
    const QDateTime settingsTime = QFileInfo(settings).lastModified();
    const QDateTime databaseTime = QFileInfo(database).lastModified();
    const QStringList dataFiles = QDir(account.file(QStringLiteral("data/Pagelark"))).entryList(QDir::Files);
    const qsizetype answered = first.output().count("Pagelark was started again");

    Copy later(laterEnvironment, inChild);
    ASSERT_TRUE(later.waitUntil([&] { return later.output().contains(kDidNotAnswer); })) << later.output().constData();
    // It ends once its alert goes ("Pagelark is already running.").
    ::kill(pid_t(later.pid()), SIGTERM);
    ASSERT_TRUE(later.finish()) << later.output().constData();
    EXPECT_EQ(later.exitCode(), EXIT_FAILURE) << later.output().constData();

    EXPECT_TRUE(first.running());
    EXPECT_EQ(account.lockHolder(), first.pid());
    EXPECT_EQ(first.output().count("Pagelark was started again"), answered);
    EXPECT_EQ(QFileInfo(settings).lastModified(), settingsTime);
    // Only a copy that can be reached tells when it is done with its store.
    if (setUp != TwoStarts::NoPrivateFolder) {
        EXPECT_EQ(QFileInfo(database).lastModified(), databaseTime);
    }
    EXPECT_EQ(QDir(account.file(QStringLiteral("data/Pagelark"))).entryList(QDir::Files), dataFiles);
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, TwoStartsTest,
                         ::testing::Values(TwoStarts::RuntimeFolderThenNone, TwoStarts::NoneThenRuntimeFolder,
                                           TwoStarts::NoPrivateFolder),
                         [](const ::testing::TestParamInfo<TwoStarts> &info) {
                             switch (info.param) {
                             case TwoStarts::RuntimeFolderThenNone:
                                 return "RuntimeFolderThenNone";
                             case TwoStarts::NoneThenRuntimeFolder:
                                 return "NoneThenRuntimeFolder";
                             case TwoStarts::NoPrivateFolder:
                                 return "NoPrivateFolder";
                             }
                             return "";
                         });

// Whoever the lock of a crashed copy names now, and whatever date it bears, it never keeps the next
// start from running: that start takes the lock over and answers the starts after it. A lock that
// names nobody was made just before a crash or a power loss, before its maker could write it.
enum class LockNames {
    TheCrashedCopy,
    AnEndedProcess,
    AnotherProgram,
    ACopyOnOtherSettings,
    NobodyDatedAnHourAhead,
    NobodyDatedLongAgo,
};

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
    case LockNames::NobodyDatedAnHourAhead:
    case LockNames::NobodyDatedLongAgo:
        ASSERT_TRUE(QFile::resize(account.lockFile(), 0));
        account.setLockDate(GetParam() == LockNames::NobodyDatedAnHourAhead ? 1h : -24h * 365 * 20);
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
                                           LockNames::AnotherProgram, LockNames::ACopyOnOtherSettings,
                                           LockNames::NobodyDatedAnHourAhead, LockNames::NobodyDatedLongAgo),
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
                             case LockNames::NobodyDatedAnHourAhead:
                                 return "NobodyDatedAnHourAhead";
                             case LockNames::NobodyDatedLongAgo:
                                 return "NobodyDatedLongAgo";
                             }
                             return "";
                         });

// A copy that runs keeps its lock whatever date the file bears: a later start that cannot reach it
// (its socket goes in another folder) finds the lock held, says that Pagelark is already running
// and ends.
TEST(ProgramRunTest, ARunningCopyKeepsItsLockWhateverItsDate)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    Account account;
    Copy first(account);
    ASSERT_TRUE(first.waitUntilFirst(account)) << first.output().constData();
    QProcessEnvironment elsewhere = account.environment();
    elsewhere.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const std::chrono::seconds offset : { std::chrono::seconds(1h), std::chrono::seconds(-24h * 365 * 20) }) {
        SCOPED_TRACE(offset.count());
        account.setLockDate(offset);
        Copy later(elsewhere);
        ASSERT_TRUE(later.waitUntil([&] { return later.output().contains(kDidNotAnswer); }))
            << later.output().constData();
        ::kill(pid_t(later.pid()), SIGTERM);
        ASSERT_TRUE(later.finish()) << later.output().constData();
        EXPECT_EQ(later.exitCode(), EXIT_FAILURE) << later.output().constData();
        EXPECT_TRUE(first.running());
        EXPECT_EQ(account.lockHolder(), first.pid());
    }
}

// What a start may meet at the lock's place beside the settings file, where it makes its lock file.
enum class AtTheLock { Fifo, LinkToNothing, LinkToAFile, Folder };

class AtTheLockTest : public ::testing::TestWithParam<AtTheLock>
{
};

// A FIFO or a link there goes like a lock no copy holds: the start runs, later starts reach it, and
// it ends on the quit signal. A folder is left where it is, and every start says so, naming it, and
// ends; none says that a copy did not answer.
TEST_P(AtTheLockTest, StartRunsOrSaysWhatIsInTheWay)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    Account account;
    const QString lock = account.file(QStringLiteral("data/Pagelark/Pagelark.lock"));
    const QByteArray lockPath = QFile::encodeName(lock);
    const QString target = account.file(QStringLiteral("target"));
    switch (GetParam()) {
    case AtTheLock::Fifo:
        ASSERT_EQ(::mkfifo(lockPath.constData(), 0600), 0);
        break;
    case AtTheLock::LinkToNothing:
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lockPath.constData()), 0);
        break;
    case AtTheLock::LinkToAFile: {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not the lock");
        file.close();
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lockPath.constData()), 0);
        break;
    }
    case AtTheLock::Folder:
        ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/inside")));
        break;
    }
    const QString settings = account.file(QStringLiteral("data/Pagelark/org.pagelark.Pagelark.xml"));
    const QDateTime settingsTime = QFileInfo(settings).lastModified();

    if (GetParam() == AtTheLock::Folder) {
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Copy copy(account);
            const QByteArray said = "The single-copy lock \"" + lockPath + "\" is a folder, not a lock file";
            ASSERT_TRUE(copy.waitUntil([&] { return copy.output().contains(said); })) << copy.output().constData();
            // Its alert is up until the quit signal.
            ASSERT_TRUE(copy.running()) << copy.output().constData();
            ::kill(pid_t(copy.pid()), SIGTERM);
            ASSERT_TRUE(copy.finish()) << copy.output().constData();
            EXPECT_EQ(copy.exitCode(), EXIT_FAILURE) << copy.output().constData();
            EXPECT_TRUE(copy.output().contains("Move or remove the folder")) << copy.output().constData();
            EXPECT_FALSE(copy.output().contains(kDidNotAnswer)) << copy.output().constData();
        }
        EXPECT_TRUE(QFileInfo(lock + QStringLiteral("/inside")).isDir());
        EXPECT_EQ(QFileInfo(settings).lastModified(), settingsTime);
        EXPECT_FALSE(QFileInfo::exists(account.file(QStringLiteral("data/Pagelark/Pagelark"))));
        return;
    }

    Copy first(account);
    ASSERT_TRUE(first.waitUntilFirst(account)) << first.output().constData();
    if (GetParam() == AtTheLock::LinkToAFile) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("not the lock"));
    }
    Copy later(account);
    ASSERT_TRUE(later.finish()) << later.output().constData();
    EXPECT_EQ(later.exitCode(), 0) << later.output().constData();
    EXPECT_TRUE(first.waitUntil([&] { return first.output().contains("Pagelark was started again"); }))
        << first.output().constData();
    ::kill(pid_t(first.pid()), SIGTERM);
    ASSERT_TRUE(first.finish()) << first.output().constData();
    EXPECT_EQ(first.exitCode(), 0) << first.output().constData();
    EXPECT_FALSE(QFileInfo::exists(lock));
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, AtTheLockTest,
                         ::testing::Values(AtTheLock::Fifo, AtTheLock::LinkToNothing, AtTheLock::LinkToAFile,
                                           AtTheLock::Folder),
                         [](const ::testing::TestParamInfo<AtTheLock> &info) {
                             switch (info.param) {
                             case AtTheLock::Fifo:
                                 return "Fifo";
                             case AtTheLock::LinkToNothing:
                                 return "LinkToNothing";
                             case AtTheLock::LinkToAFile:
                                 return "LinkToAFile";
                             case AtTheLock::Folder:
                                 return "Folder";
                             }
                             return "";
                         });

// A first start held up between making its lock file and locking it (heavy swapping; here strace
// holds up its first flock, the lock's) longer than a later start leaves a fresh lock file to its
// maker: the later start removes the file and takes a lock of its own. The first then finds the
// name leading to the later start's file, and hands over to it instead of running beside it.
TEST(ProgramRunTest, AStartHeldUpBeforeLockingHandsOverToTheStartThatTookTheLock)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty() ||
        QProcess::execute(strace, { QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true") }) != 0)
        GTEST_SKIP() << "needs strace, allowed to trace";
    Account account;
    const QString lock = account.file(QStringLiteral("data/Pagelark/Pagelark.lock"));
    // LeakSanitizer cannot work in a traced program; a sanitized build checks the other copies' leaks.
    QProcessEnvironment traced = account.environment();
    const QString sanitizer = traced.value(QStringLiteral("ASAN_OPTIONS"));
    traced.insert(QStringLiteral("ASAN_OPTIONS"),
                  (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("detect_leaks=0"));
    Copy first(traced, {},
               { strace, QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                 QStringLiteral("trace=flock"), QStringLiteral("-e"),
                 QStringLiteral("inject=flock:delay_enter=8s:when=1") });
    // strace leaves the program running when it goes itself: the program is ended first.
    qint64 firstPid = -1;
    const auto endFirst = qScopeGuard([&] {
        if (firstPid > 0 && first.running())
            ::kill(pid_t(firstPid), SIGKILL);
    });
    ASSERT_TRUE(first.waitUntil([&] {
        firstPid = programPid(first.pid());
        return firstPid > 0 && QFileInfo(lock).isFile();
    })) << first.output().constData();
    EXPECT_EQ(account.lockHolder(), 0);

    Copy second(account);
    ASSERT_TRUE(second.waitUntilFirst(account)) << second.output().constData();
    const QString socket = account.socketFile();

    ASSERT_TRUE(first.finish()) << first.output().constData();
    EXPECT_EQ(first.exitCode(), 0) << first.output().constData();
    EXPECT_TRUE(first.output().contains("was taken by another start before this one locked it"))
        << first.output().constData();
    EXPECT_TRUE(second.waitUntil([&] { return second.output().count("Pagelark was started again") == 1; }))
        << second.output().constData();
    EXPECT_EQ(account.lockHolder(), second.pid());
    EXPECT_EQ(account.socketFile(), socket);

    Copy third(account);
    ASSERT_TRUE(third.finish()) << third.output().constData();
    EXPECT_EQ(third.exitCode(), 0) << third.output().constData();
    EXPECT_TRUE(second.waitUntil([&] { return second.output().count("Pagelark was started again") == 2; }))
        << second.output().constData();
    EXPECT_TRUE(second.running());
}

// A copy that holds the lock but does not answer: one that is stuck (stopped here), or one that
// later starts cannot reach (its socket is in another runtime folder).
enum class SilentCopy { Stuck, Unreachable };

class SilentCopyTest : public ::testing::TestWithParam<SilentCopy>
{
};

const QByteArray kWaits = "is there but no copy answered yet; this start waits for one.";

// A later start that waits for such a copy ends on the quit signal within moments, as the desktop
// asks at log-out, long before its wait for an answer would be over; the copy keeps its lock.
TEST_P(SilentCopyTest, AStartWaitingForItEndsOnTheQuitSignal)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    Account account;
    Copy first(account);
    ASSERT_TRUE(first.waitUntilFirst(account)) << first.output().constData();
    QProcessEnvironment laterEnvironment = account.environment();
    if (GetParam() == SilentCopy::Unreachable)
        laterEnvironment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        ASSERT_EQ(::kill(pid_t(first.pid()), SIGSTOP), 0);
    const auto resume = qScopeGuard([&] { ::kill(pid_t(first.pid()), SIGCONT); });

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Copy later(laterEnvironment);
        ASSERT_TRUE(later.waitUntil([&] { return later.output().contains(kWaits); })) << later.output().constData();
        ASSERT_TRUE(later.running()) << later.output().constData();
        ::kill(pid_t(later.pid()), SIGTERM);
        QElapsedTimer ending;
        ending.start();
        ASSERT_TRUE(later.finish()) << later.output().constData();
        // Its wait for an answer would have gone on for about ten seconds.
        EXPECT_LT(ending.elapsed(), 6000) << later.output().constData();
        EXPECT_EQ(later.exitCode(), EXIT_FAILURE) << later.output().constData();
        EXPECT_TRUE(later.output().contains("Asked to end while waiting for the copy that holds the single-copy lock"))
            << later.output().constData();
        EXPECT_FALSE(later.output().contains(kDidNotAnswer)) << later.output().constData();
    }
    ::kill(pid_t(first.pid()), SIGCONT);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(account.lockHolder(), first.pid());
    // Going on, it answers the next start.
    Copy next(account);
    ASSERT_TRUE(next.finish()) << next.output().constData();
    EXPECT_EQ(next.exitCode(), 0) << next.output().constData();
    EXPECT_TRUE(first.waitUntil([&] { return first.output().contains("Pagelark was started again"); }))
        << first.output().constData();
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, SilentCopyTest, ::testing::Values(SilentCopy::Stuck, SilentCopy::Unreachable),
                         [](const ::testing::TestParamInfo<SilentCopy> &info) {
                             return info.param == SilentCopy::Stuck ? "Stuck" : "Unreachable";
                         });

// What a crash may leave beside the settings file.
enum class LockLeft { None, AnEmptyLockFile };

std::string lockLeftName(const ::testing::TestParamInfo<LockLeft> &info)
{
    return info.param == LockLeft::None ? "None" : "AnEmptyLockFile";
}

class UnwritableFolderTest : public ::testing::TestWithParam<LockLeft>
{
};

// In the started process: `folder` is read-only, seen by this process alone (it is bound over
// itself read-only). Root writes any folder whatever its modes, so as root this stands for them.
std::function<void()> readOnlyFolder(const QByteArray &folder)
{
    return [folder] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(125);
    };
}

// A settings folder that may not be written (mode 0500, or read-only as root sees it): every start
// says so, naming the folder, while the one before it still shows its alert; none runs beside
// another or unguarded, nor takes a lock left there for a copy that did not answer.
TEST_P(UnwritableFolderTest, EveryStartSaysSoAndNoneRuns)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    Account account;
    const QString folder = account.file(QStringLiteral("data/Pagelark"));
    const QByteArray folderPath = QFile::encodeName(folder);
    const QString lock = folder + QStringLiteral("/Pagelark.lock");
    if (GetParam() == LockLeft::AnEmptyLockFile) {
        QFile leftover(lock);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(QFileInfo::exists(lock), GetParam() == LockLeft::AnEmptyLockFile);
    const QString settings = folder + QStringLiteral("/org.pagelark.Pagelark.xml");
    const QDateTime settingsTime = QFileInfo(settings).lastModified();
    const QStringList dataFiles = QDir(folder).entryList(QDir::Files);
    std::function<void()> inChild;
    if (::geteuid() == 0)
        inChild = readOnlyFolder(folderPath);
    else
        ASSERT_EQ(::chmod(folderPath.constData(), 0500), 0);
    const auto writable = qScopeGuard([&] { ::chmod(folderPath.constData(), 0700); });

    const QByteArray said = "The folder \"" + folderPath + "\" of the single-copy lock cannot be written";
    std::vector<std::unique_ptr<Copy>> copies;
    ASSERT_NO_FATAL_FAILURE(startTwiceEachRefusing(account, inChild, said, copies));
    for (const auto &copy : copies) {
        EXPECT_TRUE(copy->output().contains("Make the folder writable")) << copy->output().constData();
        EXPECT_FALSE(copy->output().contains(kDidNotAnswer)) << copy->output().constData();
        EXPECT_FALSE(copy->output().contains("unguarded")) << copy->output().constData();
    }
    EXPECT_EQ(QFileInfo(settings).lastModified(), settingsTime);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), dataFiles);
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, UnwritableFolderTest,
                         ::testing::Values(LockLeft::None, LockLeft::AnEmptyLockFile), lockLeftName);

class NoFileLocksTest : public ::testing::TestWithParam<LockLeft>
{
};

// On a file system that gives no locks (strace makes every flock fail with ENOLCK, as on a network
// home whose lock service is not there), every start says so, naming the folder, and none runs,
// whatever a crash left there: never that a copy did not answer. Once locks work again, the next
// start runs.
TEST_P(NoFileLocksTest, EveryStartSaysSoAndNoneRuns)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty() ||
        QProcess::execute(strace, { QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true") }) != 0)
        GTEST_SKIP() << "needs strace, allowed to trace";
    Account account;
    const QString folder = account.file(QStringLiteral("data/Pagelark"));
    const QString lock = folder + QStringLiteral("/Pagelark.lock");
    if (GetParam() == LockLeft::AnEmptyLockFile) {
        Copy crashed(account);
        ASSERT_TRUE(crashed.waitUntilFirst(account)) << crashed.output().constData();
        crashed.kill();
        ASSERT_TRUE(QFile::resize(lock, 0));
    }
    const QStringList dataFiles = QDir(folder).entryList(QDir::Files);
    // LeakSanitizer cannot work in a traced program.
    QProcessEnvironment traced = account.environment();
    const QString sanitizer = traced.value(QStringLiteral("ASAN_OPTIONS"));
    traced.insert(QStringLiteral("ASAN_OPTIONS"),
                  (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("detect_leaks=0"));
    const QByteArray said = "The file system of \"" + QFile::encodeName(folder) + "\" gives no file locks";

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Copy copy(traced, {},
                  { strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                    QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=flock"),
                    QStringLiteral("-e"), QStringLiteral("inject=flock:error=ENOLCK") });
        // strace leaves the program running when it goes itself: the program is ended first.
        qint64 pid = -1;
        const auto end = qScopeGuard([&] {
            if (pid > 0 && copy.running())
                ::kill(pid_t(pid), SIGKILL);
        });
        ASSERT_TRUE(copy.waitUntil([&] {
            pid = programPid(copy.pid());
            return pid > 0 && copy.output().contains(said);
        })) << copy.output().constData();
        // Its alert is up until the quit signal.
        ASSERT_TRUE(copy.running()) << copy.output().constData();
        ::kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(copy.finish()) << copy.output().constData();
        EXPECT_EQ(copy.exitCode(), EXIT_FAILURE) << copy.output().constData();
        EXPECT_FALSE(copy.output().contains(kDidNotAnswer)) << copy.output().constData();
        // A lock file it made goes again; one it found stays, as nothing tells that it is not held.
        EXPECT_EQ(QFileInfo::exists(lock), GetParam() == LockLeft::AnEmptyLockFile);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), dataFiles);
    }

    Copy next(account);
    ASSERT_TRUE(next.waitUntilFirst(account)) << next.output().constData();
    Copy later(account);
    ASSERT_TRUE(later.finish()) << later.output().constData();
    EXPECT_EQ(later.exitCode(), 0) << later.output().constData();
    EXPECT_TRUE(next.waitUntil([&] { return next.output().contains("Pagelark was started again"); }))
        << next.output().constData();
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, NoFileLocksTest, ::testing::Values(LockLeft::None, LockLeft::AnEmptyLockFile),
                         lockLeftName);

// Where a full disk leaves no room: beside the settings file, or for the settings folder itself.
enum class NoRoomFor { TheLockFile, TheSettingsFolder };

class FullDiskTest : public ::testing::TestWithParam<NoRoomFor>
{
};

// The data folder on a disk with no file left to make (a tmpfs of few inodes, filled): every start
// says so, naming the lock, the reason and what to do, while the one before it still shows its
// alert; none runs, nor opens the database.
TEST_P(FullDiskTest, EveryStartSaysSoAndNoneRuns)
{
    if (!QFileInfo(builtProgram()).isExecutable())
        GTEST_SKIP() << "needs the built program";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk for the data folder";
    Account account;
    const QString data = account.file(QStringLiteral("data"));
    const QString folder = data + QStringLiteral("/Pagelark");
    QFile settings(folder + QStringLiteral("/org.pagelark.Pagelark.xml"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsText = settings.readAll();
    settings.close();
    SmallDisk disk(data, "64k,nr_inodes=8");
    ASSERT_TRUE(disk.Mounted());
    if (GetParam() == NoRoomFor::TheLockFile) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        ASSERT_EQ(settings.write(settingsText), settingsText.size());
        settings.close();
    }
    // Every inode taken.
    int made = 0;
    int error = 0;
    while (made < 64) {
        const QByteArray fill = QFile::encodeName(data + QStringLiteral("/fill-%1").arg(made));
        const int descriptor = ::open(fill.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            error = errno;
            break;
        }
        ::close(descriptor);
        ++made;
    }
    ASSERT_EQ(error, ENOSPC);
    const QStringList dataFiles = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const QByteArray said = "The single-copy lock \"" + QFile::encodeName(folder) +
        "/Pagelark.lock\" cannot be made (" + QByteArray(std::strerror(ENOSPC)) + ")";
    std::vector<std::unique_ptr<Copy>> copies;
    ASSERT_NO_FATAL_FAILURE(startTwiceEachRefusing(account, {}, said, copies));
    for (const auto &copy : copies) {
        EXPECT_TRUE(copy->output().contains("Free space on the disk of \"" + QFile::encodeName(folder) + "\""))
            << copy->output().constData();
        EXPECT_FALSE(copy->output().contains("unguarded")) << copy->output().constData();
        EXPECT_FALSE(copy->output().contains("database")) << copy->output().constData();
    }
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), dataFiles);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              GetParam() == NoRoomFor::TheLockFile ? QStringList { QStringLiteral("org.pagelark.Pagelark.xml") }
                                                   : QStringList());
}

INSTANTIATE_TEST_SUITE_P(ProgramRunTest, FullDiskTest,
                         ::testing::Values(NoRoomFor::TheLockFile, NoRoomFor::TheSettingsFolder),
                         [](const ::testing::TestParamInfo<NoRoomFor> &info) {
                             return info.param == NoRoomFor::TheLockFile ? "TheLockFile" : "TheSettingsFolder";
                         });

} // namespace
