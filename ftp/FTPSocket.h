/*
 * Runs an FTP session over one control connection. A public operation builds an action, or a
 * sequence for work on a whole folder, and hands it to Perform. A transfer adds a TransferSocket
 * as data connection: PrepareTransfer sends the set-up commands one by one, and the socket reports
 * back through UpdateTransfer and TransferCompleted. The server's final reply and the end of the
 * data can come in either order, so myWaiting and myCompleted record which came first. Outcomes
 * reach the owner as virtual events, with std::function handlers for owners that do not subclass.
 */
#pragma once

#include "framework/FolderItem.h"
#include "ftp/FTPAction.h"
#include "ftp/FTPEvents.h"
#include "ftp/FTPListing.h"
#include "ftp/FTPQueue.h"
#include "ftp/FTPSequence.h"
#include "ftp/FTPStatus.h"
#include "ftp/FTPTransfer.h"
#include "ftp/SSLSocket.h"

#include <QPointer>
#include <QStringConverter>

#include <functional>

class FTPTimer;
class QTimer;
class TransferSocket;

// The FTP control connection: runs one action or one sequence at a time and reports every
// outcome through its events. ConnectionType 3 asks for explicit TLS (AUTH TLS) at login.
class FTPSocket : public SSLSocket, public FTPEvents
{
    Q_OBJECT
public:
    explicit FTPSocket(QObject *parent = nullptr);
    ~FTPSocket() override;

    void Perform(const FTPActionPtr &action);
    void Perform(const FTPSequencePtr &sequence);
    bool UsingSequence() const { return mySequence != nullptr; }
    const FTPSequencePtr &CurrentSequence() const { return mySequence; }
    const FTPActionPtr &CurrentAction() const { return myAction; }
    void Send(const FTPCommandPtr &command, bool direct);
    void Login(const QString &host, int port, const QString &user, const QString &password);
    void Login(const QString &host);
    void Login(const QString &host, const QString &user, const QString &password);
    void ReLogin();
    virtual void NextAction(const FTPResponsePtr &passed);
    bool IsBusy() const { return myBusy; }
    bool IsIdle() const { return !myBusy; }
    // Passive mode, where the client opens the data connection after PASV, is the default. With it
    // off, the client listens and announces its address with PORT.
    bool UsePassive() const { return !myPort; }
    void SetUsePassive(bool passive) { myPort = !passive; }
    // Called as bytes move on the data connection. Besides reporting progress it restarts the
    // inactivity timer and carries out an abort that is still pending, so it can drop the transfer
    // it is called for.
    void UpdateTransfer(double bytesDone, double chunk);
    // Marks the data side as finished. The result is reported only once the server's final reply
    // is in as well; after an abort the call is ignored.
    void TransferCompleted(const QByteArray &data);
    void TimesUp();
    void UpdateFile();
    double BufferSize() const { return myBufferSize; }
    // The size is read when a transfer socket is made, so a change takes effect with the next data
    // connection and not with one already open.
    void SetBufferSize(double bytes) { myBufferSize = bytes; }
    // Seconds without traffic before the work in progress fails. A reply, once begun, must also be
    // complete within this time, and a whole login within twice this time, however the server
    // trickles its bytes.
    int Timeout() const { return myTimeout; }
    void SetTimeout(int seconds) { myTimeout = seconds; }
    QString CurrentDirectory() const;
    // AbortSuccess may come before this returns, or later: at once when idle, when there is no
    // data connection or when the final reply is already in, otherwise after the transfer has been
    // wound up. A running sequence is dropped whatever the argument says.
    void Abort(bool abortSequence);
    // The login succeeded (the LoggedIn property; LoggedIn() is the event of the same name).
    bool IsLoggedIn() const { return myLoggedIn; }
    // With TLS: whether the server accepted encrypted data connections (PROT P).
    bool DataProtected() const { return myStatus && IsEncrypted() && myStatus->DataProtected(); }
    QStringConverter::Encoding Encoding() const { return myEncoding; }
    void SetEncoding(QStringConverter::Encoding encoding);
    // The last final reply and the last command, also after a disconnect (a 421 text, for example).
    const FTPResponsePtr &LastResponse() const { return myResponse; }
    const FTPCommandPtr &LastCommand() const { return myCommand; }
    // The password of an anonymous login (an e-mail-style address).
    static QString AnonymousPassword();
    static void SetAnonymousPassword(const QString &password);

    void Disconnect();
    void DisconnectFromServer() { Disconnect(); }
    void Close() override;

    // Connection operations; each does nothing while busy or not connected.
    void ListFiles(const QString &path, bool allFiles);
    void ListFiles(bool allFiles);
    void SendCommand(const FTPCommandPtr &command, const QString &task, const QString &message);
    void SendCommand(const QString &line, const QString &task, const QString &message);
    void ChangeDirectory(const QString &path);
    void GetDirectory();
    void ChangeToParent();
    void CreateDirectory(const QString &path);
    void Rename(const QString &from, const QString &to);
    void Delete(const QString &path, bool isFolder);
    void ChangePermissions(const QString &path, const QString &permissions);
    void ResumeDownload(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText);
    void DownloadFile(const QString &remotePath, const FolderItem &localFile, bool customMode, bool isText);
    void ResumeUpload(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText);
    void ResumeUpload(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                      bool isText);
    void DownloadDirectory(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText);
    void UploadFile(const FolderItem &localFile, const QString &remotePath, bool customMode, bool isText);
    void UploadFile(const FolderItem &localFile, const QString &base, const QString &path, bool customMode,
                    bool isText);
    void UploadFolder(const FolderItem &localFolder, const QString &remotePath, bool customMode, bool isText);
    void UploadFolder(const FolderItem &localFolder, const QString &base, const QString &path, bool customMode,
                      bool isText);
    void ResumeDownload(const QString &remotePath, qint64 offset, bool customMode, bool isText);
    void UploadFile(const QByteArray &data, const QString &remotePath, bool customMode, bool isText);
    void UploadFile(const QByteArray &data, const QString &base, const QString &path, bool customMode, bool isText);
    void ResumeUpload(const QByteArray &data, const QString &remotePath, bool customMode, bool isText);
    void ResumeUpload(const QByteArray &data, const QString &base, const QString &path, bool customMode, bool isText);

    // Handlers of the events, for owners that do not subclass the connection.
    std::function<void(int)> onTCPError;
    std::function<void(const FTPResponsePtr &)> onProtocolError;
    std::function<void(const FTPObjectPtr &)> onOperationCompleted;
    std::function<void()> onLoggedIn;
    std::function<void(const FTPResponsePtr &)> onLoginFailed;
    std::function<void(const QString &, const QString &)> onProgressChange;
    // Bytes done, total bytes and the latest chunk, in that order.
    std::function<void(double, double, double)> onTransferProgress;
    std::function<void(const FTPCommandPtr &, const FTPResponsePtr &)> onTimedOut;
    // The four flags are, in order: custom mode, text, upload, resumed.
    std::function<void(const QString &, const FolderItem &, const QByteArray &, bool, bool, bool, bool)> onFileComplete;
    // The flags are custom mode, text and resumed. UpdateFile discards the result of the matching
    // event.
    std::function<bool(const QString &, const FolderItem &, bool, bool, bool)> onFileUpdated;
    std::function<void()> onAbortSuccess;
    std::function<void(const FTPCommandPtr &, const FTPResponsePtr &)> onCustomSuccess;
    std::function<void(const QString &, bool)> onChangedDirectory;
    std::function<void(const QString &)> onGotDirectory;
    std::function<void(const FTPListingPtr &, bool)> onListReceived;
    std::function<void(const QString &)> onDirectoryCreated;
    std::function<void(const QString &, const QString &)> onRenameSuccess;
    std::function<void(const QString &, bool)> onDeleteSuccess;
    // The flags are custom mode, text and upload, so one handler serves both directions.
    std::function<void(const QString &, const FolderItem &, bool, bool, bool)> onDirectoryComplete;
    std::function<void(const FTPQueuePtr &)> onQueueCompleted;
    std::function<void(const QString &, const QString &)> onPermissionsChanged;
    std::function<void()> onDisconnected;

protected:
    // Events, in declaration order.
    virtual void TCPError(int code);
    void ProtocolError(const FTPResponsePtr &reply) override;
    void OperationCompleted(const FTPObjectPtr &item) override;
    virtual void LoggedIn();
    virtual void LoginFailed(const FTPResponsePtr &reply);
    virtual void ProgressChange(const QString &task, const QString &message);
    // The total is 0 when no size is known, for example when the server gives no answer to SIZE,
    // so check it before working out a percentage.
    virtual void TransferProgress(double done, double total, double chunk);
    virtual void TimedOut(const FTPCommandPtr &lastCommand, const FTPResponsePtr &lastReply);
    void FileComplete(const QString &remotePath, const FolderItem &file, const QByteArray &data, bool customMode,
                      bool isText, bool upload, bool resumed) override;
    virtual bool FileUpdated(const QString &remotePath, const FolderItem &file, bool customMode, bool isText,
                             bool resumed);
    // Comes after myBusy has been brought up to date, so a handler can start new work directly.
    virtual void AbortSuccess();
    void CustomSuccess(const FTPCommandPtr &command, const FTPResponsePtr &reply) override;
    // Also raised without any traffic when ChangeDirectory is asked for the directory that is
    // already current.
    void ChangedDirectory(const QString &path, bool toParent) override;
    void GotDirectory(const QString &path) override;
    void ListReceived(const FTPListingPtr &listing, bool allFiles) override;
    void DirectoryCreated(const QString &path) override;
    void RenameSuccess(const QString &from, const QString &to) override;
    void DeleteSuccess(const QString &path, bool isFolder) override;
    void DirectoryComplete(const QString &remotePath, const FolderItem &localFolder, bool customMode, bool isText,
                           bool upload) override;
    void QueueCompleted(const FTPQueuePtr &queue) override;
    void PermissionsChanged(const QString &path, const QString &permissions) override;
    virtual void Disconnected();

    // The framework socket's events, handled here and not passed on.
    void Connected() override;
    void DataAvailable() override;
    void Error() override;
    bool SendProgress(qint64 bytesSent, qint64 bytesLeft) override;
    void SendComplete(bool userAborted) override;

private:
    void ReadReplies();
    void UpdateReplyDeadline();
    void DropOversizedReply(const QString &why);
    bool HandleResponse(const FTPResponsePtr &reply);
    void ProcessResponse(const FTPResponsePtr &reply);
    void UpdateDirectory(const QString &path);
    void Initialize();
    void ClearProperties();
    void StartTiming();
    void StopTiming();
    // Restarting is the same as starting: the period counts again from now.
    void ResetTimer() { StartTiming(); }
    void Write(const FTPCommandPtr &command);
    void RefuseCommand(const FTPCommandPtr &command);
    void FailRunningAction(const FTPResponsePtr &reply);
    void EndLogin(const FTPResponsePtr &reply);

    // Transfer set-up.
    void PrepareTransfer();
    bool PassiveConnect(const FTPResponsePtr &response);
    void ForgetTransfer();
    // Drops the data connection, resetting it when it is still open.
    void CloseDataConnection();
    // The server's 1xx reply to the transfer command: the data connection may start.
    void TransferStarting();
    void AbortCompleted();
    // The new socket is a Qt child of this object, so it cannot outlive the connection. myTransfer
    // must be set first, because it is handed to the socket.
    TransferSocket *MakeTransferSocket();

    // Reset by Abort. Delayed work compares this pointer with the one it captured to see whether
    // its action is still the running one.
    FTPActionPtr myAction;
    // Null while a single action runs; AbortCompleted derives myBusy from it.
    FTPSequencePtr mySequence;
    QString myMessage;
    // Can be null, so each use tests it first. It holds the PROT result and the running totals
    // used for progress.
    FTPStatusPtr myStatus;
    QString myUser;
    QString myPass;
    bool myBusy = false;
    // During the transfer command itself this is the same object as myTransfer, which is how
    // TransferStarting recognises a 1xx reply that belongs to the transfer.
    FTPCommandPtr myCommand;
    FTPResponsePtr myResponse;
    FTPResponsePtr cachedResponse;
    FTPTimer *myTimer = nullptr;
    QTimer *myReplyDeadline = nullptr;
    QTimer *myLoginDeadline = nullptr;
    int myTimeout = 0;
    QStringConverter::Encoding myEncoding = QStringConverter::Latin1;
    bool myLoggedIn = false;
    // True while a login is under way. Operations that test it refuse to start even though the
    // connection is already open.
    bool myLoggingIn = false;
    // Set by Abort and cleared by AbortCompleted. In between, data that still arrives is dropped
    // and not reported.
    bool myAborted = false;
    // A 421 ended the running work; the server's close that follows is expected.
    bool myClosedBy421 = false;
    bool WillBeDestroyed = false;
    FTPTransferPtr myTransfer;
    // Becomes null by itself if the socket object is destroyed, so a test of this pointer is
    // enough before using it.
    QPointer<TransferSocket> mySocket;
    // Holds what was received when the data ended before the final reply; empty otherwise.
    QByteArray myData;
    // The final reply is in myResponse, but the data connection has not finished.
    // TransferCompleted then processes that reply.
    bool myWaiting = false;
    // The reverse case: the data has ended and the final reply is still to come.
    bool myCompleted = false;
    // Total bytes for progress. It first holds the size of the server's file, then, for an upload,
    // the size of the local source; 0 means not known.
    double mySize = 0;
    // Added to the byte count in progress reports, so that a resumed transfer does not appear to
    // start from zero.
    double myOffset = 0;
    QString myType;
    bool myPort = false;
    double myBufferSize = 0;
    // SIZE has been sent for this transfer. Without this flag a file of 0 bytes, or a refused
    // SIZE, would make PrepareTransfer ask again without end.
    bool triedSize = false;
    // Also the name that the certificate of a protected data connection is checked against.
    QString myHost;
    // 21 is the standard port of an FTP control connection.
    int myHostPort = 21;
};
