#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QDeadlineTimer;
class QObject;
class QWidget;

// One running copy per settings file: each copy writes its whole settings file at quit, so two at
// once would undo each other's changes. The first start holds a lock beside the settings file, a
// place that only the settings folder decides (not the environment), and listens on a local socket
// in a private folder; a later start asks it to come forward and ends before it reads the settings
// or opens the database, and one that cannot reach it ends all the same.
class SingleInstance
{
public:
    enum class Outcome {
        First, // this copy holds the lock and listens
        HandedOver, // the running copy came forward; this one ends
        NoAnswer, // a running copy holds the lock but does not answer (or cannot be reached)
        InTheWay, // something that is not this user's lock file is at its place; this copy does not start
        // The lock's folder cannot be written (nor the settings beside it); no copy starts on it.
        CannotWrite,
        // Its file system gives no locks, so nothing tells whether another copy, perhaps on another
        // computer that shares the folder, runs; no copy starts on it.
        NoLocks,
        Stopped, // asked to end (a quit signal) while it waited for the running copy
        // The lock cannot be made in its folder for another reason (a full disk or quota, a failing
        // disk, no folder at all); the settings could not be saved there either, so no copy starts.
        CannotMake,
    };
    // What is at the lock's place when it is InTheWay. Only a link or a FIFO of this user's is
    // removed there, as a lock no copy holds; the rest is left for the user to move.
    enum class Obstacle {
        None,
        Folder,
        SpecialFile, // a socket or a device, or a link or a FIFO that cannot be removed
        AnotherUsers, // a lock file (or link, or FIFO) of another user's
    };

    // The lock in `lockFolder`, and the socket named after `key` in `socketFolder` (none when
    // empty: this copy cannot be reached). `patience` bounds how long a later start waits for the
    // running copy (which may be starting or quitting).
    explicit SingleInstance(const QString &lockFolder = LockFolder(), const QString &socketFolder = Folder(),
                            const QString &key = Key(), std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~SingleInstance();
    Q_DISABLE_COPY(SingleInstance)

    // With the application object made: takes the lock and listens, or hands over.
    Outcome Begin();
    // Stops answering later starts (before the quit launches an installed update, which must
    // not hand over to this copy); the lock is kept until the object goes.
    void StopListening();

    // What the first copy does when a later start hands over; BringForward by default.
    std::function<void()> onHandOver;
    // Runs between making the lock file and locking it, where a start may be held up (by heavy
    // swapping, say); for the tests.
    std::function<void()> onLockFileMade;
    // Asked again and again while a start waits for the running copy; true ends the wait (Stopped).
    std::function<bool()> stopWaiting;

    // The folder of the settings file (made, 0700, when missing), without reading the settings;
    // where it would be when it cannot be made (Begin says why), empty only without a data folder.
    static QString LockFolder();
    // The socket's private folder below $XDG_RUNTIME_DIR, or below the cache folder when that is
    // unset or not the user's own, or else "pagelark-<uid>" in /tmp; empty when none will do.
    static QString Folder();
    // A name for this user's settings and data folders, for the socket: copies with other folders
    // do not meet.
    static QString Key();
    // Raises and activates the window the user works in (a modal dialog, else the main window);
    // the window brought forward, or null.
    static QWidget *BringForward();

    QString LockPath() const { return m_lockPath; }
    QString SocketPath() const { return m_socketPath; }
    Obstacle WhatIsInTheWay() const { return m_obstacle; }
    QString LockFolderPath() const;
    // The system's word for why the lock could not be made or removed (CannotWrite, NoLocks,
    // CannotMake); empty when there is no folder for it at all.
    QString Reason() const;
    // The lock could not be made for want of room: the disk is full or the user's quota used up.
    bool DiskFull() const;

private:
    // Makes the lock file and locks it: its descriptor, or -1 with errno set (EEXIST when
    // something is at its place, EAGAIN when another start took the file before it was locked,
    // ENOLCK when the file system gives no locks: then the file is gone again and m_error says why).
    int makeLock(const QByteArray &path);
    void unlock();
    bool listen();
    // Asks the copy behind the socket to come forward; true when it said it does.
    bool handOver(const QDeadlineTimer &deadline);
    void sayWaiting();
    bool stopped() const;

    QString m_lockPath;
    QString m_socketPath;
    std::chrono::milliseconds m_patience;
    int m_lockDescriptor = -1;
    Obstacle m_obstacle = Obstacle::None;
    int m_error = 0;
    bool m_waitSaid = false;
    QPointer<QObject> m_listener;
};
