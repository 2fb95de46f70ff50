#pragma once

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// For a process that the tests start (after fork, before it has threads): an empty /tmp of its own,
// root's and sticky as the real one, so that what it makes there never meets the user's own folders
// in /tmp. The test program's private folder stays where it is, seen through it. Without root the
// process first takes a user namespace of its own, in which the user is root. Returns whether it
// has one.
inline bool TakeATmpOfItsOwn()
{
    const auto write = [](const char *file, const std::string &text) {
        const int out = ::open(file, O_WRONLY | O_CLOEXEC);
        const bool written = out >= 0 && ::write(out, text.data(), text.size()) == ssize_t(text.size());
        if (out >= 0)
            ::close(out);
        return written;
    };
    if (::geteuid() != 0) {
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny") ||
            !write("/proc/self/uid_map", "0 " + uid + " 1") || !write("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const char *privateFolder = ::getenv("PAGELARK_TEST_PRIVATE_FOLDER");
    const std::string kept = privateFolder && std::string(privateFolder).rfind("/tmp/", 0) == 0 ? privateFolder : "";
    const int held = kept.empty() ? -1 : ::open(kept.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!kept.empty() && held < 0)
        return false;
    bool taken = ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
    if (taken && held >= 0) {
        for (std::string::size_type slash = 4; taken && slash != std::string::npos;) {
            slash = kept.find('/', slash + 1);
            const std::string folder = kept.substr(0, slash);
            taken = ::mkdir(folder.c_str(), 0700) == 0;
        }
        const std::string source = "/proc/self/fd/" + std::to_string(held);
        taken = taken && ::mount(source.c_str(), kept.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    }
    if (held >= 0)
        ::close(held);
    return taken;
}
