#pragma once

#include <QString>

#include <exception>
#include <functional>

// Keeps exceptions from crossing Qt's event loop: every slot, timer, socket and thread entry
// runs its body through Run, and whatever escapes goes to the one installed handler
// (the application's unhandled-exception event).
namespace EventGuard {

using Handler = std::function<void(std::exception_ptr)>;

// Installs the handler; an empty one restores the default, which only logs.
void SetUnhandledHandler(Handler handler);

// Hands the exception being handled to the installed handler. Call only inside a catch block.
void HandleCurrentException() noexcept;

// Text of an exception for logs: type and message.
QString Describe(const std::exception_ptr &error);

template<typename F> void Run(F &&body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (...) {
        HandleCurrentException();
    }
}

} // namespace EventGuard
