/*
 * Runs a small fixed-size dialog in which the user phrases one condition, and reports the outcome
 * through a flag and the contents of its controls. Each change of the text switches the OK button
 * on or off, while an event filter on the text field sees key presses first and swallows a slash
 * when only a name is tested. The OK handler deals with slashes that came in another way, sets the
 * flag and ends the modal loop. Cancel and Escape share one path that clears both flag and text.
 * Callers must read the results while the dialog object still exists.
 */
#include "windows/WNDFilterRules.h"

#include "controls/cAppIcon.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "windows/SecondaryWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

WNDFilterRules::WNDFilterRules(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("New Filter"));
    // Title bar without a close button: OK or Cancel ends it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(508, 153);

    // The item order carries meaning: namesOnly() treats indexes 0 and 1 as tests of a single
    // name, and the preferences window stores the bare index in the rule. Reordering the items
    // would change what saved rules mean.
    popFilter = new QComboBox(this);
    popFilter->addItems({ tr("File Name"), tr("Parent Folder"), tr("Full Path") });
    popFilter->setCurrentIndex(0);
    StaticText1 = new QLabel(tr("Filter:"), this);
    StaticText2 = new QLabel(tr("Condition:"), this);
    popCondition = new QComboBox(this);
    popCondition->addItems({ tr("is"), tr("contains") });
    popCondition->setCurrentIndex(0);
    txtCondition = new QLineEdit(this);
    // Without this filter eventFilter() would not see the field's keys, and a typed slash would go
    // straight into the text.
    txtCondition->installEventFilter(this);
    OKBut = new QPushButton(tr("OK"), this);
    OKBut->setDefault(true);
    PushButton2 = new QPushButton(tr("Cancel"), this);
    StaticText3 = new QLabel(tr("Do not optimize files that meet this condition."), this);
    SecondaryWindows::UseSmallFont(StaticText3);
    cAppIcon1 = new cAppIcon(this);
    cAppIcon1->setFixedSize(64, 64);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 14, 20, 18);
    grid->setHorizontalSpacing(12);
    grid->addWidget(cAppIcon1, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(StaticText3, 0, 1, 1, 4);
    grid->addWidget(StaticText1, 1, 1);
    grid->addWidget(popFilter, 1, 2, 1, 3);
    grid->addWidget(StaticText2, 2, 1);
    grid->addWidget(popCondition, 2, 2);
    grid->addWidget(txtCondition, 2, 3, 1, 2);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(PushButton2);
    buttons->addWidget(OKBut);
    grid->addLayout(buttons, 3, 1, 1, 4);
    grid->setColumnStretch(3, 1);
    setTabOrder(popFilter, popCondition);
    setTabOrder(popCondition, txtCondition);
    setTabOrder(txtCondition, OKBut);
    setTabOrder(OKBut, PushButton2);

    connect(txtCondition, &QLineEdit::textChanged, this,
            [this] { EventGuard::Run([this] { txtCondition_TextChange(); }); });
    connect(OKBut, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { OKBut_Action(); }); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { PushButton2_Action(); }); });
    // An empty rule would match every file: OK waits for a condition.
    txtCondition_TextChange();
}

QString WNDFilterRules::kNoSlashesMsg()
{
    // Looked up in the "mLocalization" context and not in that of this class, so translations must
    // be filed under that name.
    return QCoreApplication::translate("mLocalization", "Do not use slashes (/) when specifying folder or file names.");
}

QString WNDFilterRules::kNoSlashesExplanation()
{
    return QCoreApplication::translate("mLocalization", "Just enter the name of the folder or file.");
}

bool WNDFilterRules::ShowModalWithin(QWidget *owner)
{
    // setParent() without flags would turn the dialog into an embedded child widget, so its
    // current window flags are passed along.
    if (owner && parentWidget() != owner)
        setParent(owner, windowFlags());
    // The modality has to be set before the dialog is shown. With an owner only that window is
    // blocked; without one the whole application is.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    exec();
    // Back to the owner, which the window system may not do by itself.
    if (owner)
        owner->activateWindow();
    return OK;
}

bool WNDFilterRules::namesOnly() const
{
    // An index of -1, meaning no selection, also counts as a name test.
    return popFilter->currentIndex() < 2;
}

void WNDFilterRules::txtCondition_TextChange()
{
    // Blanks alone do not count: "   " leaves OK disabled, " a" enables it.
    OKBut->setEnabled(!txtCondition->text().trimmed().isEmpty());
}

// Handles typed keys only. Pasted text does not arrive as the single key text "/", so
// OKBut_Action() checks the whole field again.
bool WNDFilterRules::txtCondition_KeyDown(const QString &key)
{
    if (key != u"/"_s || !namesOnly())
        return false;
    QApplication::beep();
    Alerts::Inform(kNoSlashesMsg(), kNoSlashesExplanation(), AlertIcon::Caution, this);
    return true;
}

void WNDFilterRules::OKBut_Action()
{
    // With File Name chosen, "a/b" takes the else branch and becomes "ab"; with Full Path it stays
    // "a/b". Text of blanks only returns early and leaves the dialog open.
    if (!namesOnly() || !txtCondition->text().contains(u'/')) {
        if (txtCondition->text().trimmed().isEmpty())
            return;
    } else {
        // Pasted, or typed while Full Path was chosen: a single name holds no slash. Nothing but
        // slashes still ends the editor, with an empty text that the owner turns into no rule.
        txtCondition->setText(txtCondition->text().remove(u'/'));
    }
    OK = true;
    done(Accepted);
}

void WNDFilterRules::PushButton2_Action()
{
    OK = false;
    // The text is emptied as well, so an owner that looks at the field after a cancel finds no
    // condition there.
    txtCondition->clear();
    done(Rejected);
}

void WNDFilterRules::reject()
{
    // Escape, as the Cancel button.
    PushButton2_Action();
}

bool WNDFilterRules::eventFilter(QObject *watched, QEvent *event)
{
    // Keys without text, such as the arrows or Shift, skip the check. Returning true keeps the key
    // from the field; everything else goes on to the base class.
    if (watched == txtCondition && event->type() == QEvent::KeyPress) {
        const QString key = static_cast<QKeyEvent *>(event)->text();
        if (!key.isEmpty()) {
            bool swallow = false;
            EventGuard::Run([&] { swallow = txtCondition_KeyDown(key); });
            if (swallow)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
