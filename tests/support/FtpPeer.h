#pragma once

#include <QString>

#include <memory>

// A real FTP server for one test, on 127.0.0.1 and a free port: a temporary root folder, one user
// and a self-signed certificate for explicit TLS. Several server programs stand behind it, so that
// the client is tried against each one's way of running a transfer.
class FtpPeer
{
public:
    enum class Kind { PureFtpd, Pyftpdlib, Proftpd };
    static std::unique_ptr<FtpPeer> Make(Kind kind);
    static QString Name(Kind kind);

    virtual ~FtpPeer() = default;

    // Empty when the server program is installed here; else what is missing and where it comes from.
    virtual QString Missing() const = 0;
    // Empty on success, else what went wrong.
    virtual QString Start() = 0;
    virtual void Stop() = 0;
    virtual int Port() const = 0;
    virtual QString Root() const = 0;
    // The SHA-256 fingerprint of the server's certificate, colon-separated hex: what a user trusts.
    virtual QString Fingerprint() const = 0;
    // Makes a file or folder in the root readable and writable by the server's user.
    virtual void GiveToServer(const QString &path) const = 0;
    // The server's own log so far, for the message of a failed test.
    virtual QString Log() const = 0;
    // Makes the server take each upload at about this many kilobytes a second, as a slow or busy host
    // does, while its kernel buffers fill; call before Start.
    void SetUploadRate(int kilobytesPerSecond) { m_uploadRate = kilobytesPerSecond; }

    QString User() const { return QStringLiteral("tester"); }
    QString Password() const { return QStringLiteral("s3cret pass"); }

    // A self-signed certificate and its key as PEM files in `folder`, as a small site's server has;
    // empty on success, else what went wrong.
    struct Certificate
    {
        QString certificateFile;
        QString keyFile;
        QString fingerprint;
    };
    static QString MakeCertificate(const QString &folder, Certificate &made);

protected:
    // 0: as fast as the server can.
    int m_uploadRate = 0;
};
