#pragma once

#include "ftp/FTPTransfer.h"
#include "ftp/SSLSocket.h"

#include <QPointer>

class FTPSocket;

// One data connection: sends a local file or text in chunks, or receives a download or listing.
// Text mode converts line ends in both directions.
class TransferSocket : public SSLSocket
{
    Q_OBJECT
public:
    TransferSocket(const FTPTransferPtr &transfer, FTPSocket *owner, double bufferSize, bool secure);
    ~TransferSocket() override;

    // Closes the connection and keeps what a download received so far in its temporary file.
    void Abort();
    // Resets the connection: a data connection closed before its end must not go on feeding the server.
    void Close() override;
    // Forgets the transfer and the owner; the object is then only waiting to be deleted.
    void Detach();
    // The server's preliminary (1xx) reply to the transfer command: an upload sends its first byte,
    // and an empty one closes, only after it, as a server may not take the connection for the
    // transfer before.
    void PreliminaryReply();

    // Line-end conversion of text mode, kept apart so that it can be checked on its own.
    // Upload: every CR LF, lone CR and lone LF becomes CR LF; `trailer` carries a CR ending a chunk.
    static QByteArray ToNetwork(QByteArray chunk, bool &trailer);
    // Download: every CR LF becomes LF; `pendingCR` holds back a CR ending a chunk.
    static QByteArray FromNetwork(const QByteArray &chunk, bool &pendingCR);

protected:
    void Connected() override;
    void DataAvailable() override;
    void Error() override;
    void SendComplete(bool userAborted) override;
    bool SendProgress(qint64 bytesSent, qint64 bytesLeft) override;
    void Encrypted() override;
    void Closed() override;

private:
    void Send(bool first);
    void Process(const QByteArray &data);
    void Commit();
    void Finish();
    void EndUpload();
    void ReportUploadEnd();
    void StartSending();

    FTPTransferPtr myTransfer;
    QPointer<FTPSocket> mySocket;
    double currentProgress = 0;
    qint64 currentOffset = 0;
    QByteArray myBuffer;
    qint64 myBufferSize = 102400;
    bool myConnected = false;
    QByteArray myData;
    bool myTrailer = false;
    bool myPendingCR = false;
    bool mySecure = false;
    bool myFinished = false;
    bool myPreliminary = false;
    bool myTcpConnected = false;
    bool mySending = false;
    bool myUploadReported = false;
    QFile *mySource = nullptr;
};
