#pragma once

#include "framework/FolderItem.h"

#include <QByteArray>

#include <cstdint>

// A file item with its POSIX view: lstat mode (a link is seen as a link, never followed),
// links made and removed as links, permissions set on the item itself.
// LastErrorCode carries the errno of the last failing call (0 after success).
class UnixFolderItem : public FolderItem
{
public:
    UnixFolderItem() = default;
    explicit UnixFolderItem(const FolderItem &item);

    bool IsMacAlias();
    bool IsSymlink();
    // Something (a link included) is at the item's path.
    bool Present();
    // A real folder (not a link to one).
    bool IsRealFolder();
    QString UnixPath();
    uint16_t UnixStatMode();
    uint16_t UnixPermissions() { return UnixStatMode() & 0xFFF; }
    // Applies mode AND 0777 (set-id and sticky bits are never set); links are left alone.
    void SetUnixPermissions(uint16_t mode);
    void CreateSymlink(const QByteArray &target);
    // Removes the item; a link itself, not its target.
    bool Delete();
    uint64_t Length() const;
    int LastErrorCode() const { return m_errno; }

    // The item's POSIX path; empty for a nil item.
    static QString NativePath(const FolderItem &item);
    static int errno_();
    // Same parent folder (device and inode) and the same name ignoring case.
    static bool SameFolderItem(const FolderItem &a, const FolderItem &b);
    static int32_t UpdateUnixPermissions(const FolderItem &, int32_t, int32_t) { return 0; }
    static int32_t UnixPermissions(const FolderItem &, int32_t &) { return 0; }

private:
    void update();

    bool m_isAlias = false;
    bool m_isSymlink = false;
    QString m_path;
    uint32_t m_mode = 0;
    bool m_needsUpdate = true;
    int m_errno = 0;
};
