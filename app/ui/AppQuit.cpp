/*
 * Routes quit requests to a replaceable handler, or else to a queued quit on the application
 * object; the forced flag is kept separately and Request never consults it.
 */
#include "app/ui/AppQuit.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace AppQuit {

namespace {
std::function<void()> &handler()
{
    static std::function<void()> current;
    return current;
}

bool g_forced = false;
} // namespace

void Request()
{
    if (handler()) {
        handler()();
        return;
    }
    // Without an application object the request is dropped.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SetHandler(std::function<void()> newHandler)
{
    handler() = std::move(newHandler);
}

bool Forced()
{
    return g_forced;
}

void SetForced(bool forced)
{
    g_forced = forced;
}

} // namespace AppQuit
