#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Servers and helpers that the tests start must not outlive the test program, also when it is
// killed: the kernel kills a child that asked for it when the thread that started it ends. So they
// are started from the main thread, which ends with the program. To be called in a child between
// its fork and its exec; the signal is kept across the exec (not by a set-user-ID program, nor a
// server that changes its user later). A child whose starter ended before it asked goes at once.
inline void EndWithTheStarter(pid_t starter)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != starter)
        ::_exit(127);
}

// The same for a program that `process` will start.
inline void EndsWithTheProgram(QProcess &process)
{
    process.setChildProcessModifier([starter = ::getpid()] { EndWithTheStarter(starter); });
}
