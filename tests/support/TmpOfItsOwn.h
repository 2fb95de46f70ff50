#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// For a process that the tests start: an empty /tmp of its own, root's and sticky as the real one,
// so that what it makes there never meets the user's own folders in /tmp. What the process needs
// stays where it is, seen through it: the test program's private folder, its build tree (with the
// program the process may start) and the checkout that tree was made from (the sanitizers'
// suppressions). Without root the process first takes a user namespace of its own, in which the
// user is root.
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
        std::vector<std::string> kept;
        if (const char *privateFolder = ::getenv("PAGELARK_TEST_PRIVATE_FOLDER"))
            kept.push_back(privateFolder);
        const std::string build = buildTree();
        kept.push_back(build);
        kept.push_back(sourceTree(build));
        // Only what lies below /tmp, and a folder inside another is seen through that one.
        std::sort(kept.begin(), kept.end());
        for (const std::string &folder : kept) {
            if (folder.size() <= 5 || folder.compare(0, 5, "/tmp/") != 0 || m_kept.size() == kMostKept ||
                std::any_of(m_kept.begin(), m_kept.end(),
                            [&](const std::string &outer) { return folder == outer || within(folder, outer); }))
                continue;
            m_kept.push_back(folder);
            // Each folder on the way under the new /tmp (once), then the folder itself.
            for (std::string::size_type slash = folder.find('/', 5); slash != std::string::npos;
                 slash = folder.find('/', slash + 1))
                if (std::find(m_folders.begin(), m_folders.end(), folder.substr(0, slash)) == m_folders.end())
                    m_folders.push_back(folder.substr(0, slash));
            m_folders.push_back(folder);
        }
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
        // Opened in the new namespace, where they can be bound; reached through them once /tmp is covered.
        int held[kMostKept];
        size_t opened = 0;
        for (; opened < m_kept.size(); ++opened)
            if ((held[opened] = ::open(m_kept[opened].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0)
                break;
        bool taken = opened == m_kept.size() && ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
        for (const std::string &folder : m_folders)
            taken = taken && ::mkdir(folder.c_str(), 0700) == 0;
        for (size_t each = 0; each < opened; ++each) {
            char source[32] = "/proc/self/fd/";
            placeNumber(source + 14, held[each]);
            taken = taken && ::mount(source, m_kept[each].c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
            ::close(held[each]);
        }
        return taken;
    }

private:
    // The private folder, the build tree and the checkout.
    static constexpr size_t kMostKept = 3;

    static bool within(const std::string &folder, const std::string &outer)
    {
        return folder.size() > outer.size() && folder.compare(0, outer.size(), outer) == 0 &&
            folder[outer.size()] == '/';
    }

    static std::string realPath(const std::string &path)
    {
        char resolved[PATH_MAX];
        return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
    }

    // The nearest folder above this test program that holds a CMakeCache.txt; empty if none.
    static std::string buildTree()
    {
        std::string folder = realPath("/proc/self/exe");
        for (std::string::size_type slash; (slash = folder.rfind('/')) != std::string::npos && slash > 0;) {
            folder.resize(slash);
            if (::access((folder + "/CMakeCache.txt").c_str(), F_OK) == 0)
                return folder;
        }
        return {};
    }

    // The source folder that the build tree `build` was configured from; empty if unknown.
    static std::string sourceTree(const std::string &build)
    {
        static const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        std::ifstream cache(build.empty() ? std::string() : build + "/CMakeCache.txt");
        for (std::string line; std::getline(cache, line);)
            if (line.compare(0, key.size(), key) == 0)
                return realPath(line.substr(key.size()));
        return {};
    }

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
    std::vector<std::string> m_kept;
    std::vector<std::string> m_folders;
};
