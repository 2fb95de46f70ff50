#pragma once

// Connects the application's hooks to the first-launch, Report Issue, About and Preferences windows.
class QWidget;

namespace SecondaryWindows {

void InstallHooks();
// Places a window in the middle of the active window's screen (the main screen when none is active).
void CenterOnScreen(QWidget *window);

} // namespace SecondaryWindows
