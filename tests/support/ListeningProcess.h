#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>

#include <dirent.h>
#include <unistd.h>

// Whether the process `pid` itself holds an IPv4 socket on local `port` in the given state of
// /proc/net/tcp ("0A" listening, "01" established).
inline bool ProcessHoldsSocketOn(qint64 pid, int port, const QByteArray &state)
{
    QSet<QByteArray> sockets; // inodes, as /proc/net/tcp gives them
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    if (DIR *dir = ::opendir(fds.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            char target[64];
            const QByteArray link = fds + '/' + entry->d_name;
            const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
            const QByteArray name(target, length > 0 ? length : 0);
            if (name.startsWith("socket:[") && name.endsWith(']'))
                sockets.insert(name.mid(8, name.size() - 9));
        }
        ::closedir(dir);
    }
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (sockets.isEmpty() || !table.open(QIODevice::ReadOnly))
        return false;
    table.readLine(); // the heading
    const QByteArray hexPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    while (!table.atEnd()) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 9 && fields[1].endsWith(':' + hexPort) && fields[3] == state && sockets.contains(fields[9]))
            return true;
    }
    return false;
}

// Whether the process `pid` itself holds the IPv4 socket listening on `port`. A test server is
// started on a port found free a moment before; a server of a test running alongside may have
// taken it meanwhile, and a connection alone cannot tell the two apart.
inline bool ProcessListensOn(qint64 pid, int port)
{
    return ProcessHoldsSocketOn(pid, port, "0A");
}
