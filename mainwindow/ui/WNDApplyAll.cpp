#include "mainwindow/ui/WNDApplyAll.h"

#include "controls/cAppIcon.h"
#include "framework/EventGuard.h"
#include "framework/ui/ElidedLabel.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

QPointer<WNDApplyAll> WNDApplyAll::s_instance;

WNDApplyAll *WNDApplyAll::Instance(QWidget *owner)
{
    if (!s_instance) {
        s_instance = new WNDApplyAll(owner);
        s_instance->show();
    }
    return s_instance;
}

WNDApplyAll *WNDApplyAll::Existing()
{
    return s_instance;
}

WNDApplyAll::WNDApplyAll(QWidget *owner)
    : QDialog(owner)
{
    setWindowTitle(tr("Updating Website..."));
    // Window-modal holds nothing without an owner, and an open Publish or Preferences window
    // could start an upload or change the rules half way through the pages.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(445, 149);

    auto *icon = new cAppIcon(this);
    icon->setFixedSize(64, 64);
    auto *headline = new QLabel(tr("Pagelark is updating your website..."), this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    headline->setWordWrap(true);
    auto *note = new QLabel(tr("This may take a few minutes."), this);
    note->setWordWrap(true);
    ProgApplyAll = new QProgressBar(this);
    ProgApplyAll->setMaximum(100);
    ProgApplyAll->setValue(0);
    ProgApplyAll->setTextVisible(false);
    ProgApplyAll->hide();
    txtFileName = new ElidedLabel(this);
    PushButton1 = new QPushButton(tr("Cancel"), this);
    // Not the default button: Return presses it only when it has the focus.
    PushButton1->setAutoDefault(false);
    connect(PushButton1, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { PushButton1_Action(); }); });

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 14, 20, 18);
    grid->setHorizontalSpacing(12);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(headline, 0, 1, 1, 2);
    grid->addWidget(note, 1, 1, 1, 2);
    grid->addWidget(ProgApplyAll, 2, 1, 1, 2);
    grid->addWidget(txtFileName, 3, 1);
    grid->addWidget(PushButton1, 3, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // Keys typed for a window that the run holds come here: the window keeps them itself, so
    // that none presses Cancel unasked. Escape stops the run, as does Cancel once tabbed to.
    setFocus();
}

void WNDApplyAll::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && PushButton1->hasFocus()) {
        PushButton1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WNDApplyAll::PushButton1_Action()
{
    if (m_closing)
        return;
    m_closing = true;
    // A new run makes a new window, even before this one is gone.
    s_instance = nullptr;
    if (onCancel)
        onCancel();
    QDialog::reject();
    deleteLater();
}

void WNDApplyAll::CloseQuietly()
{
    m_closing = true;
    s_instance = nullptr;
    QDialog::reject();
    deleteLater();
}

void WNDApplyAll::reject()
{
    // The close box and Escape cancel the run like the button does.
    PushButton1_Action();
}

void WNDApplyAll::closeEvent(QCloseEvent *event)
{
    // The close box cancels the run like the button does.
    PushButton1_Action();
    event->accept();
}
