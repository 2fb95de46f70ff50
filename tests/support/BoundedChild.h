#pragma once

#include <chrono>
#include <functional>
#include <optional>

// Runs `body` in a forked child and waits at most `limit` for it. The child's exit code, or nothing
// when it did not end in time (it is then killed) or died of a signal. For tests of code that must
// not block: a hang fails the test instead of the whole run.
std::optional<int> RunInBoundedChild(const std::function<int()> &body, std::chrono::milliseconds limit);
