/*
 * Holds a list of actions and sequences and hands them out one action at a time. The request
 * methods wrap their arguments in an action or sequence and append it through Perform.
 * StartSequence gives the first action; after each one ends, ActionCompleted reports it and gives
 * the next, both by way of NextAction. Results leave through the on... callbacks, chosen by the
 * tables in FTPEvents, and failed replies are also collected in myErrors.
 */
#include "ftp/FTPQueue.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"
#include "ftp/DeleteAction.h"
#include "ftp/DeleteDirectory.h"
#include "ftp/DirectoryAction.h"
#include "ftp/DownloadAction.h"
#include "ftp/DownloadDirectory.h"
#include "ftp/FTPModule.h"
#include "ftp/ListAction.h"
#include "ftp/MakeAction.h"
#include "ftp/ParentAction.h"
#include "ftp/PathAction.h"
#include "ftp/PermissionsAction.h"
#include "ftp/RawAction.h"
#include "ftp/RenameAction.h"
#include "ftp/UploadAction.h"
#include "ftp/UploadDirectory.h"

using namespace Qt::StringLiterals;

FTPQueue::~FTPQueue()
{
    myErrors.clear();
    myQueue.clear();
}

void FTPQueue::Perform(const FTPActionPtr &action)
{
    // A null entry must not get in: NextAction would return it as the next action, and null there
    // means that the queue is finished, so the items behind it would be left waiting.
    if (!action) {
        RuntimeExceptionPlus::DebugLog(u"Newaction is nil in FTPQueue.Perform"_s);
        return;
    }
    myQueue.push_back(action);
}

void FTPQueue::Perform(const FTPSequencePtr &sequence)
{
    if (!sequence) {
        RuntimeExceptionPlus::DebugLog(u"NewSequence is nil in FTPQueue.Perform"_s);
        return;
    }
    myQueue.push_back(sequence);
}

FTPObjectPtr FTPQueue::Item(int index) const
{
    // Index 0 is not always the item being worked on: a plain action leaves the queue when it is
    // handed out, while a running sequence stays at the front until it has no more actions.
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(u"FTPQueue.Item: "_s + QString::number(index));
    return myQueue[size_t(index)];
}

void FTPQueue::Clear()
{
    myQueue.clear();
    myErrors.clear();
}

void FTPQueue::DownloadFile(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText)
{
    Perform(MakeFTP<DownloadAction>(remotePath, localFile, customMode, isText, false, 0));
}

void FTPQueue::ResumeDownload(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText)
{
    // The bytes already on disk set the offset: a partial file of 5000 bytes resumes at 5000, and
    // a missing file starts at 0.
    const qint64 length = localFile.Exists() ? localFile.Length() : 0;
    Perform(MakeFTP<DownloadAction>(remotePath, localFile, customMode, isText, true, length));
}

void FTPQueue::ResumeDownload(const QString &remotePath, qint64 offset, bool customMode, bool isText)
{
    // With no local file to measure, the caller has to supply the offset.
    Perform(MakeFTP<DownloadAction>(remotePath, FolderItem(), customMode, isText, true, offset));
}

void FTPQueue::ListFiles(const QString &path, bool allFiles)
{
    Perform(MakeFTP<ListAction>(path, allFiles));
}

void FTPQueue::ListFiles(bool allFiles)
{
    ListFiles(QString(), allFiles);
}

void FTPQueue::Rename(const QString &from, const QString &to)
{
    Perform(MakeFTP<RenameAction>(from, to));
}

void FTPQueue::SendCommand(const FTPCommandPtr &command, const QString &task, const QString &message)
{
    if (command)
        Perform(MakeFTP<RawAction>(command, task, message));
}

void FTPQueue::SendCommand(const QString &line, const QString &task, const QString &message)
{
    // A blank line would make a command without a verb, so it is dropped without a log entry.
    if (line.trimmed().isEmpty())
        return;
    auto command = std::make_shared<FTPCommand>();
    command->Parse(line);
    SendCommand(command, task, message);
}

void FTPQueue::Delete(const QString &path, bool isDirectory)
{
    // A folder takes a whole sequence, a file a single action. Both end in DeleteSuccess when they
    // succeed.
    if (isDirectory)
        Perform(MakeFTP<DeleteDirectory>(path));
    else
        Perform(MakeFTP<DeleteAction>(path, false));
}

void FTPQueue::DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText)
{
    // The leading :: is needed because this method's name hides the class of the same name.
    Perform(MakeFTP<::DownloadDirectory>(remotePath, localFolder, customMode, isText));
}

void FTPQueue::ChangeDirectory(const QString &path)
{
    Perform(MakeFTP<DirectoryAction>(path));
}

void FTPQueue::ChangeToParent()
{
    Perform(MakeFTP<ParentAction>());
}

void FTPQueue::CreateDirectory(const QString &path)
{
    Perform(MakeFTP<MakeAction>(path));
}

void FTPQueue::GetDirectory()
{
    Perform(MakeFTP<PathAction>());
}

void FTPQueue::UploadFile(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText)
{
    // An upload takes its source from a file or from bytes in memory; the overloads leave the
    // other of the two empty.
    Perform(MakeFTP<UploadAction>(remotePath, localFile, QByteArray(), customMode, isText, false));
}

void FTPQueue::ResumeUpload(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText)
{
    Perform(MakeFTP<UploadAction>(remotePath, localFile, QByteArray(), customMode, isText, true));
}

void FTPQueue::UploadFolder(const FolderItem &localFolder, const QString &remotePath, bool customMode, bool isText)
{
    Perform(MakeFTP<UploadDirectory>(remotePath, localFolder, customMode, isText));
}

void FTPQueue::ChangePermissions(const QString &path, const QString &permissions)
{
    Perform(MakeFTP<PermissionsAction>(path, permissions));
}

void FTPQueue::UploadFolder(const FolderItem &localFolder, const QString &base, const QString &path, bool customMode,
                            bool isText)
{
    UploadFolder(localFolder, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPQueue::UploadFile(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                          bool isText)
{
    UploadFile(localFile, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPQueue::ResumeUpload(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                            bool isText)
{
    ResumeUpload(localFile, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPQueue::ResumeUpload(const QByteArray &data, const QString &remotePath, bool customMode, bool isText)
{
    Perform(MakeFTP<UploadAction>(remotePath, FolderItem(), data, customMode, isText, true));
}

void FTPQueue::ResumeUpload(const QByteArray &data, const QString &base, const QString &path, bool customMode,
                            bool isText)
{
    ResumeUpload(data, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPQueue::UploadFile(const QByteArray &data, const QString &remotePath, bool customMode, bool isText)
{
    Perform(MakeFTP<UploadAction>(remotePath, FolderItem(), data, customMode, isText, false));
}

void FTPQueue::UploadFile(const QByteArray &data, const QString &base, const QString &path, bool customMode,
                          bool isText)
{
    UploadFile(data, FTPModule::RelativeToAbsolute(base, path), customMode, isText);
}

void FTPQueue::Initialize()
{
    // This name matches none of the folder operations in RaiseSequenceEnd, so a queue held by
    // another queue reaches the QueueCompleted branch. It is set before the callback runs.
    SetName(u"QUEUE"_s);
    QueueInitialize();
}

FTPActionPtr FTPQueue::StartSequence(FTPStatus &status)
{
    myDirectory = status.CurrentDirectory();
    return NextAction(status, nullptr);
}

bool FTPQueue::ActionCompleted(FTPStatus &status, const FTPActionPtr &action, FTPActionPtr &nextAction)
{
    // Refreshed before NextAction, because the events raised there for a folder change or a path
    // query carry myDirectory.
    myDirectory = status.CurrentDirectory();
    nextAction = NextAction(status, action);
    return nextAction != nullptr;
}

FTPActionPtr FTPQueue::NextAction(FTPStatus &status, FTPActionPtr finished)
{
    // The last plain action was removed when it was handed out, so it is reported here. Its
    // handlers may add new items, which is why the queue is tested again below, and the reset
    // keeps the action from being reported twice.
    if (myQueue.empty() && finished) {
        HandleAction(finished, false);
        finished.reset();
    }
    if (myQueue.empty())
        return nullptr;
    const FTPObjectPtr front = myQueue.front();
    FTPActionPtr next;
    bool startedBefore = false;
    const auto sequence = std::dynamic_pointer_cast<FTPSequence>(front);
    if (sequence) {
        // A started sequence at the front owns the finished action, so it gets it to decide what
        // follows. One not yet started means that the finished action, if there is one, came from
        // an earlier item.
        if (sequence->HasStarted()) {
            startedBefore = true;
            FTPActionPtr handedOut;
            if (sequence->ProcessAction(status, finished, handedOut))
                next = handedOut;
        } else {
            next = sequence->GetAction(status);
        }
        // The sequence has no more actions. Comparing the front first keeps another item from
        // being dropped if the queue changed during the call.
        if (!next && !myQueue.empty() && myQueue.front() == front)
            myQueue.pop_front();
    } else {
        next = std::static_pointer_cast<FTPAction>(front);
        // Removed when handed out, not when done. With A and then sequence S queued, A is returned
        // first; when A ends, S gives its first action before A's event is raised.
        myQueue.pop_front();
    }
    // `next` is already chosen here, so a handler that clears the queue does not withdraw it.
    if (finished)
        HandleAction(finished, sequence && startedBefore);
    if (sequence && !next) {
        HandleSequence(sequence);
        // Goes on to the following item with no finished action, since that one was handled above.
        // A sequence that yields no action at all is thus reported and passed over.
        return NextAction(status, nullptr);
    }
    return next;
}

void FTPQueue::HandleAction(const FTPActionPtr &action, bool insideSequence)
{
    if (action->Failed()) {
        // A missing reply is logged but still recorded and raised, so onProtocolError can receive
        // null.
        if (!action->LastResponse())
            RuntimeExceptionPlus::DebugLog(u"myAction.LastResponse FTPQueue.HandleAction is nil. name: "_s +
                                           action->Name() + u" State: "_s + action->State());
        myErrors.push_back(action->LastResponse());
        ProtocolError(action->LastResponse());
        return;
    }
    // A step that succeeds inside a sequence stays silent, as the sequence raises its own event at
    // the end. A failed step has already been reported above.
    if (insideSequence)
        return;
    RaiseSuccess(action, myDirectory);
    OperationCompleted(action);
}

void FTPQueue::HandleSequence(const FTPSequencePtr &sequence)
{
    RaiseSequenceEnd(sequence, [this](const FTPResponsePtr &reply) {
        myErrors.push_back(reply);
        ProtocolError(reply);
    });
    // Raised for a failed sequence too, unlike a failed action, which ends with ProtocolError
    // alone.
    OperationCompleted(sequence);
}

void FTPQueue::QueueInitialize()
{
    // Callbacks are optional: here and in the handlers below, an unset one is skipped, as calling
    // an empty std::function would throw.
    if (onInitialize)
        onInitialize();
}

void FTPQueue::OperationCompleted(const FTPObjectPtr &item)
{
    if (onOperationCompleted)
        onOperationCompleted(item);
}

void FTPQueue::ListReceived(const FTPListingPtr &listing, bool allFiles)
{
    if (onListReceived)
        onListReceived(listing, allFiles);
}

void FTPQueue::RenameSuccess(const QString &from, const QString &to)
{
    if (onRenameSuccess)
        onRenameSuccess(from, to);
}

void FTPQueue::GotDirectory(const QString &path)
{
    if (onGotDirectory)
        onGotDirectory(path);
}

void FTPQueue::ChangedDirectory(const QString &path, bool toParent)
{
    if (onChangedDirectory)
        onChangedDirectory(path, toParent);
}

void FTPQueue::FileComplete(const QString &remotePath, const FolderItem &file, const QByteArray &data, bool customMode,
                            bool isText, bool upload, bool resumed)
{
    if (onFileComplete)
        onFileComplete(remotePath, file, data, customMode, isText, upload, resumed);
}

void FTPQueue::DirectoryComplete(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText,
                                 bool upload)
{
    if (onDirectoryComplete)
        onDirectoryComplete(remotePath, localFolder, customMode, isText, upload);
}

void FTPQueue::CustomSuccess(const FTPCommandPtr &command, const FTPResponsePtr &response)
{
    if (onCustomSuccess)
        onCustomSuccess(command, response);
}

void FTPQueue::DeleteSuccess(const QString &path, bool isDirectory)
{
    if (onDeleteSuccess)
        onDeleteSuccess(path, isDirectory);
}

void FTPQueue::ProtocolError(const FTPResponsePtr &response)
{
    if (onProtocolError)
        onProtocolError(response);
}

void FTPQueue::DirectoryCreated(const QString &path)
{
    if (onDirectoryCreated)
        onDirectoryCreated(path);
}

void FTPQueue::QueueCompleted(const FTPQueuePtr &queue)
{
    // `queue` is a nested queue that this one has just finished, not this queue itself.
    if (onQueueCompleted)
        onQueueCompleted(queue);
}

void FTPQueue::PermissionsChanged(const QString &path, const QString &permissions)
{
    if (onPermissionsChanged)
        onPermissionsChanged(path, permissions);
}
