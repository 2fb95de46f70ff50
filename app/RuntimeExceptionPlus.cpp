#include "app/RuntimeExceptionPlus.h"

#include "framework/Text.h"

#include <QDebug>
#include <QMutex>

#include <exception>
#include <syslog.h>

namespace RuntimeExceptionPlus {

namespace {

constexpr int kDebugLogLimit = 201;

QMutex g_logMutex;
QStringList g_debugLog;

} // namespace

void Cascade(RuntimeException &error, const QString &location)
{
    // The trail lives in the exception object itself, so it goes wherever the object goes.
    error.SetTrail(error.Trail() + Text::EndOfLine + location);
    if (std::current_exception())
        throw; // the very object the caller caught
    error.Raise();
    std::terminate(); // not reached: Raise always throws, but the compiler cannot see through the virtual call
}

QString stackTrace(const RuntimeException &error)
{
    return error.Trail();
}

void setStackTrace(RuntimeException &error, const QString &trail)
{
    error.SetTrail(trail);
}

QString type(const RuntimeException &error)
{
    return error.TypeName();
}

void DebugLog(const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    ::syslog(LOG_USER | LOG_NOTICE, "%s", utf8.constData());
    qInfo().noquote() << message;

    QMutexLocker lock(&g_logMutex);
    g_debugLog.prepend(message);
    if (g_debugLog.size() > kDebugLogLimit)
        g_debugLog.resize(kDebugLogLimit);
}

QStringList DebugLogEntries()
{
    QMutexLocker lock(&g_logMutex);
    return g_debugLog;
}

} // namespace RuntimeExceptionPlus
