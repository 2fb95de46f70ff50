/*
 * Runs the Python FTP server as a child process and turns its standard output into lists the tests
 * can query. Start writes the script to a file, launches the server and blocks until it reports
 * its port. Later calls to Commands, directly or through the other two getters, sort the lines
 * received since then into three growing lists.
 */
#include "tests/ftp/ScriptedFtpServer.h"

#include "tests/support/EndsWithTheProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

ScriptedFtpServer::ScriptedFtpServer()
{
    EndsWithTheProgram(m_process);
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Ends the child's standard input and gives it three seconds to exit before it is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString ScriptedFtpServer::Start(const QJsonObject &script)
{
    if (!m_dir.isValid() || !QDir().mkpath(Root()))
        return u"no temporary folder"_s;
    // The script is committed before python3 starts, so the server cannot find a half-written
    // file.
    QSaveFile file(m_dir.filePath(u"script.json"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0 || !file.commit())
        return u"could not write the server's script"_s;
    m_process.start(u"python3"_s,
                    { QStringLiteral(PAGELARK_SCRIPTED_FTP_SERVER), Root(), m_dir.filePath(u"script.json"_s) });
    if (!m_process.waitForStarted(5000))
        return u"python3 did not start: "_s + m_process.errorString();
    // One deadline covers all the reads, so other output before the port line does not extend the
    // 15 seconds.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                // "PORT 2121" gives 2121; text that is not a number gives 0, which is reported as
                // an error.
                m_port = line.mid(5).toInt();
                return m_port > 0 ? QString() : u"the server named no port"_s;
            }
        }
    }
    return u"the scripted server did not start: "_s + QString::fromLocal8Bit(m_process.readAllStandardError());
}

QStringList ScriptedFtpServer::Commands()
{
    // A zero timeout takes in output that is already there without blocking. An incomplete line
    // stays buffered for a later call.
    m_process.waitForReadyRead(0);
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine();
        // Only the prefix and the newline are cut, so "CMD USER tester\n" becomes "USER tester"
        // and trailing spaces in a command survive.
        if (line.startsWith("CMD "))
            m_commands << QString::fromUtf8(line.mid(4)).chopped(1);
        else if (line.startsWith("END STOR "))
            m_storeEnds << QString::fromUtf8(line.mid(9)).chopped(1);
        else if (line.startsWith("HELD STOR "))
            m_heldStores << QString::fromUtf8(line.mid(10)).chopped(1);
    }
    return m_commands;
}

QStringList ScriptedFtpServer::StoreEnds()
{
    // Called for its side effect: it is what sorts new output into the lists.
    Commands();
    return m_storeEnds;
}

QStringList ScriptedFtpServer::HeldStores()
{
    Commands();
    return m_heldStores;
}
