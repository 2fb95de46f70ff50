#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// An FTP peer on 127.0.0.1 whose replies the test sets, for exchanges a real server will not
// produce on demand (odd chunking, refusals at each step, silence). It serves PASV data too.
class ScriptedServer : public QObject
{
public:
    ScriptedServer();

    quint16 Port() const { return m_server.serverPort(); }
    // Raw bytes sent when a client connects; empty sends nothing.
    QByteArray greeting = "220 Scripted server ready\r\n";
    // Replies by verb (upper case); a handler, when set, is asked first and wins when it answers.
    QHash<QString, QByteArray> replies;
    std::function<QByteArray(const QString &line)> handler;
    // What a RETR or LIST sends over the data connection.
    QByteArray dataToSend;
    // What a STOR or APPE received.
    QByteArray dataReceived;
    bool storeFinished = false;
    // The final reply of a transfer, and whether it goes out before the data does.
    QByteArray transferEnd = "226 Transfer complete\r\n";
    bool endBeforeData = false;
    QStringList received;
    // Once set, the server reads and ignores everything (a peer that stopped answering).
    bool silent = false;
    // A transfer command gets its 1xx reply, and its data connection is served, only at
    // SendPreliminary. What the client did on the data connection before is in earlyData.
    bool holdPreliminary = false;
    void SendPreliminary();
    QStringList earlyData;

    void SendRaw(const QByteArray &bytes);
    bool HasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    void DropClient();
    // Ends the control connection as a server does after a 421: what was sent arrives first.
    void CloseClient();

private:
    void OnConnection();
    void OnLine();
    void OnDataConnection();
    QByteArray Answer(const QString &line);

    QTcpServer m_server;
    QTcpServer m_dataServer;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_data;
    QString m_pendingTransfer;
    bool m_held = false;
    bool m_released = false;
};
