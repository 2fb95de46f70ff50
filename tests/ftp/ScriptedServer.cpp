/*
 * Plays the server side of FTP inside the test's own event loop, with one listener for the control
 * connection and one for passive data. Each control line passes through Answer, which asks the
 * handler, then the reply table, then the built-in PASV and transfer commands. A transfer needs
 * both a command and a data connection, which may come in either order; OnDataConnection is run
 * for each and starts the transfer once both are there. Since everything depends on signals, the
 * event loop must run for anything to happen.
 */
#include "tests/ftp/ScriptedServer.h"

#include <QTimer>

using namespace Qt::StringLiterals;

ScriptedServer::ScriptedServer()
{
    // Port 0 lets the system choose a free port, so Port is valid as soon as the object exists.
    m_server.listen(QHostAddress::LocalHost, 0);
    m_dataServer.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::OnConnection);
    connect(&m_dataServer, &QTcpServer::newConnection, this, &ScriptedServer::OnDataConnection);
    // Tests may replace these or add others. The table is consulted before the built-in commands,
    // so an entry for STOR, for example, refuses the upload without starting a transfer.
    replies[u"USER"_s] = "331 Password please\r\n";
    replies[u"PASS"_s] = "230 Logged in\r\n";
    replies[u"PWD"_s] = "257 \"/\" is the current directory\r\n";
    replies[u"TYPE"_s] = "200 Type set\r\n";
    replies[u"SIZE"_s] = "550 No size\r\n";
    replies[u"CWD"_s] = "250 OK\r\n";
    replies[u"QUIT"_s] = "221 Bye\r\n";
    replies[u"REST"_s] = "350 Restarting\r\n";
}

void ScriptedServer::SendRaw(const QByteArray &bytes)
{
    if (m_client)
        m_client->write(bytes);
}

void ScriptedServer::DropClient()
{
    // abort closes at once and discards unsent output, unlike CloseClient.
    if (m_client)
        m_client->abort();
}

void ScriptedServer::CloseClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void ScriptedServer::OnConnection()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    m_client = socket;
    connect(socket, &QTcpSocket::readyRead, this, &ScriptedServer::OnLine);
    if (!greeting.isEmpty())
        socket->write(greeting);
}

void ScriptedServer::OnLine()
{
    // A command split over several packets stays in the socket's buffer until its line end
    // arrives.
    while (m_client && m_client->canReadLine()) {
        if (silent) {
            m_client->readAll();
            return;
        }
        QString line = QString::fromLatin1(m_client->readLine());
        // Removes "\r\n" as two characters and a bare "\n" as one.
        line.chop(line.endsWith(u"\r\n"_s) ? 2 : 1);
        received << line;
        const QByteArray answer = Answer(line);
        if (!answer.isEmpty())
            m_client->write(answer);
    }
}

QByteArray ScriptedServer::Answer(const QString &line)
{
    // An empty answer falls through to the normal handling, so a handler can merely watch or act
    // on a line.
    if (handler) {
        const QByteArray answer = handler(line);
        if (!answer.isEmpty())
            return answer;
    }
    const QString verb = line.section(u' ', 0, 0).toUpper();
    if (replies.contains(verb))
        return replies.value(verb);
    if (verb == u"PASV"_s) {
        // A new PASV ends any data connection of a refused transfer.
        if (m_data)
            m_data->abort();
        // Old connections, accepted or still queued, are dropped so that the next one belongs to
        // this PASV.
        m_data = nullptr;
        m_released = false;
        while (QTcpSocket *stale = m_dataServer.nextPendingConnection())
            stale->abort();
        // The port goes out as two bytes: 50000 becomes 195,80, since 195 * 256 + 80 = 50000.
        const quint16 port = m_dataServer.serverPort();
        // A foreign address, which the client must ignore in favour of the control connection's peer.
        return u"227 Entering Passive Mode (10,9,8,7,%1,%2)\r\n"_s.arg(port / 256).arg(port % 256).toLatin1();
    }
    if (verb == u"LIST"_s || verb == u"RETR"_s || verb == u"STOR"_s || verb == u"APPE"_s) {
        m_pendingTransfer = verb;
        dataReceived.clear();
        storeFinished = false;
        if (holdPreliminary) {
            m_held = true;
            return {};
        }
        // Written here and not returned, because OnDataConnection can send the final reply
        // immediately for empty data, and that must come after the 150.
        m_client->write("150 Opening data connection\r\n");
        if (m_data)
            OnDataConnection();
        return {};
    }
    return "502 Not scripted\r\n";
}

void ScriptedServer::SendPreliminary()
{
    // Both flags change before OnDataConnection runs, as it does nothing while m_held is set.
    // m_released ends the recording in earlyData until the next PASV.
    m_held = false;
    m_released = true;
    SendRaw("150 Opening data connection\r\n");
    if (m_data)
        OnDataConnection();
}

void ScriptedServer::OnDataConnection()
{
    // When called directly there may be no new connection; the one kept in m_data is then used.
    if (QTcpSocket *socket = m_dataServer.nextPendingConnection()) {
        m_data = socket;
        if (holdPreliminary) {
            // Whatever arrives before the 1xx reply stays unread, as a server that has not yet
            // taken the connection for the transfer leaves it.
            connect(socket, &QTcpSocket::readyRead, this, [this] {
                if (!m_released)
                    earlyData << u"bytes"_s;
            });
            connect(socket, &QTcpSocket::disconnected, this, [this] {
                if (!m_released)
                    earlyData << u"closed"_s;
            });
        }
    }
    if (!m_data || m_pendingTransfer.isEmpty() || m_held)
        return;
    const QString verb = m_pendingTransfer;
    // Clearing both keeps a later connection from being served for this transfer, and a later PASV
    // from aborting its socket.
    m_pendingTransfer.clear();
    QPointer<QTcpSocket> data = m_data;
    m_data = nullptr;
    if (verb == u"LIST"_s || verb == u"RETR"_s) {
        if (endBeforeData) {
            SendRaw(transferEnd);
            QTimer::singleShot(150, data, [this, data] {
                data->write(dataToSend);
                data->disconnectFromHost();
            });
            return;
        }
        data->write(dataToSend);
        // The signal can come several times for large data; only when the buffer is empty is the
        // connection closed and the final reply sent.
        connect(data, &QTcpSocket::bytesWritten, data, [this, data] {
            if (data && data->bytesToWrite() == 0) {
                data->disconnectFromHost();
                SendRaw(transferEnd);
            }
        });
        // With nothing written there is no bytesWritten signal, so the transfer has to be ended
        // here.
        if (dataToSend.isEmpty()) {
            data->disconnectFromHost();
            SendRaw(transferEnd);
        }
        return;
    }
    connect(data, &QTcpSocket::readyRead, this, [this, data] { dataReceived += data->readAll(); });
    // The client marks the end of an upload by closing the data connection; the last readAll
    // collects what is still buffered before storeFinished is set.
    connect(data, &QTcpSocket::disconnected, this, [this, data] {
        dataReceived += data->readAll();
        storeFinished = true;
        SendRaw(transferEnd);
    });
}
