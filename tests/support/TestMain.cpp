#include "tests/support/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Test programs that need widgets make their QApplication through this hook (see TestMainGui.h);
// the rest run with a QCoreApplication.
QCoreApplication *(*pagelarkMakeTestApplication)(int &, char **) = nullptr;

namespace {

// Set in a test program that runs in a private folder of its own: the folder, and the pipe whose
// closing (when the program ends, however it ends) tells its watcher to remove it.
constexpr const char *kPrivateFolder = "PAGELARK_TEST_PRIVATE_FOLDER";
constexpr const char *kWatchPipe = "PAGELARK_TEST_WATCH_PIPE";
// The group of "nobody", whose ids the tests run as root take (tests/support/ScopedUnprivileged.h).
constexpr gid_t kNobodysGroup = 65534;

[[noreturn]] void cannotIsolate(const char *what)
{
    std::fprintf(stderr, "The tests cannot have a private home folder: %s: %s\n", what, std::strerror(errno));
    std::_Exit(EXIT_FAILURE);
}

void makeFolder(const std::string &path, mode_t mode)
{
    if (::mkdir(path.c_str(), 0700) != 0 || ::chmod(path.c_str(), mode) != 0)
        cannotIsolate(path.c_str());
}

void setVariable(const char *name, const std::string &value)
{
    if (::setenv(name, value.c_str(), 1) != 0)
        cannotIsolate(name);
}

// Runs this program again with HOME, the XDG folders and TMPDIR in a new private folder, so that
// no test (nor anything that reads them before main, nor the programs the tests start) sees the
// files of the user running the tests. A watcher process removes the folder once the program has
// ended, also when it crashed or was killed; at a normal end the program removes it itself.
[[noreturn]] void runInPrivateFolder(char **argv)
{
    const char *temporary = ::getenv("TMPDIR");
    std::string base = "/tmp";
    if (temporary && temporary[0] == '/' && ::access(temporary, W_OK | X_OK) == 0)
        base = temporary;
    std::string root = base + "/pagelark-test-XXXXXX";
    if (!::mkdtemp(root.data()))
        cannotIsolate(root.c_str());
    // Tests run as root give folders in TMPDIR to the user "nobody", whose group alone may pass
    // through to them; no other user may list or write in either folder.
    const bool asRoot = ::geteuid() == 0;
    if (::chmod(root.c_str(), asRoot ? 0710 : 0700) != 0 || (asRoot && ::chown(root.c_str(), 0, kNobodysGroup) != 0))
        cannotIsolate(root.c_str());
    const std::string home = root + "/home";
    const std::string runtime = root + "/run";
    const std::string temporaryFolder = root + "/tmp";
    makeFolder(home, 0700);
    makeFolder(runtime, 0700);
    makeFolder(temporaryFolder, asRoot ? 0710 : 0700);
    if (asRoot && ::chown(temporaryFolder.c_str(), 0, kNobodysGroup) != 0)
        cannotIsolate(temporaryFolder.c_str());

    int watch[2];
    if (::pipe2(watch, O_CLOEXEC) != 0)
        cannotIsolate("pipe");
    const pid_t watcher = ::fork();
    if (watcher < 0)
        cannotIsolate("fork");
    if (watcher == 0) {
        ::close(watch[1]);
        // Outlives an interrupt or a kill of the test program only until that has ended.
        for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
            std::signal(signal, SIG_IGN);
        char byte;
        ssize_t got;
        do
            got = ::read(watch[0], &byte, 1);
        while (got > 0 || (got < 0 && errno == EINTR));
        RemoveTree(QByteArray::fromStdString(root));
        ::_exit(0);
    }
    ::close(watch[0]);
    if (::fcntl(watch[1], F_SETFD, 0) != 0)
        cannotIsolate("pipe");

    setVariable("HOME", home);
    setVariable("XDG_CONFIG_HOME", home + "/.config");
    setVariable("XDG_DATA_HOME", home + "/.local/share");
    setVariable("XDG_CACHE_HOME", home + "/.cache");
    setVariable("XDG_STATE_HOME", home + "/.local/state");
    setVariable("XDG_RUNTIME_DIR", runtime);
    setVariable("TMPDIR", temporaryFolder);
    // The user's session bus leads to the user's keyring: a bus that is not there instead.
    setVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
    ::unsetenv("GNOME_KEYRING_CONTROL");
    setVariable(kPrivateFolder, root);
    setVariable(kWatchPipe, std::to_string(watch[1]));
    ::execv("/proc/self/exe", argv);
    cannotIsolate("/proc/self/exe");
}

// In the program run again: the pipe to the watcher is not handed on to the programs the tests
// start, which may outlive it. Returns whether this program is the one the folder was made for
// (test programs that the tests start keep to the folder, or the home they were given).
bool takeWatchPipe()
{
    const char *pipe = ::getenv(kWatchPipe);
    if (!pipe)
        return false;
    ::fcntl(std::atoi(pipe), F_SETFD, FD_CLOEXEC);
    ::unsetenv(kWatchPipe);
    return true;
}

// The programs the tests start (zip, unzip, bsdtar, python3, xmllint...) get a UTF-8 character set
// where the environment names none or only C, as on a system without LANG: bsdtar refuses UTF-8
// names in the C locale. Called once the application has taken its locale, which this leaves as
// it was (C.UTF-8 reads as C); a locale of the user's own is kept.
void giveStartedProgramsUtf8()
{
    for (const char *name : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char *value = ::getenv(name);
        if (!value || !*value)
            continue;
        if (std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0)
            ::setenv(name, "C.UTF-8", 1);
        return;
    }
    ::setenv("LANG", "C.UTF-8", 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (!::getenv(kPrivateFolder))
        runInPrivateFolder(argv);
    const bool ownsPrivateFolder = takeWatchPipe();
    ::testing::InitGoogleTest(&argc, argv);
    // Widget tests never need a real display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication *app =
        pagelarkMakeTestApplication ? pagelarkMakeTestApplication(argc, argv) : new QCoreApplication(argc, argv);
    giveStartedProgramsUtf8();
    const int result = RUN_ALL_TESTS();
    delete app;
    if (ownsPrivateFolder)
        RemoveTree(qgetenv(kPrivateFolder));
    return result;
}
