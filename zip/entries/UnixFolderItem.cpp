/*
 * Gives a file item a cached lstat view and changes the item through POSIX calls. Queries call
 * update while m_needsUpdate is set, and only a successful lstat clears it, so a cleared flag also
 * means that the item was found. Calls that change the item set the flag again, which makes the
 * next query look at the disk. m_errno keeps the outcome for LastErrorCode.
 */
#include "zip/entries/UnixFolderItem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

UnixFolderItem::UnixFolderItem(const FolderItem &item)
    : FolderItem(item)
{
}

void UnixFolderItem::update()
{
    m_errno = 0;
    m_path = NativePath(*this);
    // A nil item has no path; stopping here avoids an lstat on an empty name.
    if (m_path.isEmpty()) {
        m_errno = ENOENT;
        return;
    }
    struct stat st = {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0) {
        // A missing item stays stale, so that every later query looks again.
        m_isSymlink = false;
        // A missing item is a normal answer, so ENOENT is not recorded; other failures, such as a
        // denied folder, are.
        if (errno != ENOENT)
            m_errno = errno;
        return;
    }
    m_mode = st.st_mode;
    m_isSymlink = S_ISLNK(st.st_mode);
    // Linux has no Finder aliases.
    if (!m_isSymlink)
        m_isAlias = false;
    m_needsUpdate = false;
}

bool UnixFolderItem::IsMacAlias()
{
    if (m_needsUpdate)
        update();
    return m_isAlias;
}

bool UnixFolderItem::IsSymlink()
{
    if (m_needsUpdate)
        update();
    return !m_needsUpdate && m_isSymlink;
}

bool UnixFolderItem::Present()
{
    if (m_needsUpdate)
        update();
    // update has just run if the flag was set, so a flag still set means that lstat found nothing.
    return !m_needsUpdate;
}

bool UnixFolderItem::IsRealFolder()
{
    if (m_needsUpdate)
        update();
    // The flag is tested first because m_mode may come from an earlier look at an item that has
    // since gone.
    return !m_needsUpdate && S_ISDIR(m_mode);
}

QString UnixFolderItem::UnixPath()
{
    if (m_needsUpdate)
        update();
    return m_path;
}

uint16_t UnixFolderItem::UnixStatMode()
{
    if (m_needsUpdate)
        update();
    // The type and permission bits fit in 16 bits: a plain file with mode 0644 gives 0100644.
    return uint16_t(m_mode);
}

void UnixFolderItem::SetUnixPermissions(uint16_t mode)
{
    if (m_needsUpdate)
        update();
    if (m_path.isEmpty())
        return;
    // Keeps only the read, write and execute bits, so 04755 becomes 0755.
    mode &= 0777;
    const QByteArray path = QFile::encodeName(m_path);
    int result = 0;
    if (!IsSymlink()) {
        result = ::fchmodat(AT_FDCWD, path.constData(), mode, AT_SYMLINK_NOFOLLOW);
        if (result != 0 && errno == ENOTSUP) {
            // Older C libraries refuse the flag altogether; the item was just seen not to be a link.
            result = ::chmod(path.constData(), mode);
        }
    }
    m_errno = result == 0 ? 0 : errno;
    // The cached mode is now out of date. The next query runs update, which resets m_errno, so
    // read LastErrorCode before asking anything else.
    m_needsUpdate = true;
}

void UnixFolderItem::CreateSymlink(const QByteArray &target)
{
    if (m_needsUpdate)
        update();
    if (m_path.isEmpty()) {
        m_errno = ENOENT;
        return;
    }
    // The target is stored byte for byte and need not exist. An item already at the path is not
    // replaced; the call then fails with EEXIST.
    m_errno = ::symlink(target.constData(), QFile::encodeName(m_path).constData()) == 0 ? 0 : errno;
    m_needsUpdate = true;
}

bool UnixFolderItem::Delete()
{
    bool gone;
    // IsSymlink also refreshes m_path if needed, so the unlink below has a current path.
    if (IsSymlink()) {
        gone = ::unlink(QFile::encodeName(m_path).constData()) == 0;
        m_errno = gone ? 0 : errno;
    } else {
        gone = FolderItem::Delete();
        m_errno = gone ? 0 : errno;
    }
    m_needsUpdate = true;
    return gone;
}

uint64_t UnixFolderItem::Length() const
{
    // A negative length would turn into a huge unsigned number, so it is raised to 0.
    return uint64_t(qMax<qint64>(0, FolderItem::Length()));
}

QString UnixFolderItem::NativePath(const FolderItem &item)
{
    // Paths here are absolute POSIX paths already; a nil item has none (never "/").
    return item.IsNil() ? QString() : item.Path();
}

int UnixFolderItem::errno_()
{
    return errno;
}

bool UnixFolderItem::SameFolderItem(const FolderItem &a, const FolderItem &b)
{
    if (&a == &b)
        return true;
    if (a.IsNil() || b.IsNil())
        return false;
    const FolderItem pa = a.Parent();
    const FolderItem pb = b.Parent();
    // An item without a parent has no folder to compare, so the paths must match exactly.
    if (pa.IsNil() || pb.IsNil())
        return a.Path() == b.Path();
    struct stat sa = {}, sb = {};
    // stat follows links, so one folder reached by two different paths still gives the same device
    // and inode. If either parent cannot be examined, the items count as different.
    if (::stat(QFile::encodeName(pa.Path()).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(pb.Path()).constData(), &sb) != 0)
        return false;
    // In the same folder, "Read.txt" and "read.TXT" count as the same item.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && a.Name().compare(b.Name(), Qt::CaseInsensitive) == 0;
}
