#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class FTPSocket;

// The control connection's inactivity timer: fires once when no traffic passed for the time-out.
class FTPTimer : public QObject
{
    Q_OBJECT
public:
    explicit FTPTimer(FTPSocket *socket);
    ~FTPTimer() override;

    void Start(double seconds);
    void Stop();
    void doReset();
    void ClearSocket() { mySocket = nullptr; }
    bool IsActive() const { return m_timer.isActive(); }

protected:
    void Event_Action();

private:
    QPointer<FTPSocket> mySocket;
    QTimer m_timer;
};
