/*
 * Checks how MsgBox splits its text into headline and explanation and turns the chosen button into
 * a number, using recorded alerts in place of dialogs, and checks the small value conversions.
 */
#include "app/MGlobals.h"
#include "framework/Alerts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MGlobals, MsgBoxSplitsHeadlineAndExplanation)
{
    struct Case
    {
        QString text;
        QString message;
        QString explanation;
    };
    // The explanation is the last part and not all the rest: "A\rB\rC" gives A and C, and B is
    // dropped. A single line serves as both.
    const Case cases[] = {
        { u"Please select a website to publish.\r\rChoose one in the list."_s, u"Please select a website to publish."_s,
          u"Choose one in the list."_s },
        { u"A\rB\rC"_s, u"A"_s, u"C"_s },
        { u"Headline\n\nDetail"_s, u"Headline"_s, u"Detail"_s },
        { u"Only one line"_s, u"Only one line"_s, u"Only one line"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ScopedRecordingAlerts alerts;
        EXPECT_EQ(MGlobals::MsgBox(c.text, 0, nullptr), 6);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, c.message);
        EXPECT_EQ(alerts->shown[0].explanation, c.explanation);
        EXPECT_FALSE(alerts->shown[0].showCancel);
        EXPECT_EQ(alerts->shown[0].icon, AlertIcon::Stop);
    }
}

TEST(MGlobals, MsgBoxCancel)
{
    ScopedRecordingAlerts alerts;
    alerts->answers.push_back(AlertButton::Cancel);
    EXPECT_EQ(MGlobals::MsgBox(u"Sure?"_s, 1, nullptr), 7);
    EXPECT_TRUE(alerts->shown[0].showCancel);
}

TEST(MGlobals, Conversions)
{
    EXPECT_EQ(MGlobals::BoolToInt(true), 1);
    EXPECT_EQ(MGlobals::BoolToInt(false), 0);
    EXPECT_TRUE(MGlobals::IntToBool(1));
    // Just 1 converts to true; 2 and -1 are false here, unlike in C++.
    for (qint64 v : { 0, 2, -1 })
        EXPECT_FALSE(MGlobals::IntToBool(v)) << v;
    // The first character takes the highest byte: c, h, r, p are 63, 68, 72, 70 in hexadecimal.
    EXPECT_EQ(MGlobals::OSTypeToUInt(u"chrp"_s), 0x63687270u);
    EXPECT_EQ(MGlobals::OSTypeToUInt(u"TEXT"_s), 0x54455854u);
    EXPECT_EQ(MGlobals::OSTypeToUInt(u"chrp"_s), 0x63687270u);
}
