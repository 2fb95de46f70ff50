#include "tests/app/PrivateKeyring.h"

#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;

namespace PrivateKeyring {

namespace {

const QByteArray kKeyringPassword = "pagelark";

// A session bus like the desktop's, without the folders of services it would start on demand.
const char *const kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Whether the Secret Service owns its name on the session bus now.
bool nameOwned()
{
    QProcess send;
    send.start(u"dbus-send"_s,
               { u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                 u"org.freedesktop.DBus.NameHasOwner"_s, u"string:org.freedesktop.secrets"_s });
    send.waitForFinished();
    return send.readAllStandardOutput().contains("boolean true");
}

// Asks until the name is owned (or not) as wanted; the daemon takes a moment either way.
bool waitForName(bool owned)
{
    for (int i = 0; i < 100; ++i) {
        if (nameOwned() == owned)
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

bool Installed()
{
    for (const QString &tool : { u"dbus-run-session"_s, u"dbus-send"_s, u"gnome-keyring-daemon"_s })
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

QProcessEnvironment Environment(const TempFolder &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
    const QString runtime = home.makeFolder(u"run"_s);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    env.insert(u"PAGELARK_KEYRING_BUS_CONFIG"_s, home.write(u"bus.conf"_s, kBusConfig));
    env.remove(u"XDG_CURRENT_DESKTOP"_s);
    return env;
}

std::pair<int, QString> RunChild(const QString &test, const char *mode, QProcessEnvironment env)
{
    env.insert(QString::fromLatin1(kChildMarker), QString::fromLatin1(mode));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(u"dbus-run-session"_s,
                { u"--config-file="_s + env.value(u"PAGELARK_KEYRING_BUS_CONFIG"_s), u"--"_s,
                  QCoreApplication::applicationFilePath(), u"--gtest_filter="_s + test });
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        return { -1, u"timed out"_s };
    }
    return { child.exitCode(), QString::fromLocal8Bit(child.readAll()) };
}

bool IsChild(const char *mode)
{
    return qgetenv(kChildMarker) == mode;
}

Daemon::~Daemon()
{
    Stop();
}

bool Daemon::Start()
{
    if (m_process.state() != QProcess::NotRunning)
        return true;
    // In the foreground, so that this object owns the daemon and can stop it.
    m_process.start(u"gnome-keyring-daemon"_s, { u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s });
    if (!m_process.waitForStarted())
        return false;
    // Written now: the waits below run no event loop that would write it later.
    m_process.write(kKeyringPassword);
    m_process.waitForBytesWritten();
    m_process.closeWriteChannel();
    return waitForName(true);
}

bool Daemon::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
    return waitForName(false);
}

} // namespace PrivateKeyring
