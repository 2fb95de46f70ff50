#pragma once

#include "framework/Localized.h"
#include "update/MacPADVersionCheckSocket.h"

#include <QPointer>

// Texts of the check kept for translations; the messages it shows come from CheckVersionStrings.
namespace OnOpenVersionCheckTexts {
PAGELARK_TEXT("OnOpenVersionCheck", kDisable, "Disable")
PAGELARK_TEXT("OnOpenVersionCheck", kNewVersion, "A New Version Is Available")
PAGELARK_TEXT("OnOpenVersionCheck", kNewVersionMsg,
              "A new version is now available for you to download. Click the More Info button to be taken to the "
              "download page to learn more about what the latest update has to offer.")
PAGELARK_TEXT("OnOpenVersionCheck", kMoreInfo, "More Info")
PAGELARK_TEXT("OnOpenVersionCheck", kRemindLater, "Remind Later")
PAGELARK_TEXT("OnOpenVersionCheck", kNoNewVersion, "You are using the latest version")
PAGELARK_TEXT("OnOpenVersionCheck", kNoNewVersionExpl, "This version of ^0 is the latest version available.")
} // namespace OnOpenVersionCheckTexts

// The version check as the application uses it: turns the result into what the user sees (the
// new-version window, an "up to date" or an error message), honours a skipped version and records
// when the check finished. A check keeps itself alive until its result has been handled.
class OnOpenVersionCheck : public MacPADVersionCheckSocket
{
    Q_OBJECT
public:
    explicit OnOpenVersionCheck(QObject *parent = nullptr);
    ~OnOpenVersionCheck() override;

    bool ShowOnNoUpdate = false;
    bool SurpressMessages = false;
    bool AlwaysCheckForNewVersion = false;

    // Starts a check that lives until its result has been handled; quiet = the start-up check
    // (no messages), otherwise a manual one (messages, skipped versions offered again).
    static QPointer<OnOpenVersionCheck> Start(const QString &feedURL, const QString &currentVersion, bool quiet);

    // The new-version window: version, release notes, product page, download address, its
    // signature, force. Set by the windows; a check without it offers nothing.
    using NewVersionHandler =
        std::function<void(const QString &, const QString &, const QString &, const QString &, const QString &, bool)>;
    static NewVersionHandler &NewVersionWindow();
    // Whether an update is being downloaded or installed now; when the argument is true it also
    // tells the user so. Set by the windows; then nothing is offered again.
    static std::function<bool(bool tell)> &UpdateUnderWay();
    // Whether the new-version window forces the update (nothing sets it).
    static bool DoForceUpdateOnCheck;

    // The index of the address to offer: the first https ".zip" download, else the first ".dmg",
    // judged by the address's path; -1 when none fits.
    static int ChooseDownload(const QStringList &urls);
    QStringList DownloadURLs() const { return pDownloadURLs; }

    void Finished(int code) override;

private:
    void Event_Finished(int code);
    void recordCheck();

    QString m_runningVersion;
    bool m_selfOwned = false;
};
