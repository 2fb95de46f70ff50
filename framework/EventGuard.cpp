/*
 * Hands an escaped exception to the installed handler, or logs its description when there is none.
 */
#include "framework/EventGuard.h"

#include "framework/RuntimeException.h"

#include <QDebug>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

QMutex g_mutex;
EventGuard::Handler g_handler;

} // namespace

namespace EventGuard {

void SetUnhandledHandler(Handler handler)
{
    QMutexLocker lock(&g_mutex);
    g_handler = std::move(handler);
}

QString Describe(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        // RuntimeException derives from std::exception, so it must be caught first to give its
        // type name and message, as in "IOException: text".
        std::rethrow_exception(error);
    } catch (const RuntimeException &e) {
        return e.TypeName() + u": "_s + e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

void HandleCurrentException() noexcept
{
    const std::exception_ptr error = std::current_exception();
    Handler handler;
    {
        // The handler is copied and the lock released before the call: the mutex is not recursive,
        // so a handler that calls SetUnhandledHandler would otherwise deadlock.
        QMutexLocker lock(&g_mutex);
        handler = g_handler;
    }
    try {
        if (handler)
            handler(error);
        else
            qCritical().noquote() << "Unhandled exception:" << Describe(error);
    } catch (...) {
        // The handler itself failed; there is no one left to tell but the log.
        qCritical().noquote() << "Unhandled exception in the exception handler:" << Describe(std::current_exception());
    }
}

} // namespace EventGuard
