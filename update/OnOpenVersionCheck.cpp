/*
 * Turns the result code of a version check into an offer, a message or silence. Finished passes
 * the code to the base class and then to Event_Finished, where 5 may open the new-version window,
 * 0 gives an up-to-date note and other codes an error. The window and the test for a running
 * update are reached through two handlers that checks share, so they must be set before a result
 * comes in. Once a result is handled, its time is recorded and a check made by Start deletes
 * itself.
 */
#include "update/OnOpenVersionCheck.h"

#include "app/FileCommands.h"
#include "app/Preferences.h"
#include "framework/Alerts.h"
#include "framework/Date.h"
#include "update/CheckVersionStrings.h"
#include "update/UpdateInstaller.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

bool OnOpenVersionCheck::DoForceUpdateOnCheck = false;

OnOpenVersionCheck::OnOpenVersionCheck(QObject *parent)
    : MacPADVersionCheckSocket(parent)
{
}

OnOpenVersionCheck::~OnOpenVersionCheck() = default;

OnOpenVersionCheck::NewVersionHandler &OnOpenVersionCheck::NewVersionWindow()
{
    // Built on the first call, so it can be set before any check exists; it stays empty, and tests
    // as false, until then.
    static NewVersionHandler handler;
    return handler;
}

std::function<bool(bool)> &OnOpenVersionCheck::UpdateUnderWay()
{
    static std::function<bool(bool)> handler;
    return handler;
}

QPointer<OnOpenVersionCheck> OnOpenVersionCheck::Start(const QString &feedURL, const QString &currentVersion,
                                                       bool quiet)
{
    auto *check = new OnOpenVersionCheck;
    check->SurpressMessages = quiet;
    check->AlwaysCheckForNewVersion = !quiet;
    check->m_selfOwned = true;
    check->m_runningVersion = currentVersion;
    // Taken before the request starts, with the flags above already set for whenever the result
    // comes; the caller's pointer turns null once the check has deleted itself.
    QPointer<OnOpenVersionCheck> guard(check);
    check->CheckVersion(feedURL, currentVersion);
    return guard;
}

// With an http .zip, an https .dmg and an https .zip in that order, the first pass returns 2; the
// .dmg at 1 would win only without that last .zip.
int OnOpenVersionCheck::ChooseDownload(const QStringList &urls)
{
    const auto firstWith = [&urls](const QString &extension) {
        for (int i = 0; i < urls.size(); ++i) {
            const QUrl url(urls[i].trimmed());
            if (url.isValid() && url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 &&
                url.path().endsWith(extension, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    };
    const int zip = firstWith(u".zip"_s);
    return zip >= 0 ? zip : firstWith(u".dmg"_s);
}

void OnOpenVersionCheck::Finished(int code)
{
    MacPADVersionCheckSocket::Finished(code);
    Event_Finished(code);
}

void OnOpenVersionCheck::Event_Finished(int code)
{
    const QString running = m_runningVersion.isEmpty() ? pCurrentVersion : m_runningVersion;
    if (code == 5) {
        if (QThread::currentThread() != thread()) {
            // Returning here skips the record and the deletion below, so the check is still there
            // when the timer fires in its own thread.
            QTimer::singleShot(100, this, [this] { callFinishedSuccess(); });
            return;
        }
        // The key holds the version, so skipping 2.1 does not silence 2.2.
        const bool skipped = Preferences::BooleanValue(u"SkipVersion-"_s + NewVersion(), false);
        if (!UpdateInstaller::InstalledThisRun().isEmpty()) {
            // An update installed in this run waits for the relaunch; nothing more is offered before.
            if (!SurpressMessages)
                UpdateInstaller::TellInstalledThisRun();
        } else if (UpdateUnderWay() && UpdateUnderWay()(!SurpressMessages)) {
            // The download of a new version runs already: it goes on, not offered from the start.
        } else if (!skipped || AlwaysCheckForNewVersion) {
            // One index picks both address and signature, which keeps them paired; the window is
            // called even when it is -1.
            const int index = ChooseDownload(pDownloadURLs);
            if (NewVersionWindow())
                NewVersionWindow()(NewVersion(), ReleaseNotes(), ProductPageURL(), DownloadURL(index),
                                   DownloadSignature(index), DoForceUpdateOnCheck);
        }
    } else if (code == 0) {
        if (!SurpressMessages)
            Alerts::Inform(CheckVersionStrings::kYourUpTodate(),
                           CheckVersionStrings::kUsingLatestVersion().replace(
                               u"^0"_s, UpdateInstaller::DisplayName() + u' ' + running),
                           AlertIcon::Note);
    } else if (!SurpressMessages) {
        // What happened, when the network told; the advice on the connection only where it may help.
        const QString happened = ClosableHTTPSocket::ErrorText(SocketError());
        // This general advice stays unless a case below replaces it or puts the network's error
        // before it.
        QString explanation = CheckVersionStrings::kErrorCheckingForUpdateMsg();
        // An answer too large is no fault of the connection: the server sent more than a feed.
        if (SocketError() == kAnswerTooLarge)
            explanation = CheckVersionStrings::kFeedTooLarge().replace(
                u"^0"_s, FileCommands::FormatFileSize(double(MaximumSize())));
        else if (ClosableHTTPSocket::IsSecurityError(SocketError()))
            explanation = happened;
        else if (!happened.isEmpty())
            explanation = happened + u' ' + explanation;
        Alerts::Inform(CheckVersionStrings::kErrorCheckingForUpdate(), explanation);
    }
    // Failed and skipped checks count too.
    recordCheck();
    // Deferred, because the check's own methods are still running.
    if (m_selfOwned)
        deleteLater();
}

void OnOpenVersionCheck::recordCheck()
{
    Preferences::SetDoubleValue(u"Last_Update_Check"_s, Date::NowTotalSeconds());
}
