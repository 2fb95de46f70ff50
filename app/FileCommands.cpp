#include "app/FileCommands.h"

#include "app/RuntimeExceptionPlus.h"
#include "app/UpdateTexts.h"
#include "framework/Alerts.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace FileCommands {

namespace {

constexpr int kMaxItemExtension = 9;
// The end of what xdg-open says is kept for the alert; it may run a file manager that says a lot.
constexpr qsizetype kMaxOpenerMessage = 4096;

// Copies a file or a folder tree, keeping permissions and symbolic links; used when a move
// crosses file systems.
bool copyTree(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (info.isSymLink()) {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(from).constData(), target, sizeof target - 1);
        if (length < 0)
            return false;
        target[length] = '\0';
        return ::symlink(target, QFile::encodeName(to).constData()) == 0;
    }
    if (info.isDir()) {
        if (!QDir().mkdir(to))
            return false;
        QFile::setPermissions(to, info.permissions());
        const QStringList names =
            QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (!copyTree(from + u'/' + name, to + u'/' + name))
                return false;
        }
        return true;
    }
    return QFile::copy(from, to);
}

// The general decimal text of a number: no exponent, no point for a whole value, no trailing zeros.
QString generalText(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        text = QString::number(value, 'f', 15);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// Without a file manager a reveal would do nothing at all: the user learns where the folder is.
void tellCantShow(const FolderItem &folder, const QString &reason)
{
    RuntimeExceptionPlus::DebugLog(u"RevealInFinder: no file manager for "_s + folder.Path() + u": "_s + reason);
    AlertRequest request;
    request.message = kCantShowFolder();
    request.explanation = Text::ReplacePlaceholders(kCantShowFolderExpl(), { folder.Path() });
    request.details = reason;
    Alerts::Current().Show(request);
}

// Makes `path` and the folders on its way to it, as mkpath does; 0, or the errno value of the
// first folder that could not be made, with `blocking` the nearest item on the way that exists:
// the folder that would hold it, or what stands in the way.
int MakeFolders(const QString &path, QString &blocking)
{
    QString existing = path;
    QStringList missing;
    struct stat st = {};
    while (::lstat(QFile::encodeName(existing).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            blocking = existing;
            return errno;
        }
        // Up to the root, or to the working folder for a relative path.
        const qsizetype at = existing.lastIndexOf(u'/');
        missing.prepend(existing.mid(at + 1));
        existing = at > 0 ? existing.left(at) : at == 0 ? u"/"_s : u"."_s;
        if (at <= 0)
            break;
    }
    for (const QString &part : missing) {
        const QString next = existing.endsWith(u'/') ? existing + part : existing + u'/' + part;
        if (::mkdir(QFile::encodeName(next).constData(), 0777) != 0 && errno != EEXIST) {
            blocking = existing;
            return errno;
        }
        existing = next;
    }
    return 0;
}

} // namespace

bool FileIsOK(const FolderItem &item)
{
    return !item.IsNil() && item.Exists();
}

QString GetLongAbsolutePath(const FolderItem &item)
{
    if (item.IsNil())
        throw NilObjectException(QStringLiteral("FileCommands.GetLongAbsolutePath"));
    if (item.IsFolder() && item.Path() != u"/")
        return item.Path() + u'/';
    return item.Path();
}

QString GetLongAbsolutePathWithSlash(const FolderItem &item)
{
    return GetLongAbsolutePath(item);
}

QString ExtractExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString ExtractExtension(const FolderItem &item)
{
    if (item.IsNil())
        return {};
    const QString extension = ExtractExtension(item.Name());
    return extension.size() > kMaxItemExtension ? QString() : extension;
}

QString Extension(const FolderItem &item)
{
    return ExtractExtension(item);
}

QString NameWithoutExtension(const QString &name)
{
    const QString extension = ExtractExtension(name);
    if (extension.isEmpty())
        return name;
    return name.left(name.size() - extension.size() - 1);
}

QString NameWithoutExtension(const FolderItem &item)
{
    if (item.IsNil())
        throw NilObjectException(QStringLiteral("FileCommands.NameWithoutExtension"));
    return NameWithoutExtension(item.Name());
}

QString GetRetinaName(const QString &name)
{
    const QString base = NameWithoutExtension(name);
    const QString extension = ExtractExtension(name);
    if (base.endsWith(u"@2x", Qt::CaseInsensitive))
        return name;
    return base.left(std::max<qsizetype>(0, 252 - extension.size())) + u"@2x."_s + extension;
}

QString Trunc(double value, int places)
{
    QString text = generalText(value);
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return text;
    if (places != 0)
        return text.left(dot + 1 + places);
    return text.left(dot);
}

QString FormatFileSize(double bytes)
{
    if (bytes < 1024.0)
        return generalText(bytes) + u" b"_s;
    if (bytes < 1048576.0)
        return Trunc(bytes / 1024.0, 0) + u" K"_s;
    if (bytes < 1073741824.0)
        return Trunc(bytes / 1048576.0, 2) + u" MB"_s;
    return Trunc(bytes / 1073741824.0, 2) + u" GB"_s;
}

void RevealInFinder(const FolderItem &item)
{
    if (!FileIsOK(item))
        return;
    const QString url = QUrl::fromLocalFile(item.Path()).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { url } << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // No file manager answers on the bus: open the folder that holds the item instead.
    const FolderItem folder = item.IsFolder() ? item : item.Parent();
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        tellCantShow(folder, QStringLiteral("xdg-open was not found."));
        return;
    }
    // xdg-open may find no program for folders only once it runs, so its end is watched. Some
    // desktops have it wait for the file manager it started: it is left running then.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto said = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, said] {
        said->append(process->readAllStandardError());
        if (said->size() > kMaxOpenerMessage)
            said->remove(0, said->size() - kMaxOpenerMessage);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, folder, said](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // Shown, or still running when Pagelark quit: nothing to tell.
                         if ((status == QProcess::NormalExit && code == 0) || QCoreApplication::closingDown())
                             return;
                         said->append(process->readAllStandardError());
                         const QString reason = QString::fromLocal8Bit(*said).trimmed();
                         tellCantShow(folder, reason.isEmpty() ? u"xdg-open ended with code %1."_s.arg(code) : reason);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, folder](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        tellCantShow(folder, process->errorString());
    });
    process->start(opener, { folder.Path() });
}

QString GetFileSystemError(int code)
{
    switch (code) {
    case 100:
        return kFileError_DestDoesNotExist();
    case 101:
    case -35:
        return kFileError_FileNotFound();
    case 102:
        return kFileError_AccessDenied();
    case 103:
    case -41:
        return kFileError_NotEnoughMemory();
    case 104:
        return kFileError_FileInUse();
    case 105:
    case -37:
        return kFileError_InvalidName();
    case -10:
        return kMakeSureTheFolderYouAreCopyingTheFilesToIsOnTheSameVolumeAsTheSourceFolder();
    default:
        return kUnknownError() + QString::number(code);
    }
}

QString GetFileSystemErrorMsg(int code)
{
    return GetFileSystemError(code);
}

QString GetErrnoMsg(int error)
{
    return GetFileSystemErrorMsg(FolderItem::ErrorCodeFromErrno(error));
}

bool IsInvisibleFile(const FolderItem &item, const QString &names)
{
    if (item.IsNil())
        return false;
    if (!item.Visible())
        return true;
    const QString name = item.Name();
    if (name.startsWith(u'.'))
        return true;
    return !names.isEmpty() && names.contains(name, Qt::CaseSensitive);
}

bool MoveToTrash(const FolderItem &item, QString *inTrash)
{
    if (!FileIsOK(item))
        return false;
    // The freedesktop Trash gives a namesake a unique name itself and records where the item
    // came from, so the item is not renamed in place first.
    const QString original = item.Path();
    QFile file(original);
    if (file.moveToTrash()) {
        // When the Trash cannot be set up, Qt can still "succeed" by moving the item into a
        // "files" folder under the current folder: only an absolute place inside a Trash's
        // "files" folder counts, anything else is put back.
        const QFileInfo trashed(file.fileName());
        const QDir filesFolder = trashed.absoluteDir();
        if (QDir::isAbsolutePath(file.fileName()) && filesFolder.dirName() == u"files"_s &&
            QFileInfo(filesFolder.absoluteFilePath(u"../info"_s)).isDir()) {
            if (inTrash)
                *inTrash = trashed.absoluteFilePath();
            return true;
        }
        const QByteArray from = QFile::encodeName(trashed.absoluteFilePath());
        const QByteArray to = QFile::encodeName(original);
        if (::rename(from.constData(), to.constData()) != 0) {
            RuntimeExceptionPlus::DebugLog(u"Moved '"_s + item.Name() + u"' to "_s + trashed.absoluteFilePath() +
                                           u" instead of the Trash, and could not move it back."_s);
        } else {
            // Take away what that stray "trash" made, and only that.
            const QDir base(QDir::cleanPath(filesFolder.absoluteFilePath(u".."_s)));
            QFile::remove(base.absoluteFilePath(u"info/"_s + trashed.fileName() + u".trashinfo"_s));
            base.rmdir(u"files"_s);
            base.rmdir(u"info"_s);
        }
        RuntimeExceptionPlus::DebugLog(u"Can't move file '"_s + item.Name() +
                                       u"' to trash: the Trash is not usable."_s);
        return false;
    }
    RuntimeExceptionPlus::DebugLog(u"Can't move file '"_s + item.Name() + u"' to trash."_s +
                                   GetFileSystemErrorMsg(FolderItem::AccessDenied) + u" ("_s + file.errorString() +
                                   u')');
    return false;
}

bool MoveObject(const FolderItem &item, const FolderItem &destinationFolder, const QString &destinationName,
                FolderItem &result, int options)
{
    Q_UNUSED(options)
    if (item.IsNil() || destinationFolder.IsNil())
        throw NilObjectException(QStringLiteral("FileCommands.MoveObject"));
    const FolderItem target = destinationFolder.Child(destinationName);
    if (target.IsNil() || !destinationFolder.IsFolder())
        return false;
    if (target.Exists())
        return false;
    const QByteArray from = QFile::encodeName(item.Path());
    const QByteArray to = QFile::encodeName(target.Path());
    if (::rename(from.constData(), to.constData()) != 0) {
        if (errno != EXDEV)
            return false;
        // Another file system: copy, then remove the original only once the copy is whole.
        if (!copyTree(item.Path(), target.Path())) {
            if (target.IsFolder() && !target.IsSymLink())
                QDir(target.Path()).removeRecursively();
            else
                QFile::remove(target.Path());
            return false;
        }
        const bool removed =
            item.IsFolder() && !item.IsSymLink() ? QDir(item.Path()).removeRecursively() : QFile::remove(item.Path());
        if (!removed)
            RuntimeExceptionPlus::DebugLog(u"Moved '"_s + item.Path() + u"' but could not remove the original."_s);
    }
    result = target;
    return true;
}

FolderItem MakeApplicationTemporaryFolder(const QString &name, int *error, QString *blocking)
{
    int ignored = FolderItem::NoError;
    int &code = error ? *error : ignored;
    code = FolderItem::NoError;
    QString unused;
    QString &blocker = blocking ? *blocking : unused;
    blocker.clear();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    if (const int made = MakeFolders(QDir::cleanPath(cache), blocker)) {
        code = FolderItem::ErrorCodeFromErrno(made);
        return {};
    }
    FolderItem folder = FolderItem(cache).Child(name);
    if (folder.IsNil())
        throw NilObjectException(QStringLiteral("FileCommands.GetApplicationTemporaryFolder"));

    const QByteArray path = QFile::encodeName(folder.Path());
    struct stat st = {};
    blocker = folder.Path();
    if (::lstat(path.constData(), &st) != 0) {
        const int missing = errno;
        if (::mkdir(path.constData(), 0700) != 0 || ::lstat(path.constData(), &st) != 0) {
            code = FolderItem::ErrorCodeFromErrno(errno);
            // Not there, so the folder that would hold it is what stops it.
            if (missing == ENOENT || missing == ENOTDIR)
                blocker = QDir::cleanPath(cache);
        }
    }
    if (code == FolderItem::NoError) {
        // Only a real folder of ours will do: a link or someone else's folder could redirect downloads.
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            code = FolderItem::AccessDenied;
        else if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
            code = FolderItem::ErrorCodeFromErrno(errno);
    }
    if (code == FolderItem::NoError)
        blocker.clear();
    return code == FolderItem::NoError ? folder : FolderItem();
}

FolderItem GetApplicationTemporaryFolder(const QString &name)
{
    int code = FolderItem::NoError;
    const FolderItem folder = MakeApplicationTemporaryFolder(name, &code);
    if (code == FolderItem::NoError)
        return folder;

    Alerts::Inform(UpdateTexts::Could_not_create_Tempora(),
                   u"The system reported an error: "_s + GetFileSystemError(code), AlertIcon::Stop);
    throw NilObjectException(QStringLiteral("FileCommands.GetApplicationTemporaryFolder"));
}

FolderItem getAppFile()
{
    // Taken once, at the first call (start-up makes it): after an update has moved the running copy
    // to the Trash, /proc/self/exe points there, while the installation stays where it was.
    static const FolderItem installation = [] {
        const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        if (executable.isEmpty())
            throw NilObjectException(QStringLiteral("FileCommands.getAppFile"));
        FolderItem folder = FolderItem(executable).Parent();
        if (folder.Name() == u"bin" && !folder.Parent().IsNil())
            folder = folder.Parent();
        return folder;
    }();
    return installation;
}

FolderItem GetApplicationFile()
{
    return getAppFile();
}

} // namespace FileCommands
