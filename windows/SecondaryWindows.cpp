#include "windows/SecondaryWindows.h"

#include "app/ui/AppShell.h"
#include "app/ui/AppQuit.h"
#include "windows/AboutWindow.h"
#include "windows/WNDFirstLaunch.h"
#include "windows/WNDPreferences.h"
#include "windows/WNDReportIssue.h"

#include <QApplication>
#include <QScreen>

namespace SecondaryWindows {

void CenterOnScreen(QWidget *window)
{
    const QWidget *active = QApplication::activeWindow();
    QScreen *screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void UseSmallFont(QWidget *control)
{
    QFont small = control->font();
    small.setPointSizeF(small.pointSizeF() * 11 / 13);
    control->setFont(small);
}

void InstallHooks()
{
    AppShell::Windows &hooks = AppShell::Hooks();
    hooks.reportIssue = [](const RuntimeException &error, const QString &location) {
        // An error that recurs while the report shows (a failing paint, say) is only logged: one
        // window at a time, not a stack of them.
        static bool showing = false;
        if (showing)
            return;
        showing = true;
        struct Done
        {
            ~Done() { showing = false; }
        } done;
        WNDReportIssue window;
        window.askToSend(error, location);
    };
    hooks.firstLaunch = [] {
        // Asked to quit while start-up ran (say, during an error report): no welcome any more.
        if (!AppQuit::Forced())
            WNDFirstLaunch::Instance()->ShowModal();
    };
    hooks.about = [] { AboutWindow::Instance()->Show(false); };
    hooks.preferences = [] {
        WNDPreferences *window = WNDPreferences::Instance();
        if (!window->isVisible())
            CenterOnScreen(window);
        window->show();
        window->raise();
        window->activateWindow();
    };
}

} // namespace SecondaryWindows
