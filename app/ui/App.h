#pragma once

#include "app/ui/AppShell.h"

#include <QApplication>

#include <memory>

class SingleInstance;

// The one application object. Its notify hands every exception that no handler took to
// Event_UnhandledException, so none crosses the event loop; the rest is its AppShell.
class App : public QApplication, public AppShell
{
    Q_OBJECT
public:
    App(int &argc, char **argv);
    ~App() override;
    Q_DISABLE_COPY(App)

    // The one App; null before it is made.
    static App *Instance();

    // Everything from the open step to the end of the quit order; the program's exit code. A start
    // while another copy runs on the same settings hands over to it and ends at once.
    int Run();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    // Released after the database closed (members go after the destructor's body).
    std::unique_ptr<SingleInstance> m_instance;
};
