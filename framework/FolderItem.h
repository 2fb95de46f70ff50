#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// A file or folder named by its absolute POSIX path, which need not exist. A default-made item is
// "nil": no item at all. Operations that fail set LastErrorCode to one of the error codes below.
class FolderItem
{
public:
    // File-item error codes, as the error texts know them.
    enum ErrorCode {
        NoError = 0,
        DestDoesNotExist = 100,
        FileNotFound = 101,
        AccessDenied = 102,
        NotEnoughMemory = 103,
        FileInUse = 104,
        InvalidName = 105,
    };
    // The code for an errno value; one without a file-item code becomes -(1000 + errno).
    static int ErrorCodeFromErrno(int errorNumber);

    FolderItem() = default;
    // A relative path is taken relative to the current folder; the path is cleaned ("a/../b" is "b").
    explicit FolderItem(const QString &path);

    bool IsNil() const { return m_path.isEmpty(); }
    const QString &Path() const { return m_path; }
    QString Name() const;

    // Nil for the root folder.
    FolderItem Parent() const;
    FolderItem Child(const QString &name) const;

    // True for an existing item, a dangling symbolic link included.
    bool Exists() const;
    bool IsFolder() const;
    // Exists and IsFolder in one look at the file system (two for a symbolic link).
    struct Presence
    {
        bool exists = false;
        bool folder = false;
    };
    Presence Look() const;
    bool IsSymLink() const;
    // Linux has no invisible flag: every item is visible (names starting with "." are the callers' test).
    bool Visible() const { return true; }
    qint64 Length() const;
    QDateTime ModificationDate() const;

    // The items in this folder, sorted by name; empty for a file or a missing folder.
    std::vector<FolderItem> Children() const;

    bool CreateAsFolder();
    bool Delete();
    int LastErrorCode() const { return m_lastError; }

    bool operator==(const FolderItem &other) const { return m_path == other.m_path; }

private:
    QString m_path;
    mutable int m_lastError = NoError;
};
