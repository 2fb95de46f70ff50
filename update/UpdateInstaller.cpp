#include "update/UpdateInstaller.h"

#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/UpdateTexts.h"
#include "framework/Alerts.h"
#include "framework/FileReading.h"
#include "framework/SealedCopy.h"
#include "update/Ed25519.h"
#include "update/MacPADVersionCheckSocket.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipThread.h"
#include "zip/entries/ZipEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

#ifndef PAGELARK_UPDATE_PUBLIC_KEY
#define PAGELARK_UPDATE_PUBLIC_KEY ""
#endif
#ifndef PAGELARK_FILE_LIST
#define PAGELARK_FILE_LIST "share/pagelark/installed-files"
#endif

namespace {

QString &Installed()
{
    static QString version;
    return version;
}

QByteArray &TestKey()
{
    static QByteArray key;
    return key;
}

// The feed's signature as bytes, or none with the reason.
std::optional<QByteArray> DecodedSignature(const QString &signatureBase64, QString &reason)
{
    if (signatureBase64.trimmed().isEmpty()) {
        reason = UpdateInstallerTexts::kSignatureMissing();
        return std::nullopt;
    }
    auto signature =
        QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature) {
        reason = UpdateInstallerTexts::kSignatureWrong();
        return std::nullopt;
    }
    return *signature;
}

// A sealed copy of the file once its maker's signature is found over all of it, or -1 with the
// reason. The check and the unpacking both read the copy, which nobody can change: the download
// itself may be written over in place (its descriptor keeps only another file from taking its
// place). The copy is made inside the kernel and the check maps it, so no buffer of the update's
// size is taken; its pages are shared memory, swappable, until the run ends.
int OpenSigned(const FolderItem &file, const QString &signatureBase64, QString &reason)
{
    const std::optional<QByteArray> signature = DecodedSignature(signatureBase64, reason);
    if (!signature)
        return -1;
    reason = UpdateInstallerTexts::kSignatureWrong();
    // Not blocking: a pipe in the download's place must not hold up the program.
    const int fd = ::open(QFile::encodeName(file.Path()).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > UpdateInstaller::kLargestUpdate ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    const int copy = SealedCopy::Make(fd, st.st_size);
    const int copyError = errno;
    ::close(fd);
    if (copy < 0) {
        // Cut short while it was copied: not the file that was signed.
        if (copyError != ENODATA)
            reason = UpdateInstallerTexts::kNoSealedCopy().replace(u"^0"_s,
                                                                   QString::fromLocal8Bit(std::strerror(copyError)));
        return -1;
    }
    if (!Ed25519::VerifyFile(copy, st.st_size, *signature, UpdateInstaller::PublicKey())) {
        ::close(copy);
        return -1;
    }
    reason.clear();
    return copy;
}

// 0, or the errno value of the failure.
int Rename(const QString &from, const QString &to)
{
    if (const auto &hook = UpdateInstaller::RenameForTests()) {
        if (const int error = hook(from, to))
            return error;
    }
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

QString ErrorText(int error)
{
    return FileCommands::GetFileSystemErrorMsg(FolderItem::ErrorCodeFromErrno(error));
}

// As this process may write it (its effective, file-system ids), not its real ones.
bool Writable(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// In a folder with the sticky bit only the owner of an item, or of the folder, may rename it.
bool Movable(const QString &item, const QString &folder)
{
    struct stat itemStat = {};
    struct stat folderStat = {};
    if (::lstat(QFile::encodeName(item).constData(), &itemStat) != 0 ||
        ::stat(QFile::encodeName(folder).constData(), &folderStat) != 0)
        return false;
    // The file-system id decides, as it does for the rename itself; asking with -1 changes nothing.
    const uid_t me = uid_t(::setfsuid(uid_t(-1)));
    return !(folderStat.st_mode & S_ISVTX) || me == 0 || itemStat.st_uid == me || folderStat.st_uid == me;
}

// A list of more files than this is not one an install of ours writes.
constexpr qint64 kLongestFileList = qint64(4) << 20;

// A plain file of an installation, read whole without waiting on it: a pipe, a device or a link in
// its place is refused at once, as it would hold up the window's thread or lead elsewhere.
FileReading::Result ReadPlainFile(const QString &path, qint64 longest)
{
    return FileReading::ReadRegularFile(path, longest, QString(), FileReading::Links::NotFollowed);
}

// The files an install listed and every folder that holds one.
struct FileList
{
    QSet<QString> files;
    QSet<QString> folders;
};

enum class ListState { Read, Missing, Unreadable };

// `folder`'s list: missing, or unreadable with the reason when it cannot be read or is not a list
// an install writes (a line that is empty, absolute, or climbs out).
ListState ReadFileList(const QString &folder, FileList &list, QString &why)
{
    const FileReading::Result read = ReadPlainFile(folder + u'/' + UpdateInstaller::FileListPath(), kLongestFileList);
    const QByteArray &content = read.data;
    switch (read.status) {
    case FileReading::Result::Ok:
        break;
    case FileReading::Result::OpenFailed:
    case FileReading::Result::ReadFailed:
        if (read.errorNumber == ENOENT || read.errorNumber == ENOTDIR)
            return ListState::Missing;
        why = read.errorNumber == ELOOP ? UpdateInstallerTexts::kNotAPlainFile() : ErrorText(read.errorNumber);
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
    for (const QByteArray &line : content.chopped(1).split('\n')) {
        const QString path = QString::fromUtf8(line);
        const QStringList parts = path.split(u'/');
        if (path.isEmpty() || parts.contains(QString()) || parts.contains(u"."_s) || parts.contains(u".."_s))
            return ListState::Unreadable;
        list.files.insert(path);
        for (qsizetype at = path.lastIndexOf(u'/'); at > 0; at = path.lastIndexOf(u'/', at - 1))
            list.folders.insert(path.left(at));
    }
    why.clear();
    return ListState::Read;
}

// What a walk of an installation found: the items its list does not name, up to `most` (-1: all);
// or the first folder that could not be read whole.
struct Walk
{
    qsizetype most = 1;
    QStringList foreign;
    bool unreadable = false;
    QString folder; // relative; "" for the installation folder itself
    int error = 0;
};

// Depth first, in name order, through descriptors that never follow a link; a folder that the list
// does not name counts whole and is not entered. What cannot be looked at is not known to be the
// program's own: the walk stops there, as it does once `most` items are found (false then).
bool FindUnlisted(int parent, const QByteArray &name, const QString &relative, const FileList &list, Walk &walk)
{
    const auto unreadable = [&walk](const QString &folder, int error) {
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
    QStringList names;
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
            names << QFile::decodeName(each);
    }
    names.sort();
    const auto found = [&walk](const QString &item) {
        walk.foreign << item;
        return walk.most < 0 || walk.foreign.size() < walk.most;
    };
    bool goOn = true;
    for (qsizetype i = 0; goOn && i < names.size(); ++i) {
        const QString item = relative.isEmpty() ? names[i] : relative + u'/' + names[i];
        const QByteArray entry = QFile::encodeName(names[i]);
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

// What a look at an installation folder found.
struct FolderLook
{
    enum class Found { Own, Foreign, Unreadable, NoList, ListUnreadable };
    Found found = Found::Own;
    QStringList foreign; // relative to the folder
    QString unreadable; // the folder that could not be read
    QString why; // why that folder, or the list, could not be read
};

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
    Walk walk;
    walk.most = most;
    FindUnlisted(AT_FDCWD, QFile::encodeName(folder), QString(), list, walk);
    if (walk.unreadable) {
        look.found = FolderLook::Found::Unreadable;
        look.unreadable = walk.folder.isEmpty() ? folder : folder + u'/' + walk.folder;
        look.why = ErrorText(walk.error);
    } else if (!walk.foreign.isEmpty()) {
        look.found = FolderLook::Found::Foreign;
        look.foreign = walk.foreign;
    }
    return look;
}

// The items for the user, as places in `folder`: the first few of them.
QString NamedItems(const QString &folder, const QStringList &items)
{
    constexpr qsizetype kNamed = 5;
    QStringList named;
    for (qsizetype i = 0; i < items.size() && i < kNamed; ++i)
        named << u'"' + folder + u'/' + items[i] + u'"';
    QString text = named.join(u", "_s);
    if (items.size() > kNamed)
        text += u' ' + UpdateInstallerTexts::kAndMore().replace(u"^0"_s, QString::number(items.size() - kNamed));
    return text;
}

// Whether `relative` may be put into `root` without taking the place of anything: each folder on
// its way is a folder (not a link) or missing, and the item itself is missing.
bool PlaceIsFree(const QString &root, const QString &relative)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QStringList parts = relative.split(u'/');
    bool free = fd >= 0;
    for (qsizetype i = 0; fd >= 0 && i < parts.size(); ++i) {
        struct stat st = {};
        const QByteArray part = QFile::encodeName(parts[i]);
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
int MoveInto(const QString &from, const QString &root, const QString &relative)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QStringList parts = relative.split(u'/');
    for (qsizetype i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const QByteArray part = QFile::encodeName(parts[i]);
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
    const int moved = ::renameat2(AT_FDCWD, QFile::encodeName(from + u'/' + relative).constData(), fd,
                                  QFile::encodeName(parts.last()).constData(), RENAME_NOREPLACE);
    const int error = moved == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// How the items that came into the old copy after its last check were dealt with: there were none;
// they are in the new copy; they stay in the old copy, which is kept beside; the old copy is back in
// place; or neither copy could be put back.
enum class Late { None, Kept, Held, Undone, Split };

// The old copy aside, nothing more comes into it by its old path: what its list does not name now
// came after the last check, and must not go to the Trash with it. It is put into the new copy at
// the same place, never over anything; where one has no place there, the swap is undone.
Late SettleLateItems(const QString &installation, const QString &unpacked, const QString &aside, QString &message)
{
    const FolderLook look = LookAt(aside, -1);
    if (look.found == FolderLook::Found::Own)
        return Late::None;
    if (look.found != FolderLook::Found::Foreign) {
        const QString what = look.found == FolderLook::Found::Unreadable
            ? look.unreadable
            : aside + u'/' + UpdateInstaller::FileListPath();
        message = UpdateInstallerTexts::kLateCheckHeld()
                      .replace(u"^0"_s, u'"' + what + u"\": "_s + (look.why.isEmpty() ? ErrorText(ENOENT) : look.why))
                      .replace(u"^1"_s, aside);
        return Late::Held;
    }
    const QString named = NamedItems(installation, look.foreign);
    QString taken;
    for (const QString &item : look.foreign) {
        if (!PlaceIsFree(installation, item)) {
            taken = installation + u'/' + item;
            break;
        }
    }
    if (taken.isEmpty()) {
        for (const QString &item : look.foreign) {
            if (const int error = MoveInto(aside, installation, item)) {
                message = UpdateInstallerTexts::kLateItemsHeld()
                              .replace(u"^0"_s, named)
                              .replace(u"^1"_s, ErrorText(error))
                              .replace(u"^2"_s, aside);
                return Late::Held;
            }
        }
        message = UpdateInstallerTexts::kLateItemsKept().replace(u"^0"_s, named);
        return Late::Kept;
    }
    const QString why = UpdateInstallerTexts::kNameTaken().replace(u"^0"_s, taken);
    if (const int error = Rename(installation, unpacked)) {
        message = UpdateInstallerTexts::kLateItemsHeld()
                      .replace(u"^0"_s, named)
                      .replace(u"^1"_s, why + u"; "_s + ErrorText(error))
                      .replace(u"^2"_s, aside);
        return Late::Held;
    }
    message = UpdateInstallerTexts::kLateItemsNotKept().replace(u"^0"_s, named).replace(u"^1"_s, why) + u' ';
    if (Rename(aside, installation) == 0) {
        message += UpdateInstallerTexts::kPreviousVersionBack();
        return Late::Undone;
    }
    message += UpdateInstallerTexts::kInstallationSplit()
                   .replace(u"^0"_s, installation)
                   .replace(u"^1"_s, aside)
                   .replace(u"^2"_s, unpacked);
    RuntimeExceptionPlus::DebugLog(message);
    return Late::Split;
}

// The path with its links resolved as far as it exists; the rest as written.
QString Resolved(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype at = existing.lastIndexOf(u'/');
        if (at < 0)
            return QDir::cleanPath(path);
        rest = existing.mid(at) + rest;
        existing = existing.left(at);
    }
    const QString canonical = QFileInfo(existing.isEmpty() ? u"/"_s : existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

bool IsInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

// The worker of one installation: it stops at its next progress report once asked (Cancel, quit).
class InstallWorker : public ZipThread
{
public:
    void RequestStop() { m_stop = true; }
    void ZipProgress(ZipEntry *entry, qint64 total, qint64 done, bool &abort) override
    {
        ZipThread::ZipProgress(entry, total, done, abort);
        if (done == total && !m_stop) {
            if (const auto &hook = UpdateInstaller::UnpackedFileForTests())
                hook(m_stop);
        }
        if (m_stop)
            abort = true;
    }

private:
    std::atomic<bool> m_stop { false };
};

// What one package manager's answer says of the path asked.
struct Answer
{
    enum class Said { NotOwned, Owned, Unclear };
    Said said = Said::Unclear;
    QString packages;
};

QList<QByteArray> LinesOf(const QByteArray &output)
{
    QList<QByteArray> lines = output.split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// A name as Debian's policy allows it, with an architecture where dpkg adds one.
bool IsDebianPackage(const QByteArray &name)
{
    static const QRegularExpression form(u"\\A[a-z0-9][a-z0-9+.-]+(:[a-z0-9][a-z0-9-]*)?\\z"_s);
    return form.match(QString::fromLatin1(name)).hasMatch();
}

bool IsRpmPackage(const QByteArray &name)
{
    static const QRegularExpression form(u"\\A[A-Za-z0-9][A-Za-z0-9._+-]*\\z"_s);
    return name.size() <= 255 && form.match(QString::fromLatin1(name)).hasMatch();
}

// dpkg-query -S takes a shell pattern: escaped, it matches only the path as written.
QByteArray DpkgPattern(const QByteArray &path)
{
    QByteArray pattern;
    for (const char c : path) {
        if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// dpkg-query -S: "package[, package...]: path" for each owner, beside "diversion by ..." lines
// (diversions own nothing); exit 1 and "no path found" when it knows no such path. Only owners of
// the very path asked count, and only names that are package names.
Answer ReadDpkgAnswer(const QByteArray &path, const QByteArray &pattern, int code, const QByteArray &out,
                      const QByteArray &err)
{
    const QList<QByteArray> lines = LinesOf(out);
    if (code == 1) {
        const QByteArray notFound = "dpkg-query: no path found matching pattern " + pattern;
        return { lines.isEmpty() && LinesOf(err).contains(notFound) ? Answer::Said::NotOwned : Answer::Said::Unclear,
                 {} };
    }
    if (code != 0)
        return {};
    QStringList packages;
    for (const QByteArray &line : lines) {
        if (line.startsWith("diversion by ") || line.startsWith("local diversion "))
            continue;
        const qsizetype colon = line.indexOf(": ");
        if (colon < 0 || line.mid(colon + 2) != path)
            return {};
        for (const QByteArray &name : line.left(colon).split(',')) {
            const QByteArray trimmed = name.trimmed();
            if (!IsDebianPackage(trimmed))
                return {};
            packages << QString::fromLatin1(trimmed);
        }
    }
    if (packages.isEmpty())
        return {};
    return { Answer::Said::Owned, packages.join(u", "_s) };
}

// rpm -qf with the name alone for a format: one name for each owner; exit 1 and "file ... is not
// owned by any package" for a path no package holds. rpm looks the path up as it is given.
Answer ReadRpmAnswer(const QByteArray &path, int code, const QByteArray &out)
{
    const QList<QByteArray> lines = LinesOf(out);
    if (code == 1) {
        const bool notOwned = lines == QList<QByteArray> { "file " + path + " is not owned by any package" };
        return { notOwned ? Answer::Said::NotOwned : Answer::Said::Unclear, {} };
    }
    if (code != 0 || lines.isEmpty())
        return {};
    QStringList packages;
    for (const QByteArray &name : lines) {
        if (!IsRpmPackage(name))
            return {};
        packages << QString::fromLatin1(name);
    }
    return { Answer::Said::Owned, packages.join(u", "_s) };
}

// The spellings of `path` that name the same file through the system's links from / into /usr
// (/bin to /usr/bin and so on): a package may list its file under either.
QStringList MergedUsrSpellings(const QString &path)
{
    static const QStringList tops { u"bin"_s, u"sbin"_s, u"lib"_s, u"lib32"_s, u"lib64"_s, u"libx32"_s };
    QStringList spellings;
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return spellings;
    for (const QString &top : tops) {
        const QString plain = u'/' + top + u'/';
        const QString underUsr = u"/usr"_s + plain;
        QString other;
        if (path.startsWith(underUsr))
            other = plain + path.mid(underUsr.size());
        else if (path.startsWith(plain))
            other = underUsr + path.mid(plain.size());
        if (!other.isEmpty() && QFileInfo(other).canonicalFilePath() == file)
            spellings << other;
    }
    return spellings;
}

// Asks the package managers one after another through the event loop, so that the window's thread
// never waits on them. A tool that is missing owns nothing; an answer that does not say (a failure,
// another path, no package, more than a short answer) leaves the copy unknown, and one that takes
// too long stops the questions with no answer. Each tool runs in a process group of its own, which
// is ended with it: whatever the tool started goes too, and nothing of it outlives the question.
class PackageQuery : public QObject
{
public:
    using Done = std::function<void(const UpdateInstaller::PackageOwner &)>;

    PackageQuery(const QStringList &paths, QObject *context, Done done)
        : QObject(context)
        , m_done(std::move(done))
    {
        for (const QString &path : paths) {
            const QByteArray bytes = QFile::encodeName(path);
            const QByteArray pattern = DpkgPattern(bytes);
            m_questions.append({ u"dpkg-query"_s, bytes, pattern, { u"-S"_s, u"--"_s, QFile::decodeName(pattern) } });
            m_questions.append({ u"rpm"_s, bytes, {}, { u"-qf"_s, u"--qf"_s, u"%{NAME}\\n"_s, u"--"_s, path } });
        }
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        // Answers in the one language they are read in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LC_ALL"_s, u"C"_s);
        m_process.setProcessEnvironment(environment);
        // Each output is taken as it comes and kept short, however much the tool writes.
        connect(&m_process, &QProcess::readyReadStandardOutput, this,
                [this] { take(m_out, m_process.readAllStandardOutput()); });
        connect(&m_process, &QProcess::readyReadStandardError, this,
                [this] { take(m_err, m_process.readAllStandardError()); });
        connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            // The tool has ended; what it left running in the background ends now.
            endGroup();
            take(m_out, m_process.readAllStandardOutput());
            take(m_err, m_process.readAllStandardError());
            Answer answer;
            if (status == QProcess::NormalExit && !m_tooLong)
                answer = m_question.tool == u"rpm"_s
                    ? ReadRpmAnswer(m_question.path, code, m_out)
                    : ReadDpkgAnswer(m_question.path, m_question.pattern, code, m_out, m_err);
            if (answer.said == Answer::Said::Owned) {
                conclude({ UpdateInstaller::PackageOwner::Kind::Package, answer.packages });
                return;
            }
            if (answer.said == Answer::Said::Unclear && m_unclear.isEmpty())
                m_unclear = m_question.tool;
            next();
        });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                next();
        });
        m_limit.setSingleShot(true);
        m_limit.setTimerType(Qt::PreciseTimer);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            endGroup();
            m_process.kill();
            conclude({ UpdateInstaller::PackageOwner::Kind::NoAnswer, m_question.tool });
        });
        m_limit.start(UpdateInstaller::kPackageQueryLimitMs);
        // The quit may come before the context goes: nothing more is asked or answered then.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { abandon(); });
        QTimer::singleShot(0, this, [this] { next(); });
    }
    ~PackageQuery() override
    {
        endGroup();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

private:
    struct Question
    {
        QString tool;
        QByteArray path;
        QByteArray pattern;
        QStringList arguments;
    };

    void take(QByteArray &kept, const QByteArray &more)
    {
        if (m_tooLong || more.isEmpty())
            return;
        if (kept.size() + more.size() > UpdateInstaller::kLongestPackageAnswer) {
            m_tooLong = true;
            kept.clear();
            endGroup();
            m_process.kill();
            return;
        }
        kept += more;
    }

    void next()
    {
        while (!m_questions.isEmpty()) {
            m_question = m_questions.takeFirst();
            const QString program = QStandardPaths::findExecutable(m_question.tool);
            if (program.isEmpty())
                continue;
            m_out.clear();
            m_err.clear();
            m_tooLong = false;
            m_process.start(program, m_question.arguments);
            const qint64 pid = m_process.processId();
            if (pid > 0) {
                // Also here, so that the group exists whichever of the two runs first.
                ::setpgid(pid_t(pid), pid_t(pid));
                m_group = pid_t(pid);
            }
            return;
        }
        if (m_unclear.isEmpty())
            conclude({});
        else
            conclude({ UpdateInstaller::PackageOwner::Kind::Unclear, m_unclear });
    }

    // Kills the process group of the tool that ran last, once: its id may be given again after that.
    void endGroup()
    {
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
        m_group = 0;
    }

    void abandon()
    {
        m_done = nullptr;
        m_limit.stop();
        m_questions.clear();
        m_process.disconnect(this);
        endGroup();
        m_process.kill();
    }

    void conclude(const UpdateInstaller::PackageOwner &owner)
    {
        if (!m_done)
            return;
        m_limit.stop();
        m_process.disconnect(this);
        // Called from the context's own turn of the event loop, so that it may delete itself, and
        // this query with it, while no signal of the query's is being delivered.
        QMetaObject::invokeMethod(
            parent(), [done = std::move(m_done), owner] { done(owner); }, Qt::QueuedConnection);
        m_done = nullptr;
        deleteLater();
    }

    Done m_done;
    QList<Question> m_questions;
    Question m_question;
    QByteArray m_out;
    QByteArray m_err;
    bool m_tooLong = false;
    // The first tool whose answer did not say.
    QString m_unclear;
    QProcess m_process;
    // The tool's process group (its process id), until it has been ended.
    pid_t m_group = 0;
    QTimer m_limit;
};

} // namespace

QString UpdateInstaller::DisplayName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? u"Pagelark"_s : name;
}

UpdateInstaller::UpdateInstaller(const FolderItem &installation, QObject *parent)
    : QObject(parent)
    , m_installation(installation)
{
    // The event loop ends before the worker could report: what it made goes now.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { Abandon(); });
}

UpdateInstaller::~UpdateInstaller()
{
    Abandon();
}

void UpdateInstaller::RemoveWhenDone(UpdateRunFolder download)
{
    m_download = std::move(download);
}

void UpdateInstaller::Cancel()
{
    m_cancelled = true;
    stopWorker();
    // Still asking the package managers: nothing is unpacked, and the run ends at once.
    if (m_asking) {
        delete m_asking;
        QTimer::singleShot(0, this, [this] {
            if (m_running)
                finish(false, QString());
        });
    }
}

void UpdateInstaller::Abandon()
{
    m_cancelled = true;
    delete m_asking;
    stopWorker();
    // The worker writes into the staging folder until it has stopped.
    if (m_worker)
        m_worker->wait();
    m_running = false;
    removeWhatThisRunMade();
}

void UpdateInstaller::stopWorker()
{
    if (auto *worker = dynamic_cast<InstallWorker *>(m_worker.data()))
        worker->RequestStop();
}

void UpdateInstaller::removeWhatThisRunMade()
{
    m_staging.Remove();
    m_download.Remove();
}

QByteArray UpdateInstaller::PublicKey()
{
    if (!TestKey().isEmpty())
        return TestKey();
    return QByteArray::fromBase64(QByteArrayLiteral(PAGELARK_UPDATE_PUBLIC_KEY));
}

void UpdateInstaller::SetPublicKeyForTests(const QByteArray &rawKey)
{
    TestKey() = rawKey;
}

QString UpdateInstaller::InstalledThisRun()
{
    return Installed();
}

bool UpdateInstaller::TellInstalledThisRun(QObject *parent)
{
    if (Installed().isEmpty())
        return false;
    Alerts::Inform(UpdateInstallerTexts::kInstalled().replace(u"^0"_s, DisplayName()).replace(u"^1"_s, Installed()),
                   UpdateInstallerTexts::kRelaunchToUse().replace(u"^0"_s, DisplayName()), AlertIcon::Note, parent);
    return true;
}

void UpdateInstaller::SetInstalledForTests(const QString &version)
{
    Installed() = version;
}

std::function<int(const QString &, const QString &)> &UpdateInstaller::RenameForTests()
{
    static std::function<int(const QString &, const QString &)> hook;
    return hook;
}

std::function<void(const std::atomic<bool> &)> &UpdateInstaller::UnpackedFileForTests()
{
    static std::function<void(const std::atomic<bool> &)> hook;
    return hook;
}

bool UpdateInstaller::VerifySignature(const FolderItem &file, const QString &signatureBase64, QString &reason)
{
    const int fd = OpenSigned(file, signatureBase64, reason);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool UpdateInstaller::VerifySignature(const QByteArray &data, const QString &signatureBase64, QString &reason)
{
    const std::optional<QByteArray> signature = DecodedSignature(signatureBase64, reason);
    if (!signature)
        return false;
    if (data.size() > kLargestUpdate || !Ed25519::Verify(data.constData(), data.size(), *signature, PublicKey())) {
        reason = UpdateInstallerTexts::kSignatureWrong();
        return false;
    }
    return true;
}

QString UpdateInstaller::FileListPath()
{
    return QStringLiteral(PAGELARK_FILE_LIST);
}

bool UpdateInstaller::FindForeignItem(const QString &folder, QString &foreign)
{
    const FolderLook look = LookAt(folder, 1);
    foreign = look.foreign.value(0);
    return look.found == FolderLook::Found::Own || look.found == FolderLook::Found::Foreign;
}

QString UpdateInstaller::TrashInside(const QString &folder)
{
    // The places the desktop's Trash rules allow: the user's own, and the volume's for this user.
    const QString uid = QString::number(::geteuid());
    const QString volume = QStorageInfo(folder).rootPath();
    QStringList trashes { QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_s };
    if (!volume.isEmpty())
        trashes << volume + u"/.Trash/"_s + uid << volume + u"/.Trash-"_s + uid;
    const QString plain = QDir::cleanPath(folder);
    const QString resolved = Resolved(folder);
    for (const QString &trash : trashes) {
        const QString place = QDir::cleanPath(trash);
        if (IsInside(place, plain) || IsInside(Resolved(place), resolved))
            return place;
    }
    return {};
}

bool UpdateInstaller::InstallsInPlace(const FolderItem &installation, QString &reason)
{
    reason.clear();
    const auto say = [&reason](QString text, const QString &what) {
        reason = text.replace(u"^0"_s, DisplayName()).replace(u"^1"_s, what);
        return false;
    };
    if (installation.IsNil() || installation.Parent().IsNil())
        return say(UpdateInstallerTexts::kNotAnInstallation(), ProgramPath());
    const QString program = installation.Path() + u'/' + ProgramPath();
    if (!QFileInfo(program).isFile())
        return say(UpdateInstallerTexts::kNotAnInstallation(), program);
    const QString parent = installation.Parent().Path();
    // Only a folder of Pagelark's own is replaced, as a whole: never one that holds anything its
    // install did not list (a shared prefix such as ~/.local or /usr/local, a build folder, the
    // user's data), even for a user who may write there.
    const FolderLook look = LookAt(installation.Path(), 1);
    switch (look.found) {
    case FolderLook::Found::Own:
        break;
    case FolderLook::Found::Foreign:
        return say(UpdateInstallerTexts::kSharedFolder().replace(u"^2"_s, installation.Path() + u'/' + look.foreign[0]),
                   installation.Path());
    case FolderLook::Found::Unreadable:
        return say(
            UpdateInstallerTexts::kFolderNotReadable().replace(u"^2"_s, look.unreadable).replace(u"^3"_s, look.why),
            installation.Path());
    case FolderLook::Found::NoList:
        return say(UpdateInstallerTexts::kNoFileList(), installation.Path());
    case FolderLook::Found::ListUnreadable:
        return say(UpdateInstallerTexts::kFileListUnreadable()
                       .replace(u"^2"_s, installation.Path() + u'/' + FileListPath())
                       .replace(u"^3"_s, look.why),
                   installation.Path());
    }
    QString blocked;
    QString text;
    if (!Writable(installation.Path())) {
        blocked = installation.Path();
        text = UpdateInstallerTexts::kFolderNotWritable();
    } else if (!Writable(parent)) {
        blocked = parent;
        text = UpdateInstallerTexts::kFolderNotWritable();
    } else if (!Movable(installation.Path(), parent)) {
        blocked = installation.Path();
        text = UpdateInstallerTexts::kFolderNotMovable();
    } else {
        return true;
    }
    return say(text, blocked);
}

void UpdateInstaller::AskOwningPackage(const QString &path, QObject *context,
                                       std::function<void(const PackageOwner &)> done)
{
    // The package lists its file under one spelling: the path as given, where links lead, and either
    // of them with or without /usr where / links into it.
    QStringList paths;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString &each : { QDir::cleanPath(path), canonical }) {
        if (each.isEmpty())
            continue;
        for (const QString &spelling : QStringList { each } + MergedUsrSpellings(each)) {
            if (!paths.contains(spelling))
                paths << spelling;
        }
    }
    new PackageQuery(paths, context, std::move(done));
}

void UpdateInstaller::AskReplaceable(const FolderItem &installation, QObject *context,
                                     std::function<void(const QString &)> done)
{
    QString reason;
    InstallsInPlace(installation, reason);
    const QString program = installation.IsNil() ? QString() : installation.Path() + u'/' + ProgramPath();
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done), reason] { done(reason); }, Qt::QueuedConnection);
        return;
    }
    // A package manager's copy is updated by it alone, even where this user may write it; where the
    // folders already refuse, its answer only names the true reason.
    const auto answer = [done = std::move(done), reason, folder = installation.Path()](const PackageOwner &owner) {
        if (owner.kind == PackageOwner::Kind::Package) {
            done(UpdateInstallerTexts::kSystemPackage()
                     .replace(u"^0"_s, DisplayName())
                     .replace(u"^1"_s, owner.name)
                     .replace(u"^2"_s, folder));
            return;
        }
        // Unknown is refused: replacing a package's copy damages the system's record of it, while a
        // refusal costs only a download by hand.
        if (reason.isEmpty() && owner.kind == PackageOwner::Kind::NoAnswer) {
            done(UpdateInstallerTexts::kPackageManagerSilent()
                     .replace(u"^0"_s, DisplayName())
                     .replace(u"^1"_s, folder)
                     .replace(u"^2"_s, owner.name)
                     .replace(u"^3"_s, QString::number(kPackageQueryLimitMs / 1000)));
            return;
        }
        if (reason.isEmpty() && owner.kind == PackageOwner::Kind::Unclear) {
            done(UpdateInstallerTexts::kPackageManagerUnclear()
                     .replace(u"^0"_s, DisplayName())
                     .replace(u"^1"_s, folder)
                     .replace(u"^2"_s, owner.name));
            return;
        }
        done(reason);
    };
    AskOwningPackage(program, context, answer);
}

QString UpdateInstaller::SingleTopFolder(const ZipArchive &archive, QString &reason)
{
    reason = UpdateInstallerTexts::kNotOneFolder();
    QString top;
    const int count = archive.EntryCount();
    for (int i = 1; i <= count; ++i) {
        const QString path = archive.Entry(i)->RawPath();
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        if (path.startsWith(u'/') || parts.isEmpty() || parts.contains(u".."_s) || parts.contains(u"."_s))
            return {};
        if (top.isEmpty())
            top = parts.first();
        else if (parts.first() != top)
            return {};
    }
    if (top.isEmpty())
        return {};
    reason.clear();
    return top;
}

UpdateRunFolder UpdateInstaller::MakeStagingFolder(const FolderItem &installation)
{
    return UpdateRunFolder::Make(installation.Parent().Path(), StagingPrefix());
}

void UpdateInstaller::RemoveLeftovers(const FolderItem &installation, const QString &downloads)
{
    if (!installation.IsNil() && !installation.Parent().IsNil())
        UpdateRunFolder::RemoveLeftovers(installation.Parent().Path(), StagingPrefix());
    if (downloads.isEmpty())
        return;
    // Only the private folder itself, never one that a link stands in for.
    struct stat st = {};
    const QByteArray folder = QFile::encodeName(downloads);
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    UpdateRunFolder::RemoveLeftovers(downloads, DownloadPrefix());
    // Earlier versions wrote every download to this one name and kept it.
    const QByteArray legacy = QFile::encodeName(downloads + u"/Pagelark Download.zip"_s);
    if (::lstat(legacy.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(legacy.constData());
}

bool UpdateInstaller::CheckUnpackedVersion(const FolderItem &unpacked, const QString &feedVersion,
                                           const QString &runningVersion, QString &reason)
{
    reason = UpdateInstallerTexts::kWrongVersion();
    const FileReading::Result read = ReadPlainFile(unpacked.Path() + u'/' + VersionFilePath(), 256);
    if (!read)
        return false;
    const QString version = QString::fromUtf8(read.data).trimmed().toLower();
    if (version.isEmpty() || version != feedVersion.trimmed().toLower() ||
        !MacPADVersionCheckSocket::compareVersion(version, runningVersion.trimmed().toLower()))
        return false;
    if (!QFileInfo(unpacked.Path() + u'/' + ProgramPath()).isFile()) {
        reason = WNDDownloadUpdateTexts::kCouldNotFindUncompressedFile();
        return false;
    }
    reason.clear();
    return true;
}

UpdateInstaller::SwapResult UpdateInstaller::Swap(const FolderItem &installation, const FolderItem &unpacked,
                                                  FolderItem &backup, QString &reason)
{
    const FolderItem parent = installation.Parent();
    QString aside;
    for (int attempt = 0; attempt < 100 && aside.isEmpty(); ++attempt) {
        const QString candidate = parent.Path() + u'/' + installation.Name() + u".old-"_s +
            QString::number(QRandomGenerator::global()->bounded(1000000));
        if (!QFileInfo::exists(candidate))
            aside = candidate;
    }
    const int asideError = aside.isEmpty() ? EEXIST : Rename(installation.Path(), aside);
    if (asideError != 0) {
        reason = UpdateInstallerTexts::kCouldNotMoveOldVersionAside() + ErrorText(asideError);
        return SwapResult::NotMoved;
    }
    backup = FolderItem(aside);
    if (Rename(unpacked.Path(), installation.Path()) == 0)
        return SwapResult::Swapped;
    reason = WNDDownloadUpdateTexts::kCouldNotMoveNewVersionToFolder();
    if (Rename(aside, installation.Path()) == 0)
        return SwapResult::PutBack;
    reason += u' ' +
        UpdateInstallerTexts::kInstallationSplit()
            .replace(u"^0"_s, installation.Path())
            .replace(u"^1"_s, aside)
            .replace(u"^2"_s, unpacked.Path());
    RuntimeExceptionPlus::DebugLog(reason);
    return SwapResult::Split;
}

bool UpdateInstaller::start(const QString &feedVersion, const QString &runningVersion, QString &reason)
{
    m_running = true;
    m_feedVersion = feedVersion;
    m_runningVersion = runningVersion;
    m_archiveError.clear();
    if (!Installed().isEmpty()) {
        reason =
            UpdateInstallerTexts::kAlreadyInstalled().replace(u"^0"_s, DisplayName()).replace(u"^1"_s, Installed());
        return false;
    }
    return InstallsInPlace(m_installation, reason);
}

void UpdateInstaller::Install(const FolderItem &archiveFile, const QString &signatureBase64, const QString &feedVersion,
                              const QString &runningVersion)
{
    QString reason;
    if (!start(feedVersion, runningVersion, reason)) {
        finish(false, reason);
        return;
    }
    const int fd = OpenSigned(archiveFile, signatureBase64, reason);
    if (fd < 0) {
        finish(false, reason);
        return;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        finish(false, UpdateTexts::Could_not_open_compresse());
        return;
    }
    auto archive = std::make_unique<ZipArchive>();
    if (!archive->Open(std::make_shared<BinaryStream>(std::move(file)), false, ZipArchive::EncodedAsUnicode(), false,
                       true)) {
        finish(false, UpdateTexts::Could_not_open_compresse());
        return;
    }
    askThenUnpack(std::move(archive));
}

void UpdateInstaller::Install(const QByteArray &archiveData, const QString &signatureBase64, const QString &feedVersion,
                              const QString &runningVersion)
{
    QString reason;
    if (!start(feedVersion, runningVersion, reason) || !VerifySignature(archiveData, signatureBase64, reason)) {
        finish(false, reason);
        return;
    }
    auto archive = std::make_unique<ZipArchive>();
    if (!archive->Open(BinaryStream::OverBytes(archiveData), false, ZipArchive::EncodedAsUnicode(), false, true)) {
        m_archiveError = archive->ErrorMessage();
        finish(false, QString());
        return;
    }
    askThenUnpack(std::move(archive));
}

void UpdateInstaller::askThenUnpack(std::unique_ptr<ZipArchive> archive)
{
    // Asked before anything is unpacked beside the installation; the swap later checks only the
    // folders again.
    m_asking = new QObject(this);
    auto held = std::make_shared<std::unique_ptr<ZipArchive>>(std::move(archive));
    AskReplaceable(m_installation, m_asking, [this, held](const QString &reason) {
        // This runs in the holder's own event: it goes later.
        m_asking->deleteLater();
        m_asking = nullptr;
        if (!m_running)
            return;
        if (m_cancelled)
            finish(false, QString());
        else if (!reason.isEmpty())
            finish(false, reason);
        else
            unpack(std::move(*held));
    });
}

void UpdateInstaller::unpack(std::unique_ptr<ZipArchive> archive)
{
    QString reason;
    m_topFolder = SingleTopFolder(*archive, reason);
    if (m_topFolder.isEmpty()) {
        finish(false, reason);
        return;
    }
    m_staging = MakeStagingFolder(m_installation);
    if (m_staging.IsNil()) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT)
            finish(false,
                   UpdateTexts::An_error_occurred_while() + u' ' +
                       UpdateInstallerTexts::kNotEnoughSpace().replace(u"^0"_s, m_installation.Parent().Path()));
        else
            finish(false, WNDDownloadUpdateTexts::kParentFolderIsNotWriteable());
        return;
    }
    // The worker owns the archive from here and deletes itself when done.
    auto *worker = new InstallWorker;
    m_worker = worker;
    worker->Decompress(std::move(archive), m_staging.Folder(), true, this);
}

bool UpdateInstaller::SendMessage(const QString &name, const QVariant &value)
{
    if (!m_running)
        return false;
    // The worker ends every run with one result, "Uncompressed" or "Error"; each ends the install.
    if (name.compare(u"ZipThread_Progress"_s, Qt::CaseInsensitive) == 0) {
        const QVariantMap record = value.toMap();
        if (onProgress)
            onProgress(record.value(u"mTotalFinished"_s).toLongLong(), record.value(u"mTotalBytes"_s).toLongLong());
    } else if (name.compare(u"ZipThread_Error"_s, Qt::CaseInsensitive) == 0) {
        // Sent before the result, while the worker is still there to ask.
        m_lackedSpace = m_worker && m_worker->LackedSpace();
    } else if (name.compare(u"Error"_s, Qt::CaseInsensitive) == 0) {
        const QString why = m_lackedSpace
            ? UpdateInstallerTexts::kNotEnoughSpace().replace(u"^0"_s, m_installation.Parent().Path())
            : QString();
        finish(false, UpdateTexts::An_error_occurred_while() + u' ' + why);
    } else if (name.compare(u"Uncompressed"_s, Qt::CaseInsensitive) == 0) {
        if (m_cancelled) {
            finish(false, QString());
            return false;
        }
        afterUnpacking(m_staging.Folder().Child(m_topFolder));
    }
    return false;
}

void UpdateInstaller::afterUnpacking(const FolderItem &unpacked)
{
    QString reason;
    if (!FileCommands::FileIsOK(unpacked) || !unpacked.IsFolder()) {
        finish(false, WNDDownloadUpdateTexts::kCouldNotFindUncompressedFile());
        return;
    }
    if (!CheckUnpackedVersion(unpacked, m_feedVersion, m_runningVersion, reason)) {
        finish(false, reason);
        return;
    }
    // The new copy must be one that a later update may replace in turn.
    QString foreign;
    if (!FindForeignItem(unpacked.Path(), foreign) || !foreign.isEmpty()) {
        finish(false, UpdateInstallerTexts::kUpdateNotOwnFolder());
        return;
    }
    // Unpacking may not keep the program's mode bits.
    QFile program(unpacked.Path() + u'/' + ProgramPath());
    program.setPermissions(program.permissions() | QFile::ExeOwner | QFile::ReadOwner);
    if (!InstallsInPlace(m_installation, reason)) {
        finish(false, reason);
        return;
    }
    FolderItem backup;
    const SwapResult result = Swap(m_installation, unpacked, backup, reason);
    if (result == SwapResult::Split) {
        // The new copy is kept where the reason says, until the user has put one in place.
        m_staging.Keep();
    }
    if (result != SwapResult::Swapped) {
        finish(false, reason);
        return;
    }
    QString late;
    const Late settled = SettleLateItems(m_installation.Path(), unpacked.Path(), backup.Path(), late);
    if (settled == Late::Split)
        m_staging.Keep();
    if (settled == Late::Undone || settled == Late::Split) {
        finish(false, late);
        return;
    }
    Installed() = m_feedVersion.trimmed().toLower();
    if (settled == Late::Held) {
        finish(true, late);
        return;
    }
    // A Trash inside the new copy would go with it at the next update, and the old copy in it.
    const QString trash = TrashInside(m_installation.Path());
    if (!trash.isEmpty())
        reason = UpdateInstallerTexts::kOldVersionKeptBeside().replace(u"^0"_s, backup.Path()).replace(u"^1"_s, trash);
    else if (!FileCommands::MoveToTrash(backup))
        reason = UpdateInstallerTexts::kOldVersionNotTrashed().replace(u"^0"_s, backup.Path());
    if (!late.isEmpty())
        reason = reason.isEmpty() ? late : reason + u' ' + late;
    finish(true, reason);
}

void UpdateInstaller::finish(bool ok, const QString &reason)
{
    m_running = false;
    // Installed or not, the download has served; the unpacked copy is in place or of no use.
    removeWhatThisRunMade();
    if (onFinished)
        onFinished(ok, reason, ok ? m_installation.Child(u"bin"_s).Child(u"pagelark"_s) : FolderItem());
}
