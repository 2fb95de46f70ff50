/*
 * Keeps one main window around the site list, built and shown on demand. Its place and size come
 * from the preferences and go back there when it is closed. An accepted close also ends the event
 * loop.
 */
#include "app/ui/StandInMainWindow.h"

#include "app/Preferences.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "site/ui/cSiteList.h"

#include <QApplication>
#include <QCloseEvent>

using namespace Qt::StringLiterals;

namespace {
QPointer<StandInMainWindow> &instance()
{
    // A QPointer turns null when the window is deleted, so the next Instance() builds a new one
    // instead of returning a dangling pointer.
    static QPointer<StandInMainWindow> window;
    return window;
}
} // namespace

StandInMainWindow *StandInMainWindow::Instance()
{
    if (!instance()) {
        instance() = new StandInMainWindow();
        instance()->show();
    }
    return instance();
}

void StandInMainWindow::Release()
{
    delete instance();
}

StandInMainWindow::StandInMainWindow()
{
    setWindowTitle(u"Pagelark"_s);
    setMenuBar(MenuBar1::Instance());
    m_list = new cSiteList(this);
    m_list->SetHierarchical(true);
    m_list->SetColumnCount(1);
    m_list->SetHasHeading(false);
    m_list->SetDefaultRowHeight(36);
    m_list->UseGradient = true;
    m_list->EnableDragFeedback = false;
    m_list->SetScrollBarHorizontal(false);
    m_list->onCollapseRow = [this](int) { m_list->SetListIndex(-1); };
    setCentralWidget(m_list);
    setGeometry(Preferences::IntegerValue(u"Main_Left"_s, 100), Preferences::IntegerValue(u"Main_Top"_s, 100),
                Preferences::IntegerValue(u"Main_Width"_s, 360), Preferences::IntegerValue(u"Main_Height"_s, 560));
    MenuHandlers::AddMenuHandler(
        u"FileOpen"_s,
        [this] {
            m_list->AddNewWebsite();
            return true;
        },
        this);
}

void StandInMainWindow::closeEvent(QCloseEvent *event)
{
    // geometry() leaves out the window frame, as setGeometry() in the constructor does, so the
    // saved and the restored numbers mean the same rectangle.
    const QRect bounds = geometry();
    Preferences::SetIntegerValue(u"Main_Left"_s, bounds.left());
    Preferences::SetIntegerValue(u"Main_Top"_s, bounds.top());
    Preferences::SetIntegerValue(u"Main_Width"_s, bounds.width());
    Preferences::SetIntegerValue(u"Main_Height"_s, bounds.height());
    QMainWindow::closeEvent(event);
    // Tested after the base class has had the event, which may be refused; the bounds are saved
    // either way.
    if (event->isAccepted())
        QCoreApplication::quit();
}
