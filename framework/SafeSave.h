#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

// Writes the user's files (pages, settings, favicon, extracted files) so that a failure never
// loses the old content: the data goes to a temporary file in the same folder, which is flushed
// to disk and then renamed over the target. An existing file keeps its permissions; a symbolic
// link at the target is replaced, never followed. A file the user may not write is refused.
namespace SafeSave {

struct Options
{
    // Permissions of a file that did not exist before; by default 0666 less the umask.
    std::optional<mode_t> newFileMode;
    // Also applied to an existing file (the settings file is kept private this way).
    bool forceMode = false;
    // Flush the data to disk before the rename. Callers that write many new files whose loss in a
    // crash costs nothing (an unpacked update, made again on the next try) may skip it.
    bool sync = true;
};

struct Result
{
    bool ok = false;
    int errorNumber = 0; // errno of the failing step
    QString error; // a short description for logs and alerts
    explicit operator bool() const { return ok; }
};

Result WriteFile(const QString &path, const QByteArray &data, const Options &options = {});

// The writer fills the device; returning false (or a failed write) abandons the save.
Result WriteWith(const QString &path, const std::function<bool(QIODevice &)> &writer, const Options &options = {});

} // namespace SafeSave
