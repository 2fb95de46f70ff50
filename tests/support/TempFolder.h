#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// A temporary folder for one test, removed afterwards with all it holds (see RemoveTree).
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    QString path() const { return m_dir.path(); }
    // The absolute path of `relative` inside the folder.
    QString file(const QString &relative) const;
    // Writes a file (making its folders) and returns its absolute path.
    QString write(const QString &relative, const QByteArray &content) const;
    QString makeFolder(const QString &relative) const;
    QByteArray read(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

// Removes `path` and everything below it, whatever the names (any bytes, not only UTF-8) and modes
// (folders of this user that a test made read-only are opened to it first). Links are removed,
// never followed; nothing outside, nor the mode of another user's entry, is changed, even when
// another user swaps entries below `path` as it goes. Returns whether nothing is left.
bool RemoveTree(const QByteArray &path);

// Called by RemoveTree each time it has looked at an entry (`name` in the folder `parent`), before
// it acts on it: the tests of the removal change the entry there as another program could.
extern std::function<void(int parent, const char *name)> RemoveTreeLookedAt;

// A place outside every TempFolder that the code under test makes (its fallback folder in /tmp,
// say): removed at the end of the scope unless it was there at the start.
class RemovedIfNew
{
public:
    explicit RemovedIfNew(const QString &path);
    ~RemovedIfNew();
    RemovedIfNew(const RemovedIfNew &) = delete;
    RemovedIfNew &operator=(const RemovedIfNew &) = delete;

private:
    QByteArray m_path;
    bool m_existed;
};
