/*
 * Tests how a list turns pointer, focus, action and wheel events into calls of its handlers, by
 * calling the Event_ methods directly. The fixture's handlers write to one shared list of strings,
 * so a test can compare the order of the calls as well as their number.
 */
#include "MegaListboxTestList.h"

#include <gtest/gtest.h>

namespace {

class MegaListboxHover : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.SetColumnCount(2);
        list.SetColumnWidths(QStringLiteral("100,100"));
        list.SetDefaultRowHeight(20);
        for (int i = 0; i < 3; ++i)
            list.AddRow(QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i));
        list.resize(260, 200);
        list.show();
        list.onCellMouseEnter = [this](int row, int column) {
            events << QStringLiteral("enter %1,%2").arg(row).arg(column);
        };
        list.onCellMouseOut = [this] { events << QStringLiteral("out"); };
        list.onMouseMove = [this](int x, int y) { events << QStringLiteral("move %1,%2").arg(x).arg(y); };
    }
    MegaListboxTestList list;
    QStringList events;
};

} // namespace

TEST_F(MegaListboxHover, ReportsEachNewCellUnderThePointer)
{
    list.Event_MouseEnter();
    list.Event_MouseMove(50, 30);
    list.Event_MouseMove(60, 35);
    list.Event_MouseMove(150, 30);
    list.Event_MouseExit();
    // (50, 30) is column 0, row 30 / 20 = 1. (60, 35) is in the same cell, so only the move is
    // reported, and (150, 30) crosses into column 1. The move is raised before the enter.
    EXPECT_EQ(events, QStringList({ "move 50,30", "enter 1,0", "move 60,35", "move 150,30", "enter 1,1", "out" }));
}

TEST_F(MegaListboxHover, CellMouseExitNeedsWasInColumn)
{
    int exits = 0;
    list.onCellMouseExit = [&](int, int) { ++exits; };
    list.Event_MouseMove(50, 30);
    list.Event_MouseMove(50, 150); // below the last row
    EXPECT_EQ(exits, 0);
}

TEST_F(MegaListboxHover, FocusFlagFollowsTheFocusEvents)
{
    QStringList focus;
    // arg writes the flag as 1 or 0, which captures its value inside the handler: HasFocus has to
    // change before the handler is called.
    list.onGotFocus = [&] { focus << QStringLiteral("got %1").arg(list.HasFocus); };
    list.onLostFocus = [&] { focus << QStringLiteral("lost %1").arg(list.HasFocus); };
    list.Event_GotFocus();
    list.Event_LostFocus();
    EXPECT_EQ(focus, QStringList({ "got 1", "lost 0" }));
}

TEST_F(MegaListboxHover, CellActionIsHeldBackByPreventCellAction)
{
    int actions = 0;
    list.onCellAction = [&](int, int) { ++actions; };
    list.Event_CellAction(0, 0);
    list.preventCellAction = true;
    list.Event_CellAction(0, 0);
    EXPECT_EQ(actions, 1);
}

TEST_F(MegaListboxHover, ScrollBarsHideOnlyWithTheHideTimer)
{
    list.SetScrollBarVertical(true);
    // Called without a timer, this must leave the scroll bar on.
    list.HideScrollBars(nullptr);
    EXPECT_TRUE(list.ScrollBarVertical());
    // A wheel step switches a scroll bar that was off back on.
    list.SetScrollBarHorizontal(false);
    list.Event_MouseWheel(10, 10, 0, 1);
    EXPECT_TRUE(list.ScrollBarHorizontal());
}
