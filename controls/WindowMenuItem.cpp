/*
 * Ties a menu entry to a window through a guarded pointer that turns null when the window is
 * destroyed. The constructor hangs the entry in the menu, and each EnableMenu call then refreshes
 * or retires it.
 */
#include "controls/WindowMenuItem.h"

#include "app/ui/MenuBar1.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// A title shows as it is: an "&" in it is no access key.
QString entryText(const QWidget *window)
{
    return window ? window->windowTitle().replace(u'&', u"&&"_s) : QString();
}
} // namespace

WindowMenuItem::WindowMenuItem(QWidget *window)
    : mWindow(window)
{
    QMenu *menu = WindowMenu();
    if (!menu)
        throw NilObjectException(u"WindowMenuItem: no Window menu"_s);
    // The menu now owns the entry, and EnableMenu finds the menu again through parent().
    setParent(menu);
    setText(entryText(window));
    setCheckable(true);
    menu->addAction(this);
    connect(this, &QAction::triggered, this, [this] {
        EventGuard::Run([this] {
            if (mWindow) {
                mWindow->showNormal();
                mWindow->raise();
                mWindow->activateWindow();
            }
        });
    });
}

bool WindowMenuItem::EnableMenu()
{
    // A merely hidden window also loses its entry, and showing it again does not bring the entry
    // back.
    if (!mWindow || !mWindow->isVisible()) {
        if (auto *menu = qobject_cast<QMenu *>(parent()))
            menu->removeAction(this);
        // Deletion waits for the event loop, so the entry is still valid while its caller
        // finishes.
        deleteLater();
        return false;
    }
    setText(entryText(mWindow));
    setEnabled(true);
    setChecked(QApplication::activeWindow() == mWindow);
    return true;
}
