/*
 * Starts a Python script that answers HTTPS requests on a local port, with a certificate made on
 * the spot by the openssl program. The constructor works in a fixed order: certificate, trust,
 * script, then the port read from the script's standard output. Sent later reads on from that same
 * output to learn how much of an answer was written. Where a step fails the port stays 0, so tests
 * ask IsRunning before they use an address.
 */
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

// hostile_server.py on 127.0.0.1 for one test: endless, oversized, lying or trickling HTTPS answers,
// shaped by the query of each address (see the script). Its self-signed certificate is trusted by
// this test process only, or, when made untrusted, by nobody.
class HostileServer
{
public:
    explicit HostileServer(bool trusted = true)
    {
        const QString certificate = m_dir.filePath(QStringLiteral("server.pem"));
        const QString key = m_dir.filePath(QStringLiteral("server.key"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                        QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1") });
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        if (trusted) {
            // New connections take the default configuration, so the code under test needs no
            // setting of its own to accept the certificate. The addition outlasts this object.
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.addCaCertificates(QSslCertificate::fromPath(certificate));
            QSslConfiguration::setDefaultConfiguration(configuration);
        }

        const QString script = QStringLiteral(PAGELARK_UPDATE_TEST_DIR "/hostile_server.py");
        m_process.start(QStringLiteral("python3"), { script, certificate, key });
        // One limit of 15 seconds covers the whole wait, however many other lines come before the
        // port.
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            if (words.size() == 2 && words[0] == "PORT") {
                m_port = words[1].toInt();
                return;
            }
        }
    }
    ~HostileServer()
    {
        // The end of its input gives the script three seconds to exit before it is killed; m_dir
        // removes the certificate files only after that.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    bool IsRunning() const { return m_port > 0; }
    // An address on this server; `query` shapes the answer ("size=100&declare=auto").
    QString Url(const QString &path, const QString &query = {}) const
    {
        // Path and query are filled in together, so a sequence such as %3 inside the path is not
        // taken for a place to fill.
        return QStringLiteral("https://127.0.0.1:%1%2%3")
            .arg(m_port)
            .arg(path, query.isEmpty() ? QString() : QStringLiteral("?") + query);
    }
    // Body bytes written for `path` once its answer has ended, or -1 while it has not (waits up to `ms`).
    qint64 Sent(const QString &path, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        do {
            // Counts for other paths are kept too, so answers may end in any order. A path's count
            // is never cleared, only replaced by a later one.
            while (m_process.canReadLine()) {
                const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
                if (words.size() == 3 && words[0] == "SENT")
                    m_sent.insert(QString::fromUtf8(words[1]), words[2].toLongLong());
            }
            if (m_sent.contains(path))
                return m_sent.value(path);
        } while (!deadline.hasExpired() && m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))));
        return -1;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QHash<QString, qint64> m_sent;
    int m_port = 0;
};
