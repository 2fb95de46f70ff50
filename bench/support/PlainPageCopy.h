#pragma once

#include "framework/SafeSave.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <stdexcept>

#include <unistd.h>

// The baseline of the page benchmarks: what any program must do to rewrite a page, a whole read and a
// safe save of the same bytes (flushed to disk or not, as the side it is compared with).
inline QByteArray PlainRead(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a page");
    return file.readAll();
}

inline SafeSave::Options PlainSaveOptions(bool flush)
{
    SafeSave::Options options;
    options.sync = flush;
    return options;
}

inline void PlainReadAndSave(const QString &path, bool flush)
{
    if (!SafeSave::WriteFile(path, PlainRead(path), PlainSaveOptions(flush)))
        throw std::runtime_error("cannot save a page");
}

// Writes what the set-up left in the page cache to disk before anything is timed: otherwise the
// first flush of the timed run waits for the whole generated site, and is charged to whichever
// side goes first.
inline void SettleDisk()
{
    ::sync();
}
