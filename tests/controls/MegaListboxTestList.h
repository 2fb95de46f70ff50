/*
 * Gives the list tests a list they can steer, together with helpers that send mouse and key events
 * to a widget. The overridden clock and activity methods return public fields, so tests depend
 * neither on real time nor on which window is active. The helpers use sendEvent, which delivers
 * before it returns, so a test can check the effect on its next line.
 */
#pragma once

#include "controls/MegaListbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QStringList>

// A list whose clock, window activity and protected state the tests control and read, and which logs its
// selection events.
class MegaListboxTestList : public MegaListbox
{
public:
    explicit MegaListboxTestList(QWidget *parent = nullptr)
        : MegaListbox(parent)
    {
    }

    // Moves only when a test adds to it, so clicks without a step in between happen at the same
    // instant.
    qint64 ticks = 1000;
    bool windowActive = true;
    QStringList log;

    // Takes over three handlers. A test that later sets its own onLastSelectedRow loses the "Last"
    // entries unless it logs them itself.
    void logSelectionEvents()
    {
        onLastSelectedRow = [this](int previous) {
            log << QStringLiteral("Last(%1)").arg(previous);
            return vetoNext;
        };
        onSelectionChanged = [this](int row) { log << QStringLiteral("Sel(%1)").arg(row); };
        onChange = [this] { log << QStringLiteral("Change"); };
    }
    // Read each time the handler runs, so a test can switch the veto on and off between changes.
    bool vetoNext = false;

    int oldSelCount() const { return OldSelCount; }
    const QString &typeBuffer() const { return mTypeBuffer; }
    // Calls the focus handlers directly, without moving the real keyboard focus.
    void setFocusFlag(bool value) { value ? Event_GotFocus() : Event_LostFocus(); }

protected:
    qint64 CurrentTicks() const override { return ticks; }
    bool IsWindowActive() const override { return windowActive; }
};

// Input sent straight to a widget, as the window system would deliver it.
namespace ListInput {

inline void click(QWidget *widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &press);
    // The buttons argument is the state after the event, so it is empty here although the left
    // button caused the release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &release);
}

// The double-click event takes the place of a second press, so the widget sees press, release,
// double click, release.
inline void doubleClick(QWidget *widget, QPoint at)
{
    click(widget, at);
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent second(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &second);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Returns whether the press was accepted; the release does not affect the answer. A new event
// starts out accepted, so false means that it was ignored.
inline bool key(QWidget *widget, int key, const QString &text = QString(),
                Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
    return press.isAccepted();
}

// Qt's key codes for letters are those of the capitals, so 'a' is sent as key 0x41 with the text
// "a".
inline bool typed(QWidget *widget, QChar c, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return key(widget, QChar(c).toUpper().unicode(), QString(c), modifiers);
}

} // namespace ListInput
