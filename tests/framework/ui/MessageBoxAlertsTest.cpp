#include "framework/ui/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Presses the button with the given text on the message box once it is showing.
void pressLater(const QString &caption)
{
    QTimer::singleShot(0, [caption] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text().remove(u'&') == caption)
                    button->click();
            }
        }
    });
}

} // namespace

TEST(MessageBoxAlerts, ShowsTheTextsAndReportsTheButton)
{
    QWidget window;
    window.show();
    MessageBoxAlerts alerts;
    AlertRequest request;
    request.message = QStringLiteral("Do you want to save your changes?");
    request.explanation = QStringLiteral("Your changes will be lost.");
    request.actionCaption = QStringLiteral("Save");
    request.alternateCaption = QStringLiteral("Don't Save");
    request.showCancel = true;
    request.parent = &window;

    pressLater(QStringLiteral("Don't Save"));
    EXPECT_EQ(alerts.Show(request), AlertButton::Alternate);
    pressLater(QStringLiteral("Save"));
    EXPECT_EQ(alerts.Show(request), AlertButton::Action);
    pressLater(QStringLiteral("Cancel"));
    EXPECT_EQ(alerts.Show(request), AlertButton::Cancel);
}
