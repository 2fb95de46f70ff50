#include "app/ui/AppShell.h"

#include "app/FileCommands.h"
#include "app/Preferences.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/ui/MakerSite.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "app/ui/Resources.h"
#include "app/ui/kCommonStrings.h"
#include "controls/WindowMenuManager.h"
#include "framework/Alerts.h"
#include "framework/Date.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "sitedb/DBGlobals.h"
#include <QCoreApplication>
#include <QGuiApplication>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString twoLineEnds()
{
    return Text::EndOfLine + Text::EndOfLine;
}

// The exception as the error report wants it: our own kinds as they are, anything else wrapped.
void reportException(const std::exception_ptr &error, const std::function<void(const RuntimeException &)> &report)
{
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeException &e) {
        report(e);
    } catch (const std::exception &e) {
        report(RuntimeException(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        report(RuntimeException(u"Unknown exception"_s));
    }
}

} // namespace

void AppShell::quitDuringStartup(const QString &message, const QString &explanation)
{
    Alerts::Inform(message, explanation, AlertIcon::Stop);
    m_quitDuringStartup = true;
}

AppShell::Windows &AppShell::Hooks()
{
    static Windows windows;
    return windows;
}

bool AppShell::Event_Open()
{
    // 1. The settings. Load reports an unreadable file itself; anything else it raises goes to the
    // error report, and start-up goes on with the defaults.
    try {
        Preferences::Load();
    } catch (...) {
        Preferences::TestSetup();
        Event_UnhandledException(std::current_exception());
    }

    // 2. The settings store.
    DBGlobals::MyDB = std::make_unique<iwebDb>();

    // 3. The data folder under $XDG_DATA_HOME.
    const QString alertA = kCommonStrings::kUnableToCreateDatabase();
    const QString alertAExplanation = kCommonStrings::kUnableToMakeDatabaseMSG();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A fresh account may not have the folder yet; the desktop makes it on first use.
    if (!dataHome.isEmpty())
        QDir().mkpath(dataHome);
    const FolderItem support = dataHome.isEmpty() ? FolderItem() : FolderItem(dataHome);
    if (!FileCommands::FileIsOK(support)) {
        quitDuringStartup(alertA, alertAExplanation);
        return false;
    }
    FolderItem folder = support.Child(u"Tagwright"_s);
    if (!folder.Exists())
        folder = support.Child(u"Pagelark"_s);
    if (!folder.Exists()) {
        folder.CreateAsFolder();
        if (folder.LastErrorCode() != 0) {
            quitDuringStartup(
                alertA, alertAExplanation + twoLineEnds() + FileCommands::GetFileSystemError(folder.LastErrorCode()));
            return false;
        }
    }
    if (!FileCommands::FileIsOK(folder)) {
        quitDuringStartup(alertA, alertAExplanation);
        return false;
    }
    m_dataFolder = folder;

    // 4. The database.
    DBGlobals::MyDB->NewDB(u"Pagelark"_s, folder);
    if (DBGlobals::MyDB->LastErrorCode != 0) {
        // A new store that could not be made was removed and reported by the store itself, and is
        // made again at the next start: there is no file for the user to delete.
        if (!DBGlobals::MyDB->GetNewDBRef().Exists()) {
            m_quitDuringStartup = true;
            return false;
        }
        quitDuringStartup(u"There was an error while opening your database file."_s,
                          u"Please delete the file located at "_s + FileCommands::GetLongAbsolutePathWithSlash(folder) +
                              twoLineEnds() + u"Pagelark will now quit."_s);
        return false;
    }

    // 5. The first launch.
    if (!Preferences::BooleanValue(u"Asked_For_Email"_s, false) && Hooks().firstLaunch)
        Hooks().firstLaunch();

    // 6. The update check, in the background and quietly.
    const double lastCheck = Preferences::DoubleValue(u"Last_Update_Check"_s, 0);
    if (UpdateCheckIsDue(lastCheck, Date::NowTotalSeconds()) && Preferences::BooleanValue(u"Check_Version"_s, true) &&
        Hooks().startUpdateCheck)
        Hooks().startUpdateCheck(UpdateFeedAddress(), LongVersion());

    // 7. The Help menu names the product as it is now called.
    if (QAction *about = HelpAboutPagelark())
        about->setText(QCoreApplication::translate("App", "&About Pagelark"));
    if (MenuBar1 *bar = MenuBar1::Existing()) {
        if (QAction *help = bar->FindItem(u"HelpPagelarkHelp"_s))
            help->setText(QCoreApplication::translate("App", "Pagelark &Help..."));
        if (QAction *video = bar->FindItem(u"HelpPagelarkVideo"_s))
            video->setText(QCoreApplication::translate("App", "Pagelark &Video Tutorials..."));
    }
    return true;
}

bool AppShell::UpdateCheckIsDue(double lastCheck, double now)
{
    return lastCheck == 0 || lastCheck < now - kUpdateInterval;
}

QString AppShell::UpdateFeedAddress()
{
    // "Update_Feed_Site" (for example "https://updates.example:8443") moves the feed elsewhere.
    QString site = Preferences::StringValue(u"Update_Feed_Site"_s, QString()).trimmed();
    while (site.endsWith(u'/'))
        site.chop(1);
    return site.isEmpty() ? MakerSite::Page(u"/pads/pagelark.plist"_s) : site + u"/pads/pagelark.plist"_s;
}

void AppShell::Event_Close()
{
    // Nothing may stop the quit: a settings file that cannot be written is logged and reported
    // (after a quit signal the report goes to the log only).
    QString failure;
    try {
        Preferences::Save();
    } catch (const RuntimeException &error) {
        failure = error.Message();
        RuntimeExceptionPlus::DebugLog(u"The settings could not be saved at quit: "_s + failure + error.Trail());
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
        RuntimeExceptionPlus::DebugLog(u"The settings could not be saved at quit: "_s + failure);
    }
    if (!failure.isEmpty())
        Alerts::Inform(kCommonStrings::kSettingsNotSaved(), failure, AlertIcon::Stop);
    if (!FileCommands::FileIsOK(ourUpdateFile))
        return;
    // An installed update is a program to start; anything else opens as the desktop would.
    if (QFileInfo(ourUpdateFile.Path()).isExecutable() && !ourUpdateFile.IsFolder())
        QProcess::startDetached(ourUpdateFile.Path(), {});
    else
        OpenWithDesktop(ourUpdateFile.Path());
}

bool AppShell::Event_UnhandledException(const std::exception_ptr &error)
{
    RuntimeExceptionPlus::DebugLog(u"Unhandled exception: "_s + EventGuard::Describe(error));
    reportException(error, [](const RuntimeException &e) {
        if (Hooks().reportIssue) {
            Hooks().reportIssue(e, u"Unknown Source"_s);
            return;
        }
        // Until the Report Issue window is part of the build, the user still hears of it.
        Alerts::Inform(QCoreApplication::translate("App", "An unexpected error occurred."),
                       e.TypeName() + u": "_s + e.Message() + Text::EndOfLine + e.Trail(), AlertIcon::Stop);
    });
    return true;
}

void AppShell::_ApplicationAddMenuHandlers()
{
    const auto bind = [this](const QString &name, bool (AppShell::*handler)()) {
        MenuHandlers::AddMenuHandler(name, [this, handler] { return (this->*handler)(); });
    };
    bind(u"HelpAboutPagelark"_s, &AppShell::_HelpAboutPagelark_Action);
    bind(u"HelpPagelarkHelp"_s, &AppShell::_HelpPagelarkHelp_Action);
    bind(u"HelpMoreSEOSoftware"_s, &AppShell::_HelpMoreSEOSoftware_Action);
    bind(u"HelpPreferences"_s, &AppShell::_HelpPreferences_Action);
    bind(u"HelpPagelarkVideo"_s, &AppShell::_HelpPagelarkVideo_Action);
    bind(u"HelpStepbyStepSEOVideoCourse"_s, &AppShell::_HelpStepbyStepSEOVideoCourse_Action);
    bind(u"WindowGatherWindows"_s, &AppShell::_WindowGatherWindows_Action);
}

bool AppShell::_HelpAboutPagelark_Action()
{
    if (Hooks().about)
        Hooks().about();
    return true;
}

bool AppShell::_HelpPagelarkHelp_Action()
{
    ShowHelpManual();
    return true;
}

bool AppShell::_HelpMoreSEOSoftware_Action()
{
    OpenWithDesktop(MakerSite::Page(u"/products.php"_s));
    return true;
}

bool AppShell::_HelpPreferences_Action()
{
    if (Hooks().preferences)
        Hooks().preferences();
    return true;
}

bool AppShell::_HelpPagelarkVideo_Action()
{
    OpenWithDesktop(MakerSite::Page(u"/blog/2011/09/15/pagelark-instructions/"_s,
                                    u"utm_source=pagelark&utm_medium=helpmenu&utm_campaign=freevideos"_s));
    return true;
}

bool AppShell::_HelpStepbyStepSEOVideoCourse_Action()
{
    OpenWithDesktop(
        MakerSite::Page(u"/educate.php"_s, u"utm_source=pagelark&utm_medium=helpbutton&utm_campaign=pagelarkvideo"_s));
    return true;
}

bool AppShell::_WindowGatherWindows_Action()
{
    WindowMenuManager::GatherWindows();
    return true;
}

QString AppShell::ApplicationIdentifier() const
{
    return Preferences::ApplicationIdentifier();
}

void AppShell::ShowHelpManual()
{
    const FolderItem guide = Resources::GetResourceFolder().Child(u"Kestrane Pagelark User Guide.pdf"_s);
    if (FileCommands::FileIsOK(guide)) {
        OpenWithDesktop(guide.Path());
        return;
    }
    Alerts::Inform(kCommonStrings::kCantFindHelp(),
                   Text::ReplacePlaceholders(kCommonStrings::kCantFindHelpExpl(), { ExecutableName() }));
}

void AppShell::ShowInWeb(const QString &url, const QString &message)
{
    const QString text = message.isEmpty() ? kCommonStrings::kOpenInWebMsg() : message;
    AlertRequest request;
    request.message = kCommonStrings::kOpenInWeb();
    request.explanation = Text::Replace(text, u"^0"_s, url);
    request.icon = AlertIcon::Question;
    request.actionCaption = QCoreApplication::translate("App", "Yes");
    request.cancelCaption = QCoreApplication::translate("App", "No");
    request.showCancel = true;
    if (Alerts::Current().Show(request) == AlertButton::Action)
        OpenWithDesktop(url);
}

bool AppShell::OKToDownloadUpdate(const QString &) const
{
    return true;
}

QString AppShell::LongVersion() const
{
    return QCoreApplication::applicationVersion();
}

QDateTime AppShell::BuildDate()
{
    return QDateTime::fromString(QStringLiteral(__DATE__ " " __TIME__).simplified(), u"MMM d yyyy HH:mm:ss"_s);
}

void AppShell::OpenWithDesktop(const QString &urlOrPath)
{
    OpenOrTell(urlOrPath);
}

bool AppShell::OpenOrTell(const QString &urlOrPath, QObject *parent)
{
    const QUrl url = urlOrPath.startsWith(u'/') ? QUrl::fromLocalFile(urlOrPath) : QUrl(urlOrPath);
    if (QDesktopServices::openUrl(url))
        return true;
    // Without a browser or PDF viewer the desktop only prints a line to stderr: say it here.
    RuntimeExceptionPlus::DebugLog(u"Could not open \""_s + urlOrPath + u"\"."_s);
    Alerts::Inform(kCommonStrings::kCantOpen(),
                   Text::ReplacePlaceholders(kCommonStrings::kCantOpenExpl(), { urlOrPath }), AlertIcon::Caution,
                   parent);
    return false;
}

QString AppShell::ExecutableName()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return name.isEmpty() ? QGuiApplication::applicationDisplayName() : name;
}
