#pragma once

#include <QString>
#include <QVariant>

// Through which one window hands a named value back to the window that asked for it.
class MessageReceiver
{
public:
    virtual ~MessageReceiver() = default;
    virtual QVariant ReceiveMessage(const QString &name, const QVariant &value) = 0;
};
