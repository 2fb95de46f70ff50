#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

class TempFolder;

// The real Secret Service (GNOME Keyring) for tests, on a private session bus in a child run of the
// test program, so the user's own keyring is never touched and a machine without one skips the test.
// The bus starts no service on demand: the keyring is there only while the child has it started.
namespace PrivateKeyring {

// The variable that tells a child run which test it is in.
inline constexpr char kChildMarker[] = "PAGELARK_KEYCHAIN_CHILD";

// Whether dbus-run-session, dbus-send and gnome-keyring-daemon are installed.
bool Installed();
// An environment with its own home and settings folders inside `home`, and no desktop named.
QProcessEnvironment Environment(const TempFolder &home);
// Runs `test` (a full test name) of this program in a child on a private session bus, with the
// marker set to `mode`. Returns the exit code and the output.
std::pair<int, QString> RunChild(const QString &test, const char *mode, QProcessEnvironment env);
// Whether this run is the child that RunChild started with `mode`.
bool IsChild(const char *mode);

// The keyring daemon, started and stopped by a child: unlocked with a fixed password, so the items
// kept in the home folder survive a restart.
class Daemon
{
public:
    Daemon() = default;
    ~Daemon();
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;

    // True once the service owns its name on the bus.
    bool Start();
    // True once the name is gone.
    bool Stop();

private:
    QProcess m_process;
};

} // namespace PrivateKeyring
