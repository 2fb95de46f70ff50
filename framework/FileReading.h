#pragma once

#include <QByteArray>
#include <QString>

// Reading files that come from outside (site folders, chosen files, the settings file) without
// being led astray: only regular files are read, never more than a cap whatever size the file
// system reports, and opening never waits for a writer (a FIFO or a device is refused at once).
namespace FileReading {

struct Result
{
    enum Status {
        Ok,
        OpenFailed, // errorNumber holds errno
        NotRegularFile, // a folder, FIFO, device or socket
        TooLarge, // more than the cap
        ReadFailed, // errorNumber holds errno
        OutsideFolder, // the file really lies outside the folder it must stay in
    };
    Status status = OpenFailed;
    int errorNumber = 0;
    QByteArray data;
    // A short English description for logs and alert details.
    QString error;
    explicit operator bool() const { return status == Ok; }
};

// Whether a link at the path itself leads to the file read, or counts as not a regular file.
enum class Links { Followed, NotFollowed };

// Reads the whole regular file at `path`, refusing it when it holds more than `maxBytes`. When
// `confinedTo` is given, the file opened must really (links resolved) lie inside that folder;
// the check is made on the opened file, so a link swapped in between cannot slip past it.
Result ReadRegularFile(const QString &path, qint64 maxBytes, const QString &confinedTo = {},
                       Links links = Links::Followed);

// The path with every symbolic link in its existing part resolved and "."/".." folded; a part
// that does not exist is kept as written. Empty for an empty or relative path.
QString RealPath(const QString &path);

// True when `path` lies inside `folder` (or is it) once links are resolved in both.
bool IsInsideFolder(const QString &path, const QString &folder);

} // namespace FileReading
