/*
 * Shows a small dialog that offers two ways to deliver an exported site: upload it to a server, or
 * reveal its folder in the file manager. One window exists at a time, and ShowMe gives it the
 * folder before it appears. The toolbar picks a page of the stack, and the Next button reads the
 * current page to decide what to start. Both ways end by closing the dialog, which also deletes
 * it.
 */
#include "publish/ui/WNDFinished.h"

#include "app/FileCommands.h"
#include "app/ui/GeneralAppMethods.h"
#include "app/ui/MakerSite.h"
#include "app/ui/Resources.h"
#include "controls/LinkText.h"
#include "publish/ui/WNDFTPUpload.h"
#include "publish/ui/cPrefsToolbar.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

// A QPointer turns null when the closed window is deleted, so the next Instance() builds a fresh
// one instead of returning a dangling pointer.
QPointer<WNDFinished> theWindow;

// `smaller` points below the window's font.
QLabel *Label(QWidget *parent, const QString &text, QRect place, int smaller = 0, bool bold = false, bool wrap = false)
{
    // The parent owns the label, so callers may drop the returned pointer. Positions are fixed,
    // and text longer than its rectangle is cut off.
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    QFont font = label->font();
    if (smaller)
        font.setPointSizeF(font.pointSizeF() - smaller);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

WNDFinished *WNDFinished::Instance()
{
    if (!theWindow)
        theWindow = new WNDFinished();
    return theWindow;
}

// Null when no window is open; unlike Instance(), it creates nothing.
WNDFinished *WNDFinished::Existing()
{
    return theWindow;
}

WNDFinished::WNDFinished(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A short title naming the task: this window has a title bar of its own, where a sentence is cut.
    setWindowTitle(tr("Publish"));
    setFixedSize(439, 242);

    cPrefsToolbar1 = new cPrefsToolbar(this);
    PagePanel1 = new QStackedWidget(this);
    // The pages fill the band from 71 to 198, just above the buttons at 202. Page coordinates
    // start at the top of this band, not of the window.
    PagePanel1->setGeometry(0, 71, 439, 127);

    // Made without a parent; addWidget below hands its ownership to the stack.
    auto *server = new QWidget;
    Label(server, tr("Upload your website to your FTP server"), QRect(13, 9, 334, 20));
    auto *bulb = new QLabel(server);
    bulb->setGeometry(13, 37, 32, 32);
    bulb->setPixmap(QPixmap::fromImage(Resources::GetPNGPicture(u"light-bulb.png"_s))
                        .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Label(server, tr("Want faster more search engine friendly hosting?"), QRect(55, 34, 364, 20), 0, true);
    Label(server,
          tr("Kestrane Software offers the most reliable web hosting for iWeb users. Get faster, more search "
             "engine friendly web hosting with Kestrane Web Hosting."),
          QRect(55, 55, 364, 44), 1, false, true);
    auto *link = new LinkText(tr("Click here to Upgrade your web hosting today!"), server);
    link->setGeometry(55, 99, 358, 20);
    link->sURL(MakerSite::Page(u"/webhosting.php"_s,
                               u"utm_source=pagelark&utm_medium=finishwindow&utm_campaign=webhosting"_s));
    // Added first, so it is page 0. The toolbar items and PBNext_Action rely on this order: 0
    // uploads, 1 reveals the folder.
    PagePanel1->addWidget(server);

    auto *folder = new QWidget;
    Label(folder,
          tr("Your changes have been applied to your exported site folder. Click next to reveal your site folder "
             "in the file manager. ") +
              u"\n\n"_s +
              tr("You can then publish it using any FTP client or open it in Pressling to make it load faster "
                 "for your visitors."),
          QRect(13, 9, 406, 96), 0, false, true);
    PagePanel1->addWidget(folder);

    PBCancel = new QPushButton(tr("Close"), this);
    PBCancel->setGeometry(250, 202, 80, 24);
    PBNext = new QPushButton(tr("Next"), this);
    PBNext->setGeometry(342, 202, 80, 24);
    PBNext->setDefault(true);
    PBNext->setAutoDefault(true);
    connect(PBCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(PBNext, &QPushButton::clicked, this, [this] { PBNext_Action(); });

    // Runs once both pages exist, because it selects page 0.
    cPrefsToolbar1_Open();
    cPrefsToolbar1->onItemSelected = [this](int index, const QString &, bool) {
        PagePanel1->setCurrentIndex(index == 1 ? 1 : 0);
    };
}

// Pictures and the first caption depend on the screen's scaling, but both branches must add the
// server item before the folder item, to match the page indexes.
void WNDFinished::cPrefsToolbar1_Open()
{
    if (GeneralAppMethods::ScalingFactor(this) > 1) {
        cPrefsToolbar1->AddItem(tr("Publish to Server"), Resources::GetPNGPicture(u"idisk64.png"_s));
        cPrefsToolbar1->AddItem(tr("Publish to Folder"), Resources::GetPNGPicture(u"harddrive.png"_s));
    } else {
        cPrefsToolbar1->AddItem(tr("Publish to FTP"), Resources::GetPNGPicture(u"upload32.png"_s));
        cPrefsToolbar1->AddItem(
            tr("Publish to Folder"),
            Resources::GetPNGPicture(u"folder.png"_s).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    PagePanel1->setCurrentIndex(0);
}

void WNDFinished::ShowMe(const FolderItem &siteFolder, QWidget *)
{
    // Replaces the folder of a window that is already open, so Next acts on the latest site.
    myFolder = siteFolder;
    // The upload window waits for the answer to an alert: that answer comes first, not another publish.
    if (WNDFTPUpload *upload = WNDFTPUpload::Existing(); upload && upload->BringAlertForward()) {
        close();
        return;
    }
    if (!FileCommands::FileIsOK(siteFolder)) {
        // Closing also disposes of a window that Instance() has just built and that was never
        // shown.
        close();
        return;
    }
    // A site on a network share publishes like any other, so there is no refusal for remote volumes.
    show();
    raise();
    activateWindow();
}

void WNDFinished::closeEvent(QCloseEvent *event)
{
    // Hidden first, so the dialog's own close handling does not turn this into a reject.
    hide();
    QDialog::closeEvent(event);
}

void WNDFinished::PBNext_Action()
{
    // The upload window is created without a parent and keeps its own copy of the folder, so it
    // outlives the close below.
    if (PagePanel1->currentIndex() == 0)
        WNDFTPUpload::Instance()->ShowMe(myFolder, this);
    else
        FileCommands::RevealInFinder(myFolder);
    close();
}
