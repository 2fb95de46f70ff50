/*
 * Connects a dialog to the Window menu. The constructor registers handlers for the two menu
 * commands and the destructor removes them. The first show runs the opening step, which adds the
 * menu entry before calling Open(); an accepted close rearms it. The base Open and EnableMenuItems
 * only call the matching callback, so an override that skips them silences it.
 */
#include "controls/WindowMenuWindow.h"

#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "controls/WindowMenuManager.h"
#include "framework/EventGuard.h"

#include <QAction>
#include <QCloseEvent>

using namespace Qt::StringLiterals;

WindowMenuWindow::WindowMenuWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowMinimizeButtonHint);
    MenuHandlers::AddMenuHandler(
        u"WindowMinimize"_s, [this] { return _WindowMinimize_Action(); }, this);
    MenuHandlers::AddMenuHandler(
        u"WindowZoom"_s, [this] { return _WindowZoom_Action(); }, this);
}

WindowMenuWindow::~WindowMenuWindow()
{
    // The handlers capture this, so they must not outlive the window.
    MenuHandlers::RemoveMenuHandlers(this);
}

void WindowMenuWindow::Open()
{
    if (onOpen)
        onOpen();
}

void WindowMenuWindow::EnableMenuItems()
{
    if (onEnableMenuItems)
        onEnableMenuItems();
}

void WindowMenuWindow::Event_EnableMenuItems()
{
    // Runs before the window's own step, which can therefore change the result.
    WindowMenuManager::EnableMinimizeAndZoom(this);
    EnableMenuItems();
}

void WindowMenuWindow::Event_Open()
{
    WindowMenuManager::Add(this);
    Open();
}

bool WindowMenuWindow::_WindowMinimize_Action()
{
    WindowMenuManager::Minimize(this);
    return true;
}

bool WindowMenuWindow::_WindowZoom_Action()
{
    WindowMenuManager::Zoom(this);
    return true;
}

void WindowMenuWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    // Set before the opening step, so a show event nested inside Open() adds no second entry.
    m_opened = true;
    EventGuard::Run([this] { Event_Open(); });
}

void WindowMenuWindow::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // Shown again later, the window lists itself again; its old entry goes at the next menu update.
    if (event->isAccepted())
        m_opened = false;
}
