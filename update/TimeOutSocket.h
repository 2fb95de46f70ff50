#pragma once

#include "update/ClosableHTTPSocket.h"

#include <QTimer>

#include <memory>

class TimeOutSocket;

// The single-shot time-out of one request; it holds its socket only while it runs.
class TimeOut : public QTimer
{
    Q_OBJECT
public:
    TimeOut(TimeOutSocket *socket, int milliseconds);
    ~TimeOut() override;

    TimeOutSocket *MySock = nullptr;

private:
    void Action();
};

// An HTTP socket with a connect time-out per request (TimedOut when no connection was made in time),
// a transfer time-out, so that a server that connects and then stops sending cannot hang a request,
// and an optional deadline for the whole request, so that one that trickles cannot either.
class TimeOutSocket : public ClosableHTTPSocket
{
    Q_OBJECT
public:
    static constexpr int kDefaultTransferTimeOut = 30000;

    explicit TimeOutSocket(QObject *parent = nullptr);
    ~TimeOutSocket() override;

    // Starts a GET (into `file` unless it is nil) with a connect time-out; <= 0 means none.
    virtual void Get(const QString &url, const FolderItem &file, int timeOutMilliseconds);
    using ClosableHTTPSocket::Get;
    virtual void mTimeOut();

    // Once connected, the longest wait for the next piece of the answer; <= 0 means no limit.
    void SetTransferTimeOut(int milliseconds) { m_transferTimeOut = milliseconds; }
    int TransferTimeOut() const { return m_transferTimeOut; }
    // The longest a whole request may take, from Get to its last byte (TimedOut after it); <= 0 means
    // no limit, the default. It holds however slowly the server keeps sending.
    void SetDeadline(int milliseconds) { m_deadline = milliseconds; }
    int Deadline() const { return m_deadline; }
    bool TimeOutRunning() const { return bool(MyTimer); }

    std::unique_ptr<TimeOut> MyTimer;

    // Events.
    virtual void TimedOut();
    void Connected() override;
    void Error(int code) override;

    std::function<void()> onTimedOut;

protected:
    void DataArrived() override;

private:
    void transferStalled();
    void releaseTimer();

    QTimer m_transferTimer;
    QTimer m_deadlineTimer;
    int m_transferTimeOut = kDefaultTransferTimeOut;
    int m_deadline = 0;
};
