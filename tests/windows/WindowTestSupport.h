#pragma once

#include "tests/ftp/WaitFor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// WaitFor with the longer wait that windows under a loaded machine may need.
template<typename Predicate> bool WaitUntil(Predicate done, int milliseconds = 10000)
{
    return WaitFor(done, milliseconds);
}

// The visible window of type T, or null.
template<typename T> T *VisibleWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Makes `window` the active one and, from `start`, presses Tab on the focused control until
// `target` has the focus, as a user reaches a control with the keyboard. False when it never does.
inline bool TabTo(QWidget *window, QWidget *start, QWidget *target)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    start->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return false;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Once a window of type T shows (from inside a modal run that the test starts next), acts on it as a
// user would. When none shows within the time, the test fails (unless the window is not `required`)
// and the modal windows are hidden, so that the test never blocks. A test that ends before either
// happens deletes the returned timer.
template<typename T> QTimer *WhenShown(std::function<void(T *)> act, int milliseconds = 10000, bool required = true)
{
    auto *timer = new QTimer();
    auto deadline = QDeadlineTimer(milliseconds);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, deadline, required] {
        if (T *window = VisibleWindow<T>()) {
            timer->stop();
            timer->deleteLater();
            act(window);
            return;
        }
        if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            if (required)
                ADD_FAILURE() << "the window did not show";
            for (int i = 0; i < 5; ++i) {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->hide();
            }
        }
    });
    timer->start();
    return timer;
}
