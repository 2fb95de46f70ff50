/*
 * Runs one action or sequence at a time over an FTP control connection and reports the outcome
 * through handlers. Perform or Login sets the running action; Send writes its command or first
 * prepares a transfer; ReadReplies joins incoming lines into replies, HandleResponse keeps those
 * the connection deals with itself, and ProcessResponse gives the rest to the action. When an
 * action has no further command, NextAction moves the sequence on or raises the closing events.
 * myBusy and myLoggingIn keep a second piece of work out meanwhile. Handlers may delete the
 * socket, hence the QPointer checks.
 */
#include "ftp/FTPSocket.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/EventGuard.h"
#include "ftp/DownloadAction.h"
#include "ftp/FTPTimer.h"
#include "ftp/LoginAction.h"
#include "ftp/TransferSocket.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A reply line longer than this is not FTP; the connection is dropped rather than buffering without end.
constexpr qsizetype kMaxLineLength = 1 << 20;
// The same for all the lines of one multi-line reply together.
constexpr qsizetype kMaxReplyLength = 4 << 20;

// A function-local static is built at first use, so there is one password for all sockets and it
// exists even when another static initializer asks for it.
QString &AnonymousPasswordSetting()
{
    static QString password = u"pagelark@example.com"_s;
    return password;
}

bool VerbIs(const FTPCommandPtr &command, const QString &verb)
{
    return command && command->Command().compare(verb, Qt::CaseInsensitive) == 0;
}

} // namespace

FTPSocket::FTPSocket(QObject *parent)
    : SSLSocket(parent)
{
    // The inactivity timer restarts with every byte; these do not, so a server that trickles its
    // replies a byte at a time cannot keep a login or a reply pending for ever.
    myReplyDeadline = new QTimer(this);
    myReplyDeadline->setSingleShot(true);
    connect(myReplyDeadline, &QTimer::timeout, this, [this] {
        EventGuard::Run([this] {
            RuntimeExceptionPlus::DebugLog(u"FTPSocket: the server's reply did not complete in time"_s);
            TimesUp();
        });
    });
    myLoginDeadline = new QTimer(this);
    myLoginDeadline->setSingleShot(true);
    connect(myLoginDeadline, &QTimer::timeout, this, [this] {
        EventGuard::Run([this] {
            // TimesUp also ends ordinary work, so this deadline may reach it only while a login is
            // running.
            if (!myLoggingIn)
                return;
            RuntimeExceptionPlus::DebugLog(u"FTPSocket: the login did not complete in time"_s);
            TimesUp();
        });
    });
    Initialize();
}

FTPSocket::~FTPSocket()
{
    ClearProperties();
}

QString FTPSocket::AnonymousPassword()
{
    return AnonymousPasswordSetting();
}

void FTPSocket::SetAnonymousPassword(const QString &password)
{
    AnonymousPasswordSetting() = password;
}

void FTPSocket::SetEncoding(QStringConverter::Encoding encoding)
{
    // Kept in the socket as well as in the status, because Initialize makes a new status for each
    // login and must give it the encoding again.
    myEncoding = encoding;
    if (myStatus)
        myStatus->SetEncoding(int(encoding));
}

QString FTPSocket::CurrentDirectory() const
{
    return myStatus ? myStatus->CurrentDirectory() : QString();
}

// --- Life cycle -------------------------------------------------------------------------------------

void FTPSocket::Initialize()
{
    WillBeDestroyed = false;
    ClearProperties();
    myStatus = std::make_shared<FTPStatus>();
    myStatus->SetEncoding(int(myEncoding));
    myTimer = new FTPTimer(this);
    myTimer->setParent(this);
    // Only zero means unset. A negative time-out stays and turns timing off, as the timers start
    // only for values above zero.
    if (myTimeout == 0)
        myTimeout = 60;
    if (myBufferSize == 0)
        myBufferSize = 102400;
    // Type 3 starts unencrypted and turns secure when AUTH is answered with 234, so the flag left
    // by the last connection has to go before a new login.
    if (ConnectionType() == 3)
        SetSecure(false);
}

// Forgets the credentials and the state of one connection but leaves host, port, time-out and
// encoding, which ReLogin and Initialize still need. It can run twice in a row, as it does in
// Disconnect, because the timers are tested before use.
void FTPSocket::ClearProperties()
{
    myAction.reset();
    mySequence.reset();
    myStatus.reset();
    myCommand.reset();
    myTransfer.reset();
    cachedResponse.reset();
    CloseDataConnection();
    if (myTimer) {
        myTimer->Stop();
        myTimer->ClearSocket();
        // deleteLater leaves the timer alive until control is back in the event loop, so timer
        // code still on the call stack can return.
        myTimer->deleteLater();
        myTimer = nullptr;
    }
    if (myReplyDeadline)
        myReplyDeadline->stop();
    if (myLoginDeadline)
        myLoginDeadline->stop();
    myBusy = false;
    myLoggedIn = false;
    myLoggingIn = false;
    myAborted = false;
    myClosedBy421 = false;
    myCompleted = false;
    myWaiting = false;
    triedSize = false;
    mySize = 0;
    myOffset = 0;
    myMessage.clear();
    myType.clear();
    myData.clear();
    myUser.clear();
    myPass.clear();
}

void FTPSocket::Login(const QString &host, int port, const QString &user, const QString &password)
{
    if (IsConnected())
        Disconnect();
    else
        SSLSocket::Close();
    // Disconnect leaves WillBeDestroyed set and no status or timer; without this call
    // DataAvailable would ignore the new server's replies.
    Initialize();
    myUser = user;
    myPass = password;
    if (myUser.isEmpty()) {
        myUser = u"anonymous"_s;
        myPass = AnonymousPassword();
    }
    myHost = host;
    myHostPort = port;
    myAction = MakeFTP<LoginAction>(myUser, myPass, ConnectionType() == 3);
    // Set before connecting, so that a time-out during the handshake ends the login through
    // TimesUp, and Perform does nothing in the meantime.
    myLoggingIn = true;
    StartTiming();
    // Twice the time-out for the login as a whole: the default of 60 gives 120000 ms.
    if (myTimeout > 0)
        myLoginDeadline->start(2 * myTimeout * 1000);
    ProgressChange(u"Logging In..."_s, u"Opening Connection"_s);
    SetAddress(host);
    SetPort(port);
    SetPeerVerifyName(host);
    SSLSocket::Connect();
}

void FTPSocket::Login(const QString &host)
{
    Login(host, 21, QString(), QString());
}

void FTPSocket::Login(const QString &host, const QString &user, const QString &password)
{
    Login(host, 21, user, password);
}

void FTPSocket::ReLogin()
{
    // A disconnect forgets the credentials, so they are kept across it here.
    const QString user = myUser;
    const QString password = myPass;
    if (myHost.isEmpty())
        return;
    Login(myHost, myHostPort, user, password);
}

void FTPSocket::Disconnect()
{
    StopTiming();
    // A QUIT during a transfer asks the server to finish it first (RFC 959), and a server that does
    // would store what was already on its way. The transfer ends here, at once: the data connection
    // is reset, and the control connection closes without QUIT.
    const bool transferring = mySocket != nullptr;
    CloseDataConnection();
    // No QUIT on a connection whose TLS handshake is unfinished or failed: nothing can be sent there.
    if (!transferring && IsConnected() && LastErrorCode() == 0 && (!Secure() || IsEncrypted())) {
        SSLSocket::Write("QUIT\r\n");
        Flush();
    }
    Close();
    ClearProperties();
    // Comes last, when the state is already cleared: a handler may log in again or delete the
    // socket, and nothing here touches a member afterwards.
    Disconnected();
}

void FTPSocket::Close()
{
    // Set before the base class closes, so that DataAvailable and Error ignore what the close
    // itself may raise. It stays set until Initialize.
    WillBeDestroyed = true;
    SSLSocket::Close();
    ClearProperties();
}

void FTPSocket::StartTiming()
{
    if (myTimer && myTimeout > 0)
        myTimer->Start(myTimeout);
}

void FTPSocket::StopTiming()
{
    if (myTimer)
        myTimer->Stop();
}

// --- Starting work and sending ------------------------------------------------------------------------

void FTPSocket::Perform(const FTPActionPtr &action)
{
    // The login keeps the connection to itself until it ends.
    if (myBusy || myLoggingIn || !IsConnected() || !action)
        return;
    myAction.reset();
    mySequence.reset();
    // Busy flag and action are set before Send, because the failure of a refused command and the
    // server's replies are checked against them.
    myBusy = true;
    myAction = action;
    QString message;
    const FTPCommandPtr command = action->GetCommand(*myStatus, message);
    Send(command, false);
    ProgressChange(action->Task(), message);
}

void FTPSocket::Perform(const FTPSequencePtr &sequence)
{
    if (myBusy || myLoggingIn || !IsConnected() || !sequence)
        return;
    myAction.reset();
    mySequence.reset();
    myBusy = true;
    mySequence = sequence;
    const QPointer<FTPSocket> self(this);
    // Runs the sequence's own code, which may raise events whose handlers delete this socket.
    FTPActionPtr first = sequence->GetAction(*myStatus);
    if (!self)
        return;
    if (!first) {
        // An empty sequence ends in silence: no OperationCompleted is raised for it here.
        myBusy = false;
        mySequence.reset();
        return;
    }
    myAction = first;
    QString message;
    const FTPCommandPtr command = first->GetCommand(*myStatus, message);
    Send(command, false);
    ProgressChange(first->Task(), message);
}

// With direct false a transfer command is only remembered, and PrepareTransfer sees to what must
// come first. In passive mode PASV goes out, its 227 reply opens the data connection, and
// HandleResponse then sends the remembered command with direct true. Other commands are written at
// once either way.
void FTPSocket::Send(const FTPCommandPtr &command, bool direct)
{
    ResetTimer();
    if (!command) {
        RuntimeExceptionPlus::DebugLog(u"FTPSocket.Send: NewCommand is nil"_s);
        return;
    }
    // Checked before myCommand is set, so replies are never matched with a command that was not
    // sent.
    if (FTPCommand::IsUnsafe(command->Text())) {
        RefuseCommand(command);
        return;
    }
    myCommand = command;
    if (VerbIs(command, u"REST"_s) && command->HasParameter())
        myOffset = command->Parameter().toDouble();
    const auto transfer = std::dynamic_pointer_cast<FTPTransfer>(command);
    if (!direct && transfer) {
        myTransfer = transfer;
        PrepareTransfer();
        return;
    }
    Write(command);
}

void FTPSocket::Write(const FTPCommandPtr &command)
{
    ResetTimer();
    QStringEncoder encoder(myEncoding);
    QByteArray line = encoder.encode(command->Text());
    line += "\r\n";
    SSLSocket::Write(line);
}

void FTPSocket::RefuseCommand(const FTPCommandPtr &command)
{
    // A line break inside a name would let it end the command line and start another command.
    RuntimeExceptionPlus::DebugLog(u"FTPSocket.Send: refused a command holding a line break or NUL: "_s +
                                   command->Command());
    // Code 0 marks a reply made here, and FTPResponse::Text then shows the message without a
    // number.
    const auto reply = std::make_shared<FTPResponse>(
        0, u"A name holds a line break and cannot be sent to the server: "_s + command->Command());
    const FTPActionPtr action = myAction;
    // The failure is reported from the event loop, as a server reply would be.
    QTimer::singleShot(0, this, [this, action, reply] {
        EventGuard::Run([&] {
            // By the time the event loop gets here the action may have ended or been replaced, and
            // the new one must not fail in its place.
            if (action && myAction == action) {
                action->FailWith(reply);
                NextAction(reply);
            }
        });
    });
}

// --- Receiving ----------------------------------------------------------------------------------------

void FTPSocket::DataAvailable()
{
    if (WillBeDestroyed)
        return;
    ResetTimer();
    const QPointer<FTPSocket> self(this);
    ReadReplies();
    if (self)
        UpdateReplyDeadline();
}

// A reply is under way when earlier lines are held in myMessage or bytes without a line end are
// waiting. A deadline already running is not restarted, so with a time-out of 60 the limit is
// 60000 ms from the first incomplete read, however steadily bytes arrive.
void FTPSocket::UpdateReplyDeadline()
{
    const bool midReply = !WillBeDestroyed && IsConnected() && (!myMessage.isEmpty() || BytesAvailable() > 0);
    if (!midReply)
        myReplyDeadline->stop();
    else if (!myReplyDeadline->isActive() && myTimeout > 0)
        myReplyDeadline->start(myTimeout * 1000);
}

void FTPSocket::DropOversizedReply(const QString &why)
{
    RuntimeExceptionPlus::DebugLog(u"FTPSocket: "_s + why + u"; closing the connection"_s);
    const QPointer<FTPSocket> self(this);
    Disconnect();
    if (self)
        TCPError(kLostConnection);
}

void FTPSocket::ReadReplies()
{
    const QPointer<FTPSocket> self(this);
    while (self && !WillBeDestroyed) {
        // Looks at the bytes without taking them: an unfinished line stays in the buffer until the
        // rest arrives.
        const QByteArray buffered = Lookahead();
        const qsizetype end = buffered.indexOf("\r\n");
        if (end < 0) {
            if (buffered.size() > kMaxLineLength)
                DropOversizedReply(u"reply line too long"_s);
            return;
        }
        // For "220 Hi" the line end is found at 6, so 8 bytes are taken and the last 2 cut off.
        QByteArray bytes = Read(end + 2);
        bytes.chop(2);
        QStringDecoder decoder(myEncoding);
        const QString line = decoder.decode(bytes);
        auto reply = std::make_shared<FTPResponse>(line);
        if (reply->Partial()) {
            // Lines are joined with a carriage return: "211-A", then "B" without a code, then "211
            // End" become one reply with code 211 and the text A, B and End with returns between
            // them.
            if (!myMessage.isEmpty())
                myMessage += u'\r';
            myMessage += reply->Message();
            if (myMessage.size() > kMaxReplyLength) {
                DropOversizedReply(u"multi-line reply too long"_s);
                return;
            }
            continue;
        }
        if (!myMessage.isEmpty()) {
            reply->SetMessage(myMessage + u'\r' + reply->Message());
            myMessage.clear();
        }
        // Data collected by now goes to the reply that closes the transfer. 125 and 150 only
        // announce it, and a type 3 listing waits for 226 or 250; until a fitting reply comes the
        // data stays in myData.
        if (!myData.isEmpty()) {
            const bool listing = ConnectionType() == 3 && myAction && myAction->State() == u"LIST"_s;
            const bool qualifies = listing ? (reply->Code() == 226 || reply->Code() == 250)
                                           : (reply->Code() != 125 && reply->Code() != 150);
            if (qualifies) {
                reply->SetData(myData);
                myData.clear();
            }
        }
        // Kept so that a time-out can name the last reply received.
        myResponse = reply;
        // True means the connection has used up the reply; otherwise the action gets it, unless an
        // abort is under way.
        if (!HandleResponse(reply)) {
            if (myAborted) {
                // Replies already buffered belong to the dropped work: none reaches the next command.
                const QByteArray rest = Lookahead();
                const qsizetype last = rest.lastIndexOf("\r\n");
                if (last >= 0)
                    Read(last + 2);
                myMessage.clear();
                AbortCompleted();
                return;
            }
            ProcessResponse(reply);
        }
    }
}

bool FTPSocket::HandleResponse(const FTPResponsePtr &reply)
{
    const int code = reply->Code();
    if (code == 421) {
        // The server is closing the connection: its text ends the running work so that the user sees
        // it, and the close that follows is no news (a "lost connection" error would take its place).
        if (myAction && (myBusy || myLoggingIn)) {
            // Error reads this when the close arrives and then disconnects without raising
            // TCPError.
            myClosedBy421 = true;
            FailRunningAction(reply);
        }
        return true;
    }
    if (code == 125 || code == 150) {
        TransferStarting();
        return true;
    }
    // Nothing has been sent yet when the server's greeting comes in; it goes to the login action
    // as it is.
    if (!myCommand)
        return false;
    // This and the SIZE and TYPE tests below only note a result; the reply still goes on to the
    // code after them.
    if (VerbIs(myCommand, u"AUTH"_s) && code == 234)
        SetSecure(true);
    if (VerbIs(myCommand, u"SIZE"_s) && code == 213) {
        bool numeric = false;
        const double size = reply->Message().trimmed().toDouble(&numeric);
        if (numeric)
            mySize = size;
    }
    if (VerbIs(myCommand, u"TYPE"_s) && code == 200)
        myType = myCommand->Parameter().left(1);

    if ((VerbIs(myCommand, u"CWD"_s) || VerbIs(myCommand, u"XCWD"_s)) && code == 250) {
        // The reply to CWD is held while PWD asks where the change led, so the status has the new
        // folder before the action hears of its success. The answer to that PWD releases the held
        // reply further down.
        cachedResponse = reply;
        Send(std::make_shared<FTPCommand>(u"PWD"_s, true), false);
        return true;
    }
    if ((VerbIs(myCommand, u"PWD"_s) || VerbIs(myCommand, u"XPWD"_s)) && code == 257) {
        UpdateDirectory(reply->AbsolutePathName());
    } else if (VerbIs(myCommand, u"CDUP"_s) && (code == 200 || code == 250)) {
        cachedResponse = reply;
        Send(std::make_shared<FTPCommand>(u"PWD"_s, true), false);
        return true;
    }

    // Replies to the commands named below, when the socket put them in itself, are used up here
    // and not shown to the action, which never asked for them.
    if (myCommand->Internal()) {
        if (VerbIs(myCommand, u"PORT"_s)) {
            if (code == 200)
                Send(myTransfer, true);
            else
                FailRunningAction(reply);
            return true;
        }
        if (VerbIs(myCommand, u"PASV"_s)) {
            if (code == 227 && PassiveConnect(reply))
                Send(myTransfer, true);
            else
                FailRunningAction(reply);
            return true;
        }
        if (VerbIs(myCommand, u"TYPE"_s)) {
            // A refused TYPE would be asked again without end; the transfer fails with its reply.
            if (code == 200)
                PrepareTransfer();
            else
                FailRunningAction(reply);
            return true;
        }
        if (VerbIs(myCommand, u"SIZE"_s)) {
            // Goes on whatever SIZE answered: a refusal does not fail the transfer, it only brings
            // no size.
            PrepareTransfer();
            return true;
        }
        if (VerbIs(myCommand, u"PWD"_s)) {
            const FTPResponsePtr held = cachedResponse;
            cachedResponse.reset();
            if (held)
                ProcessResponse(held);
            return true;
        }
        if (VerbIs(myCommand, u"ABOR"_s)) {
            // Other replies are passed over; if neither code comes, TimesUp completes the abort.
            if (code == 225 || code == 226)
                AbortCompleted();
            return true;
        }
        return false;
    }
    // Some servers end a transfer with 250 rather than 226.
    if (myTransfer && (code == 226 || code == 250) && !myCompleted) {
        // The closing reply came before the data connection was done. Handing it on now would let
        // the action end, and NextAction would drop the transfer with data still outstanding.
        myWaiting = true;
        return true;
    }
    return false;
}

void FTPSocket::FailRunningAction(const FTPResponsePtr &reply)
{
    if (!myAction || (!myBusy && !myLoggingIn))
        return;
    myAction->FailWith(reply);
    NextAction(reply);
}

void FTPSocket::ProcessResponse(const FTPResponsePtr &reply)
{
    // A reply while nothing runs (the finished action is kept for reference only) is dropped.
    if (!myAction || (!myBusy && !myLoggingIn))
        return;
    const FTPActionPtr action = myAction;
    FTPCommandPtr next;
    QString message;
    if (action->ProcessResponse(*myStatus, reply, next, message) && next) {
        // A refused transfer leaves its data connection behind; the next command must not inherit it.
        if (reply->Code() >= 400 && myTransfer)
            ForgetTransfer();
        ProgressChange(action->Task(), message);
        // A ProgressChange handler may have ended this work; its next command is then not sent.
        if (myAction == action)
            Send(next, false);
        return;
    }
    NextAction(nullptr);
}

void FTPSocket::UpdateDirectory(const QString &path)
{
    // Only an absolute answer without "." or ".." parts counts; after any other the folder is unknown
    // (empty) rather than guessed, since every later relative path would be built on it.
    if (myStatus)
        myStatus->SetCurrentDirectory(path);
}

// --- Completion ---------------------------------------------------------------------------------------

void FTPSocket::EndLogin(const FTPResponsePtr &reply)
{
    myLoggingIn = false;
    // Copied because Disconnect clears myAction, which OperationCompleted still has to report.
    const FTPActionPtr action = myAction;
    const QPointer<FTPSocket> self(this);
    // The connection is closed before LoginFailed is raised, so a handler finds no half-open login
    // and can start another.
    Disconnect();
    if (!self)
        return;
    LoginFailed(reply);
    if (self && action)
        OperationCompleted(action);
}

void FTPSocket::NextAction(const FTPResponsePtr &passed)
{
    ForgetTransfer();
    ResetTimer();
    if (!myAction)
        return;
    const QPointer<FTPSocket> self(this);
    if (mySequence) {
        const FTPSequencePtr sequence = mySequence;
        FTPActionPtr next;
        if (sequence->ProcessAction(*myStatus, myAction, next) && next) {
            // The sequence may have raised events, and a handler may have disconnected or started
            // something else; the next action is then dropped.
            if (!self || mySequence != sequence)
                return;
            myAction = next;
            QString message;
            const FTPCommandPtr command = next->GetCommand(*myStatus, message);
            Send(command, false);
            if (self)
                ProgressChange(next->Task(), message);
            return;
        }
        if (!self || mySequence != sequence)
            return;
        // Cleared before the events, so that a handler can call Perform for the next piece of
        // work.
        myBusy = false;
        mySequence.reset();
        RaiseSequenceEnd(sequence, [this](const FTPResponsePtr &reply) { ProtocolError(reply); });
        if (self)
            OperationCompleted(sequence);
        return;
    }

    const FTPActionPtr action = myAction;
    const bool login = action->Name().compare(u"LOGIN"_s, Qt::CaseInsensitive) == 0;
    if (!login && !myBusy)
        return; // a late reply for work already finished
    if (myStatus) {
        myStatus->SetTransferOffset(0);
        myStatus->SetTransferMax(0);
    }
    myBusy = false;
    // A failed login closes the connection through EndLogin, while any other failed action leaves
    // it open for more work.
    if (action->Failed()) {
        if (login) {
            EndLogin(action->LastResponse());
            return;
        }
        ProtocolError(passed ? passed : action->LastResponse());
    } else if (login) {
        myLoggingIn = false;
        myLoginDeadline->stop();
        myLoggedIn = true;
        LoggedIn();
    } else {
        RaiseSuccess(action, CurrentDirectory());
    }
    if (self)
        OperationCompleted(action);
}

// --- Socket events and the time-out -------------------------------------------------------------------

void FTPSocket::Connected()
{
    if (!WillBeDestroyed)
        ResetTimer();
}

bool FTPSocket::SendProgress(qint64, qint64)
{
    if (!WillBeDestroyed)
        ResetTimer();
    return false;
}

void FTPSocket::SendComplete(bool)
{
}

void FTPSocket::Error()
{
    if (WillBeDestroyed)
        return;
    const int code = LastErrorCode();
    if (code == 0)
        return;
    const QPointer<FTPSocket> self(this);
    // The server's 421 text has already been reported, so its close raises no second error.
    if (myClosedBy421 && code == kLostConnection) {
        Disconnect();
        return;
    }
    if (myLoggingIn && (code == kCertificateNotTrusted || code == kTLSHandshakeFailed)) {
        // The user needs the reason and the certificate's fingerprint, which only the login report carries.
        EndLogin(std::make_shared<FTPResponse>(0, LastErrorText()));
        return;
    }
    Disconnect();
    if (self)
        TCPError(code);
}

void FTPSocket::TimesUp()
{
    if (myAborted) {
        AbortCompleted();
        return;
    }
    // Copied now because Disconnect clears myCommand before TimedOut reports it.
    const FTPCommandPtr command = myCommand;
    const FTPResponsePtr reply = myResponse;
    const QPointer<FTPSocket> self(this);
    // With neither flag set nothing happens below: an idle connection stays open.
    if (myBusy) {
        Disconnect();
        if (self)
            TimedOut(command, reply);
        return;
    }
    if (myLoggingIn) {
        // A silent server or a stalled TLS handshake ends the login instead of leaving it waiting.
        const FTPActionPtr action = myAction;
        myLoggingIn = false;
        Disconnect();
        // The order is TimedOut, LoginFailed, OperationCompleted, and each is raised only if the
        // handlers before it left the socket alive.
        if (self)
            TimedOut(command, reply);
        if (self)
            LoginFailed(
                std::make_shared<FTPResponse>(0,
                                              reply ? u"Timed out while logging in. Last reply: "_s + reply->Text()
                                                    : u"Timed out while logging in: the server did not answer."_s));
        if (self && action)
            OperationCompleted(action);
    }
}

// --- Events -------------------------------------------------------------------------------------------

void FTPSocket::TCPError(int code)
{
    // Calling an empty std::function throws std::bad_function_call, so here and in the methods
    // below an unset handler means the event is passed over.
    if (onTCPError)
        onTCPError(code);
}

void FTPSocket::ProtocolError(const FTPResponsePtr &reply)
{
    if (onProtocolError)
        onProtocolError(reply);
}

void FTPSocket::OperationCompleted(const FTPObjectPtr &item)
{
    // For a sequence this class passes the sequence itself once at its end, not each of its
    // actions.
    if (onOperationCompleted)
        onOperationCompleted(item);
}

void FTPSocket::LoggedIn()
{
    if (onLoggedIn)
        onLoggedIn();
}

void FTPSocket::LoginFailed(const FTPResponsePtr &reply)
{
    if (onLoginFailed)
        onLoginFailed(reply);
}

void FTPSocket::ProgressChange(const QString &task, const QString &message)
{
    if (onProgressChange)
        onProgressChange(task, message);
}

void FTPSocket::TransferProgress(double done, double total, double chunk)
{
    if (onTransferProgress)
        onTransferProgress(done, total, chunk);
}

void FTPSocket::TimedOut(const FTPCommandPtr &lastCommand, const FTPResponsePtr &lastReply)
{
    if (onTimedOut)
        onTimedOut(lastCommand, lastReply);
}

void FTPSocket::FileComplete(const QString &remotePath, const FolderItem &file, const QByteArray &data, bool customMode,
                             bool isText, bool upload, bool resumed)
{
    if (onFileComplete)
        onFileComplete(remotePath, file, data, customMode, isText, upload, resumed);
}

bool FTPSocket::FileUpdated(const QString &remotePath, const FolderItem &file, bool customMode, bool isText,
                            bool resumed)
{
    // Without a handler the answer is false.
    return onFileUpdated ? onFileUpdated(remotePath, file, customMode, isText, resumed) : false;
}

void FTPSocket::AbortSuccess()
{
    if (onAbortSuccess)
        onAbortSuccess();
}

void FTPSocket::CustomSuccess(const FTPCommandPtr &command, const FTPResponsePtr &reply)
{
    if (onCustomSuccess)
        onCustomSuccess(command, reply);
}

void FTPSocket::ChangedDirectory(const QString &path, bool toParent)
{
    if (onChangedDirectory)
        onChangedDirectory(path, toParent);
}

void FTPSocket::GotDirectory(const QString &path)
{
    if (onGotDirectory)
        onGotDirectory(path);
}

void FTPSocket::ListReceived(const FTPListingPtr &listing, bool allFiles)
{
    if (onListReceived)
        onListReceived(listing, allFiles);
}

void FTPSocket::DirectoryCreated(const QString &path)
{
    if (onDirectoryCreated)
        onDirectoryCreated(path);
}

void FTPSocket::RenameSuccess(const QString &from, const QString &to)
{
    if (onRenameSuccess)
        onRenameSuccess(from, to);
}

void FTPSocket::DeleteSuccess(const QString &path, bool isFolder)
{
    if (onDeleteSuccess)
        onDeleteSuccess(path, isFolder);
}

void FTPSocket::DirectoryComplete(const QString &remotePath, const FolderItem &localFolder, bool customMode,
                                  bool isText, bool upload)
{
    if (onDirectoryComplete)
        onDirectoryComplete(remotePath, localFolder, customMode, isText, upload);
}

void FTPSocket::QueueCompleted(const FTPQueuePtr &queue)
{
    if (onQueueCompleted)
        onQueueCompleted(queue);
}

void FTPSocket::PermissionsChanged(const QString &path, const QString &permissions)
{
    if (onPermissionsChanged)
        onPermissionsChanged(path, permissions);
}

void FTPSocket::Disconnected()
{
    if (onDisconnected)
        onDisconnected();
}
