#include "publish/ui/WNDFTPUpload.h"

#include "app/CredentialStore.h"
#include "app/FTPAccounts.h"
#include "app/FileCommands.h"
#include "app/Preferences.h"
#include "app/ui/MenuHandlers.h"
#include "controls/AddRemoveButtons.h"
#include "controls/MegaListbox.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "framework/Localized.h"
#include "framework/ui/ModalHold.h"
#include "framework/ui/WrappedText.h"
#include "ftp/UploadAction.h"
#include "publish/CertificatePins.h"
#include "publish/CertificateTrust.h"
#include "publish/FTPSync.h"
#include "publish/PublishRules.h"
#include "publish/ui/SessionSheets.h"
#include "publish/ui/SessionWin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::shared_ptr<FTPAccountItem>)

namespace {

PAGELARK_TEXT("mLocalization", kConnecting, "Connecting")

QPointer<WNDFTPUpload> theWindow;
constexpr int kPort = 21;
// The bar counts in thousandths, so a site of any size fits its integer range.
constexpr int kBarMaximum = 1000;

QLabel *Label(QWidget *parent, const QString &text, QRect place, bool small = false)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    if (small) {
        QFont font = label->font();
        font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1.5));
        label->setFont(font);
    }
    return label;
}

QLineEdit *Field(QWidget *parent, QRect place)
{
    auto *field = new QLineEdit(parent);
    field->setGeometry(place);
    return field;
}

} // namespace

WNDFTPUpload *WNDFTPUpload::Instance()
{
    if (!theWindow)
        theWindow = new WNDFTPUpload();
    return theWindow;
}

WNDFTPUpload *WNDFTPUpload::Existing()
{
    return theWindow;
}

WNDFTPUpload::WNDFTPUpload(QWidget *parent)
    : SmoothWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("FTP Details"));
    MenuHandlers::CloseWindowOnMenu(this);
    setFixedSize(472, 487);

    // Made first: the chain of the Tab key starts with it, as reading starts with it.
    LSTAccounts = new MegaListbox(this);
    LSTAccounts->setGeometry(20, 14, 162, 274);
    LSTAccounts->SetColumnCount(1);
    LSTAccounts->SetHasHeading(true);
    LSTAccounts->SetHeading(0, tr("FTP Accounts"));
    LSTAccounts->SetColumnType(0, Listbox::TypeEditable);
    LSTAccounts->SetDefaultRowHeight(20);
    LSTAccounts->UseAlternateRows = true;
    LSTAccounts->EvenColor = 0xEDF3FE;
    LSTAccounts->OddColor = 0xFFFFFF;
    LSTAccounts->SelectionGradientStart = 0x50ABE9;
    LSTAccounts->SelectionGradientEnd = 0x0276D7;
    LSTAccounts->SelectionGradientTop = 0x0F91E0;
    LSTAccounts->drawRowBorders = false;
    LSTAccounts->SetScrollBarHorizontal(false);

    Label(this, tr("Server:"), QRect(202, 14, 100, 20));
    TXTServer = Field(this, QRect(244, 32, 214, 22));
    Label(this, tr("Username:"), QRect(202, 55, 100, 20));
    TXTName = Field(this, QRect(202, 75, 256, 22));
    Label(this, tr("Password:"), QRect(202, 101, 100, 20));
    TXTPass = Field(this, QRect(202, 120, 256, 22));
    TXTPass->setEchoMode(QLineEdit::Password);
    Label(this, tr("Directory Path:"), QRect(202, 148, 160, 20));
    TXTDir = Field(this, QRect(202, 170, 184, 22));
    auto *explanation = Label(this,
                              tr("Press the browse button to select the directory that contains your HTML files or "
                                 "email your web host if you don't know what to enter here."),
                              QRect(202, 199, 256, 48), true);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BTNUpload = new QPushButton(tr("Upload"), this);
    BTNUpload->setGeometry(369, 298, 89, 24);
    BTNUpload->setDefault(true);
    BTNUpload->setEnabled(false);
    PushButton2 = new QPushButton(tr("Cancel"), this);
    PushButton2->setGeometry(268, 298, 89, 24);
    BTNStop = new QPushButton(tr("Stop"), this);
    BTNStop->setGeometry(389, 355, 69, 24);
    BTNStop->setEnabled(false);
    PBBytesSent = new QProgressBar(this);
    PBBytesSent->setGeometry(198, 362, 179, 11);
    PBBytesSent->setRange(0, kBarMaximum);
    PBBytesSent->setValue(0);
    PBBytesSent->setTextVisible(false);
    // The whole band under the progress row: a server's answer, such as a certificate it cannot
    // verify with its fingerprint, takes several lines.
    TXTResponse = Label(this, QString(), QRect(20, 389, 438, 88), true);
    TXTResponse->setWordWrap(true);
    TXTResponse->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *status = Label(this, tr("Status:"), QRect(82, 357, 100, 20));
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(-7, 339, 486, 12);
    chkSecure = new QCheckBox(tr("Secure FTP (FTP over SSL)"), this);
    chkSecure->setGeometry(202, 247, 244, 20);
    Label(this, u"ftp://"_s, QRect(202, 32, 41, 22));
    AddRemoveButtons1 = new AddRemoveButtons(this);
    AddRemoveButtons1->setGeometry(135, 299, 45, 22);
    AddRemoveButtons1->onOpen = [this] {
        AddRemoveButtons1->AddEnabled(true);
        AddRemoveButtons1->RemoveEnabled(LSTAccounts->SelCount() == 1);
    };
    AddRemoveButtons1->OpenControl();
    // Reached by Tab like every other control: Space, Return or + adds, - or Delete removes.
    AddRemoveButtons1->setFocusPolicy(Qt::TabFocus);
    AddRemoveButtons1->setToolTip(tr("Add an account (+) or remove the selected one (-)"));
    AddRemoveButtons1->installEventFilter(this);
    BevelButton1 = new QToolButton(this);
    BevelButton1->setText(tr("Browse..."));
    BevelButton1->setGeometry(398, 170, 60, 22);
    chkUploadAllFiles = new QCheckBox(tr("Publish Entire Site"), this);
    chkUploadAllFiles->setGeometry(202, 268, 256, 20);
    // Beside the Secure box, so nobody sends a password in the clear without knowing it.
    chkSecure->resize(std::min(chkSecure->sizeHint().width(), 244), 20);
    const int noteLeft = chkSecure->geometry().right() + 6;
    LBLUnencrypted = Label(this, tr("Unencrypted"), QRect(noteLeft, 247, 458 - noteLeft, 20), true);
    LBLUnencrypted->setToolTip(tr("Password and files will travel unencrypted."));
    LBLUnencrypted->setStyleSheet(u"color: #8a4b00;"_s);

    // Reading order: the accounts beside the form, the form down to its boxes, then the row of the
    // plus and minus pair and the buttons, then Stop.
    const QList<QWidget *> order { LSTAccounts,  TXTServer, TXTName,           TXTPass,           TXTDir,
                                   BevelButton1, chkSecure, chkUploadAllFiles, AddRemoveButtons1, PushButton2,
                                   BTNUpload,    BTNStop };
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    mySocket = new FTPSync(this);
    mySocket->onUpdateStatus = [this](const QString &text) { mySocket_UpdateStatus(text); };
    mySocket->onProgressChange = [this](const QString &, const QString &) { mySocket_ProgressChange(); };
    mySocket->onUpdateProgress = [this](qint64 bytes) { AddProgress(bytes); };
    mySocket->onPreventPublishFile = [](const FolderItem &local, const FTPListItem &remote) {
        return PublishRules::PreventPublishFile(local, &remote);
    };
    mySocket->onLoggedIn = [this] {
        m_sending.clear();
        ResetProgress();
        EnableControls(false);
    };
    mySocket->onLoginFailed = [this](const FTPResponsePtr &) {
        EnableControls(true);
        // Asked after the status line has the refusal, and not inside the connection's event.
        if (!mySocket->RefusedFingerprint().isEmpty())
            QTimer::singleShot(0, this, [this] { EventGuard::Run([this] { LoginRefused(); }); });
    };
    mySocket->onRunDisconnected = [this] {
        EnableControls(true);
        // The status line has room for a few names only; the whole list goes into an alert.
        const QString unsent = mySocket->UnsentFiles();
        if (!unsent.isEmpty())
            QTimer::singleShot(0, this, [this, unsent] {
                EventGuard::Run([this, unsent] {
                    Alerts::Inform(tr("Some files were not sent."), unsent, AlertIcon::Caution, this);
                });
            });
    };
    mySocket->onDone = [this] {
        QString explanation = tr("Your optimized website has been published.");
        // Said during the run only for a moment; the user should still know why unchanged files went up.
        if (!mySocket->ClockOffsetKnown() && !mySocket->doPublishAllFiles)
            explanation += u"\n\n"_s + FTPSync::kClockOffsetUnknown();
        Alerts::Inform(tr("Your website has been successfully published to your server."), explanation, AlertIcon::Note,
                       this);
        close();
    };

    for (QLineEdit *field : { TXTServer, TXTName, TXTPass, TXTDir })
        field->installEventFilter(this);
    connect(TXTServer, &QLineEdit::textChanged, this,
            [this](const QString &text) { BTNUpload->setEnabled(!text.isEmpty()); });
    connect(chkSecure, &QCheckBox::toggled, this, [this](bool secure) {
        LBLUnencrypted->setVisible(!secure);
        UpdateFTPItem();
    });
    LSTAccounts->onChange = [this] { LSTAccounts_Change(); };
    LSTAccounts->onCellLostFocus = [this](int row, int column) { LSTAccounts_CellLostFocus(row, column); };
    LSTAccounts->onSortColumn = [](int) { return true; };
    AddRemoveButtons1->onAdd = [this] { EventGuard::Run([this] { AddRemoveButtons1_Add(); }); };
    AddRemoveButtons1->onRemove = [this] { EventGuard::Run([this] { AddRemoveButtons1_Remove(); }); };
    connect(BTNUpload, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { BTNUpload_Action(); }); });
    connect(BTNStop, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { BTNStop_Action(); }); });
    connect(PushButton2, &QPushButton::clicked, this, &QWidget::close);
    connect(BevelButton1, &QToolButton::clicked, this, [this] { EventGuard::Run([this] { BevelButton1_Action(); }); });

    Event_Open();
    // Typing starts in the server field, though Tab starts at the accounts.
    TXTServer->setFocus();
}

WNDFTPUpload::~WNDFTPUpload() = default;

void WNDFTPUpload::Event_Open()
{
    if (const auto stored = std::dynamic_pointer_cast<FTPAccounts>(Preferences::ObjectValue(u"FTP_Accounts"_s))) {
        // The window works on copies; the stored value changes only when the window closes.
        bool storeAnswers = true;
        for (const auto &item : stored->AccountItems) {
            if (!item)
                continue;
            auto copy = std::make_shared<FTPAccountItem>(*item);
            // A keyring that was away when the settings were read may be back; once it fails again,
            // the other accounts do not wait for it too.
            if (storeAnswers && copy->PasswordUnread())
                storeAnswers = copy->ReadPasswordAgain();
            LSTAccounts->AddRow(copy->Name);
            LSTAccounts->SetCellTag(LSTAccounts->LastIndex(), 0, QVariant::fromValue(copy));
            if (!copy->SharedKeyCarriedOver().isEmpty())
                m_sharedKeys.insert(copy->SharedKeyCarriedOver());
        }
    }
    chkUploadAllFiles->setChecked(Preferences::BooleanValue(u"Publish_Entire_Site"_s, false));
    LBLUnencrypted->setVisible(!chkSecure->isChecked());
}

std::shared_ptr<FTPAccountItem> WNDFTPUpload::Account(int row) const
{
    if (row < 0 || row >= LSTAccounts->ListCount())
        return nullptr;
    return LSTAccounts->CellTag(row, 0).value<std::shared_ptr<FTPAccountItem>>();
}

void WNDFTPUpload::ShowMe(const FolderItem &siteFolder, QWidget *)
{
    // An alert still waits for its answer: it comes forward, and the site it is about stays.
    if (BringAlertForward())
        return;
    m_siteFolder = siteFolder;
    show();
    raise();
    activateWindow();
}

bool WNDFTPUpload::BringAlertForward()
{
    QWidget *alert = ModalHold::HeldBy(this);
    if (alert)
        ModalHold::BringForward(alert);
    return alert != nullptr;
}

void WNDFTPUpload::ShowStatus(const QString &text)
{
    WrappedText::Show(TXTResponse, text);
}

void WNDFTPUpload::EnableControls(bool enabled)
{
    BTNUpload->setEnabled(enabled);
    BTNStop->setEnabled(!enabled);
    for (QLineEdit *field : { TXTServer, TXTName, TXTPass, TXTDir })
        field->setEnabled(enabled);
}

void WNDFTPUpload::LSTAccounts_Change()
{
    AddRemoveButtons1->RemoveEnabled(LSTAccounts->SelCount() == 1);
    const auto account = LSTAccounts->SelCount() == 1 ? Account(LSTAccounts->ListIndex()) : nullptr;
    if (account != m_toldUnread.lock())
        m_toldUnread.reset();
    if (!account)
        return;
    TXTServer->setText(account->server);
    TXTName->setText(account->login);
    TXTDir->setText(account->directory);
    TXTPass->setText(account->password);
    chkSecure->setChecked(account->secure);
    // Told once the click or key that chose the account is done, so the alert does not come
    // between a press and its release.
    if (account->PasswordUnread() && account->password.isEmpty())
        QTimer::singleShot(0, this, [this, chosen = std::weak_ptr(account)] { TellPasswordUnread(chosen.lock()); });
}

void WNDFTPUpload::TellPasswordUnread(const std::shared_ptr<FTPAccountItem> &account)
{
    // Only while it is still the chosen account, and still has no password.
    if (!account || m_closing || LSTAccounts->SelCount() != 1 || Account(LSTAccounts->ListIndex()) != account ||
        m_toldUnread.lock() == account || !account->PasswordUnread() || !account->password.isEmpty())
        return;
    m_toldUnread = account;
    account->TellPasswordUnread(this);
}

void WNDFTPUpload::UpdateFTPItem()
{
    if (LSTAccounts->SelCount() != 1)
        return;
    const auto account = Account(LSTAccounts->ListIndex());
    if (!account)
        return;
    account->password = TXTPass->text();
    account->login = TXTName->text();
    account->server = TXTServer->text();
    account->directory = TXTDir->text();
    account->secure = chkSecure->isChecked();
}

void WNDFTPUpload::FieldLostFocus(QLineEdit *field)
{
    // A password is taken exactly as typed: blanks can be part of it.
    if (field != TXTPass && field->text() != field->text().trimmed())
        field->setText(field->text().trimmed());
    UpdateFTPItem();
}

void WNDFTPUpload::takeFocusedField()
{
    // In a window that is not the active one a move of the focus sends no focus-out, so the ends of
    // the edits are brought about here: an account name being typed in the list, then the window's own
    // focus child.
    if (QLineEdit *cell = LSTAccounts->ActiveCell()) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(cell, &out);
    }
    QWidget *focused = focusWidget();
    for (QLineEdit *field : { TXTServer, TXTName, TXTPass, TXTDir })
        if (field == focused)
            FieldLostFocus(field);
}

bool WNDFTPUpload::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == AddRemoveButtons1) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update(AddRemoveButtons1->geometry().adjusted(-3, -3, 3, 3));
        if (event->type() == QEvent::KeyPress && AddRemoveButtonsKey(static_cast<QKeyEvent *>(event)->key()))
            return true;
    }
    if (event->type() == QEvent::FocusOut)
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            FieldLostFocus(field);
    return SmoothWindow::eventFilter(watched, event);
}

bool WNDFTPUpload::AddRemoveButtonsKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Plus:
        if (AddRemoveButtons1->AddEnabled())
            AddRemoveButtons1->PushAdd();
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (AddRemoveButtons1->RemoveEnabled())
            AddRemoveButtons1->PushRemove();
        return true;
    default:
        return false;
    }
}

void WNDFTPUpload::paintEvent(QPaintEvent *event)
{
    SmoothWindow::paintEvent(event);
    // The pair draws no focus of its own: a frame round it shows where the keyboard is.
    if (AddRemoveButtons1->hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(AddRemoveButtons1->geometry()).adjusted(-2, -2, 2, 2), 3, 3);
    }
}

void WNDFTPUpload::LSTAccounts_CellLostFocus(int row, int)
{
    const auto account = Account(row);
    if (!account)
        return;
    const QString text = LSTAccounts->Cell(row, 0);
    if (text.isEmpty())
        LSTAccounts->SetCell(row, 0, account->Name);
    else
        account->Name = text;
}

void WNDFTPUpload::AddRemoveButtons1_Add()
{
    auto account = std::make_shared<FTPAccountItem>();
    account->Name = tr("New Account");
    account->password = TXTPass->text();
    account->login = TXTName->text();
    account->server = TXTServer->text();
    account->directory = TXTDir->text();
    account->secure = chkSecure->isChecked();
    LSTAccounts->AddRow(account->Name);
    const int row = LSTAccounts->LastIndex();
    LSTAccounts->SetCellTag(row, 0, QVariant::fromValue(account));
    // Selected, so that what is typed into the fields next is the new account's own.
    LSTAccounts->SetListIndex(row);
    LSTAccounts->EditCell(row, 0);
    // The name is typed over, not after.
    if (QLineEdit *editor = LSTAccounts->ActiveCell())
        editor->selectAll();
}

void WNDFTPUpload::AddRemoveButtons1_Remove()
{
    const int row = LSTAccounts->ListIndex();
    if (row < 0)
        return;
    const auto account = Account(row);
    LSTAccounts->RemoveSingleRow(row);
    // A removed account takes its own password out of the credential store with it.
    if (account)
        account->ForgetPassword();
}

void WNDFTPUpload::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        m_closing = true;
        // Closed with Escape or the title bar, the name or field being typed in never loses the focus.
        takeFocusedField();
        if (mySocket->IsConnected())
            mySocket->DisconnectFromServer();
        // The browser was opened to fill this window's folder; it has nowhere to hand it now.
        if (SessionWin *browser = SessionWin::Existing(); browser && browser->SendsTo(this))
            browser->close();
        Event_Close();
    }
    // Hidden first, so the dialog's own close handling does not turn this into a reject.
    hide();
    SmoothWindow::closeEvent(event);
}

void WNDFTPUpload::Event_Close()
{
    FTPAccounts::AccountList accounts;
    for (int row = 0; row < LSTAccounts->ListCount(); ++row)
        if (const auto account = Account(row))
            accounts.push_back(account);
    // Only passwords given or cleared here reach the store; one that could not be read stays as it is.
    QSet<QString> pendingKeys;
    for (const auto &account : accounts) {
        account->SavePassword();
        if (!account->SharedKeyPending().isEmpty())
            pendingKeys.insert(account->SharedKeyPending());
    }
    Preferences::SetObjectValue(u"FTP_Accounts"_s, std::make_shared<FTPAccounts>(accounts));
    Preferences::SetBooleanValue(u"Publish_Entire_Site"_s, chkUploadAllFiles->isChecked());
    // The keys older versions shared between accounts go once the file names each account's own key,
    // and no account still waits to read its password through one.
    if (Preferences::Save())
        for (const QString &key : std::as_const(m_sharedKeys))
            if (!pendingKeys.contains(key))
                CredentialStore::Current().RemovePassword(key);
}

QString WNDFTPUpload::CurrentServer() const
{
    return PublishRules::CleanServer(TXTServer->text());
}

void WNDFTPUpload::ResetProgress()
{
    m_sent = 0;
    PBBytesSent->setValue(0);
}

void WNDFTPUpload::AddProgress(qint64 bytes)
{
    m_sent += bytes;
    // Clamped: a transfer may move more bytes than the files hold on disk.
    const qint64 total = std::max<qint64>(m_total, 1);
    PBBytesSent->setValue(int(std::clamp<qint64>(m_sent * kBarMaximum / total, 0, kBarMaximum)));
}

void WNDFTPUpload::BTNUpload_Action()
{
    // The field being edited hands its text to the selected account before anything is read. Taken
    // before the focus moves: in a window that is not the active one, moving it sends no focus-out.
    takeFocusedField();
    setFocus();
    if (!FileCommands::FileIsOK(m_siteFolder)) {
        QApplication::beep();
        return;
    }
    const bool secure = chkSecure->isChecked();
    mySocket->SetConnectionType(secure ? 3 : 0);
    mySocket->SetTimeout(120);
    mySocket->SetEncoding(QStringConverter::Utf8);
    const auto [server, port] = PublishRules::HostAndPort(CurrentServer(), kPort);
    EnableControls(false);
    ShowStatus(tr("Calculating Folder Size..."));
    if (const auto size = PublishRules::FolderSize(m_siteFolder))
        m_total = *size;
    ShowStatus(kConnecting());
    mySocket->doPublishAllFiles = chkUploadAllFiles->isChecked();
    mySocket->SetPinnedFingerprint(secure ? CertificatePins::Pin(server, port) : QString());
    mySocket->SyncFolders(TXTDir->text(), m_siteFolder, server, TXTName->text(), TXTPass->text(), secure, port);
}

void WNDFTPUpload::LoginRefused()
{
    const auto [server, port] = PublishRules::HostAndPort(CurrentServer(), kPort);
    // The refusal's text would read as the end of it while the question is still open.
    const auto answer =
        CertificateTrust::Ask(server, port, mySocket->RefusedFingerprint(), mySocket->LastErrorText(), this, [&] {
            ShowStatus(tr("Waiting for your answer: trust the certificate of %1?").arg(server));
        });
    if (answer == CertificateTrust::Answer::Declined)
        ShowStatus(tr("Nothing was sent: the certificate of %1 is not trusted.").arg(server));
    else if (answer == CertificateTrust::Answer::Trusted)
        BTNUpload_Action();
}

void WNDFTPUpload::BTNStop_Action()
{
    mySocket->DisconnectFromServer();
    EnableControls(true);
    ResetProgress();
    m_sending.clear();
    ShowStatus(tr("Stopped."));
}

void WNDFTPUpload::BevelButton1_Action()
{
    const auto [server, port] = PublishRules::HostAndPort(TXTServer->text(), kPort);
    SessionWin::Instance()->Start(server, port, TXTName->text(), TXTPass->text(), chkSecure->isChecked(), this);
}

QVariant WNDFTPUpload::ReceiveMessage(const QString &name, const QVariant &value)
{
    if (name.compare(u"Directory_Path"_s, Qt::CaseInsensitive) == 0) {
        TXTDir->setText(value.toString());
        // The browser reached the server: an error of an earlier connection no longer holds.
        if (!mySocket->IsPublishing())
            ShowStatus(QString());
    }
    return {};
}

void WNDFTPUpload::mySocket_UpdateStatus(const QString &text)
{
    // The file being sent stays named until its transfer ends; files skipped meanwhile pass unseen.
    if (!m_sending.isEmpty() && text.startsWith(u"Skipping file...:"_s))
        return;
    m_sending.clear();
    ShowStatus(text);
}

void WNDFTPUpload::mySocket_ProgressChange()
{
    const auto upload = std::dynamic_pointer_cast<UploadAction>(mySocket->CurrentAction());
    if (!upload || !mySocket->IsPublishing() || upload->RemotePath() == m_sending)
        return;
    m_sending = upload->RemotePath();
    ShowStatus(tr("Uploading file...") + u':' + m_sending);
}
