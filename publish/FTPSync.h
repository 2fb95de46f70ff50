#pragma once

#include "framework/FolderItem.h"
#include "framework/Localized.h"
#include "ftp/FTPSocket.h"
#include "publish/messageSender.h"

#include <functional>
#include <memory>

class FTPGMTOffset;
class QTimer;
class UploadQueue;

// One publish of a local site folder into a folder on an FTP server: log in, resolve and list the
// remote folder, measure the server's clock offset, run the upload walk, report the end. Every step
// starts from the event that ends the one before; the owner learns everything through the events.
class FTPSync : public FTPSocket, public messageSender
{
    Q_OBJECT
public:
    explicit FTPSync(QObject *parent = nullptr);
    ~FTPSync() override;

    static PAGELARK_TEXT("FTPSync", kTimedOut,
                         "Timed out, check your internet connection then press the upload button to restart where "
                         "publishing stopped. ");
    static PAGELARK_TEXT("FTPSync", kPublishingFailed, "Publishing failed, check settings and try again...");
    static PAGELARK_TEXT("FTPSync", kServerClosed, "The server closed the connection: ");
    static PAGELARK_TEXT("FTPSync", kListingTooLarge, "The server's listing of %1 is larger than %2 bytes.");
    static PAGELARK_TEXT("FTPSync", kListingTooSlow, "The server's listing of %1 did not arrive within %2 seconds.");
    static PAGELARK_TEXT("FTPSync", kClockOffsetUnknown,
                         "The server's clock could not be compared with this computer's, so every file is sent.");
    static PAGELARK_TEXT("FTPSync", kProbeLeft,
                         "The file %1, stored to compare the server's clock, may still be on the server (%2). "
                         "Publishing to this server again before quitting tries once more to remove it.");
    static PAGELARK_TEXT("FTPSync", kNoAnswer, "the server did not answer in time");

    // Starts a run and returns at once. A connection that is still open is closed first.
    void SyncFolders(const QString &remotePath, const FolderItem &localFolder, const QString &host, const QString &user,
                     const QString &password, bool secure, int port);

    bool SendMessage(const QString &message, const QVariant &a, const QVariant &b) override;
    void NextAction(const FTPResponsePtr &passed) override;

    // "Publish Entire Site": set before SyncFolders.
    bool doPublishAllFiles = false;
    // The remote folder as given, and as the server resolved it after the login (absolute).
    QString remotePath;
    const QString &ResolvedPath() const { return myResolved; }
    FolderItem LocalFolder;
    // The server's clock offset in hours (local minus server) as the last run measured it; 0 when it is
    // unknown: not measured, or beyond what time zones give.
    double GMTOffset() const { return myOffset; }
    bool ClockOffsetKnown() const { return myOffsetKnown; }
    // The files the last run's walk went past without sending, each with its reason; empty when
    // every file went up or the walk did not end.
    QString UnsentFiles() const;
    bool IsPublishing() const { return myStage != Stage::Idle; }
    // True from SyncFolders until the run has ended, however it ended.
    bool IsWorking() const { return Working; }
    void SetIsWorking(bool working) { Working = working; }
    // How many clock markers of stopped or broken-off runs are being removed over logins of their own.
    static int ProbeRemovalsUnderWay();

    // The run's events, for the owner.
    std::function<void(const QString &)> onUpdateStatus;
    std::function<void()> onDone;
    std::function<void(qint64)> onUpdateProgress;
    std::function<bool(const FolderItem &, const FTPListItem &)> onPreventPublishFile;
    // The run ended early: a connection error, a time-out, a failed listing or a walk that stopped.
    // Not raised when the owner disconnects itself.
    std::function<void()> onRunDisconnected;

protected:
    virtual void UpdateStatus(const QString &message);
    virtual void Done();
    virtual void UpdateProgress(qint64 bytes);
    virtual bool PreventPublishFile(const FolderItem &local, const FTPListItem &remote);
    virtual void RunDisconnected();

    void LoggedIn() override;
    void LoginFailed(const FTPResponsePtr &reply) override;
    void TCPError(int code) override;
    void TimedOut(const FTPCommandPtr &lastCommand, const FTPResponsePtr &lastReply) override;
    void ProtocolError(const FTPResponsePtr &reply) override;
    void ChangedDirectory(const QString &path, bool toParent) override;
    void GotDirectory(const QString &path) override;
    void ListReceived(const FTPListingPtr &listing, bool allFiles) override;
    void QueueCompleted(const FTPQueuePtr &queue) override;
    void TransferProgress(double done, double total, double chunk) override;
    void Disconnected() override;
    void ProgressChange(const QString &task, const QString &message) override;

private:
    enum class Stage { Idle, Connecting, Resolving, Listing, Tidying, Probing, Walking };

    // What a new login for the run's account needs.
    struct Account
    {
        QString host;
        int port = 21;
        QString user;
        QString password;
        bool secure = false;
        QString pin;
    };

    void EndRun(const QString &status);
    void ListingTooSlow();
    void WalkEnded();
    void StartProbe();
    // The marker of a run that ends before the probe deleted it is deleted over a login of its own.
    void RemoveProbeOverNewLogin();

    Stage myStage = Stage::Idle;
    bool Working = false;
    QString myResolved;
    double myOffset = 0;
    bool myOffsetKnown = false;
    std::shared_ptr<UploadQueue> UQ;
    Account myAccount;
    // The run's clock probe, from its start until it has completed.
    std::shared_ptr<FTPGMTOffset> myProbe;
    // Markers earlier runs could not remove, being deleted before the probe.
    QStringList myTidying;
    // The remote folder's listing taken after the login, until the probe has chosen its marker's name.
    FTPListingPtr myFolderListing;
    // The status with which the run ended by itself, if it did.
    QString myEndStatus;
    // The listing under way and the deadline for it to have arrived.
    std::weak_ptr<FTPAction> myListing;
    QTimer *myListingDeadline = nullptr;
};
