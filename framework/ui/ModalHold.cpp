#include "framework/ui/ModalHold.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ModalHold {

namespace {

// Whether the shown `modal` keeps input from `window`, as Qt decides it: a window-modal one from
// the windows it is attached to, an application-modal one from every window but the modal ones
// shown over it and its own.
bool Holds(const QWidget *modal, const QWindow *window)
{
    const QWindow *own = modal->windowHandle();
    if (!window || !own || !modal->isVisible() || window == own || modal->windowModality() == Qt::NonModal)
        return false;
    for (const QWindow *above = window; above; above = above->transientParent())
        if (above == own)
            return false;
    for (const QWindow *behind = own->transientParent(); behind; behind = behind->transientParent())
        if (behind == window)
            return true;
    return modal->windowModality() == Qt::ApplicationModal && window->modality() == Qt::NonModal &&
        window->type() != Qt::Popup && window->type() != Qt::ToolTip;
}

} // namespace

void KeepActive(QWidget *modal)
{
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, modal, [modal](QWindow *focused) {
        if (!Holds(modal, focused))
            return;
        // Once the window manager is done activating the window clicked.
        QTimer::singleShot(0, modal, [modal] {
            if (modal->isVisible())
                BringForward(modal);
        });
    });
}

QWidget *HeldBy(const QWidget *window)
{
    const QWindow *handle = window ? window->window()->windowHandle() : nullptr;
    if (!handle || !window->isVisible())
        return nullptr;
    // The one shown last answers first.
    QWidget *holding = QApplication::activeModalWidget();
    if (holding && Holds(holding, handle))
        return holding;
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (Holds(candidate, handle))
            return candidate;
    return nullptr;
}

void BringForward(QWidget *modal)
{
    modal->raise();
    modal->activateWindow();
}

} // namespace ModalHold
