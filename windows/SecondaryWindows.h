#pragma once

// Connects the application's hooks to the first-launch, Report Issue, About and Preferences windows.
namespace SecondaryWindows {

void InstallHooks();

} // namespace SecondaryWindows
