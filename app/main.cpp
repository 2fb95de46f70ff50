#include "app/ui/App.h"
#include "app/ui/QuitSignals.h"
#include "favicon/mFileTypes.h"
#include "framework/Alerts.h"
#include "framework/ui/MessageBoxAlerts.h"
#include "mainwindow/ui/WNDMain.h"
#include "update/ui/UpdateUI.h"
#include "windows/SecondaryWindows.h"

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
        // The file types of the open dialogs exist before the application object.
        mFileTypes::Initialize();
        App app(argc, argv);
        Alerts::Install(std::make_shared<MessageBoxAlerts>());
        QuitSignals::Install();
        SecondaryWindows::InstallHooks();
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
