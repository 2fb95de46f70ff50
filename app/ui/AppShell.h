#pragma once

#include "framework/FolderItem.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>

class RuntimeException;

// What the application object does besides being the QApplication: the open and close steps, the
// handling of exceptions that no handler takes, the application's menu commands and its services.
// Kept apart from App so that it can run inside any QApplication (tests).
class AppShell
{
public:
    AppShell() = default;
    virtual ~AppShell() = default;
    Q_DISABLE_COPY(AppShell)

    // The windows of other parts of the program, reached through these hooks. A hook left empty
    // means that window is not part of this build yet, and the step that would show it is skipped.
    struct Windows
    {
        std::function<void(const RuntimeException &, const QString &)> reportIssue; // WNDReportIssue.askToSend
        std::function<void()> firstLaunch; // WNDFirstLaunch.ShowModal
        std::function<void(const QString &, const QString &)> startUpdateCheck; // OnOpenVersionCheck, quiet
        std::function<void()> makeMainWindow; // WNDMain
        std::function<void()> about; // AboutWindow.Show(False)
        std::function<void()> preferences; // WNDPreferences.Show
    };
    static Windows &Hooks();

    // The open step: preferences, data folder, database, first launch, update check, the About
    // item's text. False when start-up asked to quit (alerts A to C).
    bool Event_Open();
    // The application became active: nothing to do.
    void Event_Activate() { }
    // The quit step: saves the settings, then launches an installed update.
    void Event_Close();
    bool Event_UnhandledException(const std::exception_ptr &error);

    bool _HelpAboutPagelark_Action();
    bool _HelpPagelarkHelp_Action();
    bool _HelpMoreSEOSoftware_Action();
    bool _HelpPreferences_Action();
    bool _HelpPagelarkVideo_Action();
    bool _HelpStepbyStepSEOVideoCourse_Action();
    bool _WindowGatherWindows_Action();
    // Binds the handlers above to their menu items by name.
    void _ApplicationAddMenuHandlers();

    QString ApplicationIdentifier() const;
    void ShowHelpManual();
    void ShowInWeb(const QString &url, const QString &message);
    bool OKToDownloadUpdate(const QString &version) const;
    QString LongVersion() const;
    static QDateTime BuildDate();

    // The data folder the open step chose (Tagwright's when that exists); nil before.
    const FolderItem &DataFolder() const { return m_dataFolder; }
    bool QuitDuringStartup() const { return m_quitDuringStartup; }

    // Due when the last check never ran or ran more than six days before now (not in the future).
    static bool UpdateCheckIsDue(double lastCheck, double now);
    static constexpr double kUpdateInterval = 518400;
    static QString UpdateFeedAddress();

    FolderItem ourUpdateFile;
    bool DoForceUpdateOnCheck = false;

    // Opens a web address or a file with the desktop; when nothing can open it (no browser, no
    // PDF viewer) the user is told, and false comes back.
    static bool OpenOrTell(const QString &urlOrPath, QObject *parent = nullptr);
    // The file name of the running program, as the missing-manual text names it.
    static QString ExecutableName();

protected:
    // Opens a web address or a file with the desktop (tests replace it).
    virtual void OpenWithDesktop(const QString &urlOrPath);

private:
    void quitDuringStartup(const QString &message, const QString &explanation);

    FolderItem m_dataFolder;
    bool m_quitDuringStartup = false;
};
