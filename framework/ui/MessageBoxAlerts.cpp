#include "framework/ui/MessageBoxAlerts.h"

#include "framework/ui/ModalHold.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Room kept free above and below the box for the title bar and panels the desktop adds, and for
// the details text once the user opens it.
constexpr int kDecorationRoom = 48;
constexpr int kDetailsRoom = 160;

QRect availableArea(const QWidget *parent)
{
    const QScreen *screen = parent ? parent->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The first `length` characters of `text`, ended at the last line break inside them when there is
// one, and marked as cut.
QString cutAt(const QString &text, qsizetype length)
{
    if (length >= text.size())
        return text;
    QString kept = text.left(length);
    if (const qsizetype lineEnd = kept.lastIndexOf(u'\n'); lineEnd > 0)
        kept.truncate(lineEnd);
    return kept.trimmed() + u"\n\u2026"_s;
}

// Keeps a box no taller than the screen: a text too long for it is cut, and the whole text goes to
// the box's details, which scroll.
void fitToScreen(QMessageBox &box, const QString &message, const QString &explanation, const QString &details,
                 int screenHeight)
{
    int maximumHeight = screenHeight - kDecorationRoom;
    // The box sizes its labels only as it is shown, so each try is shown off the screen.
    const auto fits = [&] {
        box.setAttribute(Qt::WA_DontShowOnScreen, true);
        box.show();
        const int height = box.height();
        box.hide();
        box.setAttribute(Qt::WA_DontShowOnScreen, false);
        return height <= maximumHeight;
    };
    if (screenHeight <= 0 || fits())
        return;
    maximumHeight -= kDetailsRoom;
    QString whole = explanation.isEmpty() ? message : message + u"\n\n"_s + explanation;
    if (!details.isEmpty())
        whole += u"\n\n"_s + details;
    box.setDetailedText(whole);
    const qsizetype total = message.size() + explanation.size();
    const auto keep = [&](qsizetype length) {
        box.setText(cutAt(message, length));
        box.setInformativeText(length > message.size() ? cutAt(explanation, length - message.size()) : QString());
    };
    // The longest beginning that fits, found by halving.
    qsizetype low = 0;
    qsizetype high = total;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        keep(middle);
        if (fits())
            low = middle;
        else
            high = middle - 1;
    }
    keep(std::max<qsizetype>(low, 1));
}

// A plain message box ignores Escape and its close button when no button is its escape button; this
// one closes unanswered then.
class AlertBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!escapeButton() && event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (!escapeButton()) {
            QDialog::closeEvent(event);
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

} // namespace

AlertButton MessageBoxAlerts::Show(const AlertRequest &request)
{
    QWidget *parent = qobject_cast<QWidget *>(request.parent);
    AlertBox box(parent ? parent->window() : nullptr);
    switch (request.icon) {
    case AlertIcon::Note:
        box.setIcon(QMessageBox::Information);
        break;
    case AlertIcon::Caution:
        box.setIcon(QMessageBox::Warning);
        break;
    case AlertIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case AlertIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(request.message);
    box.setInformativeText(request.explanation);
    if (!request.details.isEmpty())
        box.setDetailedText(request.details);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    QPushButton *action = request.actionCaption.isEmpty()
        ? box.addButton(QMessageBox::Ok)
        : box.addButton(request.actionCaption, QMessageBox::AcceptRole);
    QPushButton *cancel = nullptr;
    if (request.showCancel) {
        cancel = request.cancelCaption.isEmpty() ? box.addButton(QMessageBox::Cancel)
                                                 : box.addButton(request.cancelCaption, QMessageBox::RejectRole);
    }
    QPushButton *alternate = nullptr;
    if (!request.alternateCaption.isEmpty())
        alternate = box.addButton(request.alternateCaption, QMessageBox::DestructiveRole);
    box.setDefaultButton(action);
    // Escape answers the button the request names, else Cancel, else a lone OK; with none of them
    // it closes the alert unanswered.
    QPushButton *escape = cancel;
    if (request.escapeAnswer == AlertButton::Action)
        escape = action;
    else if (request.escapeAnswer == AlertButton::Alternate && alternate)
        escape = alternate;
    if (!escape && !alternate)
        escape = action;
    box.setEscapeButton(escape);
    fitToScreen(box, request.message, request.explanation, request.details, availableArea(parent).height());
    // Show Details takes the focus when clicked; as a default-on-focus button it would then take
    // Return from the alert's own default button.
    for (QAbstractButton *button : box.buttons())
        if (auto *push = qobject_cast<QPushButton *>(button); push && box.buttonRole(button) == QMessageBox::ActionRole)
            push->setAutoDefault(false);
    // A click on the window behind leaves the keys with the box.
    ModalHold::KeepActive(&box);

    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == action)
        return AlertButton::Action;
    if (alternate && clicked == alternate)
        return AlertButton::Alternate;
    return AlertButton::Cancel;
}
