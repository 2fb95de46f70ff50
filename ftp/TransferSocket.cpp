#include "ftp/TransferSocket.h"

#include "app/RuntimeExceptionPlus.h"
#include "ftp/FTPSocket.h"

using namespace Qt::StringLiterals;

namespace {

// A listing or in-memory download beyond this is no web site's; it is refused rather than held.
constexpr qsizetype kMaxInMemory = 256 * 1024 * 1024;

} // namespace

TransferSocket::TransferSocket(const FTPTransferPtr &transfer, FTPSocket *owner, double bufferSize, bool secure)
    : myTransfer(transfer)
    , mySocket(owner)
    , myBufferSize(qMax<qint64>(1, qint64(bufferSize)))
    , mySecure(secure)
{
    if (myTransfer && myTransfer->Offset() != 0)
        currentOffset = myTransfer->Offset();
}

TransferSocket::~TransferSocket()
{
    myTransfer.reset();
}

QByteArray TransferSocket::ToNetwork(QByteArray chunk, bool &trailer)
{
    if (trailer && chunk.startsWith('\n'))
        chunk.remove(0, 1);
    trailer = chunk.endsWith('\r');
    QByteArray out;
    out.reserve(chunk.size() + chunk.size() / 16 + 2);
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < chunk.size() && chunk[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray TransferSocket::FromNetwork(const QByteArray &chunk, bool &pendingCR)
{
    QByteArray in;
    if (pendingCR) {
        in = "\r" + chunk;
        pendingCR = false;
    } else {
        in = chunk;
    }
    if (in.endsWith('\r')) {
        in.chop(1);
        pendingCR = true;
    }
    return in.replace("\r\n", "\n");
}

void TransferSocket::Connected()
{
    myTcpConnected = true;
    if (mySecure) {
        // An upload's TLS handshake is bytes on the connection too: it waits for the 1xx reply.
        if (!myTransfer || !myTransfer->Upload() || myPreliminary)
            SetSecure(true);
        return;
    }
    myConnected = true;
    StartSending();
}

void TransferSocket::Encrypted()
{
    // Data counts only once TLS is up, so a failed handshake is never taken for an empty download.
    myConnected = true;
    StartSending();
}

void TransferSocket::PreliminaryReply()
{
    if (myPreliminary)
        return;
    myPreliminary = true;
    if (mySecure && myTcpConnected && myTransfer && myTransfer->Upload())
        SetSecure(true);
    StartSending();
}

void TransferSocket::StartSending()
{
    if (!myTransfer || !myTransfer->Upload() || !myConnected || !myPreliminary || mySending)
        return;
    mySending = true;
    Send(true);
}

void TransferSocket::Send(bool first)
{
    if (!myTransfer || myFinished)
        return;
    for (;;) {
        QByteArray chunk;
        if (myTransfer->UsingFile()) {
            if (first) {
                // Normally opened before the transfer command went out; opened here for a caller that did not.
                if (!myTransfer->Source() && !myTransfer->OpenSource()) {
                    EndUpload();
                    return;
                }
                mySource = myTransfer->Source();
                if (currentOffset > 0)
                    mySource->seek(currentOffset);
                first = false;
            }
            chunk = mySource->read(myBufferSize);
            if (chunk.isEmpty() && !mySource->atEnd()) {
                myTransfer->SetLocalError(u"Could not read the local file "_s + myTransfer->File().Path() + u": "_s +
                                          mySource->errorString());
                EndUpload();
                return;
            }
            currentOffset += chunk.size();
        } else {
            if (first) {
                myData = myTransfer->Data().mid(currentOffset);
                first = false;
            }
            chunk = myData.left(myBufferSize);
            myData.remove(0, chunk.size());
        }
        if (chunk.isEmpty()) {
            Finish();
            return;
        }
        if (myTransfer->IsText()) {
            currentProgress += chunk.size();
            if (mySocket)
                mySocket->UpdateTransfer(currentProgress, chunk.size());
            if (!myTransfer)
                return;
            chunk = ToNetwork(chunk, myTrailer);
            if (chunk.isEmpty())
                continue; // only the LF of a CR LF pair split between chunks
        }
        Write(chunk);
        return;
    }
}

void TransferSocket::Finish()
{
    myFinished = true;
    mySource = nullptr;
    // The upload has ended only once every byte and the TLS close are out: Closed reports it.
    CloseGracefully();
}

void TransferSocket::Closed()
{
    if (myTransfer && myTransfer->Upload())
        ReportUploadEnd();
}

void TransferSocket::EndUpload()
{
    // Ending the data connection early makes the server fail the transfer, and the action fails on
    // the local error in any case.
    myFinished = true;
    mySource = nullptr;
    Close();
    ReportUploadEnd();
}

void TransferSocket::ReportUploadEnd()
{
    if (myUploadReported)
        return;
    myUploadReported = true;
    if (mySocket)
        mySocket->TransferCompleted(QByteArray());
}

bool TransferSocket::SendProgress(qint64 bytesSent, qint64)
{
    if (myTransfer && mySocket && !myTransfer->IsText() && myTransfer->Upload()) {
        currentProgress += double(bytesSent);
        mySocket->UpdateTransfer(currentProgress, double(bytesSent));
    }
    return false;
}

void TransferSocket::SendComplete(bool)
{
    if (myTransfer && myTransfer->Upload())
        Send(false);
}

void TransferSocket::DataAvailable()
{
    if (myTransfer && !myTransfer->Upload())
        Process(ReadAll());
}

void TransferSocket::Process(const QByteArray &data)
{
    if (!myTransfer || data.isEmpty())
        return;
    currentProgress += data.size();
    if (mySocket) {
        mySocket->UpdateTransfer(currentProgress, data.size());
        if (!myTransfer)
            return;
    }
    myBuffer += myTransfer->IsText() ? FromNetwork(data, myPendingCR) : data;
    if (!myTransfer->UsingFile() && myBuffer.size() > kMaxInMemory) {
        myTransfer->SetLocalError(u"The server sent more data than can be held in memory."_s);
        myBuffer.clear();
        myFinished = true;
        Close();
        return;
    }
    if (myBuffer.size() >= myBufferSize)
        Commit();
}

void TransferSocket::Commit()
{
    if (!myTransfer || !myTransfer->UsingFile() || myBuffer.isEmpty())
        return;
    if (myTransfer->OpenDownload() && myTransfer->WriteDownload(myBuffer)) {
        myBuffer.clear();
        if (mySocket)
            mySocket->UpdateFile();
    } else {
        // The action fails on the recorded local error; nothing more is kept.
        myBuffer.clear();
    }
}

void TransferSocket::Error()
{
    if (!myTransfer)
        return;
    const bool upload = myTransfer->Upload();
    if (upload ? myUploadReported : myFinished)
        return;
    if (!upload && myConnected) {
        // The server closes the data connection after the last byte: this is the end of the data.
        myFinished = true;
        Process(ReadAll());
        // Answer the peer's close (and its TLS close_notify): some servers send their final reply only then.
        CloseGracefully();
        if (myPendingCR) {
            myPendingCR = false;
            myBuffer += '\r';
        }
        Commit();
        const QByteArray data = myTransfer && myTransfer->UsingFile() ? QByteArray() : myBuffer;
        if (mySocket)
            mySocket->TransferCompleted(data);
        return;
    }
    RuntimeExceptionPlus::DebugLog(
        (upload ? u"TransferSocket Error (upload):"_s : u"TransferSocket Error (not upload):"_s) +
        QString::number(LastErrorCode()) + u" on port: "_s + QString::number(Port()));
    RuntimeExceptionPlus::DebugLog(u"Check that FTP connections work on this connection"_s);
    RuntimeExceptionPlus::DebugLog(u"Check that the server accepts Passive FTP connections"_s);
    if (LastErrorCode() == kCertificateNotTrusted || LastErrorCode() == kTLSHandshakeFailed)
        myTransfer->SetLocalError(LastErrorText());
    if (upload && myConnected) {
        // Whatever the server answers, a file whose connection broke did not arrive whole.
        myTransfer->SetLocalError(u"The data connection broke before the whole file was sent: "_s + LastErrorText());
        myFinished = true;
        mySource = nullptr;
        ReportUploadEnd();
    }
}

void TransferSocket::Close()
{
    // A normal close would let the kernel send the rest of what it holds, and the server would store
    // the file whole after the user stopped it; a reset ends the transfer where it is.
    Reset();
}

void TransferSocket::Abort()
{
    Close();
    if (!myBuffer.isEmpty())
        Commit();
}

void TransferSocket::Detach()
{
    myTransfer.reset();
    mySocket = nullptr;
}
