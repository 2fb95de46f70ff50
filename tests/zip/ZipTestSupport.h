#pragma once

#include "framework/FolderItem.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class ZipArchive;

namespace ZipTestSupport {

// Runs a program to its end; its exit code (-1 when it could not run). Output goes to `output`.
int run(const QString &program, const QStringList &arguments, const QString &workingFolder,
        QByteArray *output = nullptr, const QByteArray &input = {});

// Opens `path` as the installer does (read-only, UTF-8 names, AppleDouble merged).
bool open(ZipArchive &archive, const QString &path);

// Extracts every entry as the extraction worker does; the first failure's text, "" on success.
QString extractAll(ZipArchive &archive, const QString &folder);

// Every item below `folder`, by relative path: "f <mode> <bytes>", "d <mode>" or "l <target>".
QMap<QString, QByteArray> listing(const QString &folder);

// The items anywhere in `folder` (recursively), relative paths, sorted.
QStringList allItems(const QString &folder);

} // namespace ZipTestSupport
