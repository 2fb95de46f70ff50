#pragma once

#include "framework/FolderItem.h"
#include "framework/Localized.h"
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

namespace UpdateInstallerTexts {
PAGELARK_TEXT("UpdateInstaller", kSignatureMissing,
              "The update carries no signature from its maker, so it was not installed.")
PAGELARK_TEXT("UpdateInstaller", kSignatureWrong,
              "The update's signature does not match its maker's key: the file may have been altered, so it was "
              "not installed.")
PAGELARK_TEXT("UpdateInstaller", kNoSealedCopy,
              "The update was not installed, because no copy of it could be kept that other programs cannot "
              "change while it is checked and unpacked (^0).")
PAGELARK_TEXT("UpdateInstaller", kNotOneFolder, "The update archive does not hold exactly one program folder.")
PAGELARK_TEXT("UpdateInstaller", kWrongVersion,
              "The update archive does not hold the announced version, or that version is not newer than this one.")
PAGELARK_TEXT("UpdateInstaller", kCouldNotMoveOldVersionAside,
              "Could not move the running version aside to make room for the new one. ")
PAGELARK_TEXT("UpdateInstaller", kInstallationSplit,
              "The running version could not be put back either, so the program folder \"^0\" is missing now. The "
              "running version is at \"^1\" and the new version at \"^2\": move either of them to \"^0\" to "
              "repair the installation.")
PAGELARK_TEXT("UpdateInstaller", kOldVersionNotTrashed,
              "The update is installed, but the previous version could not be moved to the Trash. It is at "
              "\"^0\"; you may delete it yourself.")
PAGELARK_TEXT("UpdateInstaller", kInstalled, "^0 ^1 is installed")
PAGELARK_TEXT("UpdateInstaller", kRelaunchToUse,
              "It starts when you relaunch ^0: click Relaunch in the update window, or quit ^0 and open it again. "
              "No other update is installed until then.")
PAGELARK_TEXT("UpdateInstaller", kAlreadyInstalled,
              "^0 ^1 was installed a moment ago and starts when you relaunch ^0; no other update is installed "
              "until then.")
PAGELARK_TEXT("UpdateInstaller", kSystemPackage,
              "This copy of ^0 in the folder \"^2\" was installed by the system's package manager (package "
              "\"^1\"), so an update does not replace it. Install the new version through that package manager, "
              "or ask whoever looks after this computer to.")
PAGELARK_TEXT("UpdateInstaller", kPackageManagerSilent,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the system's package manager "
              "(^2) did not answer within ^3 seconds whether it installed this copy, and a copy it installed is "
              "updated only through it. Try again later, or install the new version the same way this copy was "
              "installed.")
PAGELARK_TEXT("UpdateInstaller", kPackageManagerUnclear,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the answer of the system's package "
              "manager (^2) does not tell whether it installed this copy, and a copy it installed is updated only "
              "through it. Install the new version the same way this copy was installed.")
PAGELARK_TEXT("UpdateInstaller", kSharedFolder,
              "This copy of ^0 shares the folder \"^1\" with things that are not its own, such as \"^2\", so an "
              "update does not replace it: they would go with it. Install the new version the same way this copy "
              "was installed. To have ^0 update itself, install it into a folder that holds nothing else, such "
              "as ~/.local/opt/pagelark or /opt/pagelark.")
PAGELARK_TEXT("UpdateInstaller", kNoFileList,
              "This copy of ^0 in the folder \"^1\" was not installed into a folder of its own (the folder has no "
              "list of the files its installation put there, as a build folder has none), so an update does not "
              "replace it. Install the new version the same way this copy was installed. To have ^0 update "
              "itself, install it into a folder that holds nothing else, such as ~/.local/opt/pagelark or "
              "/opt/pagelark.")
PAGELARK_TEXT("UpdateInstaller", kFileListUnreadable,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the list of the files its "
              "installation put there, \"^2\", cannot be read (^3), so it is not known what in the folder is its "
              "own. Make the list a file you may read and try again, or install the new version the same way this "
              "copy was installed.")
PAGELARK_TEXT("UpdateInstaller", kFolderNotReadable,
              "This copy of ^0 in the folder \"^1\" was not replaced, because the folder \"^2\" cannot be read "
              "(^3), so it is not known whether it holds things that are not the copy's own, which would go with "
              "it. Make the folder readable and try again, or install the new version the same way this copy was "
              "installed.")
PAGELARK_TEXT("UpdateInstaller", kNotAPlainFile, "it is not a plain file")
PAGELARK_TEXT("UpdateInstaller", kTooLongForAList, "it is longer than such a list can be")
PAGELARK_TEXT("UpdateInstaller", kNotAFileList, "it is not a list of files")
PAGELARK_TEXT("UpdateInstaller", kAndMore, "and ^0 more")
PAGELARK_TEXT("UpdateInstaller", kLateItemsKept,
              "While the update was being installed, ^0 appeared in the program folder. It is kept, in the same "
              "place in the new version's folder; while it is there, a later update does not replace this copy.")
PAGELARK_TEXT("UpdateInstaller", kLateItemsNotKept,
              "The update was not installed, because ^0 appeared in the program folder while it was being "
              "installed and could not be kept in the same place in the new version's folder (^1).")
PAGELARK_TEXT("UpdateInstaller", kPreviousVersionBack, "The previous version is back in place, with it.")
PAGELARK_TEXT("UpdateInstaller", kLateItemsHeld,
              "The update is installed, but ^0 appeared in the program folder while it was being installed and "
              "could not be moved into the new version's folder (^1). So the previous version, with it, was not "
              "moved to the Trash: it is at \"^2\".")
PAGELARK_TEXT("UpdateInstaller", kLateCheckHeld,
              "The update is installed, but the previous version could not be checked once more for anything that "
              "appeared in it while the update was being installed (^0). So it was not moved to the Trash: it is "
              "at \"^1\".")
PAGELARK_TEXT("UpdateInstaller", kNameTaken, "the new version holds \"^0\" itself")
PAGELARK_TEXT("UpdateInstaller", kUpdateNotOwnFolder,
              "The update's program folder holds files that its list of files does not name, so it was not "
              "installed.")
PAGELARK_TEXT("UpdateInstaller", kOldVersionKeptBeside,
              "The update is installed. The previous version was not moved to the Trash, because the Trash "
              "\"^1\" lies inside the program folder that the update replaced. It is at \"^0\"; you may delete "
              "it yourself.")
PAGELARK_TEXT("UpdateInstaller", kFolderNotWritable,
              "This copy of ^0 cannot be replaced, because you may not make changes in the folder \"^1\". Ask "
              "whoever looks after this computer to install the update, or put ^0 in a folder of your own and "
              "update that copy.")
PAGELARK_TEXT("UpdateInstaller", kFolderNotMovable,
              "This copy of ^0 cannot be replaced, because its folder \"^1\" belongs to another user and the "
              "folder that holds it lets only owners move things. Ask whoever looks after this computer to "
              "install the update, or put ^0 in a folder of your own and update that copy.")
PAGELARK_TEXT("UpdateInstaller", kNotAnInstallation,
              "This copy of ^0 cannot be replaced, because its program is not where an installation of its own "
              "keeps it (\"^1\").")
PAGELARK_TEXT("UpdateInstaller", kNotEnoughSpace,
              "There is not enough space in the folder \"^0\" to unpack the update. Make room there and try again.")
} // namespace UpdateInstallerTexts

namespace WNDDownloadUpdateTexts {
PAGELARK_TEXT("WNDDownloadUpdate", kCouldNotFindUncompressedFile, "Could not find uncompressed file.")
PAGELARK_TEXT("WNDDownloadUpdate", kParentFolderIsNotWriteable, "Parent folder is not writeable")
PAGELARK_TEXT("WNDDownloadUpdate", kCouldNotMoveOldVersionToTrash, "Could not move old version to trash. ")
PAGELARK_TEXT("WNDDownloadUpdate", kCouldNotMoveNewVersionToFolder, "Could not move new version to folder.")
PAGELARK_TEXT("WNDDownloadUpdate", kPleaseQuitThisVersionOf0BeforeInstallingTheUpdate,
              "Please quit this version of [^0] before installing the update.")
PAGELARK_TEXT("WNDDownloadUpdate", kYourUpdateHasBeenDownloadedMsg,
              "Your update has been downloaded and you should see a disk image on your desktop. To install the "
              "update you must first quit this application and then drag the new version from the disk image to "
              "your Applications folder.")
PAGELARK_TEXT("WNDDownloadUpdate", kRelaunch, "Relaunch")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadTooLarge,
              "The download grew larger than an update can be, so it was stopped and deleted.")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadNoSpace,
              "There is not enough space in the folder \"^0\" to download the update. Make room there and try "
              "again.")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadNotSaved, "The update could not be saved in the folder \"^0\" (^1).")
PAGELARK_TEXT("WNDDownloadUpdate", kDownloadFolderNotWritable,
              "The update cannot be downloaded, because the folder \"^0\" cannot be written. Make it a folder "
              "that you may write in, or remove it so that it is made anew, and try again.")
PAGELARK_TEXT("WNDDownloadUpdate", kUnderWay, "The update to ^0 ^1 is under way")
PAGELARK_TEXT("WNDDownloadUpdate", kUnderWayExpl,
              "It goes on in its window, which shows how far it has come; nothing is downloaded again.")
} // namespace WNDDownloadUpdateTexts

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
    static constexpr qint64 kLargestUpdate = qint64(1) << 30;

    // The program's place inside an installation, and where the build writes the version.
    static QString ProgramPath() { return QStringLiteral("bin/pagelark"); }
    // The program's name as the update texts give it ("Pagelark" when the application has none).
    static QString DisplayName();
    static QString VersionFilePath() { return QStringLiteral("share/pagelark/version"); }
    // Where an install lists every file it put in the installation folder, this list included.
    static QString FileListPath();
    // The first item in `folder` that its file list does not name (a folder counts as named when it
    // holds a named file), as a path relative to `folder`; "" when every item is named. False when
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
    // What the package managers say of a file: no package holds it (or none is installed), this
    // package does, this tool gave no answer in time, or this tool's answer did not say (too long,
    // another path, no package named, a failure).
    struct PackageOwner
    {
        enum class Kind { None, Package, NoAnswer, Unclear };
        Kind kind = Kind::None;
        QString name; // the package, or the tool that did not answer or not clearly
    };
    // How long the package managers may take, all questions together, before the copy is refused.
    static constexpr int kPackageQueryLimitMs = 5000;
    // The most a package manager may write on each of its outputs for one question; more is no answer.
    static constexpr qsizetype kLongestPackageAnswer = 4096;
    // Asks dpkg and rpm which package holds `path`, as written, as its canonical path and as each of
    // them is spelled through the system's links from / into /usr, without blocking the event loop;
    // `done` is called once, always later, unless `context` is deleted or the program quits first
    // (which stops the questions). Nothing that a package manager starts outlives its question.
    static void AskOwningPackage(const QString &path, QObject *context, std::function<void(const PackageOwner &)> done);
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
