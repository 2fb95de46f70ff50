#pragma once

#include "framework/Dictionary.h"
#include "framework/FolderItem.h"
#include "framework/Localized.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace ClosableHTTPSocketTexts {
PAGELARK_TEXT("ClosableHTTPSocket", kCouldNotConnect, "The server could not be reached.")
PAGELARK_TEXT("ClosableHTTPSocket", kLostConnection,
              "The connection to the server was lost before its answer was complete.")
PAGELARK_TEXT("ClosableHTTPSocket", kNameResolution, "The server's name could not be found.")
PAGELARK_TEXT("ClosableHTTPSocket", kTLSHandshakeFailed, "No secure connection could be made with the server.")
PAGELARK_TEXT("ClosableHTTPSocket", kDiskFull, "There is not enough space on the disk to save the answer.")
PAGELARK_TEXT("ClosableHTTPSocket", kWriteFailed, "The answer could not be saved.")
PAGELARK_TEXT("ClosableHTTPSocket", kCertificateNotTrusted,
              "The server's certificate is not trusted, so it may not be the server it claims to be; nothing "
              "was taken from it.")
} // namespace ClosableHTTPSocketTexts

// Reply headers by name (names compared ignoring case).
using InternetHeaders = Dictionary<QString>;

// An asynchronous HTTP client on QNetworkAccessManager that the owner can shut at any moment
// (CloseSafely); from then on no event reaches the owner, so no handler runs against a window
// or object that is going away. Redirects are not followed: the caller sees 3xx answers.
class ClosableHTTPSocket : public QObject
{
    Q_OBJECT
public:
    // Error numbers (those of the framework sockets).
    enum ErrorCode {
        kCouldNotConnect = 22,
        kOpenError = 101,
        kLostConnection = 102,
        kNameResolution = 103,
        kTLSHandshakeFailed = 20001,
        kCertificateNotTrusted = 20002,
        // The answer grew past the size limit or past the length its server declared.
        kAnswerTooLarge = 20003,
        // The file that the answer goes into could not be made or written: its disk is full (or the
        // user's quota used up), or for another reason (WriteError says which).
        kDiskFull = 20004,
        kWriteFailed = 20005,
    };

    explicit ClosableHTTPSocket(QObject *parent = nullptr);
    ~ClosableHTTPSocket() override;
    Q_DISABLE_COPY(ClosableHTTPSocket)

    bool WillBeDestroyed() const { return m_willBeDestroyed; }

    // What an error number means, in a sentence for the user; "" for a number without one.
    static QString ErrorText(int code);
    // The errno value of the last failure to make or write the answer's file (0: none).
    int WriteError() const { return m_writeError; }
    // Whether the error lies with the server's security rather than with the connection.
    static bool IsSecurityError(int code) { return code == kTLSHandshakeFailed || code == kCertificateNotTrusted; }

    // The most body bytes an answer may bring (<= 0: no limit). An answer declared larger, or one that
    // grows past the limit or past its own Content-Length, is dropped before the excess is kept: the
    // partial file is removed and Error(kAnswerTooLarge) raised.
    void SetMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    qint64 MaximumSize() const { return m_maximumSize; }

    // GET into memory (PageReceived) or, with a file, into that file (DownloadComplete).
    void Get(const QString &url);
    void Get(const QString &url, const FolderItem &file);
    // The form sent by Post as application/x-www-form-urlencoded.
    void SetFormData(const Dictionary<QString> &form) { m_form = form; }
    void SetRequestHeader(const QString &name, const QString &value) { m_requestHeaders.SetValue(name, value); }
    // POST of the form data into memory (PageReceived).
    void Post(const QString &url);

    bool IsConnected() const;
    // Drops the request in flight; no event follows for it.
    void Disconnect();
    void Close();
    virtual void CloseSafely();

    // Events.
    virtual bool AuthenticationRequired(const InternetHeaders &headers, QString &user, QString &password);
    virtual void Connected();
    virtual void DownloadComplete(const QString &url, int status, const InternetHeaders &headers,
                                  const FolderItem &file);
    virtual void Error(int code);
    virtual void HeadersReceived(const InternetHeaders &headers, int status);
    virtual void PageReceived(const QString &url, int status, const InternetHeaders &headers,
                              const QByteArray &content);
    virtual void ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, const QByteArray &newData);
    virtual bool SendProgress(qint64 bytesSent, qint64 bytesLeft);

    std::function<bool(const InternetHeaders &, QString &, QString &)> onAuthenticationRequired;
    std::function<void()> onConnected;
    std::function<void(const QString &, int, const InternetHeaders &, const FolderItem &)> onDownloadComplete;
    std::function<void(int)> onError;
    std::function<void(const InternetHeaders &, int)> onHeadersReceived;
    std::function<void(const QString &, int, const InternetHeaders &, const QByteArray &)> onPageReceived;
    std::function<void(qint64, qint64, const QByteArray &)> onReceiveProgress;
    std::function<bool(qint64, qint64)> onSendProgress;

protected:
    // Raised for every piece of the answer (headers or body), also after CloseSafely.
    virtual void DataArrived() { }
    // The request in flight has connected and not yet finished.
    bool RequestRunning() const;

private:
    void start(const QString &url, const FolderItem &file, bool post);
    void dropReply();
    void onReplyReadyRead();
    void onReplyFinished();
    void onReplyConnected();
    void onReplyMetaData();
    // True (after reporting) when `more` bytes would take the answer past what it may bring.
    bool refuseOversize(qint64 more);
    // Writes all of `data` to the file; false, with m_writeError set, when it could not.
    bool writeFile(const QByteArray &data);
    // Closes the file; false, with m_writeError set, when what was written may not all be kept.
    bool closeFile();
    // Drops the request after the file failed, and reports it.
    void failWrite(qint64 stillToWrite);
    bool alive() const { return !m_willBeDestroyed; }

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    int m_fd = -1;
    FolderItem m_target;
    QString m_url;
    QByteArray m_page;
    Dictionary<QString> m_form;
    Dictionary<QString> m_requestHeaders;
    qint64 m_received = 0;
    qint64 m_declaredLength = -1;
    qint64 m_maximumSize = 0;
    int m_writeError = 0;
    bool m_connected = false;
    bool m_headersSeen = false;
    bool m_certificateRefused = false;
    bool m_willBeDestroyed = false;
};
