#include "controls/WindowMenuItem.h"

#include "app/ui/MenuBar1.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

WindowMenuItem::WindowMenuItem(QWidget *window)
    : mWindow(window)
{
    QMenu *menu = WindowMenu();
    if (!menu)
        throw NilObjectException(u"WindowMenuItem: no Window menu"_s);
    setParent(menu);
    setText(window ? window->windowTitle() : QString());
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
    if (!mWindow || !mWindow->isVisible()) {
        if (auto *menu = qobject_cast<QMenu *>(parent()))
            menu->removeAction(this);
        deleteLater();
        return false;
    }
    setText(mWindow->windowTitle());
    setEnabled(true);
    setChecked(QApplication::activeWindow() == mWindow);
    return true;
}
