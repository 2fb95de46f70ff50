#pragma once

#include <functional>

// Asks the application to quit through its ordinary quit order, after the caller's step has
// finished. Tests install their own handler so that nothing quits under them.
namespace AppQuit {

void Request();
// An empty handler restores the default (a queued QCoreApplication::quit).
void SetHandler(std::function<void()> handler);

} // namespace AppQuit
