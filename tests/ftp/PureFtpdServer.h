#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A pure-ftpd server for one test: its own process on 127.0.0.1 and a free port, a temporary root
// folder, a temporary user database and a self-signed certificate for explicit TLS. It serves as
// "nobody" when the tests run as root, else as the user running them.
class PureFtpdServer
{
public:
    // Empty when the server can run here, else why not: pure-ftpd is missing, or without root this system
    // cannot give it the user namespace it then runs in.
    static QString Missing();

    PureFtpdServer();
    ~PureFtpdServer();

    // Empty on success, else what went wrong.
    QString Start();
    void Stop();

    int Port() const { return m_port; }
    QString Root() const { return m_dir.path() + QStringLiteral("/root"); }
    QString User() const { return QStringLiteral("tester"); }
    QString Password() const { return QStringLiteral("s3cret pass"); }
    // The SHA-256 fingerprint of the server's certificate, colon-separated hex.
    const QString &Fingerprint() const { return m_fingerprint; }
    // Makes a file or folder in the root readable and writable by the server's user.
    void GiveToServer(const QString &path) const;
    // Runs the server with its clock (and the file dates it reads) moved by `seconds`, through
    // libfaketime; call before Start.
    void SetClockOffset(int seconds) { m_clockOffset = seconds; }
    // The server's process while it runs (0 before and after), and the names libfaketime gives the
    // shared memory and the semaphore of such a process (for shm_open and sem_open).
    qint64 ProcessId() const { return m_pid; }
    static QByteArray ClockMemory(qint64 pid);
    static QByteArray ClockSemaphore(qint64 pid);
    // Makes the server take each upload at about this many kilobytes a second; call before Start.
    void SetUploadRate(int kilobytesPerSecond) { m_uploadRate = kilobytesPerSecond; }
    // The folder below the root in which the user starts after the login; call before Start.
    void SetLoginFolder(const QString &relative) { m_loginFolder = relative; }
    // Stops the server's session processes, so the server stops answering without closing the
    // connection; Stop ends them. Returns how many were stopped.
    int Freeze();
    // How many of the stopped sessions held a client's connection.
    int FrozenServing() const { return int(m_serving.size()); }
    // Whether the stopped sessions that held a client's connection are still there and stopped;
    // and each one's state.
    bool StillFrozen() const;
    QString ServingStates() const;

private:
    void ForgetClock();

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_fingerprint;
    int m_clockOffset = 0;
    int m_uploadRate = 0;
    qint64 m_pid = 0;
    QString m_loginFolder;
    QList<qint64> m_frozen;
    QList<qint64> m_serving;
};
