/*
 * Offers a newer version and decides what a click on its install button leads to. The update check
 * fills the window through NewVersion, which for a zip also asks UpdateInstaller whether the
 * running installation may be replaced. That answer comes later through answered, so a click made
 * before it is parked and carried on from there. A click that gets through hands the stored
 * addresses and signature to WNDDownloadUpdate, and this window closes. Where the installation
 * can't be replaced, the user is offered the product page with the reason instead.
 */
#include "update/ui/WNDCheckNew.h"

#include "app/Preferences.h"
#include "app/ui/MenuHandlers.h"
#include "controls/cAppIconAnySize.h"
#include "framework/Alerts.h"
#include "framework/Text.h"
#include "update/CheckVersionStrings.h"
#include "update/UpdateInstaller.h"
#include "update/ui/UpdateUI.h"
#include "update/ui/WNDDownloadUpdate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Becomes null by itself when the closed window is deleted, so the next Instance call makes a new
// window instead of returning a dangling pointer.
QPointer<WNDCheckNew> g_window;
} // namespace

// The window is shown before it holds an offer: the caller has to follow with NewVersion, as the
// buttons work on the version and addresses stored there.
WNDCheckNew *WNDCheckNew::Instance()
{
    if (!g_window) {
        g_window = new WNDCheckNew;
        g_window->show();
    }
    return g_window;
}

WNDCheckNew *WNDCheckNew::Existing()
{
    return g_window;
}

WNDCheckNew::WNDCheckNew(QWidget *parent)
    : WindowMenuWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(CheckVersionStrings::kSoftwareUpdate());
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) &
                   ~Qt::WindowMinimizeButtonHint);
    setMinimumSize(563, 350);
    resize(563, 350);

    Canvas1 = new cAppIconAnySize(this);
    Canvas1->setFixedSize(64, 64);
    StaticText1 =
        new QLabel(CheckVersionStrings::kNewVersionAvailable().replace(u"^0"_s, UpdateInstaller::DisplayName()), this);
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);
    // A busy indicator beside the heading, which nothing shows.
    ProgressIndicator = new QProgressBar(this);
    ProgressIndicator->setRange(0, 0);
    ProgressIndicator->setFixedSize(25, 18);
    ProgressIndicator->setTextVisible(false);
    ProgressIndicator->hide();
    // Only ^1, the running version, is filled in here; ^0 stays in the label's text as the mark
    // that NewVersion looks for.
    TxtINfo =
        new QLabel(CheckVersionStrings::kWhichVersion().replace(u"^1"_s, UpdateUI::Hooks().runningVersion()), this);
    TxtINfo->setWordWrap(true);
    auto *s1 = new QLabel(CheckVersionStrings::kReleaseNotes(), this);
    s1->setFont(bold);
    EditField1 = new QPlainTextEdit(this);
    EditField1->setReadOnly(true);
    Label1 = new QLabel(CheckVersionStrings::kNoDataLoss(), this);
    Label1->setStyleSheet(u"color: rgb(255, 0, 0);"_s);
    // Said only once it is known that the update replaces this copy; its place is kept meanwhile.
    QSizePolicy keepPlace = Label1->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    Label1->setSizePolicy(keepPlace);
    Label1->hide();
    PBSkipThisVersion = new QPushButton(CheckVersionStrings::kSkipThisVersion(), this);
    PBRemindMeLater = new QPushButton(CheckVersionStrings::kRemindMeLater(), this);
    PBGetUpdate = new QPushButton(CheckVersionStrings::kInstallUpdate(), this);
    PBGetUpdate->setDefault(true);
    PBGetUpdate->setAutoDefault(true);

    auto *text = new QVBoxLayout;
    auto *heading = new QHBoxLayout;
    heading->addWidget(StaticText1, 1);
    heading->addWidget(ProgressIndicator);
    text->addLayout(heading);
    text->addWidget(TxtINfo);
    text->addSpacing(4);
    text->addWidget(s1);
    text->addWidget(EditField1, 1);
    text->addWidget(Label1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PBSkipThisVersion);
    buttons->addStretch(1);
    buttons->addWidget(PBRemindMeLater);
    buttons->addWidget(PBGetUpdate);
    text->addLayout(buttons);
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(20, 14, 20, 14);
    top->setSpacing(20);
    auto *iconColumn = new QVBoxLayout;
    iconColumn->addWidget(Canvas1);
    iconColumn->addStretch(1);
    top->addLayout(iconColumn);
    top->addLayout(text, 1);

    connect(PBGetUpdate, &QPushButton::clicked, this, [this] { PBGetUpdate_Action(); });
    connect(PBRemindMeLater, &QPushButton::clicked, this, [this] { PBRemindMeLater_Action(); });
    connect(PBSkipThisVersion, &QPushButton::clicked, this, [this] { PBSkipThisVersion_Action(); });
    const auto closeWindow = [this] {
        close();
        return true;
    };
    MenuHandlers::AddMenuHandler(u"FileCloseWindow"_s, closeWindow, this);
    MenuHandlers::AddMenuHandler(u"FileClose"_s, closeWindow, this);
}

// May be called again while the window is open: the new offer overwrites the stored one, and a
// click still waiting for its answer then goes on with the new addresses. m_replaceable is kept,
// since it concerns the installation and not the version offered.
void WNDCheckNew::NewVersion(const QString &version, const QString &releaseNotes, const QString &moreInfoURL,
                             const QString &downloadURL, const QString &signature, bool force)
{
    pNewVersion = version;
    QString info = TxtINfo->text();
    const qsizetype at = info.indexOf(u"^0"_s);
    if (at >= 0)
        info.replace(at, 2, UpdateInstaller::DisplayName() + u' ' + version);
    else // a second offer while the window is open
        info = Text::ReplacePlaceholders(
            CheckVersionStrings::kWhichVersion(),
            { UpdateInstaller::DisplayName() + u' ' + version, UpdateUI::Hooks().runningVersion() });
    TxtINfo->setText(info);
    if (force) {
        PBRemindMeLater->hide();
        PBSkipThisVersion->hide();
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    EditField1->setPlainText(releaseNotes);
    pDownloadURL = downloadURL;
    pMoreInfo = moreInfoURL;
    m_signature = signature;
    if (offersZip())
        askReplaceable();
    // Holds the promise back until an empty reason has come, and also when this run has already
    // installed an update, as a click then only tells the user so. The optional is tested before
    // it is read, because the answer may still be missing.
    Label1->setVisible(offersZip() && m_replaceable && m_replaceable->isEmpty() &&
                       UpdateInstaller::InstalledThisRun().isEmpty());
}

// Looks at the path alone, so a query can't decide: "/app.ZIP?x=1" counts as a zip,
// "/get?f=app.zip" does not.
bool WNDCheckNew::offersZip() const
{
    return !pDownloadURL.isEmpty() && QUrl(pDownloadURL).path().endsWith(u".zip"_s, Qt::CaseInsensitive);
}

void WNDCheckNew::askReplaceable()
{
    // One question is enough for the window's life: m_asking covers the time until the answer,
    // m_replaceable the time after it, even when the answer is an empty string.
    if (m_asking || m_replaceable)
        return;
    // The package managers answer through the event loop, so the window goes on while they take
    // their time; closing it drops the question.
    m_asking = true;
    UpdateInstaller::AskReplaceable(UpdateUI::Hooks().installation(), this,
                                    [this](const QString &reason) { answered(reason); });
}

void WNDCheckNew::answered(const QString &reason)
{
    m_asking = false;
    m_replaceable = reason;
    Label1->setVisible(offersZip() && reason.isEmpty() && UpdateInstaller::InstalledThisRun().isEmpty());
    if (!m_clickWaits)
        return;
    // Cleared before going on, so that one waiting click leads to one download or one alert.
    m_clickWaits = false;
    PBGetUpdate->setEnabled(true);
    goOn(reason);
}

void WNDCheckNew::goOn(const QString &reason)
{
    if (reason.isEmpty()) {
        startDownload();
        return;
    }
    // An installation that the user cannot replace is not downloaded for; the reason says why.
    WNDDownloadUpdate::AskDownloadOnline(pMoreInfo, reason);
    close();
}

// Closes the window whether or not the hook agrees to the download; a refusal simply ends the
// offer.
void WNDCheckNew::startDownload()
{
    if (UpdateUI::Hooks().okToDownloadUpdate(pNewVersion))
        WNDDownloadUpdate::Instance()->GetFile(pDownloadURL, pMoreInfo, m_signature, pNewVersion);
    close();
}

void WNDCheckNew::PBGetUpdate_Action()
{
    // Offered before an install of this run ended: that one waits for the relaunch.
    if (UpdateInstaller::TellInstalledThisRun(this)) {
        close();
        return;
    }
    // Offered again while the download runs: it goes on, and is not started from zero.
    if (WNDDownloadUpdate::TellUnderWay(true, this)) {
        close();
        return;
    }
    // Said with the folder's path, at each click: the window stays for the user to try again.
    QString unwritable;
    if (WNDDownloadUpdate::DownloadFolder(unwritable).IsNil()) {
        WNDDownloadUpdate::AskDownloadOnline(pMoreInfo, unwritable);
        return;
    }
    if (pDownloadURL.isEmpty()) {
        UpdateUI::Hooks().openInBrowser(pMoreInfo);
        close();
        return;
    }
    // Whether the installation can be replaced matters only for a zip, which gets unpacked and
    // installed; other downloads start without asking.
    if (!offersZip()) {
        startDownload();
        return;
    }
    // Tests whether an answer has come, not whether it is favourable: an empty string is an answer
    // too, and goOn tells the two apart.
    if (m_replaceable) {
        goOn(*m_replaceable);
        return;
    }
    // The answer is still on its way: the click goes on when it comes, and cannot be made twice.
    PBGetUpdate->setEnabled(false);
    // Set before asking: if the question from NewVersion is still under way, askReplaceable
    // returns at once and answered finds the click by this flag.
    m_clickWaits = true;
    askReplaceable();
}

// Stores nothing, so this version isn't marked as skipped.
void WNDCheckNew::PBRemindMeLater_Action()
{
    close();
}

void WNDCheckNew::PBSkipThisVersion_Action()
{
    // The key carries the version, for example "SkipVersion-2.1", so skipping one version doesn't
    // silence the next.
    Preferences::SetBooleanValue(u"SkipVersion-"_s + pNewVersion, true);
    close();
}
