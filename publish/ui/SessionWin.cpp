/*
 * Runs a remote folder chooser over one FTP connection. Start stores the login data and LogIn
 * opens the connection; the socket's callbacks then drive the rest: a successful login asks for a
 * listing, and FillList turns each listing that arrives into rows and records the path shown.
 * Opening a row, going up or going to the root only sends another request, so the rows and myPath
 * change when its listing comes in. Select hands the chosen path to the receiver and closes the
 * window, which forgets the receiver and the password. A login refused over its certificate takes
 * a detour through a question to the user and may log in again.
 */
#include "publish/ui/SessionWin.h"

#include "app/ui/MenuHandlers.h"
#include "app/ui/Resources.h"
#include "controls/MegaListbox.h"
#include "framework/EventGuard.h"
#include "ftp/FTPModule.h"
#include "ftp/FTPSocket.h"
#include "publish/CertificatePins.h"
#include "publish/CertificateTrust.h"
#include "publish/messageSender.h"
#include "publish/ui/MessageReceiver.h"
#include "publish/ui/SessionSheets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Becomes null by itself when the window is destroyed, so neither Instance nor Existing can return
// a dangling pointer.
QPointer<SessionWin> theBrowser;
// The share of the list's width that the "Modified" column takes.
constexpr int kDateColumnPercent = 45;
// The list's padding on both sides of a cell's text, and a little air.
constexpr int kCellMargins = 12;

// The language's short time without seconds, which no listing gives: the C locale's has them.
QString minutesFormat(const QLocale &locale)
{
    // For example "h:mm:ss AP": separatorStart is 4 after "h:mm", the second colon is kept for the
    // moment, and the first "s" cuts the text back to 4. The other "s" is skipped and " AP"
    // follows, giving "h:mm AP".
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    // Where the text since the last field began: the separator before a seconds field goes with it.
    qsizetype separatorStart = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            // Text between apostrophes is literal in a Qt time format, so an "s" in there is no
            // seconds field and must stay.
            quoted = !quoted;
        } else if (!quoted && c == u's') {
            kept.truncate(separatorStart);
            while (i + 1 < format.size() && format[i + 1] == u's')
                ++i;
            continue;
        }
        kept += c;
        // Only letters and quoted text move the mark. Plain punctuation and spaces leave it where
        // it was, so they can still be cut along with a seconds field that follows them.
        if (quoted || c == u'\'' || c.isLetter())
            separatorStart = kept.size();
    }
    return kept;
}

// The date as the listing gave it: the day alone when the line had no time.
QString dateText(const QLocale &locale, const QDateTime &date, bool hasTime)
{
    const QString day = locale.toString(date.date(), QLocale::LongFormat);
    return hasTime ? day + u' ' + locale.toString(date.time(), minutesFormat(locale)) : day;
}

// The widest date the list can show in this language: every month with every weekday, a day of
// two digits, and a time in each half of the day (a date alone is never wider).
int widestDate(const QFontMetrics &metrics, const QLocale &locale)
{
    int widest = 0;
    // The seven days from 22 to 28 fall on seven different weekdays in each month, and 10:58 and
    // 22:58 bring in both the morning and the evening marker.
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day)
            for (const QTime time : { QTime(10, 58), QTime(22, 58) })
                widest = std::max(
                    widest,
                    metrics.horizontalAdvance(dateText(locale, QDateTime(QDate(2028, month, day), time), true)));
    return widest;
}

QToolButton *Button(QWidget *parent, const QString &caption, QRect place)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setGeometry(place);
    return button;
}

} // namespace

SessionWin *SessionWin::Instance()
{
    // The window deletes itself on closing, so a later call builds a fresh one with its own socket
    // and an empty path.
    if (!theBrowser)
        theBrowser = new SessionWin();
    return theBrowser;
}

SessionWin *SessionWin::Existing()
{
    return theBrowser;
}

SessionWin::SessionWin(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(515, 319);
    setMinimumSize(400, 300);
    MenuHandlers::CloseWindowOnMenu(this);
    UpButton = Button(this, tr("Up One Level"), QRect(12, 14, 114, 22));
    RootButton = Button(this, tr("Root Directory"), QRect(138, 14, 114, 22));
    btnSelect = Button(this, tr("Select"), QRect(409, 14, 86, 22));
    btnSelect->setEnabled(false);
    auto *hint = new QLabel(tr("Select the directory containing your website files..."), this);
    hint->setGeometry(12, 41, 400, 20);
    FileList = new MegaListbox(this);
    FileList->setGeometry(0, 63, 515, 256);
    FileList->SetColumnCount(2);
    FileList->SetHasHeading(true);
    FileList->SetHeading(0, tr("Filename"));
    FileList->SetHeading(1, tr("Modified"));
    FileList->SetColumnWidths(u"%1%,%2%"_s.arg(100 - kDateColumnPercent).arg(kDateColumnPercent));
    FileList->SetDefaultRowHeight(20);
    FileList->UseAlternateRows = true;
    FileList->EvenColor = 0xEDF3FE;
    FileList->OddColor = 0xFFFFFF;
    FileList->EnableTypeSelection = true;
    FileList->SetSelectionType(1);
    // Never narrower than the longest date of the user's language needs, however far it is shrunk.
    const int dateColumn = widestDate(QFontMetrics(FileList->font()), QLocale()) + kCellMargins;
    // Space inside the list that no column gets: the frame on both sides and a vertical scroll
    // bar, counted whether or not one is showing.
    const int listFrame =
        2 * FileList->frameWidth() + FileList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FileList);
    // Rounds up, so the percentage column cannot come out a pixel short. With a date column of
    // 181, (18100 + 44) / 45 gives 403, and 45% of 403 is just over 181; rounding down to 402
    // would give only 180.9.
    const int needed = (dateColumn * 100 + kDateColumnPercent - 1) / kDateColumnPercent + listFrame;
    setMinimumWidth(std::max(minimumWidth(), needed));
    resize(std::max(width(), needed), height());

    mySocket = new FTPSocket(this);
    mySocket->onLoggedIn = [this] { mySocket->ListFiles(true); };
    mySocket->onListReceived = [this](const FTPListingPtr &listing, bool) { FillList(listing); };
    mySocket->onProgressChange = [this](const QString &task, const QString &message) {
        ShowProgress();
        myProgress->Update(task, message);
    };
    mySocket->onTransferProgress = [this](double done, double total, double chunk) {
        ShowProgress();
        myProgress->Transfer(done, total, chunk);
    };
    mySocket->onOperationCompleted = [this](const FTPObjectPtr &) {
        // One operation may end while others are still queued; the sheet stays up until the socket
        // has nothing left to do.
        if (mySocket->IsIdle())
            CloseProgress();
    };
    mySocket->onAbortSuccess = [this] { CloseProgress(); };
    mySocket->onLoginFailed = [this](const FTPResponsePtr &reply) {
        CloseProgress();
        const QString text = reply ? reply->Text() : QString();
        // Without a refused fingerprint the failure has nothing to do with trusting a certificate,
        // so the server's text is shown at once.
        if (mySocket->RefusedFingerprint().isEmpty()) {
            ShowError(tr("Login Failure"), text);
            return;
        }
        // Asked once the connection's event is over, as the upload window asks.
        QTimer::singleShot(0, this, [this, text, attempt = m_attempt] {
            EventGuard::Run([this, text, attempt] { CertificateRefused(text, attempt); });
        });
    };
    mySocket->onProtocolError = [this](const FTPResponsePtr &reply) {
        if (myProgress)
            myProgress->close();
        // With the pointer cleared, the next progress report makes a new sheet in ShowProgress.
        myProgress = nullptr;
        ShowError(tr("Protocol Error"), reply ? reply->Text() : QString());
    };
    mySocket->onTimedOut = [this](const FTPCommandPtr &, const FTPResponsePtr &) {
        CloseProgress();
        ShowError(tr("Connection closed"), tr("The server exceeded the %1 second timeout.").arg(mySocket->Timeout()));
    };
    mySocket->onTCPError = [this](int code) {
        CloseProgress();
        ShowError(tr("Connection Lost"), tr("A TCP Error %1 was encountered.").arg(code));
    };

    FileList->onChange = [this] { FileList_Change(); };
    FileList->onDoubleClick = [this](int) {
        if (FileList->ListIndex() >= 0)
            TakeAction(Entry(FileList->ListIndex()));
    };
    FileList->onKeyDown = [this](const QString &key) {
        if ((key == u"\r"_s || key == QString(QChar(3))) && FileList->SelCount() == 1)
            TakeAction(Entry(FileList->ListIndex()));
        return false;
    };
    connect(UpButton, &QToolButton::clicked, this, [this] { EventGuard::Run([this] { UpButton_Action(); }); });
    connect(RootButton, &QToolButton::clicked, this, [this] { EventGuard::Run([this] { RootButton_Action(); }); });
    connect(btnSelect, &QToolButton::clicked, this, [this] { EventGuard::Run([this] { btnSelect_Action(); }); });
}

SessionWin::~SessionWin() = default;

QString SessionWin::ModifiedText(const FTPListItem &entry, const QLocale &locale)
{
    return dateText(locale, entry.LastModified(), entry.HasTime());
}

void SessionWin::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the button 20 pixels from the right edge: at a width of 515 it lands at 409, as placed
    // in the constructor. Qt holds back the resize event of a hidden widget until it is about to
    // be shown, so the constructor's early resize does not get here before the button and list
    // exist.
    btnSelect->move(width() - 20 - btnSelect->width(), 14);
    FileList->setGeometry(0, 63, width(), height() - 63);
}

void SessionWin::Start(const QString &server, int port, const QString &user, const QString &password, bool secure,
                       MessageReceiver *receiver)
{
    setWindowTitle(server + u'/');
    show();
    raise();
    Receiver = receiver;
    // A cross-cast, as MessageReceiver is not itself a QObject. It gives null for a receiver that
    // is none, and m_receiverWatched records which case it was, since m_receiverObject also turns
    // null when a watched receiver is destroyed.
    m_receiverObject = dynamic_cast<QObject *>(receiver);
    m_receiverWatched = m_receiverObject != nullptr;
    m_server = server;
    m_port = port;
    m_user = user;
    m_password = password;
    m_secure = secure;
    LogIn();
}

void SessionWin::LogIn()
{
    // Raised before anything else, so that a certificate question left over from an earlier login
    // no longer matches.
    ++m_attempt;
    // Both ways at every start: a browser used once with TLS must not keep it, nor lose it.
    mySocket->SetConnectionType(m_secure ? 3 : 0);
    // Looked up at each login rather than kept from Start, so the login after a "Trusted" answer
    // uses the pin as it stands then. A plain connection clears any pin left from an earlier one.
    mySocket->SetPinnedFingerprint(m_secure ? CertificatePins::Pin(m_server, m_port) : QString());
    mySocket->SetEncoding(QStringConverter::Utf8);
    mySocket->Login(m_server, m_port, m_user, m_password);
}

void SessionWin::CertificateRefused(const QString &text, int attempt)
{
    if (attempt != m_attempt)
        return;
    // The window may be deleted while the question is open. This pointer has to be tested before
    // isVisible() or m_attempt, which read the object itself.
    const QPointer<SessionWin> self(this);
    const auto answer =
        CertificateTrust::Ask(m_server, m_port, mySocket->RefusedFingerprint(), mySocket->LastErrorText(), this);
    // Closed, or started again with Browse, while the question was open: that answer is all there is to do.
    if (!self || !isVisible() || attempt != m_attempt)
        return;
    if (answer == CertificateTrust::Answer::Trusted)
        LogIn();
    else
        ShowError(tr("Login Failure"), text);
}

FTPListItemPtr SessionWin::Entry(int row) const
{
    // Covers the -1 of a list without a chosen row; callers must be ready for a null entry.
    if (row < 0 || row >= FileList->ListCount())
        return nullptr;
    return FileList->CellTag(row, 0).value<FTPListItemPtr>();
}

void SessionWin::FillList(const FTPListingPtr &listing)
{
    if (!listing)
        return;
    const auto visible = listing->VisibleFiles();
    setWindowTitle(mySocket->Address() + visible->Path());
    // Taken from the listing, not from the request, so a request that fails leaves the path and
    // the rows as they were.
    myPath = visible->Path();
    FileList->DeleteAllRows();
    const QLocale locale;
    const QImage folderPicture = Resources::GetPNGPicture(u"small-folder.png"_s);
    const QImage filePicture = Resources::GetPNGPicture(u"file-small.png"_s);
    for (int i = 0; i < visible->Count(); ++i) {
        const FTPListItemPtr entry = visible->Item(i);
        FileList->AddRow(entry->Name());
        const int row = FileList->LastIndex();
        FileList->SetCell(row, 1, ModifiedText(*entry, locale));
        if (entry->IsDirectory()) {
            FileList->SetCellBold(row, 0, true);
            FileList->SetRowPicture(row, folderPicture);
        } else if (entry->IsLink()) {
            // A listing does not tell whether a link leads to a folder, so it gets the folder
            // picture, can be opened and selected like one, and is set apart only by italics.
            FileList->SetCellItalic(row, 0, true);
            FileList->SetRowPicture(row, folderPicture);
        } else {
            FileList->SetRowPicture(row, filePicture);
        }
        // Entry reads the item back from this cell, so a row's path and kind come from the listing
        // and not from its displayed text.
        FileList->SetCellTag(row, 0, QVariant::fromValue(entry));
    }
    FileList->Refresh();
    // The Select button depends on both the path and the rows, and both have just changed.
    FileList_Change();
}

void SessionWin::FileList_Change()
{
    // With no row chosen, Select takes the folder shown, so an empty folder can be chosen too.
    if (FileList->SelCount() == 0) {
        btnSelect->setEnabled(!myPath.isEmpty());
        return;
    }
    const FTPListItemPtr entry = Entry(FileList->ListIndex());
    btnSelect->setEnabled(entry && (entry->IsDirectory() || entry->IsLink()));
}

void SessionWin::TakeAction(const FTPListItemPtr &item)
{
    // Links pass as well as folders; if one leads nowhere, the server's reply decides.
    if (item && !item->IsFile())
        mySocket->ListFiles(item->Path(), true);
}

void SessionWin::UpButton_Action()
{
    mySocket->ListFiles(FTPModule::ParentDirectory(myPath, u"/"_s), false);
}

void SessionWin::RootButton_Action()
{
    mySocket->ListFiles(u"/"_s, false);
}

void SessionWin::btnSelect_Action()
{
    if (FileList->SelCount() == 0) {
        if (myPath.isEmpty())
            return;
        mySelectedPath = myPath;
    } else {
        const FTPListItemPtr entry = Entry(FileList->ListIndex());
        // The same condition that enables the button in FileList_Change; the two must be changed
        // together.
        if (!entry || !(entry->IsDirectory() || entry->IsLink())) {
            QApplication::beep();
            return;
        }
        mySelectedPath = entry->Path();
    }
    if (MessageReceiver *receiver = LiveReceiver()) {
        // Must come before close(), because closeEvent clears Receiver. When there is no live
        // receiver the window stays open.
        receiver->ReceiveMessage(u"Directory_Path"_s, mySelectedPath);
        close();
    }
}

MessageReceiver *SessionWin::LiveReceiver() const
{
    // Never touched once its object is gone: the pointer would dangle.
    if (m_receiverWatched && !m_receiverObject)
        return nullptr;
    return Receiver;
}

bool SessionWin::SendsTo(const MessageReceiver *receiver) const
{
    // A null argument never matches, even when the browser itself has no receiver.
    return receiver && LiveReceiver() == receiver;
}

void SessionWin::AbortTransfer()
{
    if (mySocket->IsLoggedIn()) {
        // The sheet is not hidden here but by onAbortSuccess, once the abort has gone through.
        // Before login the other branch drops the connection and hides the sheet itself.
        mySocket->Abort(true);
    } else {
        mySocket->Disconnect();
        CloseProgress();
    }
}

void SessionWin::ShowProgress()
{
    // Only creates a missing sheet. One that was hidden earlier is shown again by its own Update
    // or Transfer.
    if (!myProgress) {
        myProgress = new ProgressWin(this);
        myProgress->Set(this);
    }
}

void SessionWin::CloseProgress()
{
    if (myProgress)
        myProgress->HideSheet();
}

void SessionWin::ShowError(const QString &title, const QString &message)
{
    // Each failure gets a sheet of its own that deletes itself when closed; myError follows the
    // latest.
    myError = new ErrorWin(this);
    myError->Set(this, title, message);
}

void SessionWin::closeEvent(QCloseEvent *event)
{
    if (myProgress)
        myProgress->close();
    myProgress = nullptr;
    // From here on SendsTo answers false and no path can be handed back until the next Start.
    Receiver = nullptr;
    m_password.clear();
    if (mySocket->IsConnected())
        mySocket->Disconnect();
    // QDialog::closeEvent calls reject() on a dialog that is still visible, and reject() here is
    // close() again. Hiding first lets the base class simply accept the event.
    hide();
    QDialog::closeEvent(event);
}
