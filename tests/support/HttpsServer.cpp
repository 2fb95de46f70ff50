/*
 * Runs a Python HTTPS server as a child process and steers it from the test through a file and two
 * pipes. The constructor gets certificates made by openssl, writes the route table, starts the
 * script and waits for the line that names its ports. SetRoute changes the table in memory and
 * rewrites the whole JSON file, whose path the script was given at start. Requests collects what
 * the child has printed since. A client that verifies certificates needs TrustTestCA before it
 * connects.
 */
#include "tests/support/HttpsServer.h"

#include "tests/support/EndsWithTheProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace {

// File names in the arguments are relative to `folder`. A program that cannot start, runs past 30
// seconds, crashes or exits with a nonzero code gives false.
bool RunOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// The test CA and the server's certificate, made once per test program.
const QTemporaryDir &CertificateFolder()
{
    static QTemporaryDir folder;
    // The static initializer runs once, and && stops at the first failed step. The order matters:
    // the last command signs server.csr with ca.key, so both must exist by then.
    static const bool made = [] {
        const QString dir = folder.path();
        QFile ext(dir + QStringLiteral("/server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        // Url and Host use the address, so the IP entry is what lets host verification succeed.
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n");
        // Closing flushes the text to disk before openssl reads it.
        ext.close();
        const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
        return RunOpenssl(dir,
                          QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec +
                              QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                            QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                                            QStringLiteral("-subj"), QStringLiteral("/CN=Pagelark Test CA"),
                                            QStringLiteral("-addext"),
                                            QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                            QStringLiteral("-addext"),
                                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign") }) &&
            RunOpenssl(dir,
                       QStringList { QStringLiteral("req") } + ec +
                           QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                         QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                         QStringLiteral("/CN=localhost") }) &&
            RunOpenssl(dir,
                       { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                         QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                         QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                         QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                         QStringLiteral("30"), QStringLiteral("-extfile"), QStringLiteral("server.ext") });
    }();
    // `made` keeps its value, so after a failure each later call throws again without a new
    // attempt.
    if (!made)
        throw std::runtime_error("openssl could not make the test certificates");
    return folder;
}

} // namespace

HttpsServer::HttpsServer()
{
    const QString certificates = CertificateFolder().path();
    // The table, still empty, must be on disk before the script is started with its path.
    writeRoutes();
    EndsWithTheProgram(m_process);
    m_process.start(QStringLiteral("python3"),
                    { QStringLiteral(PAGELARK_TEST_SUPPORT_DIR "/https_server.py"), certificates + "/server.pem",
                      certificates + "/server.key", m_dir.filePath(QStringLiteral("routes.json")) });
    QDeadlineTimer deadline(15000);
    // The remaining time shrinks with each pass, so 15 seconds bound the whole wait. If the child
    // exits or stays quiet, both ports remain 0 and IsRunning is false.
    while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        while (m_process.canReadLine()) {
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            // "PORTS 40001 40002" sets m_port to 40001 and m_silentPort to 40002; other lines are
            // dropped.
            if (words.size() == 3 && words[0] == "PORTS") {
                m_port = words[1].toInt();
                m_silentPort = words[2].toInt();
                return;
            }
        }
    }
}

HttpsServer::~HttpsServer()
{
    // The child first sees its standard input end and has 3 seconds to finish; only then is it
    // killed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString HttpsServer::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString HttpsServer::Url(const QString &path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a place marker. It
    // must bring its own leading slash.
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void HttpsServer::SetRoute(const QString &path, const Route &route)
{
    // The body travels as JSON text, so bytes that are not valid UTF-8 would not survive; bodyFile
    // passes only a path.
    QJsonObject object {
        { QStringLiteral("status"), route.status },    { QStringLiteral("body"), QString::fromUtf8(route.body) },
        { QStringLiteral("delay_ms"), route.delayMs }, { QStringLiteral("never_answer"), route.neverAnswer },
        { QStringLiteral("chunk"), route.chunk },      { QStringLiteral("chunk_delay_ms"), route.chunkDelayMs },
        { QStringLiteral("echo"), route.echo }
    };
    if (!route.bodyFile.isEmpty())
        object.insert(QStringLiteral("body_file"), route.bodyFile);
    // 0 is a real setting, a stall before the first body byte, so only a negative value leaves the
    // key out.
    if (route.stallAfter >= 0)
        object.insert(QStringLiteral("stall_after"), route.stallAfter);
    QJsonObject headers;
    // Header names are object keys: a repeated name keeps only its last value.
    for (const auto &[name, value] : route.headers)
        headers.insert(name, value);
    object.insert(QStringLiteral("headers"), headers);
    m_routes.insert(path, object);
    writeRoutes();
}

void HttpsServer::writeRoutes()
{
    // QSaveFile replaces the old file only at commit, so a reader never meets a half-written
    // table.
    QSaveFile file(m_dir.filePath(QStringLiteral("routes.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(m_routes).toJson()) < 0 || !file.commit())
        throw std::runtime_error("could not write the test server's routes");
}

QStringList HttpsServer::Requests()
{
    // A zero timeout takes in output that has already arrived, without blocking or needing an
    // event loop.
    m_process.waitForReadyRead(0);
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        // "REQ GET /a" is kept as "GET /a". The list grows over the object's lifetime and is
        // returned whole.
        if (line.startsWith("REQ "))
            m_requests << QString::fromUtf8(line.mid(4));
    }
    return m_requests;
}

QString HttpsServer::CACertificateFile()
{
    return CertificateFolder().filePath(QStringLiteral("ca.pem"));
}

void HttpsServer::TrustTestCA()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The test CA joins the existing ones. The default applies process-wide, but only to
    // configurations taken from it afterwards.
    configuration.addCaCertificates(QSslCertificate::fromPath(CACertificateFile()));
    QSslConfiguration::setDefaultConfiguration(configuration);
}
