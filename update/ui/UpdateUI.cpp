#include "update/ui/UpdateUI.h"

#include "app/FileCommands.h"
#include "app/ui/App.h"
#include "app/ui/AppQuit.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "framework/RuntimeException.h"
#include "update/CheckVersionStrings.h"
#include "update/OnOpenVersionCheck.h"
#include "update/ui/WNDCheckNew.h"
#include "update/ui/WNDDownloadUpdate.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace UpdateUI {

Services &Hooks()
{
    static Services services {
        [](const QString &address) {
            // The address comes from the feed: only a web page is opened, never a file or another scheme.
            const QUrl url(address);
            if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ||
                url.scheme().compare(u"http"_s, Qt::CaseInsensitive) == 0)
                QDesktopServices::openUrl(url);
        },
        [] { return FileCommands::getAppFile(); },
        [] { return QCoreApplication::applicationVersion(); },
        [](const QString &version) { return App::Instance() ? App::Instance()->OKToDownloadUpdate(version) : true; },
        [](const FolderItem &program) {
            if (App::Instance())
                App::Instance()->ourUpdateFile = program;
        },
        [] { AppQuit::Request(); },
    };
    return services;
}

void CheckNow()
{
    OnOpenVersionCheck::Start(AppShell::UpdateFeedAddress(), Hooks().runningVersion(), false);
}

void Install()
{
    // The installation is fixed here, at start, before an update can move the running copy away.
    try {
        FileCommands::getAppFile();
    } catch (const RuntimeException &) {
        // Without /proc the installation cannot be found, now or later; asking for it says so then.
    }
    App::Hooks().startUpdateCheck = [](const QString &feed, const QString &version) {
        OnOpenVersionCheck::Start(feed, version, true);
    };
    OnOpenVersionCheck::UpdateUnderWay() = [](bool tell) { return WNDDownloadUpdate::TellUnderWay(tell); };
    OnOpenVersionCheck::NewVersionWindow() = [](const QString &version, const QString &notes, const QString &page,
                                                const QString &download, const QString &signature, bool force) {
        WNDCheckNew::Instance()->NewVersion(version, notes, page, download, signature, force);
    };
    if (QAction *item = MenuBar1::Existing() ? MenuBar1::Existing()->FindItem(u"HelpCheckForUpdate"_s) : nullptr)
        item->setText(CheckVersionStrings::kCheckForUpdate());
    MenuHandlers::AddMenuHandler(u"HelpCheckForUpdate"_s, [] {
        CheckNow();
        return true;
    });
}

} // namespace UpdateUI
