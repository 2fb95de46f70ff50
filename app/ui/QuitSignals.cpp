#include "app/ui/QuitSignals.h"

#include "app/RuntimeExceptionPlus.h"
#include "app/ui/AppQuit.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace QuitSignals {

namespace {

int g_pipe[2] = { -1, -1 };
volatile std::sig_atomic_t g_received = 0;

extern "C" void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    g_received = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

// Once the system ends the program, alerts go to the log: nobody is there to answer them.
class LoggedAlerts : public Alerts
{
public:
    AlertButton Show(const AlertRequest &request) override
    {
        RuntimeExceptionPlus::DebugLog(u"Not shown while quitting: "_s + request.message +
                                       (request.explanation.isEmpty() ? QString() : u" "_s + request.explanation));
        return AlertButton::Cancel;
    }
};

} // namespace

void QuitNow()
{
    AppQuit::SetForced(true);
    Alerts::Install(std::make_shared<LoggedAlerts>());
    // Open dialogs (an alert, a progress window) are cancelled first; their callers go on as after
    // a Cancel, and every event loop ends below.
    for (int pass = 0; pass < 16; ++pass) {
        bool closed = false;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->isVisible()) {
                dialog->reject();
                closed = true;
            }
        }
        if (!closed)
            break;
    }
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

bool Received()
{
    return g_received != 0;
}

void Install()
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(g_pipe[1], &byte, 1);
        EventGuard::Run([] { QuitNow(); });
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

} // namespace QuitSignals
