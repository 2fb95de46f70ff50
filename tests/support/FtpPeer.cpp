/*
 * Starts real FTP servers for the tests behind one interface, FtpPeer. Make() builds the peer for
 * a kind, Missing() says why it cannot run here, and Start() gives an error text or an empty
 * string. After a successful start, Port(), Root() and Fingerprint() tell a test where to connect
 * and which certificate to expect. The two servers run as child processes share ProcessPeer, which
 * holds the temporary folder, certificate, process and port. The upload rate is read in Start(),
 * so it has to be set before.
 */
#include "tests/support/FtpPeer.h"

#include "ftp/SSLSocket.h"
#include "tests/ftp/PureFtpdServer.h"
#include "tests/support/EndsWithTheProgram.h"
#include "tests/support/ListeningProcess.h"
#include "tests/support/UserNamespace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Debian's python, where python3-pyftpdlib installs; another python on the PATH would not have it.
const QString kPython = u"/usr/bin/python3"_s;

// Runs a tool to its end and gives an empty string on success, otherwise a message with what the
// tool wrote to its error output.
QString RunTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return program + u" did not start"_s;
    process.write(input);
    // Closing the channel lets a tool that reads its standard input see the end of it; otherwise
    // it would wait until the time runs out.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + u" failed: "_s + QString::fromLocal8Bit(process.readAllStandardError());
    if (output)
        *output = process.readAllStandardOutput();
    return {};
}

using Certificate = FtpPeer::Certificate;

} // namespace

// Makes a self-signed certificate with an elliptic-curve key and no passphrase, valid for two
// days, so a server can load it without asking.
QString FtpPeer::MakeCertificate(const QString &folder, Certificate &made)
{
    made.certificateFile = folder + u"/cert.pem"_s;
    made.keyFile = folder + u"/key.pem"_s;
    if (QString error =
            RunTool(u"openssl"_s,
                    { u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                      u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=pagelark-test"_s, u"-keyout"_s, made.keyFile,
                      u"-out"_s, made.certificateFile });
        !error.isEmpty())
        return error;
    QFile certificate(made.certificateFile);
    if (!certificate.open(QIODevice::ReadOnly))
        return u"cannot read the certificate"_s;
    // Computed by the client's own SSLSocket, so a test compares two values of the same form.
    made.fingerprint = SSLSocket::Fingerprint(QSslCertificate(certificate.readAll()));
    return {};
}

namespace {

// Port 0 lets the system choose. The probe gives the port up on return and another program may
// take it before the server does, which is why the proftpd start tries several times.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tells whether something accepts connections on the port, but not which process it is.
bool Accepts(int port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    const bool connected = probe.waitForConnected(200);
    probe.abort();
    return connected;
}

// An unreadable file gives an empty text, which suits the error messages built from logs.
QString ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

void WriteFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.setPermissions(permissions);
    }
}

// The tests run the private proftpd copy, as root when they run as root, so no one but root, this user and
// the checkout's owner (whose tests these are) may be able to change it: through a file of the copy that they
// own or may write, or a folder on its way that they own or may write (a sticky one lets them add only their
// own entries). Names the first such file or folder; empty when there is none.
QString ChangeableByOthers(const QString &prefix)
{
    // If the checkout cannot be examined, the owner counts as root, which lets in nobody new.
    struct stat checkout;
    const uid_t owner = ::stat(PAGELARK_SOURCE_DIR, &checkout) == 0 ? checkout.st_uid : 0;
    // Judges one path by owner and mode. inCopy marks the copy's own files, for which the sticky
    // bit is no excuse.
    const auto problem = [owner](const QString &path, bool inCopy) -> QString {
        struct stat info;
        // lstat looks at a link itself. What it leads to is covered by the walk along the
        // canonical path.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return path + u" cannot be checked"_s;
        if (info.st_uid != 0 && info.st_uid != ::geteuid() && info.st_uid != owner) {
            const passwd *user = ::getpwuid(info.st_uid);
            return path + u" belongs to the user "_s +
                (user ? QString::fromLocal8Bit(user->pw_name) : QString::number(info.st_uid));
        }
        // In a sticky folder such as /tmp others can add entries but cannot rename or remove those
        // of someone else, so it is accepted on the way to the copy.
        const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
        // Links are left out because Linux shows them as writable by everyone, whatever may really
        // be done with them.
        if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) && (inCopy || !sticky))
            return path + u" may be written by other users"_s;
        return {};
    };
    const QString canonical = QFileInfo(prefix).canonicalFilePath();
    // Both the path as given and the path with its links resolved are walked up to the root, e.g.
    // /a/b, /a, /. With a link on the way they pass through different folders, and a change in
    // either could lead to another program.
    for (QString path : { QDir::cleanPath(QDir::current().absoluteFilePath(prefix)), canonical }) {
        for (;; path = QFileInfo(path).path()) {
            if (QString found = problem(path, false); !found.isEmpty())
                return found;
            if (path == u"/"_s)
                break;
        }
    }
    // The top folder of the copy again, now by the stricter rule for its contents.
    if (QString found = problem(canonical, true); !found.isEmpty())
        return found;
    // Hidden and system entries are asked for as well, since the iterator would otherwise pass
    // over them unchecked.
    QDirIterator copy(canonical, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (copy.hasNext())
        if (QString found = problem(copy.next(), true); !found.isEmpty())
            return found;
    return {};
}

class PureFtpdPeer final : public FtpPeer
{
public:
    QString Missing() const override { return PureFtpdServer::Missing(); }
    QString Start() override
    {
        // The rate is handed over at each start, so a change made after construction still counts.
        m_server.SetUploadRate(m_uploadRate);
        return m_server.Start();
    }
    void Stop() override { m_server.Stop(); }
    int Port() const override { return m_server.Port(); }
    QString Root() const override { return m_server.Root(); }
    QString Fingerprint() const override { return m_server.Fingerprint(); }
    void GiveToServer(const QString &path) const override { m_server.GiveToServer(path); }
    QString Log() const override { return {}; }

private:
    PureFtpdServer m_server;
};

// A server started from a program with a temporary folder of its own: certificate, root, logs.
class ProcessPeer : public FtpPeer
{
public:
    // Set before any start, so each server started later asks the kernel to end with the test
    // program.
    ProcessPeer() { EndsWithTheProgram(m_process); }
    // Named with its class because virtual calls do not reach derived classes from a destructor.
    ~ProcessPeer() override { ProcessPeer::Stop(); }

    void Stop() override
    {
        // Makes a second call harmless, such as the destructor's after a test has stopped the
        // server itself.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // Five seconds to end in an orderly way, then the process is killed.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    int Port() const override { return m_port; }
    QString Root() const override { return m_dir.path() + u"/root"_s; }
    QString Fingerprint() const override { return m_certificate.fingerprint; }
    // Opened to everyone, because the server may run as another user than the tests.
    void GiveToServer(const QString &path) const override
    {
        ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0777 : 0666);
    }

protected:
    // Makes the folder, the root and the certificate.
    QString Prepare()
    {
        if (!m_dir.isValid())
            return u"no temporary folder"_s;
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir().mkpath(Root());
        // The temporary folder itself becomes readable above, so another user can get as far as
        // the root; only the root is also made writable.
        GiveToServer(Root());
        return MakeCertificate(m_dir.path(), m_certificate);
    }
    // Waits until the server accepts connections on m_port; false at once when it exits.
    bool WaitUntilListening()
    {
        // Ends on the first of three events: the port accepts, ten seconds are over, or the
        // process has ended.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (Accepts(m_port))
                return ProcessListensOn(m_process.processId(), m_port);
            m_process.waitForFinished(20); // a sleep would not see the process end
        }
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    // 0 until Start() has a port.
    int m_port = 0;
    Certificate m_certificate;
};

class PyftpdlibPeer final : public ProcessPeer
{
public:
    QString Missing() const override
    {
        QProcess python;
        // Touching TLS_FTPHandler makes the check fail also when pyftpdlib is there but its TLS
        // part, which needs PyOpenSSL, is not.
        python.start(kPython, { u"-c"_s, u"import pyftpdlib.handlers; pyftpdlib.handlers.TLS_FTPHandler"_s });
        if (python.waitForFinished(20000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
            return {};
        return u"pyftpdlib with TLS is not installed for "_s + kPython +
            u" (Debian packages python3-pyftpdlib and python3-openssl)"_s;
    }

    QString Start() override
    {
        if (QString error = Prepare(); !error.isEmpty())
            return error;
        // Only the error output goes to the log file. Standard output stays a pipe, because the
        // port is read from it below.
        m_process.setStandardErrorFile(m_dir.path() + u"/server.log"_s);
        // The rate is multiplied by 1024 for the script, e.g. 50 becomes 51200.
        m_process.start(kPython,
                        { QStringLiteral(PAGELARK_TEST_SUPPORT_DIR "/pyftpdlib_server.py"), Root(), User(), Password(),
                          m_certificate.certificateFile, m_certificate.keyFile, QString::number(m_uploadRate * 1024) });
        if (!m_process.waitForStarted(5000))
            return u"pyftpdlib did not start"_s;
        // The script binds a free port itself and names it.
        QDeadlineTimer deadline(15000);
        // Waits in steps of 100 ms so that a script that ends early is noticed well before the 15
        // seconds are over.
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        // If no line came this is empty, and the test for "PORT " fails with the log in the
        // message.
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return u"pyftpdlib did not listen: "_s + Log();
        // "PORT 40123" without its first five characters is "40123".
        m_port = line.mid(5).toInt();
        return WaitUntilListening() ? QString() : u"pyftpdlib does not accept connections: "_s + Log();
    }

    QString Log() const override { return ReadFile(m_dir.path() + u"/server.log"_s); }
};

class ProftpdPeer final : public ProcessPeer
{
public:
    ProftpdPeer()
    {
        // A private copy unpacked by scripts/setup.sh (the package conflicts with pure-ftpd's), or a
        // system-wide one.
        QStringList prefixes;
        // The folder from the environment comes first, then the one in the source tree, then the
        // system's own.
        if (const QString peers = qEnvironmentVariable("PAGELARK_FTP_PEERS"); !peers.isEmpty())
            prefixes << peers + u"/proftpd"_s;
        prefixes << QStringLiteral(PAGELARK_SOURCE_DIR "/.cache/ftp-peers/proftpd") << u""_s;
        // The first prefix with both the server and mod_tls is taken for good. If that copy may
        // not be run the search does not go on, and Missing() gives the reason.
        for (const QString &prefix : std::as_const(prefixes)) {
            if (QFileInfo(prefix + u"/usr/sbin/proftpd"_s).isExecutable() &&
                QFileInfo::exists(prefix + u"/usr/lib/proftpd/mod_tls.so"_s)) {
                m_prefix = prefix;
                m_found = true;
                // The system's copy is its package manager's.
                if (!prefix.isEmpty())
                    m_unsafe = ChangeableByOthers(prefix);
                break;
            }
        }
    }

    QString Missing() const override
    {
        // Comes before the other answers: the copy was found, but others could have changed what
        // it would run.
        if (!m_unsafe.isEmpty())
            return u"proftpd in "_s + m_prefix + u" is not run: "_s + m_unsafe;
        // Without root the server runs in a user namespace, so that has to be available as well.
        if (m_found)
            return ::geteuid() == 0 ? QString() : UserNamespace::Missing();
        return u"proftpd with mod_tls was not found in "_s + QStringLiteral(PAGELARK_SOURCE_DIR) +
            u"/.cache/ftp-peers/proftpd (scripts/setup.sh unpacks it there) nor in /usr/sbin"_s;
    }

    QString Start() override
    {
        if (QString error = Prepare(); !error.isEmpty())
            return error;
        const QString base = m_dir.path();
        const bool root = ::geteuid() == 0;
        // Started as root it serves as "nobody"; otherwise as the user running the tests, who is root in the
        // server's user namespace (0 there).
        const passwd *nobody = ::getpwnam("nobody");
        // 65534 stands in when the system has no user "nobody".
        const uid_t uid = root ? (nobody ? nobody->pw_uid : 65534) : 0;
        const gid_t gid = root ? (nobody ? nobody->pw_gid : 65534) : 0;
        QByteArray hash;
        // The password goes in through standard input, so it does not appear among the arguments
        // of the process. The option -6 asks for a SHA-512 hash of the form used in passwd files.
        if (QString error =
                RunTool(u"openssl"_s, { u"passwd"_s, u"-6"_s, u"-stdin"_s }, Password().toUtf8() + "\n", &hash);
            !error.isEmpty())
            return error;
        // The fields are name, hash, user id, group id, an empty comment, home and shell. The home
        // is Root(), and "DefaultRoot ~" below turns it into the top folder that a client sees.
        WriteFile(base + u"/passwd"_s,
                  User().toUtf8() + ':' + hash.trimmed() + ':' + QByteArray::number(uid) + ':' +
                      QByteArray::number(gid) + "::" + QFile::encodeName(Root()) + ":/bin/false\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        WriteFile(base + u"/group"_s, "testers:x:" + QByteArray::number(gid) + ":\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ::chmod(QFile::encodeName(m_certificate.keyFile).constData(), 0600);

        // Each attempt picks a new port and writes the configuration again, in case the port was
        // taken between the probe and the start.
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = FreePort();
            QByteArray config;
            config += "ServerType standalone\nServerName \"pagelark-test\"\nDefaultServer on\n";
            config += "Port " + QByteArray::number(m_port) + "\nDefaultAddress 127.0.0.1\nSocketBindTight on\n";
            config += "UseIPv6 off\nUseReverseDNS off\nWtmpLog off\nDelayEngine off\nUseFtpUsers off\n";
            config += "PidFile " + QFile::encodeName(base) + "/proftpd.pid\n";
            config += "ScoreboardFile " + QFile::encodeName(base) + "/scoreboard\n";
            config += "TransferLog " + QFile::encodeName(base) + "/transfer.log\n";
            // No control socket: its fixed place is shared by every server here, and none is used.
            config += "<IfModule mod_ctrls.c>\nControlsEngine off\n</IfModule>\n";
            // Started as root, the server changes to "nobody". Otherwise the FTP user has id 0
            // inside the namespace, and proftpd refuses such a login unless RootLogin is on.
            if (root)
                config +=
                    "User nobody\nGroup " + QByteArray(::getgrgid(gid) ? ::getgrgid(gid)->gr_name : "nogroup") + "\n";
            else
                config += "RootLogin on\n";
            config += "DefaultRoot ~\n";
            // Only the two files written above decide about logins, not the accounts of the
            // system. Their shell is /bin/false, which passes since no valid shell is required.
            config += "AuthOrder mod_auth_file.c\nRequireValidShell off\n";
            config += "AuthUserFile " + QFile::encodeName(base) + "/passwd\n";
            config += "AuthGroupFile " + QFile::encodeName(base) + "/group\n";
            config += "AllowOverwrite on\nUmask 022\n<Limit ALL>\n  AllowAll\n</Limit>\n";
            // Here the rate goes in as it is, without the factor 1024 of the Python server, since
            // TransferRate counts in kilobytes per second.
            if (m_uploadRate > 0)
                config += "TransferRate STOR,APPE " + QByteArray::number(m_uploadRate) + "\n";
            config += "SystemLog " + QFile::encodeName(base) + "/server.log\n";
            // Points into the chosen prefix, so a private copy loads its own modules and not those
            // of the system.
            config += "ModulePath " + QFile::encodeName(m_prefix) + "/usr/lib/proftpd\n";
            config += "LoadModule mod_tls.c\n";
            // TLS as a careful host sets it up: optional, with the data connection's session reused.
            config += "<IfModule mod_tls.c>\nTLSEngine on\nTLSRequired off\nTLSProtocol TLSv1.2 TLSv1.3\n";
            config += "TLSECCertificateFile " + QFile::encodeName(m_certificate.certificateFile) + "\n";
            config += "TLSECCertificateKeyFile " + QFile::encodeName(m_certificate.keyFile) + "\n";
            config += "TLSVerifyClient off\nTLSLog " + QFile::encodeName(base) + "/server.log\n</IfModule>\n";
            WriteFile(base + u"/proftpd.conf"_s, config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

            m_process.setProcessChannelMode(QProcess::MergedChannels);
            // Catches what the server says before its own log is open, such as a refused
            // configuration.
            m_process.setStandardOutputFile(base + u"/console.log"_s);
            const QString server = m_prefix + u"/usr/sbin/proftpd"_s;
            // With -n the server stays in the foreground. A server that went into the background
            // would leave m_process finished, and neither the wait nor Stop() could follow it.
            const QStringList arguments { u"-n"_s, u"-q"_s, u"-c"_s, base + u"/proftpd.conf"_s };
            if (root)
                m_process.start(server, arguments);
            else
                m_process.start(UserNamespace::Unshare(), UserNamespace::Run(server, arguments));
            // A program that cannot be started at all is not tried again; only a server that does
            // not listen gets another attempt.
            if (!m_process.waitForStarted(5000))
                return u"proftpd did not start"_s;
            if (WaitUntilListening())
                return {};
            // The old server must be gone before the next attempt uses m_process and the same
            // files again.
            Stop();
        }
        return u"proftpd did not listen: "_s + ReadFile(base + u"/console.log"_s) + Log();
    }

    void GiveToServer(const QString &path) const override
    {
        // Only root can give files away. The result is ignored because the call below opens the
        // path to everyone anyway.
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            [[maybe_unused]] const int ignored = ::chown(
                QFile::encodeName(path).constData(), nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534);
        }
        ProcessPeer::GiveToServer(path);
    }

    QString Log() const override { return ReadFile(m_dir.path() + u"/server.log"_s); }

private:
    // Put in front of the paths of the server and its modules.
    QString m_prefix;
    // Set once a prefix had both the server and mod_tls; Missing() tells by it whether to report
    // that proftpd is not installed.
    bool m_found = false;
    // What ChangeableByOthers() found for a private copy; any text here keeps the copy from being
    // run.
    QString m_unsafe;
};

} // namespace

// The caller owns the peer. Nothing is started yet, though a proftpd peer already looks for its
// program while it is built.
std::unique_ptr<FtpPeer> FtpPeer::Make(Kind kind)
{
    switch (kind) {
    case Kind::PureFtpd:
        return std::make_unique<PureFtpdPeer>();
    case Kind::Pyftpdlib:
        return std::make_unique<PyftpdlibPeer>();
    case Kind::Proftpd:
        return std::make_unique<ProftpdPeer>();
    }
    // Reached only by a value outside the three kinds, so callers get no peer for it.
    return nullptr;
}

// Gives the name of a kind without building a peer, and an empty string for an unknown value.
QString FtpPeer::Name(Kind kind)
{
    switch (kind) {
    case Kind::PureFtpd:
        return u"pure-ftpd"_s;
    case Kind::Pyftpdlib:
        return u"pyftpdlib"_s;
    case Kind::Proftpd:
        return u"proftpd"_s;
    }
    return {};
}
