#include "controls/EnhancedPopup.h"

#include <gtest/gtest.h>

namespace {

TEST(EnhancedPopupTest, SelectsByTagIgnoringCase)
{
    EnhancedPopup popup;
    popup.addItem(QStringLiteral("English"), QStringLiteral("en"));
    popup.addItem(QStringLiteral("Deutsch"), QStringLiteral("de"));
    popup.addItem(QStringLiteral("English (upper)"), QStringLiteral("EN"));
    popup.addItem(QStringLiteral("None"));
    popup.setCurrentIndex(1);
    popup.SelectRowTag(QStringLiteral("EN"));
    EXPECT_EQ(popup.currentIndex(), 0);
    popup.SelectRowTag(QStringLiteral("fr"));
    EXPECT_EQ(popup.currentIndex(), 0);
    popup.SelectRowTag(QString());
    EXPECT_EQ(popup.currentIndex(), 3);
    popup.SelectText(QStringLiteral("deutsch"));
    EXPECT_EQ(popup.currentIndex(), 1);
}

TEST(EnhancedPopupTest, TellsAUserChoiceFromCode)
{
    EnhancedPopup popup;
    popup.addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    QStringList events;
    QList<int> lastDuring;
    popup.onUserSelected = [&] {
        events.append(QStringLiteral("user"));
        lastDuring.append(popup.LastSelectedIndex);
    };
    popup.onChange = [&] {
        events.append(QStringLiteral("change"));
        lastDuring.append(popup.LastSelectedIndex);
    };
    popup.SelectText(QStringLiteral("b"));
    EXPECT_EQ(events, QStringList({ QStringLiteral("change") }));
    EXPECT_EQ(popup.LastSelectedIndex, 1);

    events.clear();
    lastDuring.clear();
    popup.UserMouseDown = true; // as while the popup is open
    popup.setCurrentIndex(2);
    EXPECT_EQ(events, QStringList({ QStringLiteral("user"), QStringLiteral("change") }));
    EXPECT_EQ(lastDuring, QList<int>({ 1, 1 }));
    EXPECT_EQ(popup.LastSelectedIndex, 2);
    EXPECT_FALSE(popup.UserMouseDown);
}

} // namespace
