#pragma once

// Connects the application's hooks to the first-launch, Report Issue, About and Preferences windows.
class QWidget;

namespace SecondaryWindows {

void InstallHooks();
// Places a window in the middle of the active window's screen (the main screen when none is active).
void CenterOnScreen(QWidget *window);
// The small system font (11 points where the system font has 13) for a label's text.
void UseSmallFont(QWidget *control);

} // namespace SecondaryWindows
