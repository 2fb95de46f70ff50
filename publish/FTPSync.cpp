#include "publish/FTPSync.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/EventGuard.h"
#include "ftp/FTPModule.h"
#include "ftp/ListAction.h"
#include "ftp/UploadAction.h"
#include "ftp/mServer.h"
#include "publish/FTPGMTOffset.h"
#include "publish/UploadQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A clock marker that its run could not remove; the next run to the same server and account tries
// once more, by the marker's own path.
struct LeftProbe
{
    QString host;
    int port = 21;
    QString user;
    QString path;
};

std::vector<LeftProbe> &LeftProbes()
{
    static std::vector<LeftProbe> left;
    return left;
}

bool SameLogin(const LeftProbe &left, const QString &host, int port, const QString &user)
{
    return left.host.compare(host, Qt::CaseInsensitive) == 0 && left.port == port && left.user == user;
}

int &RemovalsUnderWay()
{
    static int count = 0;
    return count;
}

// Seconds without an answer before the removal of a marker over a login of its own gives up.
constexpr int kRemovalTimeout = 20;

} // namespace

FTPSync::FTPSync(QObject *parent)
    : FTPSocket(parent)
{
    myListingDeadline = new QTimer(this);
    myListingDeadline->setSingleShot(true);
    connect(myListingDeadline, &QTimer::timeout, this, [this] { EventGuard::Run([this] { ListingTooSlow(); }); });
}

FTPSync::~FTPSync()
{
    RemoveProbeOverNewLogin();
}

int FTPSync::ProbeRemovalsUnderWay()
{
    return RemovalsUnderWay();
}

void FTPSync::SyncFolders(const QString &path, const FolderItem &localFolder, const QString &host, const QString &user,
                          const QString &password, bool secure, int port)
{
    // A probe still under way belongs to the run this one replaces, and to its account.
    RemoveProbeOverNewLogin();
    myAccount = { host, port, user, password, secure, PinnedFingerprint() };
    myTidying.clear();
    myFolderListing.reset();
    myEndStatus.clear();
    LocalFolder = localFolder;
    remotePath = path;
    myResolved.clear();
    UQ.reset();
    myListingDeadline->stop();
    myStage = Stage::Idle;
    Working = true;
    UpdateStatus(u"Connecting..."_s);
    SetEncoding(QStringConverter::Utf8);
    SetConnectionType(secure ? 3 : 0);
    SetPort(port);
    Login(host, port, user, password);
    // Set after Login, which first closes a connection still open from an earlier run (and reports that).
    myStage = Stage::Connecting;
    Working = true;
}

void FTPSync::UpdateStatus(const QString &message)
{
    if (onUpdateStatus)
        onUpdateStatus(message);
}

void FTPSync::Done()
{
    if (onDone)
        onDone();
}

void FTPSync::UpdateProgress(qint64 bytes)
{
    if (onUpdateProgress)
        onUpdateProgress(bytes);
}

bool FTPSync::PreventPublishFile(const FolderItem &local, const FTPListItem &remote)
{
    return onPreventPublishFile ? onPreventPublishFile(local, remote) : false;
}

void FTPSync::RunDisconnected()
{
    if (onRunDisconnected)
        onRunDisconnected();
}

bool FTPSync::SendMessage(const QString &message, const QVariant &a, const QVariant &b)
{
    if (message.compare(u"PreventPublishFile"_s, Qt::CaseInsensitive) == 0) {
        const FTPListItemPtr remote = b.value<FTPListItemPtr>();
        if (!remote)
            return false;
        // A file is never left out on the strength of a date that cannot be trusted: without a clock
        // offset every date may be off by any amount, and no clock shows a date later than this
        // computer's by more than time zones give.
        const QDateTime latest = QDateTime::currentDateTime().addSecs(qint64(FTPGMTOffset::kMaxOffsetHours * 3600));
        if (!remote->IsDirectory() && (!myOffsetKnown || remote->LastModified() > latest))
            return false;
        return PreventPublishFile(a.value<FolderItem>(), *remote);
    }
    if (message.compare(u"Skipping file..."_s, Qt::CaseInsensitive) == 0)
        UpdateProgress(b.toLongLong());
    if (a.typeId() == QMetaType::QString)
        UpdateStatus(message + u':' + a.toString());
    return false;
}

void FTPSync::NextAction(const FTPResponsePtr &passed)
{
    // A 421 ends the run at whatever step it comes: a queue would take it for one failed item and go
    // on with a connection that the server is closing, and its close is not reported as an error.
    // During the login the login's own failure reports it.
    if (passed && passed->Code() == 421 && myStage != Stage::Idle && myStage != Stage::Connecting) {
        EndRun(kServerClosed() + passed->Message());
        return;
    }
    // A listing beyond the bounds ends the run too: nothing could be compared with it.
    const auto listing = std::dynamic_pointer_cast<ListAction>(CurrentAction());
    if (listing && listing->ExceededLimit() && myStage != Stage::Idle && listing->LastResponse()) {
        EndRun(listing->LastResponse()->Message());
        return;
    }
    FTPSocket::NextAction(passed);
}

void FTPSync::ProgressChange(const QString &task, const QString &message)
{
    FTPSocket::ProgressChange(task, message);
    // Each listing of a run must arrive in time, however its server trickles it.
    const auto listing = std::dynamic_pointer_cast<ListAction>(CurrentAction());
    if (!listing || myStage == Stage::Idle || myListing.lock() == listing)
        return;
    myListing = listing;
    myListingDeadline->start(ListAction::ListingLimits().seconds * 1000);
}

void FTPSync::ListingTooSlow()
{
    const auto listing = std::dynamic_pointer_cast<ListAction>(CurrentAction());
    if (!listing || listing != myListing.lock() || myStage == Stage::Idle || !IsBusy())
        return;
    EndRun(kListingTooSlow()
               .arg(FTPModule::Quote(listing->Folder(CurrentDirectory())))
               .arg(ListAction::ListingLimits().seconds));
}

void FTPSync::EndRun(const QString &status)
{
    myListingDeadline->stop();
    myStage = Stage::Idle;
    Working = false;
    myEndStatus = status;
    const QPointer<FTPSync> self(this);
    UpdateStatus(status);
    if (self && IsConnected())
        DisconnectFromServer();
    if (self)
        RunDisconnected();
}

void FTPSync::LoggedIn()
{
    if (myStage != Stage::Connecting)
        return FTPSocket::LoggedIn();
    myStage = Stage::Resolving;
    const QPointer<FTPSync> self(this);
    FTPSocket::LoggedIn();
    if (!self || myStage != Stage::Resolving)
        return;
    UpdateStatus(u"Logged In"_s);
    if (!self || myStage != Stage::Resolving)
        return;
    // The folder is resolved once, by the server: a relative one lies under the login folder, and
    // listing, probe and walk all use the absolute path the server reports.
    if (remotePath.isEmpty())
        GetDirectory();
    else
        ChangeDirectory(remotePath);
}

void FTPSync::ChangedDirectory(const QString &path, bool toParent)
{
    FTPSocket::ChangedDirectory(path, toParent);
    if (myStage == Stage::Resolving)
        GetDirectory();
}

void FTPSync::GotDirectory(const QString &path)
{
    FTPSocket::GotDirectory(path);
    if (myStage != Stage::Resolving)
        return;
    myResolved = path.startsWith(u'/') ? path : u'/' + path;
    myStage = Stage::Listing;
    // Hidden entries too: the clock marker's name must be none that the folder holds.
    ListFiles(myResolved, true);
}

void FTPSync::ListReceived(const FTPListingPtr &listing, bool allFiles)
{
    FTPSocket::ListReceived(listing, allFiles);
    if (myStage != Stage::Listing)
        return;
    myFolderListing = listing;
    for (const LeftProbe &left : LeftProbes())
        if (SameLogin(left, myAccount.host, myAccount.port, myAccount.user) && !myTidying.contains(left.path))
            myTidying << left.path;
    if (myTidying.isEmpty()) {
        StartProbe();
        return;
    }
    myStage = Stage::Tidying;
    auto tidy = MakeFTP<FTPQueue>();
    for (const QString &path : std::as_const(myTidying))
        tidy->Delete(path, false);
    Perform(std::static_pointer_cast<FTPSequence>(tidy));
}

void FTPSync::StartProbe()
{
    myStage = Stage::Probing;
    myProbe = MakeFTP<FTPGMTOffset>();
    myProbe->GetGMTOffset(myResolved, std::exchange(myFolderListing, nullptr));
    Perform(std::static_pointer_cast<FTPSequence>(myProbe));
    if (!IsBusy())
        myProbe.reset();
}

void FTPSync::RemoveProbeOverNewLogin()
{
    const std::shared_ptr<FTPGMTOffset> probe = std::exchange(myProbe, nullptr);
    if (!probe || probe->MarkerDeleted() || probe->MarkerPath().isEmpty())
        return;
    const Account account = myAccount;
    myAccount.password.clear();
    const LeftProbe marker { account.host, account.port, account.user, probe->MarkerPath() };
    const bool stored = probe->MarkerStored();
    const QPointer<FTPSync> owner(this);
    auto *remover = new FTPSocket(QCoreApplication::instance());
    ++RemovalsUnderWay();
    auto ended = std::make_shared<bool>(false);
    // A refusal of a marker whose store was cut off most likely means there is none.
    const auto end = [=](bool removed, const QString &why, bool refused) {
        if (*ended)
            return;
        *ended = true;
        --RemovalsUnderWay();
        if (!removed) {
            RuntimeExceptionPlus::DebugLog(u"Clock marker "_s + marker.path + u" not removed: "_s + why);
            LeftProbes().push_back(marker);
            // Said under the reason the run ended with, if it ended by itself.
            if (owner && !owner->IsWorking() && (stored || !refused))
                owner->UpdateStatus((owner->myEndStatus.isEmpty() ? QString() : owner->myEndStatus + u'\n') +
                                    kProbeLeft().arg(marker.path, why));
        }
        QTimer::singleShot(0, remover, [remover] {
            if (remover->IsConnected())
                remover->DisconnectFromServer();
            remover->deleteLater();
        });
    };
    remover->onLoggedIn = [remover, marker] { remover->Delete(marker.path, false); };
    remover->onDeleteSuccess = [end](const QString &, bool) { end(true, QString(), false); };
    remover->onProtocolError = [end](const FTPResponsePtr &reply) {
        end(false, reply ? reply->Text() : QString(), reply && reply->Code() >= 500 && reply->Code() < 600);
    };
    remover->onLoginFailed = [end](const FTPResponsePtr &reply) {
        end(false, reply ? reply->Message() : QString(), false);
    };
    remover->onTCPError = [end](int code) { end(false, mServer::ReturnSocketError(code), false); };
    remover->onTimedOut = [end](const FTPCommandPtr &, const FTPResponsePtr &) { end(false, kNoAnswer(), false); };
    remover->SetConnectionType(account.secure ? 3 : 0);
    remover->SetPinnedFingerprint(account.pin);
    remover->SetEncoding(QStringConverter::Utf8);
    remover->SetTimeout(std::clamp(Timeout(), 1, kRemovalTimeout));
    remover->Login(account.host, account.port, account.user, account.password);
}

void FTPSync::QueueCompleted(const FTPQueuePtr &queue)
{
    FTPSocket::QueueCompleted(queue);
    if (myStage == Stage::Tidying) {
        // Tried once more: whatever the answer, they are not asked for again.
        std::erase_if(LeftProbes(), [this](const LeftProbe &left) {
            return SameLogin(left, myAccount.host, myAccount.port, myAccount.user) && myTidying.contains(left.path);
        });
        myTidying.clear();
        StartProbe();
        return;
    }
    if (myStage == Stage::Probing) {
        const auto probe = std::dynamic_pointer_cast<FTPGMTOffset>(queue);
        if (!probe)
            return;
        myProbe.reset();
        myAccount.password.clear();
        if (!probe->MarkerDeleted()) {
            LeftProbes().push_back({ myAccount.host, myAccount.port, myAccount.user, probe->MarkerPath() });
            const FTPResponsePtr failure = probe->HasErrors() ? probe->Errors().back() : nullptr;
            if (probe->MarkerStored())
                UpdateStatus(kProbeLeft().arg(probe->MarkerPath(), failure ? failure->Text() : QString()));
            if (myStage != Stage::Probing)
                return;
        }
        myOffsetKnown = probe->TimeOffsetInHours != FTPGMTOffset::kUnknown;
        myOffset = myOffsetKnown ? probe->TimeOffsetInHours : 0;
        if (!myOffsetKnown)
            UpdateStatus(kClockOffsetUnknown());
        if (myStage != Stage::Probing)
            return;
        UpdateStatus(u"Syncing files..."_s);
        if (myStage != Stage::Probing)
            return;
        myStage = Stage::Walking;
        UQ = MakeFTP<UploadQueue>();
        UQ->TimeOffsetInSeconds = myOffset * 3600.0;
        UQ->doPublishAllFiles = doPublishAllFiles;
        UQ->KnownListing = probe->Listing;
        UQ->UploadItems(myResolved, LocalFolder, this, true);
        // From the known listing alone the walk may already have found nothing to send.
        if (UQ->Count() == 0)
            WalkEnded();
        else
            Perform(std::static_pointer_cast<FTPSequence>(UQ));
        return;
    }
    if (myStage == Stage::Walking && queue == UQ)
        WalkEnded();
}

QString FTPSync::UnsentFiles() const
{
    return UQ && UQ->Finished ? UQ->Summary() : QString();
}

void FTPSync::WalkEnded()
{
    const QString problems = UQ->Summary();
    if (UQ->Finished && problems.isEmpty()) {
        myStage = Stage::Idle;
        Working = false;
        Done();
        return;
    }
    if (UQ->Finished)
        EndRun(problems);
    else
        EndRun(kPublishingFailed());
}

void FTPSync::LoginFailed(const FTPResponsePtr &reply)
{
    myStage = Stage::Idle;
    Working = false;
    myAccount.password.clear();
    const QPointer<FTPSync> self(this);
    FTPSocket::LoginFailed(reply);
    if (self)
        UpdateStatus(u"Login Failed: "_s + (reply ? reply->Message() : QString()));
}

void FTPSync::TCPError(int code)
{
    const bool running = myStage != Stage::Idle;
    myStage = Stage::Idle;
    Working = false;
    const QPointer<FTPSync> self(this);
    FTPSocket::TCPError(code);
    if (!self)
        return;
    myEndStatus = u"TCP Error: "_s + mServer::ReturnSocketError(code);
    UpdateStatus(myEndStatus);
    if (self && running)
        RunDisconnected();
}

void FTPSync::TimedOut(const FTPCommandPtr &lastCommand, const FTPResponsePtr &lastReply)
{
    const bool running = myStage != Stage::Idle;
    myStage = Stage::Idle;
    Working = false;
    const QPointer<FTPSync> self(this);
    FTPSocket::TimedOut(lastCommand, lastReply);
    if (!self)
        return;
    myEndStatus = kTimedOut() + (lastReply ? lastReply->Message() : QString());
    UpdateStatus(myEndStatus);
    if (self && running)
        RunDisconnected();
}

void FTPSync::ProtocolError(const FTPResponsePtr &reply)
{
    const QPointer<FTPSync> self(this);
    FTPSocket::ProtocolError(reply);
    if (!self)
        return;
    const QString status = u"Protocol Error: "_s + (reply ? reply->Message() : QString());
    // The remote folder could not be entered or listed: nothing more will happen in this run.
    if (myStage == Stage::Resolving || myStage == Stage::Listing)
        EndRun(status);
    else
        UpdateStatus(status);
}

void FTPSync::Disconnected()
{
    Working = false;
    // Stopped, or broken off, between the marker's store and its deletion.
    RemoveProbeOverNewLogin();
    FTPSocket::Disconnected();
}

void FTPSync::TransferProgress(double done, double total, double chunk)
{
    FTPSocket::TransferProgress(done, total, chunk);
    if (myStage != Stage::Idle) {
        const auto listing = std::dynamic_pointer_cast<ListAction>(CurrentAction());
        if (listing && done > double(ListAction::ListingLimits().bytes)) {
            EndRun(kListingTooLarge()
                       .arg(FTPModule::Quote(listing->Folder(CurrentDirectory())))
                       .arg(ListAction::ListingLimits().bytes));
            return;
        }
    }
    // Only the walk's stores count: listings and the probe's marker are not part of the site.
    if (myStage == Stage::Walking && std::dynamic_pointer_cast<UploadAction>(CurrentAction()))
        UpdateProgress(qint64(chunk));
}
