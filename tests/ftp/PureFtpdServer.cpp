/*
 * Runs a real pure-ftpd on a free loopback port with its own certificate, one virtual user and a
 * temporary folder, and can stop its connection processes in mid-session. Start prepares the
 * files, launches the server directly as root or inside a user namespace otherwise, and returns an
 * empty string or the reason it could not. Freeze then stops the server's children, and
 * ServingStates and StillFrozen read their state from /proc. Stop kills the frozen processes
 * before it ends the server, and the destructor calls it. Each launch records its process id,
 * because shared objects left by a shifted clock are named after it.
 */
#include "tests/ftp/PureFtpdServer.h"

#include "ftp/SSLSocket.h"
#include "tests/support/EndsWithTheProgram.h"
#include "tests/support/ListeningProcess.h"
#include "tests/support/UserNamespace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>

#include <grp.h>
#include <pwd.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kServer = u"/usr/sbin/pure-ftpd"_s;

// Runs a helper program to its end and returns an empty string on success, or else a text that
// says what failed. A program that runs longer than 20 seconds counts as failed.
QString Run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return program + u" did not start"_s;
    process.write(input);
    // Closing the input lets a program that reads it see the end instead of waiting for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return program + u" failed: "_s + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

int FreePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so another process can take the
    // port before the server binds it, which is why Start checks who is listening.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Started as root, the server's virtual user runs as "nobody", since pure-ftpd refuses logins that map to
// root; otherwise as the user running the tests.
void Owner(uid_t &uid, gid_t &gid)
{
    if (::geteuid() != 0) {
        uid = ::geteuid();
        gid = ::getegid();
        return;
    }
    const passwd *user = ::getpwnam("nobody");
    // 65534 stands in when the system has no "nobody" entry.
    uid = user ? user->pw_uid : 65534;
    gid = user ? user->pw_gid : 65534;
}

// Debian's pure-ftpd serves only as root: besides the chroot, it switches each login to the login's user and
// groups. In a user namespace the login is the running user, with a shim for that switch
// (tests/support/SameUserShim.cpp). Empty when that works here, else why not.
QString UnprivilegedMissing()
{
#ifndef PAGELARK_SAME_USER_SHIM
    return u"pure-ftpd serves only as root or with the tests' shim, which this build lacks"_s;
#else
    if (!QFileInfo(QStringLiteral(PAGELARK_SAME_USER_SHIM)).isReadable())
        return u"the shim that lets pure-ftpd serve without root is not built: "_s +
            QStringLiteral(PAGELARK_SAME_USER_SHIM);
    return UserNamespace::Missing();
#endif
}

// The fields of /proc/<pid>/stat after the parenthesised command name: the state first, then the
// parent's id. Empty once the process has gone.
QList<QByteArray> StatFields(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name may itself hold blanks or parentheses, so the split starts after the last
    // ")" and the blank behind it. "42 (pure-ftpd) S 7" gives "S" and "7".
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

} // namespace

QString PureFtpdServer::Missing()
{
    if (!QFileInfo(kServer).isExecutable() || !QFileInfo(u"/usr/bin/pure-pw"_s).isExecutable())
        return u"pure-ftpd is not installed (Debian package pure-ftpd)"_s;
    return ::geteuid() == 0 ? QString() : UnprivilegedMissing();
}

PureFtpdServer::PureFtpdServer()
{
    EndsWithTheProgram(m_process);
}

PureFtpdServer::~PureFtpdServer()
{
    Stop();
}

void PureFtpdServer::GiveToServer(const QString &path) const
{
    // Files made by tests running as root belong to root, while the server's user is "nobody". The
    // owner is changed in that case alone, and the open mode is set in both.
    uid_t uid;
    gid_t gid;
    Owner(uid, gid);
    if (::geteuid() == 0) [[maybe_unused]]
        const int ignored = ::chown(QFile::encodeName(path).constData(), uid, gid);
    ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0777 : 0666);
}

QString PureFtpdServer::Start()
{
    if (QString missing = Missing(); !missing.isEmpty())
        return missing;
    if (!m_dir.isValid())
        return u"no temporary folder"_s;
    const bool root = ::geteuid() == 0;
    // The mode set next lets an account other than the folder's creator enter it, which matters
    // when the server's user is "nobody".
    const QString base = m_dir.path();
    ::chmod(QFile::encodeName(base).constData(), 0755);
    QDir().mkpath(Root());
    GiveToServer(Root());
    if (!m_loginFolder.isEmpty()) {
        QDir().mkpath(Root() + u'/' + m_loginFolder);
        GiveToServer(Root() + u'/' + m_loginFolder);
    }

    const QString certificate = base + u"/server.pem"_s;
    // Creates a self-signed certificate that is valid for two days. The key and the certificate go
    // to separate files first and are joined below.
    if (QString error = Run(u"openssl"_s,
                            { u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                              u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                              u"/CN=pagelark-test"_s, u"-keyout"_s, certificate, u"-out"_s, base + u"/cert.pem"_s });
        !error.isEmpty())
        return error;
    QFile key(certificate);
    QFile cert(base + u"/cert.pem"_s);
    if (!key.open(QIODevice::ReadWrite) || !cert.open(QIODevice::ReadOnly))
        return u"cannot read the certificate"_s;
    const QByteArray certificateBytes = cert.readAll();
    // The certificate is appended behind the private key, because the server is given one file
    // holding both. The file is opened for reading and writing, which keeps the key that is
    // already in it.
    key.seek(key.size());
    key.write("\n" + certificateBytes);
    key.close();
    m_fingerprint = SSLSocket::Fingerprint(QSslCertificate(certificateBytes));

    uid_t uid;
    gid_t gid;
    Owner(uid, gid);
    // pure-pw tunes its default hash to take seconds; a SHA-512 crypt hash keeps each login fast.
    QProcess hasher;
    hasher.start(u"openssl"_s, { u"passwd"_s, u"-6"_s, u"-stdin"_s });
    hasher.write(Password().toUtf8() + "\n");
    hasher.closeWriteChannel();
    if (!hasher.waitForFinished(10000) || hasher.exitCode() != 0)
        return u"openssl passwd failed"_s;
    // Trimmed because the line end printed by openssl would split the user's entry in two.
    const QByteArray hash = hasher.readAllStandardOutput().trimmed();
    QFile users(base + u"/passwd"_s);
    if (!users.open(QIODevice::WriteOnly))
        return u"cannot write the user file"_s;
    // In the home folder, "/./" marks where the chroot ends: the part before it becomes the root
    // the user sees, and the login folder after it is where the session starts.
    users.write(User().toUtf8() + ':' + hash + ':' + QByteArray::number(uid) + ':' + QByteArray::number(gid) +
                "::" + QFile::encodeName(Root()) + "/./" + QFile::encodeName(m_loginFolder) + "::::::::::::\n");
    users.close();
    if (QString error =
            Run(u"/usr/bin/pure-pw"_s, { u"mkdb"_s, base + u"/passwd.pdb"_s, u"-f"_s, base + u"/passwd"_s });
        !error.isEmpty())
        return error;

    // Each attempt takes a new port, since the one just found free may be gone by the time the
    // server binds it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = FreePort();
        // Derives the passive range from the port, so that servers running side by side seldom
        // overlap. Port 41234 on the first attempt gives 288638 % 20000 = 8638 and so the range
        // 38638 to 38678. The highest possible port is 50039.
        const int passive = 30000 + (m_port * 7 + attempt * 97) % 20000;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList preload;
#ifdef PAGELARK_SAME_USER_SHIM
        if (!root)
            preload << QStringLiteral(PAGELARK_SAME_USER_SHIM);
#endif
        // A shifted clock is loaded into the server alone. The offset needs an explicit sign, and
        // a positive number brings none, so "+" is added. The monotonic clock stays real, so
        // intervals measured with it are not shifted.
        if (m_clockOffset != 0) {
            preload << u"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"_s;
            environment.insert(u"FAKETIME"_s,
                               (m_clockOffset > 0 ? u"+"_s : QString()) + QString::number(m_clockOffset));
            environment.insert(u"FAKETIME_DONT_FAKE_MONOTONIC"_s, u"1"_s);
        }
        if (!preload.isEmpty())
            environment.insert(u"LD_PRELOAD"_s, preload.join(u':'));
        m_process.setProcessEnvironment(environment);
        // Anonymous logins are off, TLS is accepted but not required, and users are confined to
        // their folder. The limit per address equals the limit for the whole server, because the
        // tests all connect from the same address.
        QStringList arguments { u"-S"_s,
                                u"127.0.0.1,"_s + QString::number(m_port),
                                u"-l"_s,
                                u"puredb:"_s + base + u"/passwd.pdb"_s,
                                u"-E"_s,
                                u"-Y"_s,
                                u"1"_s,
                                u"-2"_s,
                                certificate,
                                u"-p"_s,
                                u"%1:%2"_s.arg(passive).arg(passive + 40),
                                u"-4"_s,
                                u"-H"_s,
                                u"-A"_s,
                                u"-f"_s,
                                u"none"_s,
                                u"-g"_s,
                                base + u"/pure-ftpd.pid"_s,
                                u"-c"_s,
                                u"20"_s,
                                u"-C"_s,
                                u"20"_s };
        if (m_uploadRate > 0)
            arguments << u"-T"_s << u"%1:"_s.arg(m_uploadRate); // uploads only
        if (root)
            m_process.start(kServer, arguments);
        else
            m_process.start(UserNamespace::Unshare(), UserNamespace::Run(kServer, arguments));
        if (!m_process.waitForStarted(5000))
            return u"pure-ftpd did not start"_s;
        // Kept separately because QProcess no longer gives the id once the process has ended, and
        // ForgetClock needs it then.
        m_pid = m_process.processId();
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            // A successful connection proves that some process listens on the port, and the check
            // after it proves that it is this one.
            if (probe.waitForConnected(200)) {
                probe.abort();
                if (ProcessListensOn(m_process.processId(), m_port))
                    return {};
                break; // another server has the port: a new one is tried
            }
            // Also serves as the pause between two probes.
            m_process.waitForFinished(20); // notices a server that exits at its start
        }
        // The process must have ended before the next attempt, since a QProcess that is still
        // running cannot be started again.
        m_process.kill();
        m_process.waitForFinished(2000);
        ForgetClock();
    }
    return u"pure-ftpd did not listen: "_s + QString::fromLocal8Bit(m_process.readAll());
}

// Stops the server's direct children with SIGSTOP, so their connections stay open but go silent.
// The main process keeps running. Returns the number frozen so far, earlier calls included, or 0
// when no server runs.
int PureFtpdServer::Freeze()
{
    const qint64 server = m_process.processId();
    if (server <= 0)
        return 0;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QList<QByteArray> fields = StatFields(pid);
        // The second field is the parent's id. A process that has gone in the meantime has no
        // fields and is passed over.
        if (fields.size() > 1 && fields[1].toLongLong() == server && ::kill(pid_t(pid), SIGSTOP) == 0) {
            m_frozen << pid;
            // Remembers separately the children that hold a socket on the server's port, as these
            // are the ones whose state is reported later.
            if (ProcessHoldsSocketOn(pid, m_port, "01"))
                m_serving << pid;
        }
    }
    return int(m_frozen.size());
}

// Gives text for a test's failure message, such as "812:T 815:gone".
QString PureFtpdServer::ServingStates() const
{
    QStringList states;
    for (const qint64 pid : m_serving)
        states << u"%1:%2"_s.arg(pid).arg(QString::fromLatin1(StatFields(pid).value(0, "gone")));
    return states.join(u' ');
}

bool PureFtpdServer::StillFrozen() const
{
    // With no serving process there is nothing to vouch for, so an empty list counts as not
    // frozen.
    if (m_serving.isEmpty())
        return false;
    for (const qint64 pid : m_serving) {
        const QByteArray state = StatFields(pid).value(0);
        // "T" is a stopped process and "t" one stopped by a tracer. A process that has gone gives
        // an empty state and fails here too.
        if (state != "T" && state != "t")
            return false;
    }
    return true;
}

void PureFtpdServer::Stop()
{
    // A stopped process does not act on SIGTERM until it is continued, but SIGKILL ends it at
    // once.
    for (const qint64 pid : std::as_const(m_frozen))
        ::kill(pid_t(pid), SIGKILL);
    m_frozen.clear();
    m_serving.clear();
    if (m_process.state() != QProcess::NotRunning) {
        // The server gets three seconds to end by itself before it is killed. A second call finds
        // empty lists and no running process, so it does nothing more.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    ForgetClock();
}

void PureFtpdServer::ForgetClock()
{
    // libfaketime names its shared memory and semaphore after the process it was loaded into
    // (unshare then the server, which unshare becomes) and removes them only at a normal exit,
    // which a server that is terminated never has.
    if (m_clockOffset != 0 && m_pid > 0) {
        ::shm_unlink(ClockMemory(m_pid).constData());
        ::sem_unlink(ClockSemaphore(m_pid).constData());
    }
    // Cleared so that a later call does not remove objects of another process that has been given
    // the same id.
    m_pid = 0;
}

// The names here and in ClockSemaphore must match those libfaketime builds, or the objects stay
// behind after the run.
QByteArray PureFtpdServer::ClockMemory(qint64 pid)
{
    return "/faketime_shm_" + QByteArray::number(pid);
}

QByteArray PureFtpdServer::ClockSemaphore(qint64 pid)
{
    return "/faketime_sem_" + QByteArray::number(pid);
}
