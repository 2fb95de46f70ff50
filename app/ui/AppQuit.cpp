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
} // namespace

void Request()
{
    if (handler()) {
        handler()();
        return;
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SetHandler(std::function<void()> newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace AppQuit
