#include "publish/FTPSync.h"

#include "ftp/UploadAction.h"
#include "ftp/mServer.h"
#include "publish/FTPGMTOffset.h"
#include "publish/UploadQueue.h"

#include <QPointer>

using namespace Qt::StringLiterals;

FTPSync::FTPSync(QObject *parent)
    : FTPSocket(parent)
{
}

FTPSync::~FTPSync() = default;

void FTPSync::SyncFolders(const QString &path, const FolderItem &localFolder, const QString &host, const QString &user,
                          const QString &password, bool secure, int port)
{
    LocalFolder = localFolder;
    remotePath = path;
    myResolved.clear();
    UQ.reset();
    myStage = Stage::Idle;
    UpdateStatus(u"Connecting..."_s);
    SetEncoding(QStringConverter::Utf8);
    SetConnectionType(secure ? 3 : 0);
    SetPort(port);
    Login(host, port, user, password);
    // Set after Login, which first closes a connection still open from an earlier run.
    myStage = Stage::Connecting;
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
        return remote && PreventPublishFile(a.value<FolderItem>(), *remote);
    }
    if (message.compare(u"Skipping file..."_s, Qt::CaseInsensitive) == 0)
        UpdateProgress(b.toLongLong());
    if (a.typeId() == QMetaType::QString)
        UpdateStatus(message + u':' + a.toString());
    return false;
}

void FTPSync::EndRun(const QString &status)
{
    myStage = Stage::Idle;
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
    ListFiles(myResolved, false);
}

void FTPSync::ListReceived(const FTPListingPtr &listing, bool allFiles)
{
    FTPSocket::ListReceived(listing, allFiles);
    if (myStage != Stage::Listing)
        return;
    myStage = Stage::Probing;
    auto probe = MakeFTP<FTPGMTOffset>();
    probe->GetGMTOffset(myResolved);
    Perform(std::static_pointer_cast<FTPSequence>(probe));
}

void FTPSync::QueueCompleted(const FTPQueuePtr &queue)
{
    FTPSocket::QueueCompleted(queue);
    if (myStage == Stage::Probing) {
        const auto probe = std::dynamic_pointer_cast<FTPGMTOffset>(queue);
        if (!probe)
            return;
        myOffset = probe->TimeOffsetInHours;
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

void FTPSync::WalkEnded()
{
    const QString problems = UQ->Summary();
    if (UQ->Finished && problems.isEmpty()) {
        myStage = Stage::Idle;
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
    const QPointer<FTPSync> self(this);
    FTPSocket::LoginFailed(reply);
    if (self)
        UpdateStatus(u"Login Failed: "_s + (reply ? reply->Message() : QString()));
}

void FTPSync::TCPError(int code)
{
    const bool running = myStage != Stage::Idle;
    myStage = Stage::Idle;
    const QPointer<FTPSync> self(this);
    FTPSocket::TCPError(code);
    if (!self)
        return;
    UpdateStatus(u"TCP Error: "_s + mServer::ReturnSocketError(code));
    if (self && running)
        RunDisconnected();
}

void FTPSync::TimedOut(const FTPCommandPtr &lastCommand, const FTPResponsePtr &lastReply)
{
    const bool running = myStage != Stage::Idle;
    myStage = Stage::Idle;
    const QPointer<FTPSync> self(this);
    FTPSocket::TimedOut(lastCommand, lastReply);
    if (!self)
        return;
    UpdateStatus(kTimedOut() + (lastReply ? lastReply->Message() : QString()));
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

void FTPSync::TransferProgress(double done, double total, double chunk)
{
    FTPSocket::TransferProgress(done, total, chunk);
    // Only the walk's stores count: listings and the probe's marker are not part of the site.
    if (myStage == Stage::Walking && std::dynamic_pointer_cast<UploadAction>(CurrentAction()))
        UpdateProgress(qint64(chunk));
}
