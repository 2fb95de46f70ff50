#include "ftp/FTPTimer.h"

#include "ftp/FTPSocket.h"

FTPTimer::FTPTimer(FTPSocket *socket)
    : mySocket(socket)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FTPTimer::Event_Action);
}

FTPTimer::~FTPTimer()
{
    mySocket = nullptr;
}

void FTPTimer::Start(double seconds)
{
    m_timer.stop();
    m_timer.setInterval(int(seconds * 1000));
    m_timer.start();
}

void FTPTimer::Stop()
{
    m_timer.stop();
}

void FTPTimer::doReset()
{
    m_timer.stop();
    m_timer.start();
}

void FTPTimer::Event_Action()
{
    m_timer.stop();
    if (!mySocket)
        return;
    // A failure inside the time-out handling is dropped: nothing is left to report it to.
    try {
        mySocket->TimesUp();
    } catch (...) {
    }
}
