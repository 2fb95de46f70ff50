/*
 * Shows a stop alert and reports the chosen button as a number, and converts booleans and
 * four-character codes to and from integers.
 */
#include "app/MGlobals.h"

#include "framework/Alerts.h"

#include <QRegularExpression>

namespace MGlobals {

int MsgBox(const QString &text, int buttons, QObject *parent)
{
    // Texts come with carriage returns, line feeds or both as line ends.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // The pattern tries "\r\n" first, so that pair counts as one line end.
    const QStringList parts = text.split(lineEnd);

    AlertRequest request;
    request.message = parts.first();
    request.explanation = parts.last();
    request.icon = AlertIcon::Stop;
    request.showCancel = buttons > 0;
    request.parent = parent;
    switch (Alerts::Current().Show(request)) {
    case AlertButton::Action:
        return 6;
    case AlertButton::Cancel:
        return 7;
    default:
        return 0;
    }
}

int BoolToInt(bool value)
{
    return value ? 1 : 0;
}

bool IntToBool(qint64 value)
{
    return value == 1;
}

quint32 OSTypeToUInt(const QString &code)
{
    // Cut or zero-padded to four bytes: "AB" gives 0x41420000.
    const QByteArray bytes = code.toLatin1().leftJustified(4, '\0', true);
    quint32 value = 0;
    // The quint8 cast keeps bytes above 0x7F from being sign-extended over the higher ones.
    for (char byte : bytes)
        value = (value << 8) | quint8(byte);
    return value;
}

} // namespace MGlobals
