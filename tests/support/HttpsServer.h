#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real HTTPS server (python3 http.server with ssl) for one test, with a certificate from a test CA
// that only this test process trusts (TrustTestCA). Answers are set per path with SetRoute.
class HttpsServer
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QString bodyFile; // served instead of body when set
        QList<QPair<QString, QString>> headers;
        int delayMs = 0; // before the answer
        bool neverAnswer = false; // reads the request and never answers
        int stallAfter = -1; // sends this many body bytes, then nothing more
        int chunk = 0; // body piece size (0 = whole)
        int chunkDelayMs = 0; // pause between pieces
        bool echo = false; // answers with the request's body
    };

    HttpsServer();
    ~HttpsServer();
    HttpsServer(const HttpsServer &) = delete;
    HttpsServer &operator=(const HttpsServer &) = delete;

    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    // A port that accepts connections and never answers (no TLS handshake either).
    int SilentPort() const { return m_silentPort; }
    QString Url(const QString &path) const;
    QString Host() const;

    void SetRoute(const QString &path, const Route &route);
    // "<METHOD> <path>" of every request so far.
    QStringList Requests();

    // The test CA's certificate file, and adding it to this process's trusted certificates.
    static QString CACertificateFile();
    static void TrustTestCA();

private:
    void writeRoutes();

    QTemporaryDir m_dir;
    QProcess m_process;
    QJsonObject m_routes;
    QStringList m_requests;
    int m_port = 0;
    int m_silentPort = 0;
};
