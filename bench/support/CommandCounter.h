/*
 * Relays a control connection through a loopback port of its own and tallies the first word of
 * each line the client sends. One thread accepts; every accepted client gets its own connection to
 * the server and a relay thread that passes bytes on unchanged in both directions. The relays
 * share one tally under a mutex, and Take hands it over and starts a new one, so a caller can
 * separate one measured stretch from the next. Destruction stops the acceptor first, then the
 * relays.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Stands between an FTP client and the server on 127.0.0.1 and counts the commands the client sends
// on the control connection, so that a benchmark can show what each side asks of the server. Plain
// FTP only; data connections go to the server directly.
class CommandCounter
{
public:
    explicit CommandCounter(quint16 serverPort)
        : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the system pick a free port, which getsockname then reads back. If a step
        // fails, no thread is started and the port stays 0.
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { accept(); });
    }
    ~CommandCounter()
    {
        // Set before anything is woken, so that the threads see it when they next test their loop
        // condition.
        m_stopping = true;
        // Wakes the acceptor out of its blocking accept4. The descriptor is closed only after the
        // joins, so its number cannot be reused while that thread may still use it.
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        // Must precede the loop over the relays, since the acceptor may still be adding to that
        // list.
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread &relay : m_relays)
            relay.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    CommandCounter(const CommandCounter &) = delete;
    CommandCounter &operator=(const CommandCounter &) = delete;

    quint16 Port() const { return m_port; } // 0 when the relay could not start

    // The commands counted since the last Take, by verb.
    std::map<QByteArray, int> Take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_counts, {});
    }

    // "STOR 1.00, PASV 1.00, …" for counts divided by `per`, the most frequent first.
    static QString Describe(const std::map<QByteArray, int> &counts, int per)
    {
        std::vector<std::pair<int, QByteArray>> sorted;
        // Negated counts make the ascending sort put the largest first, with ties in order of
        // verb: STOR 100, PASV 100 and CWD 1 with `per` 100 give "PASV 1.00, STOR 1.00, CWD 0.01".
        for (const auto &[verb, count] : counts)
            sorted.emplace_back(-count, verb);
        std::sort(sorted.begin(), sorted.end());
        QStringList parts;
        for (const auto &[count, verb] : sorted)
            parts << QString::fromLatin1(verb) + u' ' + QString::number(double(-count) / std::max(per, 1), 'f', 2);
        return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
    }

private:
    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void accept()
    {
        while (!m_stopping) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(m_serverPort);
            // When the server cannot be reached only this client is dropped; the acceptor goes on
            // waiting for others.
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            // The relay takes over both descriptors and closes them.
            m_relays.emplace_back([this, client, server] { relay(client, server); });
        }
    }

    // Copies both ways until either side closes, counting the client's command lines.
    void relay(int client, int server)
    {
        QByteArray line;
        pollfd fds[2] = { { client, POLLIN, 0 }, { server, POLLIN, 0 } };
        char buffer[16384];
        for (bool open = true; open && !m_stopping;) {
            // The 200 ms limit lets an idle relay notice m_stopping.
            if (::poll(fds, 2, 200) < 0)
                break;
            for (int side = 0; side < 2 && open; ++side) {
                if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::read(fds[side].fd, buffer, sizeof buffer);
                // Index 0 is the client and 1 the server, so 1 - side is the opposite end. A read
                // of 0 bytes means that end has closed.
                if (got <= 0 || !sendAll(fds[1 - side].fd, buffer, got)) {
                    open = false;
                    break;
                }
                if (side == 0)
                    count(line, buffer, got);
            }
        }
        ::close(client);
        ::close(server);
    }

    static bool sendAll(int fd, const char *data, ssize_t size)
    {
        while (size > 0) {
            // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error instead of a SIGPIPE that would end the process.
            const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }

    void count(QByteArray &line, const char *data, ssize_t size)
    {
        // Reads need not end at a line break, so the rest waits in `line`: "USER a\r\nPA" counts
        // USER and keeps "PA" for the next call.
        line.append(data, size);
        for (qsizetype end = line.indexOf('\n'); end >= 0; end = line.indexOf('\n')) {
            const QByteArray command = line.left(end).trimmed();
            line.remove(0, end + 1);
            const qsizetype space = command.indexOf(' ');
            const QByteArray verb = (space < 0 ? command : command.left(space)).toUpper();
            if (!verb.isEmpty()) {
                const std::lock_guard lock(m_mutex);
                ++m_counts[verb];
            }
        }
    }

    quint16 m_serverPort;
    quint16 m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::map<QByteArray, int> m_counts;
    std::vector<std::thread> m_relays; // touched by the acceptor only until it is joined
    std::thread m_acceptor;
};
