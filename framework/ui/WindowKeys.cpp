/*
 * Closes a window on the cancel key through an event filter installed on the window itself.
 */
#include "framework/ui/WindowKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>
#include <QWidget>

namespace WindowKeys {

namespace {

class EscapeFilter : public QObject
{
public:
    explicit EscapeFilter(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
    }

protected:
    // Returning true keeps the handled key from the window's own handler; everything else passes
    // through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key no control used reaches the window itself.
        if (watched == m_window && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
            m_window->close();
            return true;
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

void CloseOnEscape(QWidget *window)
{
    // The window owns the filter as its child, so the two go together.
    if (window)
        window->installEventFilter(new EscapeFilter(window));
}

} // namespace WindowKeys
