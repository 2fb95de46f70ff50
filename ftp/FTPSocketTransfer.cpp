// FTPSocket: setting up and pairing the data connection of each transfer, and aborting.
#include "ftp/FTPSocket.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/EventGuard.h"
#include "ftp/DownloadAction.h"
#include "ftp/FTPModule.h"
#include "ftp/TransferSocket.h"

#include <QHostAddress>
#include <QTimer>

using namespace Qt::StringLiterals;

TransferSocket *FTPSocket::MakeTransferSocket()
{
    // Data is encrypted only if the control connection uses TLS and the server also accepted PROT
    // P. TLS on the control connection alone is not enough.
    const bool secure = IsEncrypted() && myStatus && myStatus->DataProtected();
    auto *socket = new TransferSocket(myTransfer, this, myBufferSize, secure);
    socket->setParent(this);
    if (secure) {
        // Same trust as the control connection, and its session for servers that demand reuse.
        socket->SetSslConfiguration(SslConfiguration());
        socket->SetExpectedCertificate(PeerCertificate());
        // The connection is made to a numeric address, which a certificate seldom names, so the
        // check uses the host name given at login.
        socket->SetPeerVerifyName(myHost);
    }
    return socket;
}

// Each call sends at most one command and returns, so it has to run again after each reply until
// nothing is left to set up. The order is TYPE, SIZE, then PASV or PORT.
void FTPSocket::PrepareTransfer()
{
    if (!myTransfer) {
        RuntimeExceptionPlus::DebugLog(u"FTPSocket.PrepareTransfer: myTransfer is nil"_s);
        return;
    }
    CloseDataConnection();
    if (myTransfer->Upload() && myTransfer->UsingFile() && !myTransfer->Source() && !myTransfer->OpenSource()) {
        // Nothing is sent for a local file that cannot be read, so the server's copy stays as it is.
        // The failure comes from the event loop, as a server reply would.
        const auto reply = std::make_shared<FTPResponse>(0, myTransfer->LocalError());
        const FTPActionPtr action = myAction;
        // The action is compared again when the timer fires: it may have been aborted or replaced
        // by then, and the failure must not hit its successor. Using this object as context
        // cancels the call if the connection is destroyed first.
        QTimer::singleShot(0, this, [this, action, reply] {
            EventGuard::Run([&] {
                if (action && myAction == action)
                    FailRunningAction(reply);
            });
        });
        return;
    }
    if (myTransfer->IsText() && myType != u"A"_s) {
        Send(std::make_shared<FTPCommand>(u"TYPE"_s, u"A"_s, true), false);
        return;
    }
    if (!myTransfer->IsText() && myType != u"I"_s) {
        Send(std::make_shared<FTPCommand>(u"TYPE"_s, u"I"_s, true), false);
        return;
    }
    const QString verb = myTransfer->Command().toUpper();
    // SIZE follows TYPE because a server may count a text file differently from a binary one. Only
    // RETR and APPE need the size of the remote file.
    if (mySize == 0 && (verb == u"RETR"_s || verb == u"APPE"_s) && !triedSize) {
        triedSize = true;
        Send(std::make_shared<FTPCommand>(u"SIZE"_s, myTransfer->Parameter(), true), false);
        return;
    }
    // Must come before the next step, which overwrites mySize. With 300 bytes on the server and a
    // local file of 1000, the offset becomes 300 and mySize then becomes 1000. An offset that is
    // already set is kept.
    if (verb == u"APPE"_s && myTransfer->Offset() == 0)
        myTransfer->SetOffset(qint64(mySize));
    if (myTransfer->Upload())
        mySize = myTransfer->UsingFile() ? double(myTransfer->SourceSize()) : double(myTransfer->Data().size());
    if (UsePassive()) {
        Send(std::make_shared<FTPCommand>(u"PASV"_s, true), false);
        return;
    }
    mySocket = MakeTransferSocket();
    // Listening comes before PORT, since the port number is known only then and the server may
    // connect as soon as it has the command.
    if (!mySocket->Listen(LocalAddress())) {
        FailRunningAction(std::make_shared<FTPResponse>(0, u"Could not listen for the data connection."_s));
        return;
    }
    const quint32 address = QHostAddress(LocalAddress()).toIPv4Address();
    const int port = mySocket->Port();
    const QString fields = u"%1,%2,%3,%4,%5,%6"_s.arg((address >> 24) & 0xff)
                               .arg((address >> 16) & 0xff)
                               .arg((address >> 8) & 0xff)
                               .arg(address & 0xff)
                               .arg(port / 256)
                               .arg(port % 256);
    Send(std::make_shared<FTPCommand>(u"PORT"_s, fields, true), false);
}

// Reads the port from a reply such as "Entering Passive Mode (10,0,0,5,195,80)", which gives 195 *
// 256 + 80 = 50000. A reply that does not fit returns false before any socket is made.
bool FTPSocket::PassiveConnect(const FTPResponsePtr &response)
{
    const QString message = response->Message();
    const qsizetype open = message.indexOf(u'(');
    const qsizetype close = message.indexOf(u')', open + 1);
    if (open < 0 || close < 0)
        return false;
    const QStringList fields = message.mid(open + 1, close - open - 1).split(u',');
    if (fields.size() != 6)
        return false;
    bool highOK = false;
    bool lowOK = false;
    const int high = fields[4].trimmed().toInt(&highOK);
    const int low = fields[5].trimmed().toInt(&lowOK);
    const int port = high * 256 + low;
    if (!highOK || !lowOK || high < 0 || high > 255 || low < 0 || low > 255 || port == 0)
        return false;
    // The reply's address is ignored: a server behind NAT announces a private one, and a hostile one
    // could point the client anywhere. The data goes to the host the control connection reached.
    mySocket = MakeTransferSocket();
    mySocket->SetAddress(PeerAddress());
    mySocket->SetPort(port);
    mySocket->Connect();
    return true;
}

void FTPSocket::TransferStarting()
{
    // A 1xx reply counts only if the last command was the transfer itself, not one of the set-up
    // commands.
    if (mySocket && myTransfer && myCommand.get() == myTransfer.get())
        mySocket->PreliminaryReply();
}

void FTPSocket::UpdateTransfer(double bytesDone, double chunk)
{
    // Traffic on the data connection counts as activity; otherwise a long transfer would time out
    // while the control connection is silent.
    ResetTimer();
    if (myAborted && mySocket) {
        // Read before ForgetTransfer clears it. If the final reply is already in, the abort ends
        // here; if not, myAborted stays set.
        const bool waiting = myWaiting;
        ForgetTransfer();
        if (waiting)
            AbortCompleted();
        return;
    }
    // A total kept in the status takes precedence, so progress covers the whole job: 500 bytes
    // into a file, with 4000 done before it and a total of 10000, reports 4500 of 10000.
    if (myStatus && myStatus->TransferMax() > 0)
        TransferProgress(bytesDone + myStatus->TransferOffset() + myOffset, myStatus->TransferMax(), chunk);
    else
        TransferProgress(bytesDone + myOffset, mySize, chunk);
}

void FTPSocket::TransferCompleted(const QByteArray &data)
{
    if (myAborted)
        return;
    if (myWaiting && myResponse) {
        const FTPResponsePtr reply = myResponse;
        reply->SetData(data);
        // The state is cleared before the reply is processed, because processing can start the
        // next transfer, which must not find the old socket or sizes.
        ForgetTransfer();
        ProcessResponse(reply);
        return;
    }
    myData = data;
    myCompleted = true;
}

// Ends the transfer for good and resets what was learned about it. The socket is deleted through
// the event loop, so one that is still on the call stack survives until its handler returns.
void FTPSocket::ForgetTransfer()
{
    mySize = 0;
    myOffset = 0;
    triedSize = false;
    myWaiting = false;
    myCompleted = false;
    myData.clear();
    myTransfer.reset();
    if (mySocket) {
        mySocket->Abort();
        mySocket->Detach();
        mySocket->deleteLater();
        mySocket = nullptr;
    }
}

// Unlike ForgetTransfer this keeps myTransfer, the size and triedSize, because PrepareTransfer
// calls it first and then goes on with the same transfer.
void FTPSocket::CloseDataConnection()
{
    if (!mySocket)
        return;
    mySocket->Detach();
    mySocket->Close();
    mySocket->deleteLater();
    mySocket = nullptr;
}

void FTPSocket::UpdateFile()
{
    // The cast gives null for other actions and when no action runs, so the event is raised for
    // downloads only.
    if (const auto download = std::dynamic_pointer_cast<DownloadAction>(myAction)) {
        // Files here have no type and creator codes, so an unhandled event changes nothing.
        FileUpdated(download->Path(), download->File(), download->CustomMode(), download->IsText(),
                    download->Resumed());
    }
}

void FTPSocket::Abort(bool abortSequence)
{
    if (!myBusy) {
        AbortSuccess();
        return;
    }
    myAborted = true;
    myAction.reset();
    // A sequence cannot go on without the action it handed out, so it is dropped in every case.
    Q_UNUSED(abortSequence)
    mySequence.reset();
    // With a data connection open and no final reply yet, AbortSuccess is held back and myBusy
    // stays true, so that reply is not taken for the answer to a new command.
    if (mySocket) {
        const bool waiting = myWaiting;
        ForgetTransfer();
        if (waiting)
            AbortCompleted();
    } else {
        myTransfer.reset();
        AbortCompleted();
    }
}

void FTPSocket::AbortCompleted()
{
    // Both flags are updated before the event, so that a handler can start the next operation from
    // within AbortSuccess.
    myAborted = false;
    myBusy = mySequence != nullptr;
    AbortSuccess();
}
