#pragma once

#include "framework/FolderItem.h"
#include "update/PackageManagers.h"
#include "update/SignedArchive.h"
#include "update/UpdateInstallerTexts.h"
#include "update/UpdateRunFolder.h"
#include "zip/archive/messenger.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class ZipArchive;
class ZipThread;

// Installs a downloaded update archive over the installation folder (the folder holding
// bin/pagelark), which must hold nothing but the files its install listed. The archive must carry
// the maker's Ed25519 signature, hold one top-level folder of the same kind and, in
// share/pagelark/version, the version the feed announced, newer than the running one. It is
// unpacked beside the installation (same file system) and swapped in by rename; any failure leaves
// the installation as it was, and the old copy goes to the Trash only after the swap succeeded
// (and only to a Trash outside the new copy). Should the swap fail so that neither copy is in place, nothing is
// deleted and the user is told where each copy is.
class UpdateInstaller : public QObject, public messenger
{
    Q_OBJECT
public:
    // Updates are whole programs; a download far larger is not one of ours.
    static constexpr qint64 kLargestUpdate = SignedArchive::kLargestUpdate;

    // The program's place inside an installation, and where the build writes the version.
    static QString ProgramPath() { return QStringLiteral("bin/pagelark"); }
    // The program's name as the update texts give it ("Pagelark" when the application has none).
    static QString DisplayName();
    static QString VersionFilePath() { return QStringLiteral("share/pagelark/version"); }
    // Where an install lists every file it put in the installation folder, this list included.
    static QString FileListPath();
    // The first item in `folder` that its file list does not name (a folder counts as named when it
    // holds a named file), as a path relative to `folder` (see InstallationOwnership::Shown); "" when
    // every item is named. False when
    // the folder has no readable, well-formed list, or when a folder in it cannot be read whole. No
    // link is followed.
    static bool FindForeignItem(const QString &folder, QString &foreign);
    // Where the old copy would go to the Trash, when that Trash lies in `folder` (or is reached
    // through it); "" otherwise.
    static QString TrashInside(const QString &folder);

    explicit UpdateInstaller(const FolderItem &installation, QObject *parent = nullptr);
    ~UpdateInstaller() override;

    // The steps, each usable alone. A refusal returns false (or nil) with the reason for the user.
    static QByteArray PublicKey();
    // Tests only: the key that verifies updates instead of the built-in one (empty: the built-in).
    static void SetPublicKeyForTests(const QByteArray &rawKey);
    // Whether the maker signed the whole file, checked as Install checks it: on a sealed copy in shared
    // memory, mapped and not read, so the program's private memory stays as it was whatever the size
    // (up to kLargestUpdate).
    static bool VerifySignature(const FolderItem &file, const QString &signatureBase64, QString &reason);
    static bool VerifySignature(const QByteArray &data, const QString &signatureBase64, QString &reason);
    // Whether the user may replace the installation, by its folders alone (no package manager is
    // asked, so it answers at once): only a folder that holds nothing but its install's listed files
    // is; otherwise the reason names what stops it.
    static bool InstallsInPlace(const FolderItem &installation, QString &reason);
    // The package managers' questions (see PackageManagers).
    using PackageOwner = PackageManagers::PackageOwner;
    static constexpr int kPackageQueryLimitMs = PackageManagers::kPackageQueryLimitMs;
    static constexpr qsizetype kLongestPackageAnswer = PackageManagers::kLongestPackageAnswer;
    static void AskOwningPackage(const QString &path, QObject *context, std::function<void(const PackageOwner &)> done)
    {
        PackageManagers::AskOwningPackage(path, context, std::move(done));
    }
    // InstallsInPlace, then the package managers: a copy one of them installed is never replaced,
    // whoever may write it. `done` gets "" or the reason for the user, as AskOwningPackage calls it.
    static void AskReplaceable(const FolderItem &installation, QObject *context,
                               std::function<void(const QString &reason)> done);
    static QString SingleTopFolder(const ZipArchive &archive, QString &reason);
    // The folder beside the installation that an update is unpacked into, one per run.
    static UpdateRunFolder MakeStagingFolder(const FolderItem &installation);
    static QString StagingPrefix() { return QStringLiteral(".pagelark-update-"); }
    // The folder in the private cache folder that one download is written into.
    static QString DownloadPrefix() { return QStringLiteral("download-"); }
    // At start: removes what earlier runs left, their staging folders beside `installation` and their
    // downloads in `downloads`, except what a run still holds or the user was told to use. Nothing
    // else is touched and no link is followed.
    static void RemoveLeftovers(const FolderItem &installation, const QString &downloads);
    static bool CheckUnpackedVersion(const FolderItem &unpacked, const QString &feedVersion,
                                     const QString &runningVersion, QString &reason);
    // How a swap ended: the new copy in place; nothing moved; the new copy could not be moved in and
    // the old one is back; or neither could be put in place and each copy is where the reason says.
    enum class SwapResult { Swapped, NotMoved, PutBack, Split };
    // Renames the installation aside and the unpacked folder into its place; puts the old one back
    // on failure. `backup` is the old installation's place after the first rename.
    static SwapResult Swap(const FolderItem &installation, const FolderItem &unpacked, FolderItem &backup,
                           QString &reason);
    // The version this run installed ("" when none). The running program is then the old one in the
    // Trash: nothing more is installed until it has been relaunched.
    static QString InstalledThisRun();
    // Says that the version this run installed waits for the relaunch; false, saying nothing, when
    // none was installed.
    static bool TellInstalledThisRun(QObject *parent = nullptr);
    // Tests only: what this run installed ("" forgets it).
    static void SetInstalledForTests(const QString &version);
    // Tests only: asked before each rename of a swap; a non-zero answer fails that rename with that
    // errno value.
    static std::function<int(const QString &from, const QString &to)> &RenameForTests();
    // Tests only: called on the worker's thread each time a file has been unpacked, with the flag
    // that tells the worker to stop.
    static std::function<void(const std::atomic<bool> &stopping)> &UnpackedFileForTests();
    // Tests only: called with the old copy's place just before it goes to the Trash, after its last
    // look for what came into it late.
    static std::function<void(const QString &oldCopy)> &TrashingForTests();

    // The whole run, asynchronous: signature, archive, unpacking on the worker, version, swap.
    // Ends in onFinished (once); onProgress follows the unpacking. The archive is unpacked from the
    // sealed copy the signature was checked on, so the caller need not check it first, and a download
    // written over after the check changes nothing.
    void Install(const FolderItem &archiveFile, const QString &signatureBase64, const QString &feedVersion,
                 const QString &runningVersion);
    // The same for an archive held in memory. When it cannot be opened, the run ends with no reason
    // and ArchiveError() holds the archive's own error text.
    void Install(const QByteArray &archiveData, const QString &signatureBase64, const QString &feedVersion,
                 const QString &runningVersion);
    QString ArchiveError() const { return m_archiveError; }
    FolderItem Installation() const { return m_installation; }
    // The download this run installs from (its run folder), removed when the run ends.
    void RemoveWhenDone(UpdateRunFolder download);
    // Nothing more is installed: the unpacking stops and what it made is removed; the run then ends
    // through onFinished.
    void Cancel();
    // The program quits: the unpacking is stopped and waited for, and what this run made is removed
    // at once. Nothing is reported.
    void Abandon();

    std::function<void(qint64 done, qint64 total)> onProgress;
    // ok; the reason of a refusal, or on success what the user must still be told ("" when nothing);
    // on success the new program to start.
    std::function<void(bool, const QString &, const FolderItem &)> onFinished;

    bool SendMessage(const QString &name, const QVariant &value) override;

private:
    bool start(const QString &feedVersion, const QString &runningVersion, QString &reason);
    void askThenUnpack(std::unique_ptr<ZipArchive> archive);
    void unpack(std::unique_ptr<ZipArchive> archive);
    void finish(bool ok, const QString &reason);
    void afterUnpacking(const FolderItem &unpacked);
    void stopWorker();
    void removeWhatThisRunMade();

    FolderItem m_installation;
    UpdateRunFolder m_staging;
    UpdateRunFolder m_download;
    QPointer<ZipThread> m_worker;
    // Holds the package managers' questions of this run; deleting it stops them.
    QPointer<QObject> m_asking;
    QString m_topFolder;
    QString m_feedVersion;
    QString m_runningVersion;
    QString m_archiveError;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_lackedSpace = false;
};
