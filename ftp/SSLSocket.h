#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

class QSocketNotifier;
class QSslSocket;
class QTcpServer;
class QTimer;

// The TCP socket with TLS that the control and data connections build on: members and events of
// the framework socket, on QSslSocket. Errors are reported with the framework's error numbers.
class SSLSocket : public QObject
{
    Q_OBJECT
public:
    // Error numbers; mServer::ReturnSocketError turns them into texts.
    enum ErrorCode {
        kCouldNotConnect = 22,
        kDriverError = 100,
        kOpenError = 101,
        kLostConnection = 102,
        kNameResolution = 103,
        kAddressInUse = 105,
        kInvalidPort = 107,
        kTLSHandshakeFailed = 20001,
        kCertificateNotTrusted = 20002,
    };

    explicit SSLSocket(QObject *parent = nullptr);
    ~SSLSocket() override;
    Q_DISABLE_COPY(SSLSocket)

    const QString &Address() const { return m_address; }
    void SetAddress(const QString &address) { m_address = address; }
    int Port() const;
    void SetPort(int port) { m_port = port; }
    void Connect();
    // Listens on a free port of the local address for one incoming connection (active mode).
    bool Listen(const QString &localAddress);
    QString LocalAddress() const;
    QString PeerAddress() const;
    bool IsConnected() const;
    QByteArray Lookahead() const;
    QByteArray Read(qint64 count);
    QByteArray ReadAll();
    qint64 BytesAvailable() const;
    void Write(const QByteArray &bytes);
    void Flush();
    virtual void Close();
    // Closes at once with a reset: what the kernel still holds to send is dropped, TLS ends without
    // close_notify, and nothing more of the connection reaches the peer.
    void Reset();
    // Closes once every queued byte, encrypted ones included, has gone out, ending TLS with its
    // close_notify; Closed follows when the connection is down, or Error when it broke first.
    void CloseGracefully();
    int LastErrorCode() const { return m_lastError; }
    // A text that explains the last error, with the certificate's fingerprint for a refused one.
    const QString &LastErrorText() const { return m_lastErrorText; }
    // The SHA-256 fingerprint of the last certificate refused, for the user to trust knowingly.
    const QString &RefusedFingerprint() const { return m_refusedFingerprint; }
    int ConnectionType() const { return m_connectionType; }
    void SetConnectionType(int type) { m_connectionType = type; }
    // Starts TLS on the open connection (as client); every later byte is encrypted.
    void SetSecure(bool secure);
    bool Secure() const { return m_secure; }
    bool IsEncrypted() const;

    // The host name the server's certificate must carry; the address when empty.
    void SetPeerVerifyName(const QString &name) { m_verifyName = name; }
    // A SHA-256 fingerprint (hex, colons optional) that the user trusts for this server.
    void SetPinnedFingerprint(const QString &fingerprint) { m_pinned = fingerprint; }
    const QString &PinnedFingerprint() const { return m_pinned; }
    // The only certificate accepted (the data connection takes its control connection's).
    void SetExpectedCertificate(const QSslCertificate &certificate) { m_expected = certificate; }
    QSslCertificate PeerCertificate() const;
    // Session and trust settings, copied from the control connection so data connections resume its session.
    QSslConfiguration SslConfiguration() const;
    void SetSslConfiguration(const QSslConfiguration &configuration);

    static QString Fingerprint(const QSslCertificate &certificate);

protected:
    virtual void Connected() { }
    virtual void DataAvailable() { }
    // Returns true to cancel.
    virtual bool SendProgress(qint64 bytesSent, qint64 bytesLeft)
    {
        Q_UNUSED(bytesSent)
        Q_UNUSED(bytesLeft)
        return false;
    }
    virtual void SendComplete(bool userAborted) { Q_UNUSED(userAborted) }
    virtual void Error() { }
    // TLS is up on the connection.
    virtual void Encrypted() { }
    // A close asked for with CloseGracefully has ended.
    virtual void Closed() { }

private:
    void Attach(QSslSocket *socket);
    void OnConnected();
    void OnReadyRead();
    void OnBytesWritten(qint64 bytes);
    void OnError();
    void OnSslErrors(const QList<QSslError> &errors);
    void OnEncrypted();
    void OnIncoming(qintptr descriptor);
    void OnDisconnected();
    void OnEncryptedBytesWritten();
    void ContinueClosing();
    bool ClosingLosesBytes() const;
    void Linger();
    void FinishClose();
    void ReportClosed();
    void OnLingerInput();
    void EndLinger();

    QSslSocket *m_socket = nullptr;
    QTcpServer *m_server = nullptr;
    QString m_address;
    int m_port = 0;
    int m_lastError = 0;
    QString m_lastErrorText;
    QString m_refusedFingerprint;
    int m_connectionType = 0;
    bool m_secure = false;
    bool m_certificateRefused = false;
    bool m_errorReported = false;
    QString m_verifyName;
    QString m_pinned;
    QSslCertificate m_expected;
    QSslConfiguration m_configuration;
    bool m_hasConfiguration = false;
    bool m_closing = false;
    bool m_closeSent = false;
    bool m_closedReported = false;
    // A second descriptor of the connection, kept after QSslSocket has let go of it until the peer
    // has closed too; -1 when none.
    int m_lingerFd = -1;
    QSocketNotifier *m_lingerNotifier = nullptr;
    QTimer *m_lingerDeadline = nullptr;
};
