#pragma once

#include "framework/FolderItem.h"

#include <QString>

#include <QtGlobal>

class ZipEntry;

// Receives an archive's progress and failures. Setting `abort` asks the reporting operation to stop.
class ZipProgressNotifier
{
public:
    virtual ~ZipProgressNotifier() = default;

    // A writing operation failed on `item`.
    virtual void ZipFileError(const FolderItem &item, int code, const QString &message, bool &abort) = 0;
    // A folder walk is about to add `item`.
    virtual void ZipFileStarting(const FolderItem &item, bool &abort) = 0;
    // Progress of one entry in compressed bytes; `entry` is null for the directory reader's reports.
    virtual void ZipProgress(ZipEntry *entry, qint64 total, qint64 done, bool &abort) = 0;
};
