#include "app/ui/SingleInstance.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/EventGuard.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray kRequest = "come forward\n";
const QByteArray kReply = "coming\n";
constexpr qint64 kMaxLine = 64;
// A holder that has not listened for this long is not starting up: its lock may be a crashed
// copy's whose process number now belongs to another program.
constexpr auto kListenGrace = 2s;

// Only a folder of this user that nobody else may write can hold our folder: anyone who can
// rename entries in it could swap ours for theirs. In a sticky folder of root's (/tmp) only the
// owner of an entry may rename it.
bool usableBase(const QString &base, bool sticky)
{
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return false;
    struct stat st = {};
    if (::stat(QFile::encodeName(base).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (sticky)
        return st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
    return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// The child `name` of `base`, a real folder of ours that only we can enter; empty when it cannot
// be that.
QString privateChild(const QString &base, const QString &name, bool stickyBase = false)
{
    if (!usableBase(base, stickyBase))
        return {};
    const QString folder = QDir(base).absoluteFilePath(name);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return folder;
}

// Makes the missing folders of `path` with mode 0700: made under the user's mask (002, say) the
// group could write them, and they could not hold our folder.
void makePrivateFolders(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return;
    QByteArray partial;
    for (const QString &part : QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts)) {
        partial += '/' + QFile::encodeName(part);
        ::mkdir(partial.constData(), 0700);
    }
}

// The process at the other end of a local socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
        length == sizeof credentials && credentials.uid == ::geteuid();
}

void bring(QWidget *window, bool activate)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    if (activate)
        window->activateWindow();
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, const QString &key, std::chrono::milliseconds patience)
    : m_lockPath(folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(key + u".lock"_s))
    , m_socketPath(folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(key + u".socket"_s))
    , m_patience(patience)
    , m_lock(m_lockPath)
{
    // Only a lock whose process is gone is stale; a copy may run for weeks.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    StopListening();
}

QString SingleInstance::Folder()
{
    const QString runtime = privateChild(qEnvironmentVariable("XDG_RUNTIME_DIR"), u"pagelark"_s);
    if (!runtime.isEmpty())
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    makePrivateFolders(cache);
    const QString cached = privateChild(cache, u"pagelark"_s);
    if (!cached.isEmpty())
        return cached;
    // Running unguarded is no choice: every copy of this user without the two folders above meets
    // here instead.
    return privateChild(u"/tmp"_s, u"pagelark-"_s + QString::number(::geteuid()), true);
}

QString SingleInstance::Key()
{
    const QString folders = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'\n' +
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QString::fromLatin1(QCryptographicHash::hash(folders.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::Outcome SingleInstance::Begin()
{
    if (m_lockPath.isEmpty()) {
        RuntimeExceptionPlus::DebugLog(u"No private folder for the single-copy lock; this copy runs unguarded."_s);
        return Outcome::Unguarded;
    }
    const QDeadlineTimer deadline(m_patience);
    const QDeadlineTimer grace(kListenGrace);
    for (;;) {
        if (m_lock.tryLock(0)) {
            listen();
            return Outcome::First;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            RuntimeExceptionPlus::DebugLog(u"The single-copy lock \""_s + m_lockPath +
                                           u"\" cannot be made; this copy runs unguarded."_s);
            return Outcome::Unguarded;
        }
        if (handOver(deadline))
            return Outcome::HandedOver;
        // Nobody answered: the holder is starting or quitting, or it is gone. A lock that no
        // living copy holds any more is removed (the call fails while its holder lives).
        if (grace.hasExpired())
            m_lock.removeStaleLockFile();
        if (deadline.hasExpired())
            return Outcome::NoAnswer;
        QThread::msleep(100);
    }
}

bool SingleInstance::handOver(const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime()))))
        return false;
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(kRequest);
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= kMaxLine && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(int(deadline.remainingTime())))
        reply += socket.read(kMaxLine);
    return reply == kReply;
}

bool SingleInstance::listen()
{
    // The lock is ours, so a socket left there is a crashed copy's.
    QLocalServer::removeServer(m_socketPath);
    auto *server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        RuntimeExceptionPlus::DebugLog(u"Later starts cannot reach this copy: "_s + server->errorString());
        delete server;
        return false;
    }
    m_server = server;
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (!peerIsThisUser(peer->socketDescriptor())) {
                peer->abort();
                peer->deleteLater();
                continue;
            }
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > kMaxLine)
                        peer->abort();
                    return;
                }
                if (peer->readLine(kMaxLine + 1) == kRequest) {
                    EventGuard::Run([this] {
                        if (onHandOver) {
                            onHandOver();
                            return;
                        }
                        const QWidget *window = BringForward();
                        RuntimeExceptionPlus::DebugLog(
                            window ? u"Pagelark was started again: \""_s + window->windowTitle().remove(u"[*]"_s) +
                                    u"\" comes forward."_s
                                   : u"Pagelark was started again: no window to bring forward yet."_s);
                    });
                    peer->write(kReply);
                }
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

void SingleInstance::StopListening()
{
    delete m_server.data();
}

QWidget *SingleInstance::BringForward()
{
    QWidget *main = nullptr;
    QWidget *other = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        if (!main && qobject_cast<QMainWindow *>(window))
            main = window;
        else if (!other)
            other = window;
    }
    QWidget *target = QApplication::activeModalWidget();
    if (!target)
        target = main ? main : other;
    if (!target)
        return nullptr;
    // A modal dialog goes in front of its window, which comes back from the dock first.
    if (main && main != target)
        bring(main, false);
    bring(target, true);
    return target;
}
