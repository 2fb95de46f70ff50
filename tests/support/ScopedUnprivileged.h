#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// Permissions do not bind root: a test run as root checks them as the user "nobody" for the
// lifetime of the object (file system ids only, so the test keeps its other rights).
class ScopedUnprivileged
{
public:
    ScopedUnprivileged()
        : m_root(::geteuid() == 0)
    {
        if (m_root) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
    }
    ~ScopedUnprivileged()
    {
        if (m_root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    ScopedUnprivileged(const ScopedUnprivileged &) = delete;
    ScopedUnprivileged &operator=(const ScopedUnprivileged &) = delete;

private:
    bool m_root;
};
