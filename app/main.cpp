#include "framework/EventGuard.h"
#include "framework/ui/MessageBoxAlerts.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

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
        std::fprintf(stderr, "Pagelark needs a graphical display (none found); without one, run it as: "
                             "xvfb-run pagelark\n");
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagelark"));
    Alerts::Install(std::make_shared<MessageBoxAlerts>());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pagelark"));
    QMenu *file = window.menuBar()->addMenu(QObject::tr("&File"));
    file->addAction(QObject::tr("&Quit"), QKeySequence::Quit, &app, &QApplication::quit);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
