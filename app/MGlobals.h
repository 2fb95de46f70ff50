#pragma once

#include <QObject>
#include <QString>

namespace MGlobals {

// A stop alert whose headline is the text before the first line end and whose explanation is the
// text after the last one. Shown modally on `parent` (a window) or the application.
// Returns 6 for the action button, 7 for Cancel (shown when buttons > 0), 0 otherwise.
int MsgBox(const QString &text, int buttons, QObject *parent);

int BoolToInt(bool value);
// True only for exactly 1.
bool IntToBool(qint64 value);
// Four characters read as one big-endian number, the first in the most significant byte.
quint32 OSTypeToUInt(const QString &code);

} // namespace MGlobals
