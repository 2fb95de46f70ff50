#pragma once

#include <functional>

// Asks the application to quit through its ordinary quit order, after the caller's step has
// finished. Tests install their own handler so that nothing quits under them.
namespace AppQuit {

void Request();
// An empty handler restores the default (a queued QCoreApplication::quit).
void SetHandler(std::function<void()> handler);

// Set once the system has asked the program to end (log-out, shutdown): from then on no window
// may ask the user anything, since nobody will answer before the program is killed.
bool Forced();
void SetForced(bool forced);

} // namespace AppQuit
