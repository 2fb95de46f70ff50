#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit (windows closed, settings saved), whatever
// window or alert is open. Call once, after the application object exists.
namespace QuitSignals {

void Install();

// What a signal does: every open dialog is cancelled, later alerts are only logged, every window
// closes without asking, and the event loops end so that the quit order runs.
void QuitNow();

// Whether one of those signals came, read where no event loop runs (a start that waits for the
// running copy).
bool Received();

} // namespace QuitSignals
