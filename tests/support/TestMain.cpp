#include "tests/support/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// Whether the link `link` of /proc leads to `folder` or into it.
bool leadsInto(const std::string &link, const std::string &folder)
{
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    const auto size = ssize_t(folder.size());
    return length >= size && length < ssize_t(sizeof target) &&
        std::memcmp(target, folder.data(), folder.size()) == 0 && (length == size || target[size] == '/');
}

// Kills each process that works in `folder` or holds a file of it: one that the program started
// and that did not end with it, such as a server that changed its user, which loses the signal
// that would have ended it. Returns how many were found.
int killHolders(const std::string &folder)
{
    int found = 0;
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return 0;
    while (const dirent *process = ::readdir(processes)) {
        char *end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == ::getpid())
            continue;
        const std::string base = std::string("/proc/") + process->d_name;
        bool holds = leadsInto(base + "/cwd", folder) || leadsInto(base + "/root", folder);
        if (DIR *files = holds ? nullptr : ::opendir((base + "/fd").c_str())) {
            while (const dirent *file = ::readdir(files))
                holds = holds || (file->d_name[0] != '.' && leadsInto(base + "/fd/" + file->d_name, folder));
            ::closedir(files);
        }
        if (holds && ::kill(pid_t(pid), SIGKILL) == 0)
            ++found;
    }
    ::closedir(processes);
    return found;
}

// Once the program has ended: what it left running in the folder, then the folder.
void removeLeftBehind(const std::string &root)
{
    struct stat seen;
    if (::lstat(root.c_str(), &seen) != 0)
        return;
    char real[4096];
    if (::realpath(root.c_str(), real)) {
        // A killed process holds its files until it has gone.
        for (int round = 0; round < 100 && killHolders(real) > 0; ++round) {
            const timespec pause = { 0, 10'000'000 };
            ::nanosleep(&pause, nullptr);
        }
    }
    RemoveTree(QByteArray::fromStdString(root));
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
    const pid_t program = ::getpid();
    const pid_t starter = ::fork();
    if (starter < 0)
        cannotIsolate("fork");
    if (starter == 0) {
        ::close(watch[1]);
        // The program's end as the kernel sees it: a pipe would stay open while any child forked
        // without an exec held its end. Opened while this is still the program's child, so the id
        // cannot have been taken by another process yet.
        const int ended = int(::syscall(SYS_pidfd_open, program, 0));
        const bool gone = ::getppid() != program;
        // The watcher is no descendant of the program and in no group of its, so that a kill of
        // the program's group or tree, as a harness's time-out does, does not reach it.
        const pid_t watcher = ::fork();
        if (watcher != 0)
            ::_exit(watcher < 0 ? EXIT_FAILURE : EXIT_SUCCESS);
        ::setsid();
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int standard = 0; nothing >= 0 && standard < 3; ++standard)
            ::dup2(nothing, standard);
        // Outlives an interrupt or a kill of the test program only until that has ended.
        for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
            std::signal(signal, SIG_IGN);
        if (!gone && ended >= 0) {
            pollfd end = { ended, POLLIN, 0 };
            while (::poll(&end, 1, -1) < 0 && errno == EINTR) { }
        } else if (!gone) {
            char byte;
            ssize_t got;
            do
                got = ::read(watch[0], &byte, 1);
            while (got > 0 || (got < 0 && errno == EINTR));
        }
        removeLeftBehind(root);
        ::_exit(0);
    }
    ::close(watch[0]);
    int started = 0;
    while (::waitpid(starter, &started, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(started) || WEXITSTATUS(started) != EXIT_SUCCESS)
        cannotIsolate("fork");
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
    // A case named Inside... is the other half of a test, which runs it in a program of its own with a
    // filter naming it: not a test of its own, so neither run nor listed (nor registered with CTest) else.
    if (GTEST_FLAG_GET(filter) == "*")
        GTEST_FLAG_SET(filter, "-*.Inside*");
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
