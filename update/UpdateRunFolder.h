#pragma once

#include "framework/FolderItem.h"

#include <QString>

// A folder that one update run works in (its download, or its unpacking beside the installation).
// Each run gets a name of its own, and the run holds a lock on its folder for as long as it has it,
// so that the clean-up of another run, or of a later start, never removes it under the run. The
// folder stays when the object goes without Remove, for the next start to remove.
class UpdateRunFolder
{
public:
    // Marks a folder that the user was told to use: no clean-up removes it.
    static QString KeptMarker() { return QStringLiteral(".pagelark-kept"); }
    // Made in every run's folder as it is made: a folder without it was never ours, whatever its
    // name, and no clean-up touches it.
    static QString RunMarker() { return QStringLiteral(".pagelark-run"); }

    UpdateRunFolder() = default;
    ~UpdateRunFolder();
    UpdateRunFolder(UpdateRunFolder &&other) noexcept;
    UpdateRunFolder &operator=(UpdateRunFolder &&other) noexcept;
    UpdateRunFolder(const UpdateRunFolder &) = delete;
    UpdateRunFolder &operator=(const UpdateRunFolder &) = delete;

    // A new folder `prefix` followed by six letters or digits in `parent`, locked; nil on failure, with
    // errno telling why.
    static UpdateRunFolder Make(const QString &parent, const QString &prefix);

    bool IsNil() const { return m_path.isEmpty(); }
    FolderItem Folder() const { return IsNil() ? FolderItem() : FolderItem(m_path); }
    // Removes the folder with everything in it (links are removed, never followed) and lets it go.
    void Remove();
    // Leaves the folder to the user and lets it go.
    void Keep();

    // Removes what earlier runs left in `parent`: the folders named as Make names them with
    // `prefix` that belong to this user, hold the run marker, are held by no run and were not
    // kept. Returns how many.
    static int RemoveLeftovers(const QString &parent, const QString &prefix);
    // Whether `name` is one that Make gives with `prefix`.
    static bool IsRunName(const QString &name, const QString &prefix);

private:
    void release();

    QString m_path;
    int m_fd = -1;
};
