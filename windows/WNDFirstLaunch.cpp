/*
 * Shows a single welcome window laid out at fixed pixel positions and lets the user start a
 * newsletter sign-up from it. Opening fills the product name into the labels and records that the
 * user has been asked. The sign-up runs in HTTPSignup, whose callback hides the progress bar when
 * it ends. The Start button and the two close menu commands all lead to close(), so closeEvent()
 * is the one place that asks about a running sign-up, stops it and lets the window go.
 */
#include "windows/WNDFirstLaunch.h"

#include "app/Preferences.h"
#include "app/ui/MenuHandlers.h"
#include "app/ui/NamedPictures.h"
#include "controls/InstructionalSingleLineEditField.h"
#include "controls/LinkText.h"
#include "controls/cAppIcon.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "windows/MakerLinks.h"
#include "windows/SecondaryWindows.h"
#include "windows/SockEmailSignup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

// A QPointer turns null by itself when the window is deleted on closing. A plain pointer would
// dangle, and Instance() would hand out a dead window.
QPointer<WNDFirstLaunch> WNDFirstLaunch::s_instance;

namespace {

const QString kProduct = u"Pagelark"_s;

// Makes a label showing the image scaled to fit 32 by 32 with its proportions kept, so 64 by 48
// becomes 32 by 24. A null image gives an empty label that still takes its place. The image is
// only read; its pointer is not kept.
QLabel *picture(QWidget *parent, QImage *image, int left, int top)
{
    auto *canvas = new QLabel(parent);
    canvas->setGeometry(left, top, 36, 32);
    canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (image)
        canvas->setPixmap(QPixmap::fromImage(image->scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return canvas;
}

} // namespace

WNDFirstLaunch *WNDFirstLaunch::Instance()
{
    // Creating the window does not show it; the caller still has to open it.
    if (!s_instance)
        s_instance = new WNDFirstLaunch();
    return s_instance;
}

WNDFirstLaunch *WNDFirstLaunch::Existing()
{
    return s_instance;
}

QString WNDFirstLaunch::kFLStart()
{
    return QCoreApplication::translate("WNDFirstLaunch", "Start");
}

QString WNDFirstLaunch::kFLCantClose()
{
    return QCoreApplication::translate("WNDFirstLaunch", "Your email is being added to our newsletter.");
}

QString WNDFirstLaunch::kFLCantCloseDesc()
{
    return QCoreApplication::translate("WNDFirstLaunch",
                                       "Please wait one moment while your email is subscribed to "
                                       "our newsletter. It may take a few more seconds.");
}

WNDFirstLaunch::WNDFirstLaunch()
{
    // Closing destroys the object, so it must live on the heap. The private constructor leaves its
    // creation to Instance().
    setAttribute(Qt::WA_DeleteOnClose);
    // A utility window without a close box: Start dismisses it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(u"Pagelark"_s);
    setFixedSize(489, 561);

    // The labels and links are children of the window, which deletes them; the members are mere
    // references to them.
    const auto label = [this](const QString &text, int left, int top, int width, int height, bool bold = false) {
        auto *control = new QLabel(text, this);
        control->setGeometry(left, top, width, height);
        control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (bold) {
            QFont font = control->font();
            font.setBold(true);
            control->setFont(font);
        }
        return control;
    };
    const auto link = [this](const QString &text, int left, int top) {
        auto *control = new LinkText(text, this);
        control->setGeometry(left, top, 295, 20);
        return control;
    };

    cAppIcon1 = new cAppIcon(this);
    cAppIcon1->setGeometry(20, 14, 64, 64);
    // The "^0" is a placeholder that stays in the text until Open() puts the product name there.
    StaticText1 = label(tr("Thank you for trying ^0"), 96, 14, 279, 20, true);
    StaticText2 = label(tr("Let us help you with any questions, comments or improvements you would like to see. Use "
                           "the following resources to stay in touch with us."),
                        96, 38, 373, 63);
    StaticText2->setWordWrap(true);
    StaticText3 = label(tr("Stay Up to Date"), 96, 113, 279, 20, true);
    StaticText4 = label(tr("Stay up to date with all our software, plus be the first to try new updates, get special "
                           "discounts and new products as they become available."),
                        96, 138, 373, 63);
    StaticText4->setWordWrap(true);
    txtEmail = new InstructionalSingleLineEditField(this);
    txtEmail->setGeometry(159, 232, 216, 22);
    txtEmail->InstructionalText(u"name@example.com"_s);
    btnSignUp = new QPushButton(tr("Sign Up"), this);
    btnSignUp->setGeometry(389, 232, 80, 22);
    txtFirstName = new InstructionalSingleLineEditField(this);
    txtFirstName->setGeometry(159, 201, 216, 22);
    txtFirstName->InstructionalText(tr("Full Name"));
    LinkText1 = new LinkText(tr("(Privacy Policy)"), this);
    LinkText1->setGeometry(159, 259, 116, 20);
    SecondaryWindows::UseSmallFont(LinkText1);
    LinkText1->onOpen = [this] { LinkText1->sURL(MakerLinks::PrivacyPage()); };
    StaticText5 = label(tr("Stay in Touch!"), 96, 291, 279, 20, true);
    Canvas1 = picture(this, twitter_32(), 96, 323);
    Canvas2 = picture(this, facebook_32(), 96, 366);
    Canvas3 = picture(this, rss_32(), 96, 412);
    // The visible text and the page to open come from separate MakerLinks functions. The latter is
    // asked only when the link is opened.
    StaticText6 = link(MakerLinks::TwitterAddress(), 138, 330);
    StaticText6->onOpen = [this] { StaticText6->sURL(MakerLinks::TwitterLink()); };
    StaticText61 = link(MakerLinks::FacebookAddress(), 138, 372);
    StaticText61->onOpen = [this] { StaticText61->sURL(MakerLinks::FacebookLink()); };
    StaticText611 = link(MakerLinks::BlogAddress(), 138, 418);
    StaticText611->onOpen = [this] { StaticText611->sURL(MakerLinks::BlogLink()); };
    StaticText6111 = link(MakerLinks::YouTubeAddress(), 138, 460);
    // The video row leads to the forums, where the videos are discussed.
    StaticText6111->onOpen = [this] { StaticText6111->sURL(MakerLinks::ForumsLink()); };
    Canvas4 = picture(this, youtube_32(), 96, 454);
    BtnOK = new QPushButton(kFLStart(), this);
    BtnOK->setGeometry(358, 521, 109, 22);
    BtnOK->setDefault(true);
    ProgressWheel1 = new QProgressBar(this);
    // No range: the bar only shows that something is under way.
    ProgressWheel1->setRange(0, 0);
    ProgressWheel1->setTextVisible(false);
    ProgressWheel1->setGeometry(389, 204, 80, 14);
    // Stays hidden until btnSignUp_Action() shows it.
    ProgressWheel1->hide();
    HTTPSignup = new SockEmailSignup(this);
    HTTPSignup->onFinished = [this] { HTTPSignup_Finished(); };
    StaticText7 = label(tr("Name:"), 107, 204, 46, 20);
    StaticText8 = label(tr("Email:"), 107, 235, 46, 20);

    setTabOrder(txtFirstName, txtEmail);
    setTabOrder(txtEmail, btnSignUp);
    setTabOrder(btnSignUp, BtnOK);

    connect(btnSignUp, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { btnSignUp_Action(); }); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { BtnOK_Action(); }); });
    // Both commands share one handler and are registered under this window as owner, the key by
    // which the destructor removes them.
    MenuHandlers::AddMenuHandler(
        u"FileClose"_s, [this] { return _FileClose_Action(); }, this);
    MenuHandlers::AddMenuHandler(
        u"FileCloseWindow"_s, [this] { return _FileClose_Action(); }, this);
}

WNDFirstLaunch::~WNDFirstLaunch()
{
    // The handlers capture this window. Left registered, they would call into a destroyed object
    // at the next close command.
    MenuHandlers::RemoveMenuHandlers(this);
}

void WNDFirstLaunch::ShowModal()
{
    // By the time this returns the window may already be destroyed, so no member may be touched
    // after it.
    exec();
}

void WNDFirstLaunch::Open()
{
    // Replaces the first "^0" of each label: in "Thank you for trying ^0" it is found at index 21
    // and its two characters give way to the name. A second call finds none left and changes
    // nothing.
    for (QLabel *control : findChildren<QLabel *>()) {
        QString text = control->text();
        const qsizetype at = text.indexOf(u"^0"_s);
        if (at >= 0)
            control->setText(text.replace(at, 2, kProduct));
    }
    // Set on opening and not on sign-up, so a user who just presses Start counts as asked too.
    Preferences::SetBooleanValue(u"Asked_For_Email"_s, true);
    WindowMenuWindow::Open();
}

void WNDFirstLaunch::btnSignUp_Action()
{
    // Stays set even if the sign-up is refused below, so Start will not ask about the typed
    // address again.
    m_signUpPressed = true;
    ProgressWheel1->show();
    // A true result keeps the button disabled, which prevents a second request; a false one hides
    // the bar and gives the button back for another try.
    if (HTTPSignup->SignUp(txtFirstName->GetText(), QString(), txtEmail->GetText(), kProduct)) {
        btnSignUp->setEnabled(false);
        return;
    }
    ProgressWheel1->hide();
    btnSignUp->setEnabled(true);
}

void WNDFirstLaunch::HTTPSignup_Finished()
{
    ProgressWheel1->hide();
}

void WNDFirstLaunch::BtnOK_Action()
{
    // Asks only when an address was typed but Sign Up was never pressed; an empty or blank field
    // closes straight away.
    if (!m_signUpPressed && !txtEmail->GetText().trimmed().isEmpty()) {
        AlertRequest request;
        request.message = tr("Do you want to subscribe to our mailing list.");
        request.explanation = tr("You entered your email address but did not press the Sign Up button. Would you "
                                 "like to sign up to our mailing list?");
        request.icon = AlertIcon::Note;
        request.actionCaption = tr("Yes");
        request.alternateCaption = tr("No");
        // Escape in the alert counts as No and therefore closes the window as well.
        request.escapeAnswer = AlertButton::Alternate;
        request.parent = this;
        switch (Alerts::Current().Show(request)) {
        case AlertButton::Action:
            // Runs btnSignUp_Action() through the button's own signal. The window stays open; at
            // the next Start the pressed flag is set, so the question is skipped.
            btnSignUp->click();
            return;
        case AlertButton::Alternate:
            break;
        // An answer other than Yes or No leaves the window open.
        default:
            return;
        }
    }
    close();
}

// Returns false at once when no sign-up is running. Otherwise the user chooses: Cancel Signup
// stops it and lets the close proceed, while any other answer keeps the window open. The argument
// is ignored.
bool WNDFirstLaunch::Event_CancelClose(bool)
{
    if (!HTTPSignup->Busy())
        return false;
    AlertRequest request;
    request.message = kFLCantClose();
    request.explanation = kFLCantCloseDesc();
    request.icon = AlertIcon::Note;
    request.actionCaption = tr("OK");
    request.alternateCaption = tr("Cancel Signup");
    request.parent = this;
    if (Alerts::Current().Show(request) != AlertButton::Alternate)
        return true;
    HTTPSignup->CloseSafely();
    return false;
}

void WNDFirstLaunch::Event_Close()
{
    // Runs on each close that goes ahead, also right after Event_CancelClose() has stopped the
    // sign-up, so CloseSafely() has to bear being called twice.
    HTTPSignup->CloseSafely();
}

bool WNDFirstLaunch::_FileClose_Action()
{
    close();
    // True is returned even if closeEvent() refused the close.
    return true;
}

void WNDFirstLaunch::reject()
{
    // No button cancels this window, so Escape does nothing; a close ends here after its question.
    if (m_closing)
        WindowMenuWindow::reject();
}

void WNDFirstLaunch::closeEvent(QCloseEvent *event)
{
    // The question comes before any clean-up, since a refused close must leave the sign-up
    // running.
    bool keepOpen = false;
    EventGuard::Run([&] { keepOpen = Event_CancelClose(false); });
    if (keepOpen) {
        event->ignore();
        return;
    }
    EventGuard::Run([this] { Event_Close(); });
    m_closing = true;
    WindowMenuWindow::closeEvent(event);
    // Reset so that Escape is ignored again should the window remain.
    m_closing = false;
}
