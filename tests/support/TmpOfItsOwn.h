#pragma once

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// For a process that the tests start: an empty /tmp of its own, root's and sticky as the real one,
// so that what it makes there never meets the user's own folders in /tmp. The test program's
// private folder stays where it is, seen through it. Without root the process first takes a user
// namespace of its own, in which the user is root.
//
// Made ready in the test, taken in the new process by Take() with system calls alone: QProcess runs
// its child modifier in a child that shares the test's memory, where an allocation, a sanitizer's
// interceptor or a large stack frame can break the test itself.
class TmpOfItsOwn
{
public:
    TmpOfItsOwn()
    {
        if (::geteuid() != 0) {
            m_uidMap = "0 " + std::to_string(::geteuid()) + " 1";
            m_gidMap = "0 " + std::to_string(::getegid()) + " 1";
        }
        const char *privateFolder = ::getenv("PAGELARK_TEST_PRIVATE_FOLDER");
        if (!privateFolder || std::strncmp(privateFolder, "/tmp/", 5) != 0)
            return;
        m_kept = privateFolder;
        // Each folder on the way under the new /tmp, then the folder itself.
        for (std::string::size_type slash = m_kept.find('/', 5); slash != std::string::npos;
             slash = m_kept.find('/', slash + 1))
            m_folders.push_back(m_kept.substr(0, slash));
        m_folders.push_back(m_kept);
    }
    TmpOfItsOwn(const TmpOfItsOwn &) = delete;
    TmpOfItsOwn &operator=(const TmpOfItsOwn &) = delete;

    // In the new process, before it has threads. Whether it has a /tmp of its own.
    bool Take() const
    {
        if (::geteuid() != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny", 4) ||
                !write("/proc/self/uid_map", m_uidMap.c_str(), m_uidMap.size()) ||
                !write("/proc/self/gid_map", m_gidMap.c_str(), m_gidMap.size()))
                return false;
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        // Opened in the new namespace, where it can be bound; reached through it once /tmp is covered.
        const int held = m_kept.empty() ? -1 : ::open(m_kept.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (!m_kept.empty() && held < 0)
            return false;
        bool taken = ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
        for (const std::string &folder : m_folders)
            taken = taken && ::mkdir(folder.c_str(), 0700) == 0;
        if (held >= 0) {
            char source[32] = "/proc/self/fd/";
            placeNumber(source + 14, held);
            taken = taken && ::mount(source, m_kept.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
            ::close(held);
        }
        return taken;
    }

private:
    // Writes the decimal digits of `number` (not negative) and a NUL at `at`, by hand: no library call.
    static void placeNumber(char *at, int number)
    {
        char digits[12];
        int count = 0;
        do {
            digits[count++] = char('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (count > 0)
            *at++ = digits[--count];
        *at = '\0';
    }

    static bool write(const char *file, const char *text, size_t size)
    {
        const int out = ::open(file, O_WRONLY | O_CLOEXEC);
        const bool written = out >= 0 && ::write(out, text, size) == ssize_t(size);
        if (out >= 0)
            ::close(out);
        return written;
    }

    std::string m_uidMap;
    std::string m_gidMap;
    std::string m_kept;
    std::vector<std::string> m_folders;
};
