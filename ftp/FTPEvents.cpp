/*
 * Turns a finished action or sequence into the completion event that fits it. The upper-cased name
 * picks the branch, and where the event needs fields of a concrete class, a cast to that class
 * supplies them. If such a cast fails, no event is raised. The handlers are virtual, so the same
 * tables serve each class that implements them, and nothing is remembered between calls.
 */
#include "ftp/FTPEvents.h"

#include "ftp/DeleteAction.h"
#include "ftp/DeleteDirectory.h"
#include "ftp/DownloadAction.h"
#include "ftp/DownloadDirectory.h"
#include "ftp/FTPQueue.h"
#include "ftp/ListAction.h"
#include "ftp/PermissionsAction.h"
#include "ftp/RenameAction.h"
#include "ftp/UploadAction.h"
#include "ftp/UploadDirectory.h"

using namespace Qt::StringLiterals;

void FTPEvents::RaiseSuccess(const FTPActionPtr &action, const QString &currentDirectory)
{
    // Upper-casing makes the match ignore case, so "List" and "LIST" take the same branch.
    const QString name = action->Name().toUpper();
    if (name == u"DOWNLOAD"_s) {
        if (const auto download = std::dynamic_pointer_cast<DownloadAction>(action))
            FileComplete(download->Path(), download->File(), download->Data(), download->CustomMode(),
                         download->IsText(), false, download->Resumed());
    } else if (name == u"UPLOAD"_s) {
        if (const auto upload = std::dynamic_pointer_cast<UploadAction>(action))
            FileComplete(upload->RemotePath(), upload->LocalFile(), upload->RawData(), upload->CustomMode(),
                         upload->IsText(), true, upload->ResumeTransfer());
    } else if (name == u"LIST"_s) {
        if (const auto list = std::dynamic_pointer_cast<ListAction>(action))
            ListReceived(list->Result().value<FTPListingPtr>(), list->AllFiles());
    } else if (name == u"DIRECTORY"_s) {
        // The folder comes from the caller and not from the action, so it must already be the one
        // in force after the change.
        ChangedDirectory(currentDirectory, false);
    } else if (name == u"PARENT"_s) {
        ChangedDirectory(currentDirectory, true);
    } else if (name == u"PATH"_s) {
        GotDirectory(currentDirectory);
    } else if (name == u"MAKE"_s) {
        DirectoryCreated(action->Result().toString());
    } else if (name == u"RENAME"_s) {
        if (const auto rename = std::dynamic_pointer_cast<RenameAction>(action))
            RenameSuccess(rename->RenameFrom(), rename->RenameTo());
    } else if (name == u"RAW"_s) {
        CustomSuccess(action->LastCommand(), action->LastResponse());
    } else if (name == u"DELETE"_s) {
        if (const auto remove = std::dynamic_pointer_cast<DeleteAction>(action))
            DeleteSuccess(remove->RemotePath(), remove->IsDirectory());
    } else if (name == u"CHMOD"_s) {
        if (const auto chmod = std::dynamic_pointer_cast<PermissionsAction>(action))
            PermissionsChanged(chmod->RemotePath(), chmod->NewPermissions());
    }
}

void FTPEvents::RaiseSequenceEnd(const FTPSequencePtr &sequence,
                                 const std::function<void(const FTPResponsePtr &)> &failed)
{
    const QString name = sequence->Name().toUpper();
    // The reply is read only when a failed branch calls this. A result that holds some other type
    // gives a null pointer, which is passed on.
    const auto failure = [&] { failed(sequence->Result().value<FTPResponsePtr>()); };
    if (name == u"DELETE"_s) {
        if (const auto remove = std::dynamic_pointer_cast<DeleteDirectory>(sequence)) {
            if (remove->Failed())
                failure();
            else
                DeleteSuccess(remove->RemotePath(), true);
        }
    } else if (name == u"DOWNLOAD"_s || name == u"UPLOAD"_s) {
        // The class and not the name decides the direction: both names try both casts, and the
        // event's last argument is false for a download and true for an upload.
        if (const auto download = std::dynamic_pointer_cast<::DownloadDirectory>(sequence)) {
            if (download->Failed())
                failure();
            else
                DirectoryComplete(download->RemotePath(), download->LocalFolder(), download->CustomMode(),
                                  download->IsText(), false);
        } else if (const auto upload = std::dynamic_pointer_cast<UploadDirectory>(sequence)) {
            if (upload->Failed())
                failure();
            else
                DirectoryComplete(upload->RemotePath(), upload->LocalFolder(), upload->CustomMode(), upload->IsText(),
                                  true);
        }
    } else if (const auto queue = std::dynamic_pointer_cast<FTPQueue>(sequence)) {
        // Reached only when the name is none of the three above, so a queue named "DELETE" would
        // raise nothing here.
        QueueCompleted(queue);
    }
}
