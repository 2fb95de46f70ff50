#include "ftp/SSLSocket.h"

#include "framework/EventGuard.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <functional>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString NormalizeFingerprint(QString text)
{
    return text.remove(u':').remove(u' ').toUpper();
}

int CodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
        return SSLSocket::kCouldNotConnect;
    case QAbstractSocket::RemoteHostClosedError:
        return SSLSocket::kLostConnection;
    case QAbstractSocket::HostNotFoundError:
        return SSLSocket::kNameResolution;
    case QAbstractSocket::AddressInUseError:
        return SSLSocket::kAddressInUse;
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        return SSLSocket::kInvalidPort;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return SSLSocket::kTLSHandshakeFailed;
    case QAbstractSocket::SocketResourceError:
        return SSLSocket::kDriverError;
    default:
        return SSLSocket::kOpenError;
    }
}

class DescriptorServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

} // namespace

SSLSocket::SSLSocket(QObject *parent)
    : QObject(parent)
{
    Attach(new QSslSocket(this));
}

SSLSocket::~SSLSocket()
{
    // No signal of the closing socket may reach this object while it is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
    if (m_lingerFd >= 0)
        ::close(m_lingerFd);
}

void SSLSocket::Attach(QSslSocket *socket)
{
    EndLinger();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = socket;
    m_socket->setParent(this);
    connect(m_socket, &QSslSocket::connected, this, &SSLSocket::OnConnected);
    connect(m_socket, &QSslSocket::readyRead, this, &SSLSocket::OnReadyRead);
    connect(m_socket, &QSslSocket::bytesWritten, this, &SSLSocket::OnBytesWritten);
    connect(m_socket, &QSslSocket::errorOccurred, this, &SSLSocket::OnError);
    connect(m_socket, &QSslSocket::sslErrors, this, &SSLSocket::OnSslErrors);
    connect(m_socket, &QSslSocket::encrypted, this, &SSLSocket::OnEncrypted);
    connect(m_socket, &QSslSocket::disconnected, this, &SSLSocket::OnDisconnected);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &SSLSocket::OnEncryptedBytesWritten);
    m_errorReported = false;
    m_closing = false;
    m_closeSent = false;
    m_closedReported = false;
}

int SSLSocket::Port() const
{
    if (m_server && m_server->isListening())
        return m_server->serverPort();
    return m_port;
}

void SSLSocket::Connect()
{
    m_lastError = 0;
    m_lastErrorText.clear();
    m_secure = false;
    m_certificateRefused = false;
    m_refusedFingerprint.clear();
    Attach(new QSslSocket(this));
    if (m_hasConfiguration)
        m_socket->setSslConfiguration(m_configuration);
    m_socket->connectToHost(m_address, quint16(m_port));
}

bool SSLSocket::Listen(const QString &localAddress)
{
    if (!m_server) {
        auto *server = new DescriptorServer(this);
        server->onIncoming = [this](qintptr descriptor) { OnIncoming(descriptor); };
        m_server = server;
    }
    return m_server->listen(QHostAddress(localAddress), 0);
}

void SSLSocket::OnIncoming(qintptr descriptor)
{
    EventGuard::Run([&] {
        m_server->close();
        // One data connection per listening socket; a TLS-capable socket takes the descriptor over.
        auto *socket = new QSslSocket(this);
        if (m_hasConfiguration)
            socket->setSslConfiguration(m_configuration);
        Attach(socket);
        m_socket->setSocketDescriptor(descriptor);
        OnConnected();
    });
}

QString SSLSocket::LocalAddress() const
{
    return m_socket->localAddress().toString();
}

QString SSLSocket::PeerAddress() const
{
    return m_socket->peerAddress().toString();
}

bool SSLSocket::IsConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray SSLSocket::Lookahead() const
{
    return m_socket->peek(m_socket->bytesAvailable());
}

QByteArray SSLSocket::Read(qint64 count)
{
    return m_socket->read(count);
}

QByteArray SSLSocket::ReadAll()
{
    return m_socket->readAll();
}

qint64 SSLSocket::BytesAvailable() const
{
    return m_socket->bytesAvailable();
}

void SSLSocket::Write(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

void SSLSocket::Flush()
{
    m_socket->flush();
}

void SSLSocket::Close()
{
    // A deliberate close reports no error.
    m_errorReported = true;
    if (m_server)
        m_server->close();
    m_socket->abort();
    EndLinger();
}

void SSLSocket::Reset()
{
    // A zero linger time makes the last close of the connection send RST in place of draining it.
    const linger abortive { 1, 0 };
    for (const qintptr descriptor : { m_socket->socketDescriptor(), qintptr(m_lingerFd) })
        if (descriptor >= 0)
            ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    SSLSocket::Close();
}

void SSLSocket::CloseGracefully()
{
    if (m_closing)
        return;
    m_closing = true;
    ContinueClosing();
}

bool SSLSocket::ClosingLosesBytes() const
{
    return m_socket->bytesToWrite() > 0 || (m_socket->isEncrypted() && m_socket->encryptedBytesToWrite() > 0);
}

void SSLSocket::ContinueClosing()
{
    if (!m_closing || m_closeSent)
        return;
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        m_closeSent = true;
        m_errorReported = true;
        FinishClose();
        return;
    }
    // QSslSocket would close with encrypted bytes still queued, and the server would get a cut file
    // without close_notify. The close waits until everything is out.
    if (ClosingLosesBytes())
        return;
    m_closeSent = true;
    // QSslSocket closes its descriptor as soon as close_notify is out. Anything the peer still sends
    // then (a TLS session ticket, say) would meet a closed socket, whose reset discards what has not
    // yet left this machine. A second descriptor keeps the connection open while this object lives,
    // or until the peer has closed too.
    m_lingerFd = ::dup(int(m_socket->socketDescriptor()));
    // Sends close_notify, then lets go of the connection; OnDisconnected goes on.
    m_socket->disconnectFromHost();
}

void SSLSocket::FinishClose()
{
    EndLinger();
    ReportClosed();
}

void SSLSocket::ReportClosed()
{
    if (m_closedReported)
        return;
    m_closedReported = true;
    Closed();
}

void SSLSocket::Linger()
{
    if (m_lingerNotifier)
        return;
    if (m_lingerFd < 0) {
        FinishClose();
        return;
    }
    // Every byte and close_notify are in the kernel: the FIN follows them. The descriptor stays, and
    // reads whatever comes, until the peer closes too or this object goes.
    ::shutdown(m_lingerFd, SHUT_WR);
    m_lingerNotifier = new QSocketNotifier(qintptr(m_lingerFd), QSocketNotifier::Read, this);
    connect(m_lingerNotifier, &QSocketNotifier::activated, this, &SSLSocket::OnLingerInput);
    // A peer that never closes does not hold the connection for ever.
    m_lingerDeadline = new QTimer(this);
    m_lingerDeadline->setSingleShot(true);
    connect(m_lingerDeadline, &QTimer::timeout, this, [this] { EndLinger(); });
    m_lingerDeadline->start(60000);
    // Everything of ours has gone out; the server's reply tells whether it arrived.
    ReportClosed();
}

void SSLSocket::OnLingerInput()
{
    EventGuard::Run([&] {
        char discard[16384];
        const ssize_t got = ::read(m_lingerFd, discard, sizeof discard);
        if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR)))
            return;
        EndLinger();
    });
}

void SSLSocket::EndLinger()
{
    if (m_lingerNotifier) {
        m_lingerNotifier->setEnabled(false);
        m_lingerNotifier->deleteLater();
        m_lingerNotifier = nullptr;
    }
    if (m_lingerDeadline) {
        m_lingerDeadline->stop();
        m_lingerDeadline->deleteLater();
        m_lingerDeadline = nullptr;
    }
    if (m_lingerFd >= 0) {
        ::close(m_lingerFd);
        m_lingerFd = -1;
    }
}

void SSLSocket::OnEncryptedBytesWritten()
{
    EventGuard::Run([&] { ContinueClosing(); });
}

void SSLSocket::SetSecure(bool secure)
{
    if (!secure) {
        m_secure = false;
        return;
    }
    if (m_secure)
        return;
    m_secure = true;
    m_certificateRefused = false;
    if (!m_expected.isNull()) {
        // The data connection trusts exactly its control connection's certificate.
        m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    } else {
        m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    m_socket->setPeerVerifyName(m_verifyName.isEmpty() ? m_address : m_verifyName);
    // Keep the session so that data connections can resume it, as some servers demand.
    QSslConfiguration configuration = m_socket->sslConfiguration();
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    m_socket->setSslConfiguration(configuration);
    m_socket->startClientEncryption();
}

bool SSLSocket::IsEncrypted() const
{
    return m_socket->isEncrypted();
}

QSslCertificate SSLSocket::PeerCertificate() const
{
    return m_socket->peerCertificate();
}

QSslConfiguration SSLSocket::SslConfiguration() const
{
    return m_socket->sslConfiguration();
}

void SSLSocket::SetSslConfiguration(const QSslConfiguration &configuration)
{
    m_configuration = configuration;
    m_hasConfiguration = true;
    m_socket->setSslConfiguration(configuration);
}

QString SSLSocket::Fingerprint(const QSslCertificate &certificate)
{
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < digest.size(); i += 2)
        pairs << QString::fromLatin1(digest.mid(i, 2));
    return pairs.join(u':');
}

void SSLSocket::OnConnected()
{
    EventGuard::Run([&] { Connected(); });
}

void SSLSocket::OnReadyRead()
{
    EventGuard::Run([&] { DataAvailable(); });
}

void SSLSocket::OnBytesWritten(qint64 bytes)
{
    EventGuard::Run([&] {
        const qint64 left = m_socket->bytesToWrite();
        if (SendProgress(bytes, left))
            m_socket->abort();
        else if (left == 0 && !m_closing)
            SendComplete(false);
        ContinueClosing();
    });
}

void SSLSocket::OnSslErrors(const QList<QSslError> &errors)
{
    const QSslCertificate certificate = m_socket->peerCertificate();
    const QString fingerprint = Fingerprint(certificate);
    bool accepted = false;
    if (!m_expected.isNull())
        accepted = certificate == m_expected;
    else if (!m_pinned.isEmpty())
        accepted = NormalizeFingerprint(m_pinned) == NormalizeFingerprint(fingerprint);
    if (accepted) {
        m_socket->ignoreSslErrors(errors);
        return;
    }
    QStringList reasons;
    for (const QSslError &error : errors)
        reasons << error.errorString();
    m_certificateRefused = true;
    m_refusedFingerprint = fingerprint;
    m_lastErrorText = u"The server's certificate could not be verified ("_s + reasons.join(u"; "_s) +
        u"). SHA-256 fingerprint: "_s + fingerprint;
}

void SSLSocket::OnEncrypted()
{
    EventGuard::Run([&] {
        // With the errors ignored above, a pinned or expected certificate still has to match.
        if (!m_expected.isNull() && m_socket->peerCertificate() != m_expected) {
            m_certificateRefused = true;
            m_lastErrorText = u"The data connection presented another certificate than the server."_s;
            m_lastError = kCertificateNotTrusted;
            m_errorReported = true;
            m_socket->abort();
            Error();
            return;
        }
        Encrypted();
    });
}

void SSLSocket::OnDisconnected()
{
    if (m_closing && m_closeSent) {
        m_errorReported = true;
        EventGuard::Run([&] { Linger(); });
        return;
    }
    // A TLS peer that ends with close_notify closes without a socket error; it is the same end.
    if (m_errorReported)
        return;
    EventGuard::Run([&] {
        m_errorReported = true;
        m_lastError = kLostConnection;
        m_lastErrorText = m_socket->errorString();
        Error();
    });
}

void SSLSocket::OnError()
{
    if (m_errorReported)
        return;
    // The peer closing its side once our close is under way is the normal end of it.
    if (m_closing && m_closeSent && m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        m_errorReported = true;
        EventGuard::Run([&] { Linger(); });
        return;
    }
    m_errorReported = true;
    EventGuard::Run([&] {
        const QAbstractSocket::SocketError error = m_socket->error();
        m_lastError = m_certificateRefused ? int(kCertificateNotTrusted) : CodeFor(error);
        if (!m_certificateRefused)
            m_lastErrorText = m_socket->errorString();
        Error();
    });
}
