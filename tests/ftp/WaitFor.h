#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

// Runs the event loop until `done` holds or the time runs out; every wait in these tests is bounded.
template<typename Predicate> bool WaitFor(Predicate done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}
