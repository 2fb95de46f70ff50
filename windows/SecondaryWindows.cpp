#include "windows/SecondaryWindows.h"

#include "app/ui/AppShell.h"
#include "windows/AboutWindow.h"
#include "windows/WNDFirstLaunch.h"
#include "windows/WNDPreferences.h"
#include "windows/WNDReportIssue.h"

namespace SecondaryWindows {

void InstallHooks()
{
    AppShell::Windows &hooks = AppShell::Hooks();
    hooks.reportIssue = [](const RuntimeException &error, const QString &location) {
        WNDReportIssue window;
        window.askToSend(error, location);
    };
    hooks.firstLaunch = [] { WNDFirstLaunch::Instance()->ShowModal(); };
    hooks.about = [] { AboutWindow::Instance()->Show(false); };
    hooks.preferences = [] {
        WNDPreferences *window = WNDPreferences::Instance();
        window->show();
        window->raise();
        window->activateWindow();
    };
}

} // namespace SecondaryWindows
