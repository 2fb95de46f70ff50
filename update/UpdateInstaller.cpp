#include "update/UpdateInstaller.h"

#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/UpdateTexts.h"
#include "framework/Alerts.h"
#include "framework/FileReading.h"
#include "framework/Text.h"
#include "update/InstallationOwnership.h"
#include "update/MacPADVersionCheckSocket.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipThread.h"
#include "zip/entries/ZipEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using InstallationOwnership::FolderLook;
using InstallationOwnership::LookAt;

namespace {

QString &Installed()
{
    static QString version;
    return version;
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

// How the items that came into the old copy after its last check were dealt with: there were none;
// they are in the new copy; they stay in the old copy, which is kept beside; the old copy is back in
// place; or neither copy could be put back.
enum class Late { None, Kept, Held, Undone, Split };

// The late items go into the new copy (see InstallationOwnership); where one has no place there,
// the swap is undone.
Late SettleLateItems(const QString &installation, const QString &unpacked, const QString &aside, QString &message)
{
    using Settled = InstallationOwnership::LateItems::Settled;
    const InstallationOwnership::LateItems late = InstallationOwnership::MoveLateItems(installation, aside);
    message = late.message;
    switch (late.settled) {
    case Settled::None:
        return Late::None;
    case Settled::Kept:
        return Late::Kept;
    case Settled::Held:
        return Late::Held;
    case Settled::Taken:
        break;
    }
    const QString &named = late.named;
    const QString why = Text::ReplacePlaceholders(UpdateInstallerTexts::kNameTaken(), { late.taken });
    if (const int error = Rename(installation, unpacked)) {
        message = Text::ReplacePlaceholders(UpdateInstallerTexts::kLateItemsHeld(),
                                            { named, why + u"; "_s + FileCommands::GetErrnoMsg(error), aside });
        return Late::Held;
    }
    message = Text::ReplacePlaceholders(UpdateInstallerTexts::kLateItemsNotKept(), { named, why }) + u' ';
    if (Rename(aside, installation) == 0) {
        message += UpdateInstallerTexts::kPreviousVersionBack();
        return Late::Undone;
    }
    message += Text::ReplacePlaceholders(UpdateInstallerTexts::kInstallationSplit(), { installation, aside, unpacked });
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
    return SignedArchive::PublicKey();
}

void UpdateInstaller::SetPublicKeyForTests(const QByteArray &rawKey)
{
    SignedArchive::SetPublicKeyForTests(rawKey);
}

QString UpdateInstaller::InstalledThisRun()
{
    return Installed();
}

bool UpdateInstaller::TellInstalledThisRun(QObject *parent)
{
    if (Installed().isEmpty())
        return false;
    Alerts::Inform(Text::ReplacePlaceholders(UpdateInstallerTexts::kInstalled(), { DisplayName(), Installed() }),
                   Text::ReplacePlaceholders(UpdateInstallerTexts::kRelaunchToUse(), { DisplayName() }),
                   AlertIcon::Note, parent);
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

std::function<void(const QString &)> &UpdateInstaller::TrashingForTests()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

bool UpdateInstaller::VerifySignature(const FolderItem &file, const QString &signatureBase64, QString &reason)
{
    const int fd = SignedArchive::OpenSigned(file, signatureBase64, reason);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool UpdateInstaller::VerifySignature(const QByteArray &data, const QString &signatureBase64, QString &reason)
{
    return SignedArchive::Verify(data, signatureBase64, reason);
}

QString UpdateInstaller::FileListPath()
{
    return InstallationOwnership::FileListPath();
}

bool UpdateInstaller::FindForeignItem(const QString &folder, QString &foreign)
{
    const FolderLook look = LookAt(folder, 1);
    foreign = InstallationOwnership::Shown(look.foreign.value(0));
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
    // Every value goes in at once, so that none is read for a placeholder of the text.
    const auto say = [&reason](const QString &text, const QString &what, const QStringList &more = {}) {
        reason = Text::ReplacePlaceholders(text, QStringList { DisplayName(), what } + more);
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
        // Pagelark's own folder with the user's files put beside it: those are to go, not the copy.
        if (const FolderLook all = LookAt(installation.Path(), InstallationOwnership::kMostOwnFolderItems);
            InstallationOwnership::OnlyTheUsersItems(installation.Path(), all)) {
            return say(all.foreign.size() == 1 ? UpdateInstallerTexts::kOwnFolderHoldsItem()
                                               : UpdateInstallerTexts::kOwnFolderHoldsItems(),
                       installation.Path(), { InstallationOwnership::NamedItems(installation.Path(), all.foreign) });
        }
        return say(UpdateInstallerTexts::kSharedFolder(), installation.Path(),
                   { installation.Path() + u'/' + InstallationOwnership::Shown(look.foreign[0]) });
    case FolderLook::Found::Unreadable:
        return say(UpdateInstallerTexts::kFolderNotReadable(), installation.Path(), { look.unreadable, look.why });
    case FolderLook::Found::NoList:
        return say(UpdateInstallerTexts::kNoFileList(), installation.Path());
    case FolderLook::Found::ListUnreadable:
        return say(UpdateInstallerTexts::kFileListUnreadable(), installation.Path(),
                   { installation.Path() + u'/' + FileListPath(), look.why });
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
            done(Text::ReplacePlaceholders(UpdateInstallerTexts::kSystemPackage(),
                                           { DisplayName(), owner.name, folder }));
            return;
        }
        // Unknown is refused: replacing a package's copy damages the system's record of it, while a
        // refusal costs only a download by hand.
        if (reason.isEmpty() && owner.kind == PackageOwner::Kind::NoAnswer) {
            done(Text::ReplacePlaceholders(
                UpdateInstallerTexts::kPackageManagerSilent(),
                { DisplayName(), folder, owner.name, QString::number(kPackageQueryLimitMs / 1000) }));
            return;
        }
        if (reason.isEmpty() && owner.kind == PackageOwner::Kind::Unclear) {
            done(Text::ReplacePlaceholders(UpdateInstallerTexts::kPackageManagerUnclear(),
                                           { DisplayName(), folder, owner.name }));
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
    // Read whole without waiting on it: a pipe, a device or a link in its place is refused at once.
    const FileReading::Result read = FileReading::ReadRegularFile(unpacked.Path() + u'/' + VersionFilePath(), 256,
                                                                  QString(), FileReading::Links::NotFollowed);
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
        reason = UpdateInstallerTexts::kCouldNotMoveOldVersionAside() + FileCommands::GetErrnoMsg(asideError);
        return SwapResult::NotMoved;
    }
    backup = FolderItem(aside);
    if (Rename(unpacked.Path(), installation.Path()) == 0)
        return SwapResult::Swapped;
    reason = WNDDownloadUpdateTexts::kCouldNotMoveNewVersionToFolder();
    if (Rename(aside, installation.Path()) == 0)
        return SwapResult::PutBack;
    reason += u' ' +
        Text::ReplacePlaceholders(UpdateInstallerTexts::kInstallationSplit(),
                                  { installation.Path(), aside, unpacked.Path() });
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
        reason = Text::ReplacePlaceholders(UpdateInstallerTexts::kAlreadyInstalled(), { DisplayName(), Installed() });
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
    const int fd = SignedArchive::OpenSigned(archiveFile, signatureBase64, reason);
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
                       Text::ReplacePlaceholders(UpdateInstallerTexts::kNotEnoughSpace(),
                                                 { m_installation.Parent().Path() }));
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
            ? Text::ReplacePlaceholders(UpdateInstallerTexts::kNotEnoughSpace(), { m_installation.Parent().Path() })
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
    QString trashedLate;
    if (!trash.isEmpty()) {
        reason = Text::ReplacePlaceholders(UpdateInstallerTexts::kOldVersionKeptBeside(), { backup.Path(), trash });
    } else {
        if (const auto &hook = TrashingForTests())
            hook(backup.Path());
        // What came into the old copy after the look above went with it: said, with its place there.
        QString trashed;
        if (!FileCommands::MoveToTrash(backup, &trashed))
            reason = Text::ReplacePlaceholders(UpdateInstallerTexts::kOldVersionNotTrashed(), { backup.Path() });
        else
            trashedLate = InstallationOwnership::TrashedLateItems(trashed);
    }
    for (const QString &more : { late, trashedLate }) {
        if (!more.isEmpty())
            reason = reason.isEmpty() ? more : reason + u' ' + more;
    }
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
