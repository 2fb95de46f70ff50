#pragma once

#include <QString>
#include <QVariant>

// How the upload walk reports its steps to the connection that runs it and asks whether a local
// item may be left out. The connection owns the walk; the walk only refers back through this.
class messageSender
{
public:
    virtual ~messageSender() = default;
    // Reports answer false; "PreventPublishFile" answers whether the item stays on the server as it is.
    virtual bool SendMessage(const QString &message, const QVariant &a, const QVariant &b) = 0;
};

#include "framework/FolderItem.h"
#include "ftp/FTPListItem.h"

Q_DECLARE_METATYPE(FolderItem)
Q_DECLARE_METATYPE(FTPListItemPtr)
