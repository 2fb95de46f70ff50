#include "app/ui/App.h"

#include "app/FileCommands.h"
#include "app/ui/AppQuit.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "app/ui/QuitSignals.h"
#include "app/ui/Resources.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/kCommonStrings.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "sitedb/DBGlobals.h"
#include "update/UpdateInstaller.h"

#include <QIcon>
#include <QStandardPaths>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
App *g_app = nullptr;

// An earlier run that ended mid-update (killed, crashed) left its unpacking beside the
// installation and its download in the temporary folder.
void removeUpdateLeftovers()
{
    try {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        UpdateInstaller::RemoveLeftovers(FileCommands::getAppFile(),
                                         cache.isEmpty() ? QString() : cache + u"/Pagelark"_s);
    } catch (const RuntimeException &) {
        // Without /proc the installation is not known: nothing beside it is touched.
    }
}

QString lockInTheWayExplanation(const SingleInstance &instance)
{
    const QString path = instance.LockPath();
    switch (instance.WhatIsInTheWay()) {
    case SingleInstance::Obstacle::Folder:
        return Text::ReplacePlaceholders(kCommonStrings::kLockFolderInTheWayExpl(), { path });
    case SingleInstance::Obstacle::AnotherUsers:
        return Text::ReplacePlaceholders(kCommonStrings::kLockOfAnotherUserExpl(), { path });
    case SingleInstance::Obstacle::SpecialFile:
    case SingleInstance::Obstacle::None:
        break;
    }
    return Text::ReplacePlaceholders(kCommonStrings::kLockSpecialFileInTheWayExpl(), { path });
}

QString lockNotMadeExplanation(const SingleInstance &instance)
{
    const QString folder = instance.LockFolderPath();
    if (folder.isEmpty())
        return kCommonStrings::kNoSettingsFolderExpl();
    return Text::ReplacePlaceholders(instance.DiskFull() ? kCommonStrings::kSettingsDiskFullExpl()
                                                         : kCommonStrings::kLockNotMadeExpl(),
                                     { folder, instance.Reason() });
}
} // namespace

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    g_app = this;
    setApplicationName(u"Pagelark"_s);
    setApplicationDisplayName(u"Pagelark"_s);
    setApplicationVersion(QStringLiteral(PAGELARK_VERSION));
    setDesktopFileName(u"pagelark"_s);
    setWindowIcon(QIcon(Resources::GetResourceFolder().Child(u"AppIcon@2x.png"_s).Path()));
    EventGuard::SetUnhandledHandler([this](std::exception_ptr error) { Event_UnhandledException(error); });
    // The menu bar exists before any window, with the application's handlers bound by name.
    MenuBar1::Instance();
    _ApplicationAddMenuHandlers();
}

App::~App()
{
    EventGuard::SetUnhandledHandler({});
    MenuHandlers::Clear();
    delete MenuBar1::Existing();
    // The database closes after the settings file was saved (Event_Close).
    DBGlobals::MyDB.reset();
    if (g_app == this)
        g_app = nullptr;
}

App *App::Instance()
{
    return g_app;
}

int App::Run()
{
    // Before the settings or the database are touched: the copy that runs writes its whole settings
    // file at quit, and would undo what this one saved.
    m_instance = std::make_unique<SingleInstance>();
    // No event loop runs while it waits for the running copy: it looks for the quit signal itself.
    m_instance->stopWaiting = [] { return QuitSignals::Received(); };
    switch (m_instance->Begin()) {
    case SingleInstance::Outcome::HandedOver:
        return EXIT_SUCCESS;
    case SingleInstance::Outcome::Stopped:
        return EXIT_FAILURE;
    case SingleInstance::Outcome::CannotWrite:
        Alerts::Inform(kCommonStrings::kSettingsFolderNotWritable(),
                       Text::ReplacePlaceholders(kCommonStrings::kSettingsFolderNotWritableExpl(),
                                                 { m_instance->LockFolderPath(), m_instance->Reason() }),
                       AlertIcon::Stop);
        return EXIT_FAILURE;
    case SingleInstance::Outcome::NoLocks:
        Alerts::Inform(kCommonStrings::kLockInTheWay(),
                       Text::ReplacePlaceholders(kCommonStrings::kNoFileLocksExpl(),
                                                 { m_instance->LockFolderPath(), m_instance->Reason() }),
                       AlertIcon::Stop);
        return EXIT_FAILURE;
    case SingleInstance::Outcome::CannotMake:
        Alerts::Inform(kCommonStrings::kSettingsFolderNotWritable(), lockNotMadeExplanation(*m_instance),
                       AlertIcon::Stop);
        return EXIT_FAILURE;
    case SingleInstance::Outcome::NoAnswer:
        Alerts::Inform(kCommonStrings::kAlreadyRunning(), kCommonStrings::kAlreadyRunningExpl(), AlertIcon::Stop);
        return EXIT_FAILURE;
    case SingleInstance::Outcome::InTheWay:
        Alerts::Inform(kCommonStrings::kLockInTheWay(), lockInTheWayExplanation(*m_instance), AlertIcon::Stop);
        return EXIT_FAILURE;
    case SingleInstance::Outcome::First:
        break;
    }
    // Only the copy that runs: another one handed over to may be in the middle of an update.
    removeUpdateLeftovers();
    const bool started = Event_Open();
    int code = 0;
    // A quit signal during the open step (an alert was up) ends the program here.
    if (started && !AppQuit::Forced()) {
        if (Hooks().makeMainWindow)
            EventGuard::Run([] { Hooks().makeMainWindow(); });
        code = exec();
    }
    // The quit may start an installed update, which must not hand over to this copy.
    m_instance->StopListening();
    Event_Close();
    return code;
}

bool App::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Event_UnhandledException(std::current_exception());
        return false;
    }
}
