#include "app/ui/App.h"
#include "app/ui/QuitSignals.h"
#include "framework/Alerts.h"
#include "framework/ui/MessageBoxAlerts.h"
#include "mainwindow/ui/WNDMain.h"
#include "update/ui/UpdateUI.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts with a long backtrace when it finds no display; say it in one line instead.
bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "Pagelark needs a graphical display (none found); without one, run it as: "
                     "xvfb-run pagelark\n");
        return EXIT_FAILURE;
    }
    int code = 0;
    {
        App app(argc, argv);
        Alerts::Install(std::make_shared<MessageBoxAlerts>());
        QuitSignals::Install();
        UpdateUI::Install();
        App::Hooks().makeMainWindow = [] {
            WNDMain *window = WNDMain::Instance();
            window->showHelpManual = [] { App::Instance()->ShowHelpManual(); };
        };
        code = app.Run();
    }
    Alerts::Install(nullptr);
    return code;
}
