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

// A save whose temporary file is written but not yet flushed and renamed over the target, so that
// the writing can be done ahead, on another thread. Dropping it removes the temporary file.
class Staged
{
public:
    Staged() = default;
    Staged(Staged &&other) noexcept;
    Staged &operator=(Staged &&other) noexcept;
    ~Staged();

    // The file the save replaces.
    const QString &Path() const { return m_path; }

private:
    friend Staged Stage(const QString &, const QByteArray &, const Options &);
    friend Staged StageWith(const QString &, const std::function<bool(QIODevice &)> &, const Options &);
    friend Result Commit(Staged &&staged);
    // The checks, the temporary file and its mode; `write` fills the open file (errno set when false).
    static Staged make(const QString &path, const Options &options, const std::function<bool(int fd)> &write);
    void abandon() noexcept;

    QString m_path;
    QByteArray m_temporary;
    int m_fd = -1;
    // The temporary file's folder, so that an abandoned file is removed even after the folder
    // was moved away (a site folder moved while its pages are saved).
    int m_folder = -1;
    bool m_sync = true;
    Result m_failure; // of the writing, given back by Commit
};

// Writes the temporary file of a save, with every check WriteFile makes before it.
Staged Stage(const QString &path, const QByteArray &data, const Options &options = {});
Staged StageWith(const QString &path, const std::function<bool(QIODevice &)> &writer, const Options &options = {});
// Flushes the staged file (as its options ask) and renames it over the target; a staging that
// failed gives its failure. An empty Staged is a failure too.
Result Commit(Staged &&staged);

// The writer fills the device; returning false (or a failed write) abandons the save.
Result WriteWith(const QString &path, const std::function<bool(QIODevice &)> &writer, const Options &options = {});

// Writes all of `data` to the descriptor, going on after interrupted and short writes; false, with
// errno set (EIO for a write that takes nothing), when it could not.
bool WriteAll(int fd, const QByteArray &data);

} // namespace SafeSave
