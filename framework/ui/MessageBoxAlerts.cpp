#include "framework/ui/MessageBoxAlerts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

AlertButton MessageBoxAlerts::Show(const AlertRequest &request)
{
    QWidget *parent = qobject_cast<QWidget *>(request.parent);
    QMessageBox box(parent ? parent->window() : nullptr);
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
    if (cancel)
        box.setEscapeButton(cancel);

    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == action)
        return AlertButton::Action;
    if (alternate && clicked == alternate)
        return AlertButton::Alternate;
    return AlertButton::Cancel;
}
