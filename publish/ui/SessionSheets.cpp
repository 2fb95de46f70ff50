#include "publish/ui/SessionSheets.h"

#include "framework/ui/ModalHold.h"
#include "framework/ui/WrappedText.h"
#include "ftp/FTPModule.h"
#include "publish/ui/SessionWin.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The error sheet as designed, for a title of one line and a short message.
constexpr int kErrorWidth = 303;
constexpr int kErrorHeight = 105;
constexpr int kTextLeft = 73;
constexpr int kTextWidth = 210;
constexpr int kTitleTop = 10;
constexpr int kTitleHeight = 19;
constexpr int kMessageHeight = 40;
constexpr int kOKTop = 72;
// Room kept free above and below the sheet for the title bar and panels the desktop adds.
constexpr int kDecorationRoom = 48;

// Shows `text` whole in the word-wrapping `label`, as tall as it needs to be but at least `least`
// and at most `room` high (cut there, whole in the tool tip); returns the height it took.
int GrowTo(QLabel *label, const QString &text, int least, int room)
{
    label->resize(label->width(), std::max(least, room));
    WrappedText::Show(label, text);
    const int height = std::clamp(label->heightForWidth(label->width()), least, std::max(least, room));
    label->resize(label->width(), height);
    return height;
}

// Bold labels in the window's font, the others a point smaller.
QLabel *SheetLabel(QWidget *parent, QRect place, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setGeometry(place);
    QFont font = label->font();
    if (!bold)
        font.setPointSizeF(font.pointSizeF() - 1);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

ProgressWin::ProgressWin(QWidget *parent)
    : QDialog(parent, Qt::Sheet)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Progress"));
    setWindowModality(Qt::WindowModal);
    ModalHold::KeepActive(this);
    setFixedSize(253, 123);
    TaskField = SheetLabel(this, QRect(14, 11, 222, 20), true);
    ProgressField = SheetLabel(this, QRect(14, 32, 222, 20));
    TransferBar = new QProgressBar(this);
    TransferBar->setGeometry(14, 55, 222, 24);
    TransferBar->setRange(0, 0);
    TransferBar->setTextVisible(false);
    TransferDetails = SheetLabel(this, QRect(14, 83, 141, 20));
    AbortButton = new QPushButton(tr("Abort"), this);
    AbortButton->setGeometry(167, 85, 69, 24);
    connect(AbortButton, &QPushButton::clicked, this, [this] {
        if (Parent)
            Parent->AbortTransfer();
    });
    connect(this, &QDialog::finished, this, [this] { Parent = nullptr; });
}

void ProgressWin::Set(SessionWin *owner)
{
    Parent = owner;
    show();
}

void ProgressWin::reject()
{
    // Escape presses Abort; only the browser closes the sheet.
    AbortButton->click();
}

void ProgressWin::Update(const QString &task, const QString &message)
{
    TaskField->setText(task);
    ProgressField->setText(message);
    if (isHidden())
        show();
}

void ProgressWin::Transfer(double bytesDone, double bytesTotal, double)
{
    if (bytesTotal < bytesDone) {
        TransferBar->setRange(0, 0);
        TransferDetails->setText(FTPModule::FormatBytes(bytesDone) + tr(" transferred"));
    } else {
        // The bar counts in thousandths so any size fits.
        const int value = bytesTotal > 0 ? int(bytesDone * 1000 / bytesTotal) : 0;
        TransferBar->setRange(0, bytesTotal > 0 ? 1000 : 0);
        TransferBar->setValue(value);
        TransferDetails->setText(FTPModule::FormatBytes(bytesDone) + tr(" of ") + FTPModule::FormatBytes(bytesTotal));
    }
    if (isHidden())
        show();
}

void ProgressWin::HideSheet()
{
    hide();
    AbortButton->setEnabled(true);
    TaskField->clear();
    ProgressField->clear();
    TransferBar->setRange(0, 0);
    TransferBar->setValue(0);
    TransferDetails->clear();
}

ErrorWin::ErrorWin(QWidget *parent)
    : QDialog(parent, Qt::Sheet)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Error"));
    setWindowModality(Qt::WindowModal);
    ModalHold::KeepActive(this);
    setFixedSize(kErrorWidth, kErrorHeight);
    auto *icon = new QLabel(this);
    icon->setGeometry(13, 10, 48, 48);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    TitleField = SheetLabel(this, QRect(kTextLeft, kTitleTop, kTextWidth, kTitleHeight), true);
    MessageField = SheetLabel(this, QRect(kTextLeft, kTitleTop + kTitleHeight + 1, kTextWidth, kMessageHeight));
    for (QLabel *field : { TitleField, MessageField }) {
        field->setWordWrap(true);
        field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    OKButton = new QPushButton(tr("OK"), this);
    OKButton->setGeometry(214, kOKTop, 69, 24);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void ErrorWin::Set(QWidget *, const QString &title, const QString &message)
{
    // A server's message can be long and hold words wider than the sheet, such as a certificate's
    // fingerprint: the sheet grows to show it whole, as far as the screen lets it.
    int room =
        screen()->availableGeometry().height() - kDecorationRoom - (kErrorHeight - kTitleHeight - kMessageHeight);
    const int titleHeight = GrowTo(TitleField, title, kTitleHeight, room - kMessageHeight);
    room -= titleHeight;
    MessageField->move(kTextLeft, kTitleTop + titleHeight + 1);
    const int messageHeight = GrowTo(MessageField, message, kMessageHeight, room);
    const int grown = titleHeight - kTitleHeight + messageHeight - kMessageHeight;
    OKButton->move(OKButton->x(), kOKTop + grown);
    setFixedSize(kErrorWidth, kErrorHeight + grown);
    show();
}
