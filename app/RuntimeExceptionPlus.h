#pragma once

#include "framework/RuntimeException.h"

#include <QString>
#include <QStringList>

// The error trail and the debug log.
namespace RuntimeExceptionPlus {

// Appends a breadcrumb (a line end and `location`) to the exception's trail and raises the same
// exception object again. Call it from the catch block that caught `error`.
[[noreturn]] void Cascade(RuntimeException &error, const QString &location);

// The trail of breadcrumbs, innermost first; "" for an exception that never passed Cascade.
QString stackTrace(const RuntimeException &error);
void setStackTrace(RuntimeException &error, const QString &trail);

// The exception's class name.
QString type(const RuntimeException &error);

// Writes to the system log and keeps the newest 201 messages, newest first.
void DebugLog(const QString &message);
QStringList DebugLogEntries();

} // namespace RuntimeExceptionPlus
