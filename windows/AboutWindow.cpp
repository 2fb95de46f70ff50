#include "windows/AboutWindow.h"

#include "app/ui/MenuHandlers.h"
#include "controls/cAppIcon.h"
#include "framework/ui/WindowKeys.h"
#include "windows/CreditsMarkup.h"
#include "windows/MakerLinks.h"
#include "windows/SecondaryWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>

using namespace Qt::StringLiterals;

// A QPointer clears itself when the window is deleted, so after a close Instance makes a new
// window instead of returning a dangling pointer.
QPointer<AboutWindow> AboutWindow::s_instance;

AboutWindow *AboutWindow::Instance()
{
    if (!s_instance)
        s_instance = new AboutWindow();
    return s_instance;
}

AboutWindow *AboutWindow::Existing()
{
    return s_instance;
}

AboutWindow::AboutWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFixedSize(284, 365);
    WindowKeys::CloseOnEscape(this);

    EditAppCredits = new QTextEdit(this);
    EditAppCredits->setGeometry(0, 132, 284, 136);
    EditAppCredits->setAcceptRichText(false);
    EditAppCredits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditAppCredits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    AppIconCanvas = new cAppIcon(this);
    // Centred: 110 + 64 + 110 gives the width of 284, as 20 + 244 + 20 does for the labels.
    AppIconCanvas->setGeometry(110, 8, 64, 64);

    StatAppName = new QLabel(QGuiApplication::applicationDisplayName(), this);
    StatAppName->setGeometry(20, 84, 244, 24);
    QFont bold = StatAppName->font();
    bold.setBold(true);
    bold.setPointSize(14);
    StatAppName->setFont(bold);
    StatAppName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    StatAppVersion = new QLabel(tr("Version ") + QCoreApplication::applicationVersion(), this);
    StatAppVersion->setGeometry(20, 112, 244, 14);
    QFont small = StatAppVersion->font();
    small.setPointSize(10);
    StatAppVersion->setFont(small);
    StatAppVersion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    StatAppCopyright = new QLabel(kAppCopyright(), this);
    StatAppCopyright->setGeometry(20, 280, 244, 42);
    StatAppCopyright->setFont(small);
    StatAppCopyright->setWordWrap(true);
    StatAppCopyright->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    MenuHandlers::AddMenuHandler(
        u"FileClose"_s, [this] { return _FileClose_Action(); }, this);
    MenuHandlers::AddMenuHandler(
        u"FileCloseWindow"_s, [this] { return _FileCloseWindow_Action(); }, this);
}

AboutWindow::~AboutWindow()
{
    // The handlers registered in the constructor capture this, so they must be gone before the
    // object is.
    MenuHandlers::RemoveMenuHandlers(this);
}

QString AboutWindow::kAppCredits()
{
    // The context is given by hand, so translations must be filed under AboutWinConstants, not
    // under the class name that tr would use.
    return QCoreApplication::translate("AboutWinConstants", "Pagelark is made by Kestrane Software ") +
        MakerLinks::WebSite() + u"\n\n"_s + QCoreApplication::translate("AboutWinConstants", "Twitter Updates") +
        u'\n' + MakerLinks::TwitterAddress() + u"\n\n"_s +
        QCoreApplication::translate("AboutWinConstants", "Facebook Updates") + u'\n' + MakerLinks::FacebookAddress() +
        u' ';
}

QString AboutWindow::kAppCopyright()
{
    return QCoreApplication::translate("AboutWinConstants",
                                       "Copyright \u00A9 Kestrane Software.\nAll rights reserved.");
}

void AboutWindow::Show(bool withCredits)
{
    m_useCredits = withCredits;
    // The size must be set before centring, because CenterOnScreen works from the window's current
    // rectangle.
    SetupWindow();
    // A window already on screen stays where the user put it.
    if (!isVisible())
        SecondaryWindows::CenterOnScreen(this);
    show();
    raise();
    activateWindow();
}

void AboutWindow::SetupWindow()
{
    if (m_useCredits) {
        SetCreditsFieldText(kAppCredits(), true);
        StatAppCopyright->move(20, 280);
        EditAppCredits->show();
        setFixedSize(284, 326);
    } else {
        EditAppCredits->hide();
        StatAppCopyright->move(20, 132);
        setFixedSize(284, 200);
    }
}

void AboutWindow::SetCreditsFieldText(const QString &text, bool applyStyles)
{
    CreditsMarkup::SetText(*EditAppCredits->document(), text, applyStyles);
    EditAppCredits->moveCursor(QTextCursor::Start);
    EditAppCredits->ensureCursorVisible();
}

bool AboutWindow::_FileClose_Action()
{
    close();
    return false;
}

bool AboutWindow::_FileCloseWindow_Action()
{
    close();
    return false;
}
