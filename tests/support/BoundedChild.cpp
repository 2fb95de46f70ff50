/*
 * Forks, runs the body in the child and polls for its end until the deadline, so that a hanging
 * body costs a test only its time limit.
 */
#include "tests/support/BoundedChild.h"

#include "tests/support/EndsWithTheProgram.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::optional<int> RunInBoundedChild(const std::function<int()> &body, std::chrono::milliseconds limit)
{
    // Taken before the fork: asked later in the child, getppid() could already name another
    // process if the parent had ended.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        EndWithTheStarter(parent);
        int code = 99;
        try {
            code = body();
        } catch (...) {
            // An exception must not leave the forked child, or it would go on running the test
            // program; it becomes exit code 98.
            code = 98;
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // The kill is followed by a blocking waitpid, so no zombie remains.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}
