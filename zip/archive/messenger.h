#pragma once

#include <QString>
#include <QVariant>

// Where the extraction worker sends its named messages (always on the main thread). The value is
// a text, a FolderItem, a QVariantMap progress record or an invalid QVariant (nil).
class messenger
{
public:
    virtual ~messenger() = default;
    virtual bool SendMessage(const QString &name, const QVariant &value) = 0;
};
