// Preloaded into pure-ftpd when the tests run without root. Debian's pure-ftpd serves only as root: it
// chroots each login and switches the session to the login's user and groups. The fixture then starts it in
// a user namespace of its own, where the running user is root and no other id exists, and maps the login to
// the running user by its id outside. These calls make the switch to that id what it means there: the
// session stays the namespace's only user and gives up every capability, as the user has none outside.
#include <dlfcn.h>
#include <grp.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The id outside that is root inside; -1 unless the namespace maps exactly that one id.
long OutsideRoot(const char *map)
{
    FILE *file = ::fopen(map, "re");
    if (!file)
        return -1;
    long inside = -1, outside = -1, count = -1;
    const bool read = ::fscanf(file, "%ld %ld %ld", &inside, &outside, &count) == 3;
    char more = 0;
    const bool alone = read && ::fscanf(file, " %c", &more) != 1;
    ::fclose(file);
    return alone && inside == 0 && count == 1 ? outside : -1;
}

// Read as the server loads, since a session asks only after its chroot.
const long kOutsideUser = OutsideRoot("/proc/self/uid_map");
const long kOutsideGroup = OutsideRoot("/proc/self/gid_map");

bool IsRunningUser(uid_t uid)
{
    return kOutsideUser > 0 && uid == uid_t(kOutsideUser);
}

bool IsRunningGroup(gid_t gid)
{
    return kOutsideGroup > 0 && gid == gid_t(kOutsideGroup);
}

template<typename Function> Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int DropCapabilities()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] {};
    return int(::syscall(SYS_capset, &header, none));
}

} // namespace

extern "C" {

int setuid(uid_t uid)
{
    static const auto next = Next<int (*)(uid_t)>("setuid");
    if (!IsRunningUser(uid))
        return next(uid);
    return next(0) == 0 ? DropCapabilities() : -1;
}

int seteuid(uid_t uid)
{
    static const auto next = Next<int (*)(uid_t)>("seteuid");
    return next(IsRunningUser(uid) ? 0 : uid);
}

int setgid(gid_t gid)
{
    static const auto next = Next<int (*)(gid_t)>("setgid");
    return next(IsRunningGroup(gid) ? 0 : gid);
}

int setegid(gid_t gid)
{
    static const auto next = Next<int (*)(gid_t)>("setegid");
    return next(IsRunningGroup(gid) ? 0 : gid);
}

// A namespace made without root cannot set groups at all; its one group is the process's already.
int setgroups(size_t count, const gid_t *groups)
{
    static const auto next = Next<int (*)(size_t, const gid_t *)>("setgroups");
    bool own = count > 0;
    for (size_t i = 0; i < count && own; ++i)
        own = IsRunningGroup(groups[i]);
    return own ? 0 : next(count, groups);
}

int initgroups(const char *user, gid_t gid)
{
    static const auto next = Next<int (*)(const char *, gid_t)>("initgroups");
    return IsRunningGroup(gid) ? 0 : next(user, gid);
}

} // extern "C"
