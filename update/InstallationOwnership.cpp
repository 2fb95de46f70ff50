#include "update/InstallationOwnership.h"

#include "app/FileCommands.h"
#include "framework/FileReading.h"
#include "framework/Text.h"
#include "update/UpdateInstallerTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

#ifndef PAGELARK_FILE_LIST
#define PAGELARK_FILE_LIST "share/pagelark/installed-files"
#endif
#ifndef PAGELARK_FOLDER_LIST
#define PAGELARK_FOLDER_LIST "share/pagelark/installed-folders"
#endif

using InstallationOwnership::FolderLook;

namespace {

// A list of more files than this is not one an install of ours writes.
constexpr qint64 kLongestFileList = qint64(4) << 20;

// A plain file of an installation, read whole without waiting on it: a pipe, a device or a link in
// its place is refused at once, as it would hold up the window's thread or lead elsewhere.
FileReading::Result ReadPlainFile(const QString &path, qint64 longest)
{
    return FileReading::ReadRegularFile(path, longest, QString(), FileReading::Links::NotFollowed);
}

// The files an install listed and every folder that holds one, by their names' bytes.
struct FileList
{
    QSet<QByteArray> files;
    QSet<QByteArray> folders;
};

enum class ListState { Read, Missing, Unreadable };

// `folder`'s list: missing, or unreadable with the reason when it cannot be read or is not a list
// an install writes (a line that is empty, absolute, or climbs out).
ListState ReadFileList(const QString &folder, FileList &list, QString &why)
{
    const FileReading::Result read =
        ReadPlainFile(folder + u'/' + InstallationOwnership::FileListPath(), kLongestFileList);
    const QByteArray &content = read.data;
    switch (read.status) {
    case FileReading::Result::Ok:
        break;
    case FileReading::Result::OpenFailed:
    case FileReading::Result::ReadFailed:
        if (read.errorNumber == ENOENT || read.errorNumber == ENOTDIR)
            return ListState::Missing;
        why = read.errorNumber == ELOOP ? UpdateInstallerTexts::kNotAPlainFile()
                                        : FileCommands::GetErrnoMsg(read.errorNumber);
        return ListState::Unreadable;
    case FileReading::Result::NotRegularFile:
    case FileReading::Result::OutsideFolder:
        why = UpdateInstallerTexts::kNotAPlainFile();
        return ListState::Unreadable;
    case FileReading::Result::TooLarge:
        why = UpdateInstallerTexts::kTooLongForAList();
        return ListState::Unreadable;
    }
    why = UpdateInstallerTexts::kNotAFileList();
    if (!content.endsWith('\n') || content.contains('\0'))
        return ListState::Unreadable;
    for (const QByteArray &path : content.chopped(1).split('\n')) {
        const QList<QByteArray> parts = path.split('/');
        if (path.isEmpty() || parts.contains(QByteArray()) || parts.contains(".") || parts.contains(".."))
            return ListState::Unreadable;
        list.files.insert(path);
        for (qsizetype at = path.lastIndexOf('/'); at > 0; at = path.lastIndexOf('/', at - 1))
            list.folders.insert(path.left(at));
    }
    why.clear();
    return ListState::Read;
}

// Whether the install of `folder` found a folder that holds its files there already, by its record
// of the folders it made: it went into a prefix that was in use. Not known (false) where its list
// does not name that record or the record cannot be read.
bool FoundFoldersThere(const QString &folder, const FileList &list)
{
    const QString record = QStringLiteral(PAGELARK_FOLDER_LIST);
    if (!list.files.contains(QFile::encodeName(record)))
        return false;
    const FileReading::Result read = ReadPlainFile(folder + u'/' + record, kLongestFileList);
    if (!read)
        return false;
    const QList<QByteArray> lines = read.data.split('\n');
    const QSet<QByteArray> made(lines.begin(), lines.end());
    if (made.contains("."))
        return false;
    return std::any_of(list.folders.begin(), list.folders.end(),
                       [&made](const QByteArray &each) { return !made.contains(each); });
}

// What a walk of an installation found: the items its list does not name, up to `most` (-1: all);
// or the first folder that could not be read whole.
struct Walk
{
    qsizetype most = 1;
    QList<QByteArray> foreign;
    bool unreadable = false;
    QByteArray folder; // relative; "" for the installation folder itself
    int error = 0;
};

// Depth first, in name order, through descriptors that never follow a link; a folder that the list
// does not name counts whole and is not entered. What cannot be looked at is not known to be the
// program's own: the walk stops there, as it does once `most` items are found (false then).
bool FindUnlisted(int parent, const QByteArray &name, const QByteArray &relative, const FileList &list, Walk &walk)
{
    const auto unreadable = [&walk](const QByteArray &folder, int error) {
        walk.unreadable = true;
        walk.folder = folder;
        walk.error = error;
        return false;
    };
    const int fd =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relative.isEmpty() ? 0 : O_NOFOLLOW));
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return unreadable(relative, error);
    }
    // Names stay the bytes they are: one that is not UTF-8 would not be found again once decoded.
    QList<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (const int error = errno) {
                ::closedir(dir);
                return unreadable(relative, error);
            }
            break;
        }
        const QByteArray each(entry->d_name);
        if (each != "." && each != "..")
            names << each;
    }
    std::sort(names.begin(), names.end());
    const auto found = [&walk](const QByteArray &item) {
        walk.foreign << item;
        return walk.most < 0 || walk.foreign.size() < walk.most;
    };
    bool goOn = true;
    for (qsizetype i = 0; goOn && i < names.size(); ++i) {
        const QByteArray &entry = names[i];
        const QByteArray item = relative.isEmpty() ? entry : relative + '/' + entry;
        struct stat st = {};
        if (::fstatat(::dirfd(dir), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            goOn = unreadable(relative, errno);
        else if (S_ISDIR(st.st_mode))
            goOn = list.folders.contains(item) ? FindUnlisted(::dirfd(dir), entry, item, list, walk) : found(item);
        else if (!(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || !list.files.contains(item))
            goOn = found(item);
    }
    ::closedir(dir);
    return goOn;
}

// Whether `relative` may be put into `root` without taking the place of anything: each folder on
// its way is a folder (not a link) or missing, and the item itself is missing.
bool PlaceIsFree(const QString &root, const QByteArray &relative)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> parts = relative.split('/');
    bool free = fd >= 0;
    for (qsizetype i = 0; fd >= 0 && i < parts.size(); ++i) {
        struct stat st = {};
        const QByteArray &part = parts[i];
        int next = -1;
        if (::fstatat(fd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            free = errno == ENOENT; // what is missing is made on the way
        else if (i + 1 < parts.size() && S_ISDIR(st.st_mode))
            free = (next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0;
        else
            free = false;
        ::close(fd);
        fd = next;
    }
    if (fd >= 0)
        ::close(fd);
    return free;
}

// Moves `relative` from `from` into `root` at the same place, making the folders on its way and
// never following a link nor taking the place of anything; 0 or the errno value of the failure.
int MoveInto(const QString &from, const QString &root, const QByteArray &relative)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        if (::mkdirat(fd, part.constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
    }
    if (fd < 0)
        return errno;
    const int moved = ::renameat2(AT_FDCWD, (QFile::encodeName(from) + '/' + relative).constData(), fd,
                                  parts.last().constData(), RENAME_NOREPLACE);
    const int error = moved == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

namespace InstallationOwnership {

QString FileListPath()
{
    return QStringLiteral(PAGELARK_FILE_LIST);
}

FolderLook LookAt(const QString &folder, qsizetype most)
{
    FolderLook look;
    FileList list;
    switch (ReadFileList(folder, list, look.why)) {
    case ListState::Missing:
        look.found = FolderLook::Found::NoList;
        return look;
    case ListState::Unreadable:
        look.found = FolderLook::Found::ListUnreadable;
        return look;
    case ListState::Read:
        break;
    }
    look.foldersWereThere = FoundFoldersThere(folder, list);
    Walk walk;
    walk.most = most;
    FindUnlisted(AT_FDCWD, QFile::encodeName(folder), QByteArray(), list, walk);
    if (walk.unreadable) {
        look.found = FolderLook::Found::Unreadable;
        look.unreadable = walk.folder.isEmpty() ? folder : folder + u'/' + Shown(walk.folder);
        look.why = FileCommands::GetErrnoMsg(walk.error);
    } else if (!walk.foreign.isEmpty()) {
        look.found = FolderLook::Found::Foreign;
        look.foreign = walk.foreign;
    }
    return look;
}

bool OnlyTheUsersItems(const QString &folder, const FolderLook &look)
{
    // What installs put at the top of a prefix such as /usr, /usr/local or ~/.local.
    static const QSet<QByteArray> prefixFolders { "bin",   "etc",     "games",  "include", "lib", "lib32",
                                                  "lib64", "libexec", "libx32", "local",   "man", "opt",
                                                  "sbin",  "share",   "src",    "state",   "usr", "var" };
    if (look.found != FolderLook::Found::Foreign)
        return false;
    // The folders the shared-folder advice names: telling a copy there to move there would say nothing.
    const QString cleaned = QDir::cleanPath(folder);
    if (cleaned == QDir::cleanPath(QDir::homePath() + u"/.local/opt/pagelark"_s) || cleaned == u"/opt/pagelark"_s)
        return true;
    // A prefix by its place: /, the home folder, ~/.local, /usr, /usr/local and their like.
    const QByteArray name = QFile::encodeName(QFileInfo(cleaned).fileName());
    if (cleaned == u"/"_s || cleaned == QDir::cleanPath(QDir::homePath()) || name == ".local" ||
        prefixFolders.contains(name))
        return false;
    // One its install went into while it held folders of its own, or one with more in it than a
    // user puts there, or a folder at its top that only a prefix has. Where an item lies below the
    // top tells nothing: the user's notes may be anywhere.
    if (look.foldersWereThere || look.foreign.size() >= kMostOwnFolderItems)
        return false;
    return std::none_of(look.foreign.begin(), look.foreign.end(),
                        [](const QByteArray &item) { return prefixFolders.contains(item); });
}

QString Shown(const QByteArray &name)
{
    QString shown;
    const auto escaped = [&shown](uchar byte) {
        shown += u"\\x"_s + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    };
    for (qsizetype at = 0; at < name.size();) {
        const uchar lead = uchar(name[at]);
        // The length of the sequence that `lead` starts (0: it starts none).
        const qsizetype length = lead < 0x80 ? 1
            : lead >= 0xC2 && lead < 0xE0    ? 2
            : lead >= 0xE0 && lead < 0xF0    ? 3
            : lead >= 0xF0 && lead < 0xF5    ? 4
                                             : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool whole = length > 0 && at + length <= name.size();
        for (qsizetype i = 1; whole && i < length; ++i) {
            const uchar next = uchar(name[at + i]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Too long a form of a smaller code point, or a surrogate, is no UTF-8 either.
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        whole = whole && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        // A control character would break the line it is shown in; a backslash of the name's own
        // would read as an escape.
        if (!whole || code < 0x20 || code == 0x7F || code == u'\\') {
            escaped(lead);
            ++at;
            continue;
        }
        shown += QString::fromUcs4(&code, 1);
        at += length;
    }
    return shown;
}

QString NamedItems(const QString &folder, const QList<QByteArray> &items)
{
    constexpr qsizetype kNamed = 5;
    QStringList named;
    for (qsizetype i = 0; i < items.size() && i < kNamed; ++i)
        named << u'"' + (folder.isEmpty() ? QString() : folder + u'/') + Shown(items[i]) + u'"';
    QString text = named.join(u", "_s);
    if (items.size() > kNamed)
        text += u' ' +
            Text::ReplacePlaceholders(UpdateInstallerTexts::kAndMore(), { QString::number(items.size() - kNamed) });
    return text;
}

LateItems MoveLateItems(const QString &installation, const QString &aside)
{
    LateItems late;
    const FolderLook look = LookAt(aside, -1);
    if (look.found == FolderLook::Found::Own)
        return late;
    late.settled = LateItems::Settled::Held;
    if (look.found != FolderLook::Found::Foreign) {
        const QString what =
            look.found == FolderLook::Found::Unreadable ? look.unreadable : aside + u'/' + FileListPath();
        late.message = Text::ReplacePlaceholders(
            UpdateInstallerTexts::kLateCheckHeld(),
            { u'"' + what + u"\": "_s + (look.why.isEmpty() ? FileCommands::GetErrnoMsg(ENOENT) : look.why), aside });
        return late;
    }
    late.named = NamedItems(installation, look.foreign);
    for (const QByteArray &item : look.foreign) {
        if (!PlaceIsFree(installation, item)) {
            late.settled = LateItems::Settled::Taken;
            late.taken = installation + u'/' + Shown(item);
            return late;
        }
    }
    for (qsizetype moved = 0; moved < look.foreign.size(); ++moved) {
        const int error = MoveInto(aside, installation, look.foreign[moved]);
        if (!error)
            continue;
        // Each is named where it is now: those moved in the new copy, the rest in the old one.
        if (moved == 0) {
            late.message = Text::ReplacePlaceholders(UpdateInstallerTexts::kLateItemsHeld(),
                                                     { late.named, FileCommands::GetErrnoMsg(error), aside });
        } else {
            late.message = Text::ReplacePlaceholders(UpdateInstallerTexts::kLateItemsPartlyHeld(),
                                                     { NamedItems(installation, look.foreign.first(moved)),
                                                       NamedItems(aside, look.foreign.sliced(moved)),
                                                       FileCommands::GetErrnoMsg(error), aside });
        }
        return late;
    }
    late.settled = LateItems::Settled::Kept;
    late.message = Text::ReplacePlaceholders(UpdateInstallerTexts::kLateItemsKept(), { late.named });
    return late;
}

QString TrashedLateItems(const QString &trashed)
{
    const FolderLook look = LookAt(trashed, -1);
    if (look.found != FolderLook::Found::Foreign)
        return {};
    if (look.foreign.size() == 1)
        return Text::ReplacePlaceholders(UpdateInstallerTexts::kLateItemTrashed(),
                                         { Shown(look.foreign[0]), trashed + u'/' + Shown(look.foreign[0]) });
    return Text::ReplacePlaceholders(UpdateInstallerTexts::kLateItemsTrashed(),
                                     { NamedItems(QString(), look.foreign), trashed });
}

} // namespace InstallationOwnership
