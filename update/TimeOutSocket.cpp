/*
 * Puts up to three time limits on an HTTP GET: for connecting, for each wait between pieces of the
 * answer, and for the whole request. Get arms the deadline and the connect time-out; Connected
 * drops the latter and starts the transfer timer, which DataArrived restarts. Whichever limit runs
 * out leads to mTimeOut, which disconnects and raises TimedOut.
 */
#include "update/TimeOutSocket.h"

TimeOut::TimeOut(TimeOutSocket *socket, int milliseconds)
    : MySock(socket)
{
    setSingleShot(true);
    setInterval(milliseconds);
    connect(this, &QTimer::timeout, this, &TimeOut::Action);
    start();
}

TimeOut::~TimeOut()
{
    MySock = nullptr;
    stop();
}

void TimeOut::Action()
{
    TimeOutSocket *socket = MySock;
    if (!socket)
        return;
    MySock = nullptr;
    socket->Disconnect();
    socket->mTimeOut();
}

TimeOutSocket::TimeOutSocket(QObject *parent)
    : ClosableHTTPSocket(parent)
{
    m_transferTimer.setSingleShot(true);
    connect(&m_transferTimer, &QTimer::timeout, this, &TimeOutSocket::transferStalled);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &TimeOutSocket::transferStalled);
}

TimeOutSocket::~TimeOutSocket() = default;

void TimeOutSocket::releaseTimer()
{
    // Released later: a handler of TimedOut may start the next request from inside the timer's action.
    if (TimeOut *timer = MyTimer.release()) {
        timer->MySock = nullptr;
        timer->stop();
        timer->deleteLater();
    }
}

void TimeOutSocket::Get(const QString &url, const FolderItem &file, int timeOutMilliseconds)
{
    m_transferTimer.stop();
    m_deadlineTimer.stop();
    releaseTimer();
    // Started before connecting, so that time counts too: with a deadline of 60000 ms, a
    // connection made after 10000 leaves 50000 for the answer.
    if (m_deadline > 0)
        m_deadlineTimer.start(m_deadline);
    if (timeOutMilliseconds > 0)
        MyTimer = std::make_unique<TimeOut>(this, timeOutMilliseconds);
    if (file.IsNil())
        ClosableHTTPSocket::Get(url);
    else
        ClosableHTTPSocket::Get(url, file);
}

void TimeOutSocket::mTimeOut()
{
    // Stopped before TimedOut, whose handler may call Get again; stopping them afterwards would
    // end the new request's deadline.
    m_transferTimer.stop();
    m_deadlineTimer.stop();
    if (WillBeDestroyed())
        return;
    Disconnect();
    TimedOut();
}

void TimeOutSocket::TimedOut()
{
    if (onTimedOut)
        onTimedOut();
}

void TimeOutSocket::Connected()
{
    // Must come before DataArrived, which starts the transfer timer only once MyTimer is empty.
    releaseTimer();
    DataArrived();
    ClosableHTTPSocket::Connected();
}

void TimeOutSocket::Error(int code)
{
    releaseTimer();
    m_transferTimer.stop();
    m_deadlineTimer.stop();
    ClosableHTTPSocket::Error(code);
}

void TimeOutSocket::DataArrived()
{
    // The connect time-out is released by Connected; from then on the transfer time-out runs.
    if (!MyTimer && m_transferTimeOut > 0)
        m_transferTimer.start(m_transferTimeOut);
}

void TimeOutSocket::transferStalled()
{
    // A timer may still fire after its request has ended; that is no time-out.
    if (!RequestRunning())
        return;
    mTimeOut();
}
