#include "app/ui/SingleInstance.h"

#include "app/Preferences.h"
#include "app/RuntimeExceptionPlus.h"
#include "framework/EventGuard.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// A later start asks at once; a client that has not asked by then only holds one of our files.
constexpr auto kIdleLimit = 5s;
// While no file is free to accept a client with, the clients wait in the queue and we look again.
constexpr auto kAcceptRetry = 250ms;
// Clients served at once, so that a flood of them never takes the files the rest of the program
// needs (a page save, the event loop). With all places taken, a waiting client takes the place of
// the oldest that has said nothing: a later start speaks at once, and asks again if it was the one.
constexpr int kMaxClients = 32;
// A lock file seen for less than this may have just been made: its maker takes the lock a moment
// after making the file. Timed by this start's own steady clock, never by the file's date, which a
// clock set back puts in the future and a clock set forward puts far in the past.
constexpr auto kFreshLock = 1s;
// A start that waits looks this often whether it was asked to end.
constexpr auto kStopCheck = 100ms;

// One lock file, told apart from a later one made on the same inode number.
struct LockFileId
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed = {};

    explicit LockFileId(const struct stat &st)
        : device(st.st_dev)
        , inode(st.st_ino)
        , changed(st.st_ctim)
    {
    }
    bool operator==(const LockFileId &other) const
    {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
            changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<LockFileId> lockFileId(const QByteArray &path)
{
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return LockFileId(st);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder says no to a new or a removed entry (its modes, or a file system mounted read-only).
bool cannotWrite(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// What became of an entry at the lock's place that a start tried to remove.
enum class Removal {
    Removed,
    Kept, // held, changed meanwhile, or another start is at it
    NoLocks, // the file system gives no locks: nothing tells whether it is held
    CannotWrite, // unheld, but the folder may not be changed
};

// Removes the lock file `id` when no process holds it. Its lock is taken first, as a holder takes it
// (an flock), so nobody removes or replaces the file meanwhile, and the name goes only while it
// still leads to that file. `error` gets the reason for NoLocks and CannotWrite.
Removal removeUnheld(const QByteArray &path, const LockFileId &id, int &error)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Removal::Kept;
    Removal removal = Removal::Kept;
    struct stat opened = {};
    if (::fstat(descriptor, &opened) == 0 && LockFileId(opened) == id) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error = errno;
                removal = Removal::NoLocks;
            }
        } else if (lockFileId(path) == id) {
            if (::unlink(path.constData()) == 0) {
                removal = Removal::Removed;
            } else if (cannotWrite(errno)) {
                error = errno;
                removal = Removal::CannotWrite;
            }
        }
    }
    ::close(descriptor);
    return removal;
}

// Removes a link or a FIFO of this user's at `path`, which no start makes and none can hold (a
// FIFO would hold up whoever opens it for a peer). Starts remove them one at a time, under the
// flock of their folder: between one's look and its unlink, no other may remove the entry and let
// a start make its lock file there. Kept while another start is at it; `error` gets the reason for
// CannotWrite.
Removal removeStrayEntry(const QByteArray &folder, const QByteArray &path, int &error)
{
    const int guard = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A file system that cannot lock a folder leaves only two such removals at one moment apart.
    if (guard >= 0 && ::flock(guard, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(guard);
        return Removal::Kept;
    }
    Removal removal = Removal::Kept;
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            removal = Removal::Removed;
    } else if ((S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode)) && st.st_uid == ::geteuid()) {
        if (::unlink(path.constData()) == 0) {
            removal = Removal::Removed;
        } else if (cannotWrite(errno)) {
            error = errno;
            removal = Removal::CannotWrite;
        }
    }
    if (guard >= 0)
        ::close(guard);
    return removal;
}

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
// group could write them, and they could not hold our folder. 0 when `path` is a folder then, else
// why it is not (the last folder that could not be made says it: a full disk, say).
int makePrivateFolders(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return ENOENT;
    QByteArray partial;
    int error = 0;
    for (const QString &part : QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts)) {
        partial += '/' + QFile::encodeName(part);
        if (::mkdir(partial.constData(), 0700) != 0 && errno != EEXIST)
            error = errno;
    }
    struct stat st = {};
    if (::stat(partial.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return error != 0 ? error : ENOTDIR;
}

// The address of the socket at `path`. A path past the system's limit (108 bytes) is reached
// through a descriptor of its folder, "/proc/self/fd/N/name", which always fits: a runtime folder
// may be long, and a cut path would name another file.
class SocketAddress
{
public:
    explicit SocketAddress(const QString &path)
    {
        m_address.sun_family = AF_UNIX;
        QByteArray target = QFile::encodeName(path);
        if (target.size() >= qsizetype(sizeof m_address.sun_path)) {
            const QFileInfo info(path);
            m_folder = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_folder < 0)
                return;
            target = "/proc/self/fd/" + QByteArray::number(m_folder) + '/' + QFile::encodeName(info.fileName());
            if (target.size() >= qsizetype(sizeof m_address.sun_path))
                return;
        }
        std::memcpy(m_address.sun_path, target.constData(), size_t(target.size()));
        m_valid = !target.isEmpty();
    }
    ~SocketAddress()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    Q_DISABLE_COPY(SocketAddress)

    bool valid() const { return m_valid; }
    const sockaddr *address() const { return reinterpret_cast<const sockaddr *>(&m_address); }
    socklen_t size() const { return socklen_t(sizeof m_address); }
    // The path to give to the file system calls, valid as long as the object lives.
    const char *path() const { return m_address.sun_path; }

private:
    sockaddr_un m_address = {};
    int m_folder = -1;
    bool m_valid = false;
};

// The process at the other end of a local socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
        length == sizeof credentials && credentials.uid == ::geteuid();
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the log says when something is in the way of the lock; the alert says it in the user's
// language.
QString obstacleText(SingleInstance::Obstacle obstacle, const QString &path)
{
    switch (obstacle) {
    case SingleInstance::Obstacle::Folder:
        return u"The single-copy lock \""_s + path +
            u"\" is a folder, not a lock file; this one does not start. Move or remove the folder, then start "
            u"Pagelark again."_s;
    case SingleInstance::Obstacle::SpecialFile:
        return u"The single-copy lock \""_s + path +
            u"\" is a special file, not a lock file; this one does not start. Move or remove it, then start "
            u"Pagelark again."_s;
    case SingleInstance::Obstacle::AnotherUsers:
        return u"The single-copy lock \""_s + path +
            u"\" belongs to another user; this one does not start. If no copy of Pagelark runs as that user, "
            u"remove it, then start Pagelark again."_s;
    case SingleInstance::Obstacle::None:
        break;
    }
    return {};
}

// The listening socket of the first copy and the clients it serves (its children). It accepts
// the clients itself: a failed accept (no file free) must never end listening, as it does in
// QLocalServer.
class Listener : public QObject
{
public:
    Listener(int descriptor, std::unique_ptr<SocketAddress> address, std::function<void()> onRequest, QObject *parent)
        : QObject(parent)
        , m_descriptor(descriptor)
        , m_address(std::move(address))
        , m_onRequest(std::move(onRequest))
        , m_notifier(descriptor, QSocketNotifier::Read)
    {
        m_retry.setSingleShot(true);
        m_retry.setInterval(kAcceptRetry);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
        QObject::connect(&m_retry, &QTimer::timeout, this, [this] {
            m_notifier.setEnabled(true);
            acceptWaiting();
        });
    }
    ~Listener() override
    {
        // The clients go first: their going would otherwise reach members already gone.
        for (QLocalSocket *peer : findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly)) {
            QObject::disconnect(peer, nullptr, this, nullptr);
            delete peer;
        }
        m_notifier.setEnabled(false);
        ::close(m_descriptor);
        ::unlink(m_address->path());
    }
    Q_DISABLE_COPY(Listener)

private:
    void acceptWaiting()
    {
        while (m_clients < kMaxClients || (waiting() && makeRoom())) {
            const int peer = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer >= 0) {
                m_short = false;
                serve(peer);
                continue;
            }
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // Out of files (or memory): the client stays queued until an idle one is dropped.
            if (!m_short)
                RuntimeExceptionPlus::DebugLog(u"A later start waits to be answered: "_s + errorText(error));
            m_short = true;
            m_notifier.setEnabled(false);
            m_retry.start();
            return;
        }
        m_notifier.setEnabled(false);
    }

    bool waiting() const
    {
        pollfd listening = { m_descriptor, POLLIN, 0 };
        return ::poll(&listening, 1, 0) == 1 && (listening.revents & POLLIN) != 0;
    }

    // Drops the oldest client that has said nothing; false when every one has spoken.
    bool makeRoom()
    {
        while (!m_silent.empty()) {
            const QPointer<QLocalSocket> oldest = m_silent.front();
            m_silent.pop_front();
            int pending = 0;
            if (!oldest || oldest->bytesAvailable() > 0 ||
                (::ioctl(int(oldest->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0))
                continue;
            delete oldest.data();
            return true;
        }
        return false;
    }

    void serve(int descriptor)
    {
        if (!peerIsThisUser(descriptor)) {
            ::close(descriptor);
            return;
        }
        auto *peer = new QLocalSocket(this);
        if (!peer->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete peer;
            return;
        }
        ++m_clients;
        QObject::connect(peer, &QObject::destroyed, this, [this] {
            --m_clients;
            // A silent client dropped for idling leaves no trace behind.
            std::erase_if(m_silent, [](const QPointer<QLocalSocket> &client) { return client.isNull(); });
            if (!m_retry.isActive())
                m_notifier.setEnabled(true);
        });
        auto *idle = new QTimer(peer);
        idle->setSingleShot(true);
        QObject::connect(idle, &QTimer::timeout, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        idle->start(kIdleLimit);
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        m_silent.emplace_back(peer);
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
            std::erase(m_silent, QPointer<QLocalSocket>(peer));
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxLine)
                    peer->abort();
                return;
            }
            if (peer->readLine(kMaxLine + 1) == kRequest) {
                EventGuard::Run(m_onRequest);
                peer->write(kReply);
            }
            peer->disconnectFromServer();
        });
    }

    int m_descriptor;
    std::unique_ptr<SocketAddress> m_address;
    std::function<void()> m_onRequest;
    QSocketNotifier m_notifier;
    QTimer m_retry;
    int m_clients = 0;
    std::deque<QPointer<QLocalSocket>> m_silent; // oldest first
    bool m_short = false; // the last accept found no file free
};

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

SingleInstance::SingleInstance(const QString &lockFolder, const QString &socketFolder, const QString &key,
                               std::chrono::milliseconds patience)
    // One name for every copy on these settings, whatever its other folders are.
    : m_lockPath(lockFolder.isEmpty() ? QString() : QDir(lockFolder).absoluteFilePath(u"Pagelark.lock"_s))
    , m_socketPath(socketFolder.isEmpty() ? QString() : QDir(socketFolder).absoluteFilePath(key + u".socket"_s))
    , m_patience(patience)
{
}

SingleInstance::~SingleInstance()
{
    StopListening();
    unlock();
}

QString SingleInstance::LockFolder()
{
    // Beside the settings file: every start on these settings finds the lock there, whatever runtime
    // or cache folder its environment gives it.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString ours = data.isEmpty() ? QString() : QDir(data).absoluteFilePath(u"Pagelark"_s);
    if (!ours.isEmpty())
        makePrivateFolders(ours);
    try {
        return QFileInfo(Preferences::GetPreferencesFile().Path()).absolutePath();
    } catch (const RuntimeException &) {
        // Not made (a full disk, say): the start tries again and tells why, naming it.
        return ours;
    }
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
    // Every copy of this user without the two folders above meets here instead.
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
        RuntimeExceptionPlus::DebugLog(u"There is no folder for the settings and the single-copy lock (neither "
                                       u"XDG_DATA_HOME nor HOME names one); this copy does not start. Set HOME to "
                                       u"your home folder, then start Pagelark again."_s);
        return Outcome::CannotMake;
    }
    const QDeadlineTimer deadline(m_patience);
    const QDeadlineTimer grace(kListenGrace);
    const QByteArray lockPath = QFile::encodeName(m_lockPath);
    const QByteArray lockFolder = QFile::encodeName(LockFolderPath());
    std::optional<LockFileId> seen;
    QDeadlineTimer seenLongEnough;
    // The settings and the database beside the lock could not be saved either: no copy runs here.
    const auto folderCannotBeWritten = [this] {
        RuntimeExceptionPlus::DebugLog(u"The folder \""_s + LockFolderPath() +
                                       u"\" of the single-copy lock cannot be written ("_s + Reason() +
                                       u"), nor can the settings be saved there; this copy does not start. Make "
                                       u"the folder writable for this user, then start Pagelark again."_s);
        return Outcome::CannotWrite;
    };
    // A lock file that cannot be locked guards nothing, and one left by a crashed copy could never
    // be told from a held one. A copy that runs on another computer sharing the folder is seen by
    // no other means (neither its process nor its socket), so no copy runs here.
    const auto noLocks = [this] {
        RuntimeExceptionPlus::DebugLog(u"The file system of \""_s + LockFolderPath() + u"\" gives no file locks ("_s +
                                       Reason() +
                                       u"), so nothing tells whether another copy of Pagelark, on this computer or "
                                       u"on another one sharing the folder, uses these settings; this one does not "
                                       u"start. Turn file locking on for that file system (on a network home, its "
                                       u"lock service), or keep Pagelark's data on a local disk, then start "
                                       u"Pagelark again."_s);
        return Outcome::NoLocks;
    };
    // Any other reason: no copy runs where its lock, and its settings, cannot be kept.
    const auto cannotBeMade = [this, &folderCannotBeWritten](int error) {
        m_error = error;
        if (cannotWrite(error))
            return folderCannotBeWritten();
        const QString advice = DiskFull()
            ? u"Free space on the disk of \""_s + LockFolderPath() + u"\", or have the disk quota raised"_s
            : u"Make sure the folder \""_s + LockFolderPath() + u"\" can be made and its disk works"_s;
        RuntimeExceptionPlus::DebugLog(u"The single-copy lock \""_s + m_lockPath + u"\" cannot be made ("_s + Reason() +
                                       u"), nor can the settings be saved beside it; this copy does not start. "_s +
                                       advice + u", then start Pagelark again."_s);
        return Outcome::CannotMake;
    };
    bool foldersMade = false;
    for (;;) {
        m_obstacle = Obstacle::None;
        m_lockDescriptor = makeLock(lockPath);
        if (m_lockDescriptor >= 0) {
            listen();
            return Outcome::First;
        }
        const int error = errno;
        struct stat found = {};
        if (error == ENOLCK)
            return noLocks();
        if (cannotWrite(error)) {
            m_error = error;
            return folderCannotBeWritten();
        }
        if (error == ENOENT && !foldersMade) {
            // Its folder is missing (not made before, on a full disk say): made now, or told why not.
            foldersMade = true;
            const int made = makePrivateFolders(LockFolderPath());
            if (made == 0)
                continue;
            return cannotBeMade(made);
        }
        if (error != EEXIST && error != EAGAIN)
            return cannotBeMade(error);
        if (::lstat(lockPath.constData(), &found) != 0) {
            const int lookError = errno;
            if (lookError == ENOENT)
                continue; // removed meanwhile: make it again
            return cannotBeMade(lookError);
        }
        if (S_ISDIR(found.st_mode)) {
            m_obstacle = Obstacle::Folder;
        } else if (found.st_uid != ::geteuid()) {
            m_obstacle = Obstacle::AnotherUsers;
        } else if (S_ISLNK(found.st_mode) || S_ISFIFO(found.st_mode)) {
            const Removal removal = removeStrayEntry(lockFolder, lockPath, m_error);
            if (removal == Removal::Removed)
                continue;
            if (removal == Removal::CannotWrite)
                return folderCannotBeWritten();
            // Kept there (a folder we may not change): said as it is once the wait is over.
            if (deadline.hasExpired())
                m_obstacle = Obstacle::SpecialFile;
        } else if (!S_ISREG(found.st_mode)) {
            m_obstacle = Obstacle::SpecialFile;
        } else {
            if (handOver(deadline))
                return Outcome::HandedOver;
            sayWaiting();
            if (stopped())
                break;
            // Nobody answered: the holder is starting or quitting, or it is gone. A lock that no
            // living copy holds any more is removed (that fails while its holder lives). A lock
            // file seen only a moment ago may not be held yet: its maker takes it just after
            // making it.
            if (const LockFileId current(found); current != seen) {
                seen = current;
                seenLongEnough.setRemainingTime(kFreshLock);
            }
            if (grace.hasExpired() && seenLongEnough.hasExpired()) {
                const Removal removal = removeUnheld(lockPath, *seen, m_error);
                if (removal == Removal::NoLocks)
                    return noLocks();
                if (removal == Removal::CannotWrite)
                    return folderCannotBeWritten();
            }
            if (deadline.hasExpired()) {
                // Its socket may be in another private folder (started with another environment).
                RuntimeExceptionPlus::DebugLog(u"A copy holds the single-copy lock \""_s + m_lockPath +
                                               u"\" but did not answer; this one does not start."_s);
                return Outcome::NoAnswer;
            }
        }
        if (m_obstacle != Obstacle::None) {
            RuntimeExceptionPlus::DebugLog(obstacleText(m_obstacle, m_lockPath));
            return Outcome::InTheWay;
        }
        if (stopped())
            break;
        QThread::msleep(std::chrono::milliseconds(kStopCheck).count());
    }
    RuntimeExceptionPlus::DebugLog(u"Asked to end while waiting for the copy that holds the single-copy lock \""_s +
                                   m_lockPath + u"\"; this one does not start."_s);
    return Outcome::Stopped;
}

int SingleInstance::makeLock(const QByteArray &path)
{
    // O_EXCL makes a new regular file or fails, whatever is at the name (a link is not followed,
    // a FIFO not opened).
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return -1;
    if (onLockFileMade)
        onLockFileMade();
    // A start held up here may find its file taken by a later start that saw it unlocked for a
    // while, or already removed and made anew: then the lock is the file at the name, not ours.
    // Once ours is locked and named, nobody removes it until we go.
    struct stat held = {};
    struct stat named = {};
    int locked = 0;
    do
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno != EWOULDBLOCK) {
        // No locks here: the file would only keep later starts waiting for a holder that is not.
        m_error = errno;
        if (::fstat(descriptor, &held) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(held, named))
            ::unlink(path.constData());
        ::close(descriptor);
        errno = ENOLCK;
        return -1;
    }
    if (locked != 0 || ::fstat(descriptor, &held) != 0 || ::lstat(path.constData(), &named) != 0 ||
        !sameFile(held, named)) {
        ::close(descriptor);
        RuntimeExceptionPlus::DebugLog(u"The single-copy lock \""_s + m_lockPath +
                                       u"\" was taken by another start before this one locked it; it looks again."_s);
        errno = EAGAIN;
        return -1;
    }
    // Who holds it, for whoever looks (the lock itself is the flock).
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
        QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    [[maybe_unused]] const ssize_t written = ::write(descriptor, holder.constData(), size_t(holder.size()));
    return descriptor;
}

void SingleInstance::unlock()
{
    if (m_lockDescriptor < 0)
        return;
    // The name leads to our file still, as nobody removes a held lock; a user may have all the same.
    const QByteArray path = QFile::encodeName(m_lockPath);
    struct stat held = {};
    struct stat named = {};
    if (::fstat(m_lockDescriptor, &held) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(held, named))
        ::unlink(path.constData());
    ::close(m_lockDescriptor);
    m_lockDescriptor = -1;
}

bool SingleInstance::handOver(const QDeadlineTimer &deadline)
{
    const SocketAddress address(m_socketPath);
    const int descriptor = address.valid() ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    if (descriptor < 0)
        return false;
    // A local socket connects at once, or not while the copy's queue is full (then we ask again).
    QLocalSocket socket;
    if (::connect(descriptor, address.address(), address.size()) != 0 || !peerIsThisUser(descriptor) ||
        !socket.setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        return false;
    }
    socket.write(kRequest);
    QByteArray reply;
    // In short waits: a copy that does not answer must not keep a quit signal waiting.
    while (!reply.contains('\n') && reply.size() <= kMaxLine && socket.state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired() && !stopped()) {
        const qint64 left = deadline.remainingTime();
        const qint64 slice = std::chrono::milliseconds(kStopCheck).count();
        if (socket.waitForReadyRead(int(left < 0 ? slice : std::min(left, slice))))
            reply += socket.read(kMaxLine);
        else if (socket.error() == QLocalSocket::SocketTimeoutError)
            sayWaiting();
        else
            break;
    }
    return reply == kReply;
}

void SingleInstance::sayWaiting()
{
    // Once: why this start takes a while.
    if (m_waitSaid)
        return;
    m_waitSaid = true;
    RuntimeExceptionPlus::DebugLog(u"The single-copy lock \""_s + m_lockPath +
                                   u"\" is there but no copy answered yet; this start waits for one."_s);
}

bool SingleInstance::stopped() const
{
    return stopWaiting && stopWaiting();
}

QString SingleInstance::LockFolderPath() const
{
    return m_lockPath.isEmpty() ? QString() : QFileInfo(m_lockPath).path();
}

QString SingleInstance::Reason() const
{
    return m_error == 0 ? QString() : errorText(m_error);
}

bool SingleInstance::DiskFull() const
{
    return m_error == ENOSPC || m_error == EDQUOT;
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty()) {
        RuntimeExceptionPlus::DebugLog(u"Later starts cannot reach this copy: no private folder for its socket."_s);
        return false;
    }
    auto address = std::make_unique<SocketAddress>(m_socketPath);
    if (!address->valid()) {
        RuntimeExceptionPlus::DebugLog(u"Later starts cannot reach this copy: no address for \""_s + m_socketPath +
                                       u"\"."_s);
        return false;
    }
    // The lock is ours, so a socket left there is a crashed copy's.
    ::unlink(address->path());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0 || ::bind(descriptor, address->address(), address->size()) != 0 ||
        ::listen(descriptor, SOMAXCONN) != 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        RuntimeExceptionPlus::DebugLog(u"Later starts cannot reach this copy: "_s + errorText(error));
        return false;
    }
    ::chmod(address->path(), 0600);
    m_listener = new Listener(
        descriptor, std::move(address),
        [this] {
            if (onHandOver) {
                onHandOver();
                return;
            }
            const QWidget *window = BringForward();
            RuntimeExceptionPlus::DebugLog(window ? u"Pagelark was started again: \""_s +
                                                   window->windowTitle().remove(u"[*]"_s) + u"\" comes forward."_s
                                                  : u"Pagelark was started again: no window to bring forward yet."_s);
        },
        qApp);
    return true;
}

void SingleInstance::StopListening()
{
    delete m_listener.data();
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
