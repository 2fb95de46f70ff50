#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The tests' own FTP server (scripted_ftp_server.py, a python3 process on 127.0.0.1 and a free port)
// serving a temporary root folder, for what no real server does on request: DOS listings, a 421 or a
// dropped connection at a chosen command, odd PWD answers, huge, trickled or endless listings, clock
// markers dated far off. The script's keys are described in the Python file.
class ScriptedFtpServer
{
public:
    ScriptedFtpServer();
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer &) = delete;
    ScriptedFtpServer &operator=(const ScriptedFtpServer &) = delete;

    // Empty on success, else what went wrong.
    QString Start(const QJsonObject &script = {});

    int Port() const { return m_port; }
    QString Root() const { return m_dir.path() + QStringLiteral("/root"); }
    // The command lines received so far, in order.
    QStringList Commands();
    // How each slow store ended so far ("<name> complete|broken <bytes>"), in order.
    QStringList StoreEnds();
    // The held stores whose data has all arrived ("<name> <bytes>"), in order.
    QStringList HeldStores();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_commands;
    QStringList m_storeEnds;
    QStringList m_heldStores;
    int m_port = 0;
};
