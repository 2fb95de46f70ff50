/*
 * Declares a sequence whose work is a list that can mix single actions with whole sequences, and
 * that reports results as events while it runs. The connection drives it through the inherited
 * GetAction and ProcessAction, which call StartSequence for the first action and ActionCompleted
 * after each finished one. The entries, the current folder and the collected replies live in
 * private members, read through small accessors. Results reach an owner in one of two ways: a
 * subclass overrides the virtual event methods, or outside code assigns the std::function members.
 */
#pragma once

#include "framework/FolderItem.h"
#include "ftp/FTPEvents.h"
#include "ftp/FTPListing.h"
#include "ftp/FTPSequence.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class FTPQueue;
using FTPQueuePtr = std::shared_ptr<FTPQueue>;

// A first-in, first-out list of actions and nested sequences run one after another on one
// connection. It reports each finished item through its own events and goes on after a failure.
class FTPQueue : public FTPSequence, public FTPEvents
{
public:
    ~FTPQueue() override;

    void Perform(const FTPActionPtr &action);
    void Perform(const FTPSequencePtr &sequence);
    // The size is narrowed to int, to match the index that Item takes.
    int Count() const { return int(myQueue.size()); }
    // Raises OutOfBoundsException outside 0 to Count() - 1.
    FTPObjectPtr Item(int index) const;
    void DownloadFile(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText);
    void ResumeDownload(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText);
    void ListFiles(const QString &path, bool allFiles);
    void Rename(const QString &from, const QString &to);
    void SendCommand(const FTPCommandPtr &command, const QString &task, const QString &message);
    void SendCommand(const QString &line, const QString &task, const QString &message);
    void Delete(const QString &path, bool isDirectory);
    void DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText);
    void ChangeDirectory(const QString &path);
    void ChangeToParent();
    // Returns a reference into the queue, so copy the value if it must outlive the queue or a
    // change of folder.
    const QString &CurrentDirectory() const { return myDirectory; }
    void CreateDirectory(const QString &path);
    void GetDirectory();
    // A lone string literal converts to bool before it converts to QString, so ListFiles("pub")
    // compiles and picks this overload with allFiles true. Pass the path together with its flag to
    // reach the other one.
    void ListFiles(bool allFiles);
    void UploadFile(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText);
    void ResumeUpload(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText);
    void UploadFolder(const FolderItem &localFolder, const QString &remotePath, bool customMode, bool isText);
    void ChangePermissions(const QString &path, const QString &permissions);
    void UploadFolder(const FolderItem &localFolder, const QString &base, const QString &path, bool customMode,
                      bool isText);
    void UploadFile(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                    bool isText);
    void ResumeUpload(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                      bool isText);
    // Hands out the live list, not a copy: a caller that erases entries here changes what
    // HasErrors answers.
    std::vector<FTPResponsePtr> &Errors() { return myErrors; }
    void Clear();
    bool HasErrors() const { return !myErrors.empty(); }
    void ResumeDownload(const QString &remotePath, qint64 offset, bool customMode, bool isText);
    void ResumeUpload(const QByteArray &data, const QString &remotePath, bool customMode, bool isText);
    void ResumeUpload(const QByteArray &data, const QString &base, const QString &path, bool customMode, bool isText);
    void UploadFile(const QByteArray &data, const QString &remotePath, bool customMode, bool isText);
    void UploadFile(const QByteArray &data, const QString &base, const QString &path, bool customMode, bool isText);
    bool HasQueue() const { return !myQueue.empty(); }

    // Handlers of the queue's events, for owners that do not subclass it.
    std::function<void()> onInitialize;
    // The item may be an action or a whole sequence. A handler that captures an FTPQueuePtr to its
    // own queue keeps that queue alive for as long as the handler is set; a weak pointer avoids
    // the cycle.
    std::function<void(const FTPObjectPtr &)> onOperationCompleted;
    std::function<void(const FTPListingPtr &, bool)> onListReceived;
    std::function<void(const QString &, const QString &)> onRenameSuccess;
    std::function<void(const QString &)> onGotDirectory;
    std::function<void(const QString &, bool)> onChangedDirectory;
    // The four flags are, in order, customMode, isText, upload and resumed, as in FileComplete;
    // they are all bool, so the compiler does not notice a swap.
    std::function<void(const QString &, const FolderItem &, const QByteArray &, bool, bool, bool, bool)> onFileComplete;
    std::function<void(const QString &, const FolderItem &, bool, bool, bool)> onDirectoryComplete;
    std::function<void(const FTPCommandPtr &, const FTPResponsePtr &)> onCustomSuccess;
    std::function<void(const QString &, bool)> onDeleteSuccess;
    std::function<void(const FTPResponsePtr &)> onProtocolError;
    std::function<void(const QString &)> onDirectoryCreated;
    std::function<void(const FTPQueuePtr &)> onQueueCompleted;
    std::function<void(const QString &, const QString &)> onPermissionsChanged;

protected:
    // The sequence's events, which the queue implements itself.
    FTPActionPtr StartSequence(FTPStatus &status) override;
    // Final because FTPSequence calls it for the one-time set-up; the virtual left open to
    // subclasses is QueueInitialize.
    void Initialize() final;
    // Returning true without setting nextAction ends the queue just as false does, since
    // ProcessAction asks for both.
    bool ActionCompleted(FTPStatus &status, const FTPActionPtr &action, FTPActionPtr &nextAction) override;

    // The queue's own events.
    virtual void QueueInitialize();
    void OperationCompleted(const FTPObjectPtr &item) override;
    void ListReceived(const FTPListingPtr &listing, bool allFiles) override;
    void RenameSuccess(const QString &from, const QString &to) override;
    void GotDirectory(const QString &path) override;
    void ChangedDirectory(const QString &path, bool toParent) override;
    void FileComplete(const QString &remotePath, const FolderItem &file, const QByteArray &data, bool customMode,
                      bool isText, bool upload, bool resumed) override;
    void DirectoryComplete(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText,
                           bool upload) override;
    void CustomSuccess(const FTPCommandPtr &command, const FTPResponsePtr &response) override;
    void DeleteSuccess(const QString &path, bool isDirectory) override;
    void ProtocolError(const FTPResponsePtr &response) override;
    void DirectoryCreated(const QString &path) override;
    void QueueCompleted(const FTPQueuePtr &queue) override;
    void PermissionsChanged(const QString &path, const QString &permissions) override;

private:
    // The finished action is taken by value, so it stays alive during the call even if the field
    // it came from is reassigned.
    FTPActionPtr NextAction(FTPStatus &status, FTPActionPtr finished);
    void HandleAction(const FTPActionPtr &action, bool insideSequence);
    void HandleSequence(const FTPSequencePtr &sequence);

    // Holds FTPObjectPtr so that actions and sequences can stand in one list.
    std::deque<FTPObjectPtr> myQueue;
    QString myDirectory;
    std::vector<FTPResponsePtr> myErrors;
};
