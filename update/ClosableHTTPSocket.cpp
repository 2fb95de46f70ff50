/*
 * Runs one HTTP request at a time and turns the signals of its QNetworkReply into the socket's
 * events. Get and Post go through start, which drops the earlier request, resets the per-request
 * state and opens the target file if there is one. Body pieces then pass the size check and go to
 * the file descriptor or to the page in memory, until onReplyFinished reports an error, a finished
 * file or a page. Every path that abandons a request uses dropReply, which silences the reply and
 * closes the file. Once m_willBeDestroyed is set, events are held back, except DataArrived.
 */
#include "update/ClosableHTTPSocket.h"

#include "framework/SafeSave.h"

#include <QAuthenticator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// 1 MiB (1048576 bytes) is the most Qt buffers per reply before it stops reading from the network
// until readAll makes room.
constexpr qint64 kReadBufferSize = 1 << 20;

// Qt reports a refused certificate and any other failed handshake with the same error, so the flag
// set by the sslErrors signal tells them apart.
int CodeFor(QNetworkReply::NetworkError error, bool certificateRefused)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return ClosableHTTPSocket::kCouldNotConnect;
    case QNetworkReply::RemoteHostClosedError:
        return ClosableHTTPSocket::kLostConnection;
    case QNetworkReply::HostNotFoundError:
        return ClosableHTTPSocket::kNameResolution;
    case QNetworkReply::SslHandshakeFailedError:
        return certificateRefused ? int(ClosableHTTPSocket::kCertificateNotTrusted)
                                  : int(ClosableHTTPSocket::kTLSHandshakeFailed);
    default:
        return ClosableHTTPSocket::kOpenError;
    }
}

// A file that failed for want of room: the disk (or the user's quota) said so or, where the failure
// does not say why, the file system holding `file` has no file left or less space than the answer
// still needs. Any other reason is the one given.
bool LacksRoom(int error, const QString &file, qint64 stillToWrite)
{
    // A quota can be used up while the file system still shows free space, so these two errors are
    // decisive without asking statvfs.
    if (error == ENOSPC || error == EDQUOT)
        return true;
    if (error != EIO)
        return false;
    // The folder is queried because the file itself may not exist. With 10 free blocks of 4096
    // bytes, 40960 bytes are left: too few if 50000 are still to come. A need of 0 counts as 1, so
    // a completely full disk is still recognised.
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &fs) != 0)
        return false;
    // Some file systems report a total of 0 files because they have no fixed number; that must not
    // be read as none left.
    const bool noFileLeft = fs.f_files > 0 && fs.f_favail == 0;
    return noFileLeft || qint64(fs.f_bavail) * qint64(fs.f_frsize) < qMax<qint64>(stillToWrite, 1);
}

InternetHeaders HeadersOf(const QNetworkReply *reply)
{
    InternetHeaders headers;
    for (const auto &[name, value] : reply->rawHeaderPairs())
        headers.SetValue(QString::fromLatin1(name), QString::fromLatin1(value));
    return headers;
}

QByteArray FormBody(const Dictionary<QString> &form)
{
    QByteArray body;
    // Encoding both sides keeps '&' and '=' inside values apart from the separators: "a b" with
    // "1&2" becomes a%20b=1%262. Each pair adds at least '=', so the body is empty only before the
    // first one.
    for (const auto &[key, value] : form) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

} // namespace

ClosableHTTPSocket::ClosableHTTPSocket(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // Qt waits for this handler to return, so credentials must be filled in synchronously. Left
    // unfilled, the request finishes with its 401 status and is passed on like any other answer.
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                QString user = authenticator->user();
                QString password = authenticator->password();
                if (reply == m_reply && alive() && AuthenticationRequired(HeadersOf(reply), user, password)) {
                    authenticator->setUser(user);
                    authenticator->setPassword(password);
                }
            });
}

ClosableHTTPSocket::~ClosableHTTPSocket()
{
    if (!m_willBeDestroyed)
        CloseSafely();
    dropReply();
}

void ClosableHTTPSocket::Get(const QString &url)
{
    start(url, FolderItem(), false);
}

void ClosableHTTPSocket::Get(const QString &url, const FolderItem &file)
{
    start(url, file, false);
}

void ClosableHTTPSocket::Post(const QString &url)
{
    start(url, FolderItem(), true);
}

// The form and the request headers are not reset here, so they carry over to later requests until
// changed.
void ClosableHTTPSocket::start(const QString &url, const FolderItem &file, bool post)
{
    dropReply();
    m_url = url;
    m_target = file;
    m_received = 0;
    m_declaredLength = -1;
    m_page.clear();
    m_connected = false;
    m_headersSeen = false;
    m_certificateRefused = false;
    m_writeError = 0;
    if (!file.IsNil()) {
        // O_TRUNC empties an existing file before the request is even sent, so its old content is
        // gone whatever the server answers.
        m_fd = ::open(QFile::encodeName(file.Path()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_writeError = errno;
            const int code = LacksRoom(m_writeError, file.Path(), 0) ? kDiskFull : kWriteFailed;
            // Reported from the event loop like every other outcome.
            QMetaObject::invokeMethod(
                this,
                [this, code] {
                    if (alive())
                        Error(code);
                },
                Qt::QueuedConnection);
            return;
        }
    }

    QNetworkRequest request { QUrl(url) };
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Bodies as sent: their size is then the size the limits and the declared length speak of.
    request.setRawHeader("Accept-Encoding", "identity");
    // Set after Accept-Encoding, so a caller's header of that name replaces "identity"; the
    // Content-Type of a POST is set later still and wins over the caller's.
    for (const auto &[name, value] : m_requestHeaders)
        request.setRawHeader(name.toLatin1(), value.toLatin1());
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        m_reply = m_manager->post(request, FormBody(m_form));
    } else {
        m_reply = m_manager->get(request);
    }
    QNetworkReply *reply = m_reply;
    // Read as it arrives, so what is held in memory stays small whatever the server sends.
    reply->setReadBufferSize(kReadBufferSize);
    connect(reply, &QNetworkReply::requestSent, this, &ClosableHTTPSocket::onReplyConnected);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ClosableHTTPSocket::onReplyMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &ClosableHTTPSocket::onReplyReadyRead);
    connect(reply, &QNetworkReply::finished, this, &ClosableHTTPSocket::onReplyFinished);
    // Only takes note. Since the errors are not ignored, Qt goes on to fail the handshake, and
    // onReplyFinished reports it.
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &) { m_certificateRefused = true; });
    // Qt gives a total of -1 when it is unknown, which becomes 0 bytes left; 300 sent of 1000
    // gives 700.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (alive())
            SendProgress(sent, total > sent ? total - sent : 0);
    });
}

// kOpenError and kAnswerTooLarge have no sentence here and yield an empty string, so callers need
// their own wording for them.
QString ClosableHTTPSocket::ErrorText(int code)
{
    switch (code) {
    case kCouldNotConnect:
        return ClosableHTTPSocketTexts::kCouldNotConnect();
    case kLostConnection:
        return ClosableHTTPSocketTexts::kLostConnection();
    case kNameResolution:
        return ClosableHTTPSocketTexts::kNameResolution();
    case kTLSHandshakeFailed:
        return ClosableHTTPSocketTexts::kTLSHandshakeFailed();
    case kCertificateNotTrusted:
        return ClosableHTTPSocketTexts::kCertificateNotTrusted();
    case kDiskFull:
        return ClosableHTTPSocketTexts::kDiskFull();
    case kWriteFailed:
        return ClosableHTTPSocketTexts::kWriteFailed();
    default:
        return {};
    }
}

bool ClosableHTTPSocket::RequestRunning() const
{
    return m_reply && m_reply->isRunning();
}

bool ClosableHTTPSocket::IsConnected() const
{
    return m_connected && RequestRunning();
}

// The order matters: abort emits finished at once, so the reply is forgotten and disconnected
// first, or onReplyFinished would report a request that was dropped on purpose. deleteLater is
// needed because this can run inside one of the reply's own signals.
void ClosableHTTPSocket::dropReply()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_connected = false;
}

bool ClosableHTTPSocket::writeFile(const QByteArray &data)
{
    if (SafeSave::WriteAll(m_fd, data))
        return true;
    m_writeError = errno;
    return false;
}

bool ClosableHTTPSocket::closeFile()
{
    // The member is cleared before closing so that no later dropReply closes the same number
    // again, which might by then belong to another file.
    const int fd = std::exchange(m_fd, -1);
    // A network file system may tell only now that what was written cannot be kept.
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
        return true;
    m_writeError = errno;
    return false;
}

void ClosableHTTPSocket::failWrite(qint64 stillToWrite)
{
    const int code = LacksRoom(m_writeError, m_target.Path(), stillToWrite) ? kDiskFull : kWriteFailed;
    dropReply();
    if (alive())
        Error(code);
}

void ClosableHTTPSocket::Disconnect()
{
    dropReply();
}

void ClosableHTTPSocket::Close()
{
    dropReply();
}

void ClosableHTTPSocket::CloseSafely()
{
    m_willBeDestroyed = true;
    if (IsConnected())
        Disconnect();
    Close();
}

// Reached from requestSent and again from onReplyMetaData; the flag keeps Connected to one call
// per request.
void ClosableHTTPSocket::onReplyConnected()
{
    if (m_connected)
        return;
    m_connected = true;
    DataArrived();
    if (alive())
        Connected();
}

void ClosableHTTPSocket::onReplyMetaData()
{
    onReplyConnected();
    DataArrived();
    // The Connected handler may have called Disconnect, hence the null check. Until a status is
    // known the headers do not count as seen.
    const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (m_headersSeen || !status.isValid())
        return;
    m_headersSeen = true;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        m_declaredLength = length.toLongLong();
    if (refuseOversize(0))
        return;
    if (alive())
        HeadersReceived(HeadersOf(m_reply), status.toInt());
}

// With a limit of 1000, a declared 5000 is refused at the headers, where `more` is 0; 900 received
// plus 200 is refused on arrival. A declared 500 refuses 450 plus 60 even without a limit.
bool ClosableHTTPSocket::refuseOversize(qint64 more)
{
    const qint64 after = m_received + more;
    const bool overLimit = m_maximumSize > 0 && (after > m_maximumSize || m_declaredLength > m_maximumSize);
    const bool overDeclared = m_declaredLength >= 0 && after > m_declaredLength;
    if (!overLimit && !overDeclared)
        return false;
    // Must be read before dropReply, which closes the file and resets m_fd.
    const bool toFile = m_fd >= 0;
    dropReply();
    m_page.clear();
    if (toFile)
        QFile::remove(m_target.Path());
    if (alive())
        Error(kAnswerTooLarge);
    return true;
}

void ClosableHTTPSocket::onReplyReadyRead()
{
    if (!m_reply)
        return;
    DataArrived();
    // Also called from onReplyFinished to fetch what is left, so the piece may be empty; then no
    // progress is raised.
    const QByteArray data = m_reply->readAll();
    if (refuseOversize(data.size()))
        return;
    if (m_fd >= 0) {
        if (!writeFile(data)) {
            // What this piece and the rest of the answer still needed.
            failWrite(qMax<qint64>(data.size(), m_declaredLength - m_received));
            return;
        }
    } else {
        m_page += data;
    }
    m_received += data.size();
    if (alive() && !data.isEmpty())
        ReceiveProgress(m_received, m_declaredLength > 0 ? m_declaredLength : 0, data);
}

void ClosableHTTPSocket::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    onReplyReadyRead();
    if (!m_reply)
        return; // a write failed or the answer was too large, and that was reported
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt numbers connection and proxy errors below 200 and errors from the server's answer above
    // it: a 404 (error 203) arrives as a page, a closed connection (error 2) as a failure even if
    // a status came first.
    const QNetworkReply::NetworkError error = reply->error();
    // Network-level failures (also a connection lost in the middle of an answer) are errors; an
    // answer with any HTTP status is passed on with that status.
    const bool networkFailure = error != QNetworkReply::NoError && (int(error) < 200 || !status.isValid());
    const InternetHeaders headers = HeadersOf(reply);
    const QByteArray content = std::exchange(m_page, QByteArray());
    const bool toFile = m_fd >= 0;
    // closeFile runs for every download, but its failure is reported only if the network did not
    // fail first.
    if (toFile && !closeFile() && !networkFailure) {
        failWrite(0);
        return;
    }
    // Detached before any event is raised, so IsConnected is already false inside the final
    // handlers.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    m_connected = false;
    if (!alive())
        return;
    if (networkFailure) {
        Error(CodeFor(error, m_certificateRefused));
        return;
    }
    if (toFile)
        DownloadComplete(m_url, status.toInt(), headers, m_target);
    else
        PageReceived(m_url, status.toInt(), headers, content);
}

// The base events just forward to the matching std::function; an override that does not call the
// base version silences that handler.
bool ClosableHTTPSocket::AuthenticationRequired(const InternetHeaders &headers, QString &user, QString &password)
{
    return onAuthenticationRequired ? onAuthenticationRequired(headers, user, password) : false;
}

void ClosableHTTPSocket::Connected()
{
    if (onConnected)
        onConnected();
}

// Raised after the file was closed without error, for any HTTP status, so the file may hold the
// body of an error page; check the status first.
void ClosableHTTPSocket::DownloadComplete(const QString &url, int status, const InternetHeaders &headers,
                                          const FolderItem &file)
{
    if (onDownloadComplete)
        onDownloadComplete(url, status, headers, file);
}

void ClosableHTTPSocket::Error(int code)
{
    if (onError)
        onError(code);
}

void ClosableHTTPSocket::HeadersReceived(const InternetHeaders &headers, int status)
{
    if (onHeadersReceived)
        onHeadersReceived(headers, status);
}

void ClosableHTTPSocket::PageReceived(const QString &url, int status, const InternetHeaders &headers,
                                      const QByteArray &content)
{
    if (onPageReceived)
        onPageReceived(url, status, headers, content);
}

// bytesReceived includes newData: pieces of 400 and 600 from a declared 1000 give 400 and then
// 1000. totalBytes is 0 when no length was declared.
void ClosableHTTPSocket::ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, const QByteArray &newData)
{
    if (onReceiveProgress)
        onReceiveProgress(bytesReceived, totalBytes, newData);
}

bool ClosableHTTPSocket::SendProgress(qint64 bytesSent, qint64 bytesLeft)
{
    return onSendProgress ? onSendProgress(bytesSent, bytesLeft) : false;
}
