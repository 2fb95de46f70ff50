#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Debian's FTP servers chroot each login, which takes root. Run without root, the tests start them in a
// user namespace of their own, where the running user is root and no other id exists: the servers serve
// as that user and chroot as they would as root.
namespace UserNamespace {

inline const QString &Unshare()
{
    static const QString program = QStringLiteral("/usr/bin/unshare");
    return program;
}

// The arguments that make unshare run `program` as the namespace's root; unshare becomes the program,
// so the process started is the program's.
inline QStringList Run(const QString &program, const QStringList &arguments)
{
    return QStringList { QStringLiteral("--user"), QStringLiteral("--map-root-user"), program } + arguments;
}

// Empty when this system lets the running user make one, else why not.
inline QString Missing()
{
    static const QString missing = [] {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(Unshare(), Run(QStringLiteral("/bin/true"), {}));
        const bool ran = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit;
        if (ran && probe.exitCode() == 0)
            return QString();
        return QStringLiteral("without root the server runs in a user namespace, and ") + Unshare() +
            QStringLiteral(" could not make one here: ") +
            (ran ? QString::fromLocal8Bit(probe.readAll()).trimmed() : probe.errorString());
    }();
    return missing;
}

} // namespace UserNamespace
