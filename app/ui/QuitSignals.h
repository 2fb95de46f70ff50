#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit (windows closed, settings saved), as if the
// user had chosen Quit. Call once, after the application object exists.
namespace QuitSignals {

void Install();
// A signal asked the program to quit (also before the event loop ran, when Qt's quit does nothing).
bool Received();

} // namespace QuitSignals
