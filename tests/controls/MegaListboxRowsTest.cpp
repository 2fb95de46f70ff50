/*
 * Checks the list's row and column operations and its mouse handling by calling methods directly,
 * without sending window events. The row tests share a two-column fixture in which two of the
 * three rows differ only in case in their first column, which gives the lookups and the dictionary
 * test their duplicates. The geometry, column and mouse tests build their own lists, since their
 * results depend on widths, heights and row counts. The mouse tests hook the list's callbacks,
 * pass coordinates to the Event_ methods and then compare which callbacks ran.
 */
#include "MegaListboxTestList.h"

#include <gtest/gtest.h>

namespace {

class MegaListboxRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.SetColumnCount(2);
        // The third text lies beyond the column count of 2, yet it is kept and can be read as
        // Cell(0, 2).
        list.AddRow(QStringLiteral("Alpha"), QStringLiteral("1"), { QStringLiteral("extra") });
        list.AddRow(QStringLiteral("beta"), QStringLiteral("2"));
        list.AddRow(QStringLiteral("alpha"), QStringLiteral("3"));
        // Stored as an integer; getRowByTag later finds it by its text form "42".
        list.SetCellTag(1, 1, 42);
    }
    MegaListboxTestList list;
};

} // namespace

TEST_F(MegaListboxRows, AddRowFillsTheCellsInOrder)
{
    EXPECT_EQ(list.Cell(0, 2), QStringLiteral("extra"));
    EXPECT_EQ(list.Cell(1, 1), QStringLiteral("2"));
}

TEST_F(MegaListboxRows, Lookups)
{
    // IndexOf compares whole texts without regard to case and begins at the given row, so starting
    // at row 1 passes over "Alpha" and finds "alpha" in row 2.
    EXPECT_EQ(list.IndexOf(QStringLiteral("ALPHA"), 0, 0), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("alpha"), 0, 1), 2);
    // A negative start works like 0, while a start past the last row finds nothing and gives -1.
    EXPECT_EQ(list.IndexOf(QStringLiteral("alpha"), 0, -4), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("alpha"), 0, 9), -1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("gamma"), 0, 0), -1);
    // IndexOfInstr accepts a match inside the cell text: "ET" is part of "beta".
    EXPECT_EQ(list.IndexOfInstr(QStringLiteral("ET"), 0, 0), 1);
    EXPECT_EQ(list.getRowByText(QStringLiteral("beta"), 0), 1);
    // The getRowBy methods give 0 when nothing matches, where IndexOf gives -1, so their 0 can
    // mean either row 0 or no match.
    EXPECT_EQ(list.getRowByText(QStringLiteral("gamma"), 0), 0);
    EXPECT_EQ(list.getRowByTag(QStringLiteral("42"), 1), 1);
    EXPECT_EQ(list.getRowByTag(QStringLiteral("7"), 1), 0);
}

TEST_F(MegaListboxRows, AddArrayUniqueIgnoresCase)
{
    MegaListboxTestList fresh;
    const QStringList texts = { "a", "A", "b" };
    // With the unique flag the first spelling is kept: "A" is dropped because "a" is already
    // there.
    fresh.AddArray(&texts, true);
    EXPECT_EQ(fresh.GetColumnAsArray(0), QStringList({ "a", "b" }));
    // A null array is accepted and adds nothing, so the count stays at 2.
    fresh.AddArray(nullptr, true);
    EXPECT_EQ(fresh.ListCount(), 2);
}

TEST_F(MegaListboxRows, CheckBoxes)
{
    list.SetCellCheck(0, 0, true);
    list.SetCellCheck(2, 0, true);
    EXPECT_TRUE(list.HasACheckedRow(0));
    EXPECT_EQ(list.GetNumberOfCheckedRows(0), 2);
    EXPECT_EQ(list.GetCheckedRowsAsText(1), QStringList({ "1", "3" }));
    list.DeselectAllCheckedItems(0);
    EXPECT_FALSE(list.HasACheckedRow(0));
    list.SelectAll(0, true);
    EXPECT_EQ(list.GetNumberOfCheckedRows(0), 3);
    // Here SelectAll ticks the check boxes of a column. Ticked boxes and selected rows are
    // separate states, so no row counts as selected.
    EXPECT_EQ(list.SelCount(), 0);
}

TEST_F(MegaListboxRows, SelectedRowsAndRemoval)
{
    // Type 1 lets several rows be selected at once, which the two calls below need.
    list.SetSelectionType(1);
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    QStringList texts = { "kept" };
    // The texts are appended to what the caller's list already holds, from the last selected row
    // to the first: row 2 gives "3" before row 0 gives "1".
    list.GetSelectedRows(1, texts);
    EXPECT_EQ(texts, QStringList({ "kept", "3", "1" }));
    list.RemoveSelectedRows();
    EXPECT_EQ(list.GetColumnAsArray(0), QStringList({ "beta" }));
}

TEST_F(MegaListboxRows, ColumnsAsDictionaryLaterRowWins)
{
    // Column 0 supplies the keys and column 1 the values. Keys ignore case, so rows 0 and 2 share
    // one key and the three rows make two entries.
    const Dictionary<QString> values = list.GetColumnsAsDictionary(0, 1);
    EXPECT_EQ(values.Count(), 2);
    EXPECT_EQ(values.Value(QStringLiteral("ALPHA")), QStringLiteral("3"));
}

TEST(MegaListboxGeometry, GetRowFromY)
{
    MegaListboxTestList list;
    list.SetHasHeading(true);
    list.SetDefaultRowHeight(20);
    for (int i = 0; i < 50; ++i)
        list.AddRow(QStringLiteral("row"));
    list.resize(200, 200);
    list.show();
    list.SetScrollPosition(5);
    // The expected rows fit 5 + (y - 21) / 20 in integer division, which cuts towards zero. So y =
    // 40 gives 19 / 20 = 0 and row 5, and y = 61 gives 40 / 20 = 2 and row 7. Above the rows, y =
    // 5 gives -16 / 20 = 0 and still row 5, but y = 0 gives -21 / 20 = -1 and row 4.
    EXPECT_EQ(list.GetRowFromY(21), 5);
    EXPECT_EQ(list.GetRowFromY(40), 5);
    EXPECT_EQ(list.GetRowFromY(61), 7);
    EXPECT_EQ(list.GetRowFromY(5), 5);
    EXPECT_EQ(list.GetRowFromY(0), 4);
}

TEST(MegaListboxColumns, GeometryAndLookups)
{
    MegaListboxTestList list;
    list.SetColumnCount(2);
    list.SetColumnWidths(QStringLiteral("100,50"));
    list.SetHeading(0, QStringLiteral("Name"));
    list.SetHeading(1, QStringLiteral("Value"));
    EXPECT_EQ(list.ColumnLeft(1), 100);
    // An index outside the columns gives 0, the same value as the left edge of column 0.
    EXPECT_EQ(list.ColumnLeft(2), 0);
    EXPECT_EQ(list.ColumnLeft(-1), 0);
    EXPECT_EQ(list.GetActualColumnWidths(), 150);
    // The results fit a test for one half of a column: true asks for the left half, false for the
    // right. Column 1 runs from 100 to 150 with its middle at 125, so 110 is in the left half and
    // 130 in the right. The exact middle of column 0, x = 50, belongs to neither half, and x = 0
    // on the outer edge gives -1 as well.
    EXPECT_EQ(list.isWithinColumn(30, 0, true), 0);
    EXPECT_EQ(list.isWithinColumn(50, 0, true), -1);
    EXPECT_EQ(list.isWithinColumn(50, 0, false), -1);
    EXPECT_EQ(list.isWithinColumn(110, 0, true), 1);
    EXPECT_EQ(list.isWithinColumn(130, 0, true), -1);
    EXPECT_EQ(list.isWithinColumn(130, 0, false), 1);
    EXPECT_EQ(list.isWithinColumn(0, 0, true), -1);
    EXPECT_EQ(list.GetColumnFromHeader(QStringLiteral("value")), 1);
    EXPECT_EQ(list.GetColumnFromHeader(QStringLiteral("Size")), -1);
}

TEST(MegaListboxColumns, SwapCarriesTextsTagsSortAndDraggedColumn)
{
    MegaListboxTestList list;
    list.SetColumnCount(2);
    list.SetColumnWidths(QStringLiteral("100,50"));
    list.AddRow(QStringLiteral("a"), QStringLiteral("b"));
    list.SetCellTag(0, 0, QStringLiteral("tag a"));
    list.SetSortedColumn(0);
    list.SetColumnSortDirection(0, -1);
    list.SetDraggingColumn(0);
    // What was set on column 0 must now be found at index 1, including the sorted and dragged
    // column numbers, while the width of 50 moves to index 0.
    list.SwapColumn(0, 1);
    EXPECT_EQ(list.Cell(0, 0), QStringLiteral("b"));
    EXPECT_EQ(list.CellTag(0, 1).toString(), QStringLiteral("tag a"));
    EXPECT_EQ(list.ColumnWidthActual(0), 50);
    EXPECT_EQ(list.SortedColumn(), 1);
    EXPECT_EQ(list.ColumnSortDirection(1), -1);
    EXPECT_EQ(list.DraggingColumn(), 1);
}

TEST(MegaListboxColumns, WidthsSavedByHeading)
{
    MegaListboxTestList list;
    list.SetColumnCount(2);
    list.SetHeading(0, QStringLiteral("Name"));
    list.SetHeading(1, QStringLiteral("Size"));
    list.ColumnWidthsApply(60); // nothing saved yet
    list.SetColumnWidths(QStringLiteral("120,0"));
    list.ColumnWidthsSave();
    list.SetColumnWidths(QStringLiteral("10,10"));
    // The argument replaces a saved width of 0: "Size" was saved as 0 and comes back as 60, while
    // "Name" gets its saved 120.
    list.ColumnWidthsApply(60);
    EXPECT_EQ(list.ColumnWidthActual(0), 120);
    EXPECT_EQ(list.ColumnWidthActual(1), 60);
    EXPECT_EQ(list.ColumnWidths(), QStringLiteral("120,60"));
}

TEST(MegaListboxMouse, CellClicksAndDoubleClicks)
{
    MegaListboxTestList list;
    list.UseDoubleClick = true;
    QStringList events;
    list.onCellClick = [&](int row, int column, int, int) {
        events << QStringLiteral("click %1,%2").arg(row).arg(column);
        return true;
    };
    list.onCellDoubleClick = [&](int row, int column) {
        events << QStringLiteral("double %1,%2").arg(row).arg(column);
        return true;
    };
    list.Event_CellClick(1, 0, 3, 3);
    // One tick is well within the double-click time. The second click on the same cell is reported
    // only as a double click. The third comes just as soon but hits another row, so it is a plain
    // click again.
    list.ticks += 1;
    list.Event_CellClick(1, 0, 3, 3);
    list.ticks += 1;
    list.Event_CellClick(2, 0, 3, 3);
    EXPECT_EQ(events, QStringList({ "click 1,0", "double 1,0", "click 2,0" }));
}

namespace {

// Answers the option pop-up with a fixed choice.
class ChoosingPopup : public MegaListPopup
{
public:
    int Show(const std::shared_ptr<MegaListOptions> &options) override
    {
        mOptions = options;
        // A zero-based position: among "one", "two" and "three" it picks "three".
        return 2;
    }
};

// The list gets its pop-up from a virtual method, so replacing that method answers the choice at
// once instead of waiting for a user.
class OptionList : public MegaListboxTestList
{
protected:
    std::shared_ptr<MegaListPopup> NewPopup() override { return std::make_shared<ChoosingPopup>(); }
};

} // namespace

TEST(MegaListboxMouse, OptionPopupWritesTheChoice)
{
    OptionList list;
    list.SetColumnCount(4);
    list.SetColumnWidths(QStringLiteral("100,100,100,100"));
    list.AddRow(QStringLiteral("a"), QStringLiteral("b"));
    list.SetColumnOptions(3, std::make_shared<MegaListOptions>(QStringList({ "one", "two", "three" })));
    EXPECT_EQ(list.ColumnOptions(0), nullptr);
    EXPECT_NE(list.ColumnOptions(3), nullptr);
    QList<std::pair<QString, int>> changes;
    list.onCellOptionChange = [&](int, int, const QString &text, int index) { changes << std::make_pair(text, index); };
    // The row was added with two texts, so cell 3 is empty until the choice is written into it.
    // The callback receives the chosen text and its position.
    EXPECT_TRUE(list.Event_CellClick(0, 3, 10, 5));
    EXPECT_EQ(list.Cell(0, 3), QStringLiteral("three"));
    EXPECT_EQ(changes, (QList<std::pair<QString, int>>({ { "three", 2 } })));
    // An editable cell opens its options only from the arrows at the right.
    list.SetCellType(0, 3, Listbox::TypeEditable);
    list.SetCell(0, 3, QString());
    // The x value counts from the left edge of the cell. In a cell 100 pixels wide, 80 is still
    // the editing area and 81 the first pixel of the arrows.
    EXPECT_FALSE(list.Event_CellClick(0, 3, 80, 5));
    EXPECT_TRUE(list.Event_CellClick(0, 3, 81, 5));
}

TEST(MegaListboxMouse, RowButtonPressAndRelease)
{
    MegaListboxTestList list;
    list.SetColumnWidths(QStringLiteral("200"));
    list.SetDefaultRowHeight(20);
    list.AddRow(QStringLiteral("row"));
    auto button = std::make_shared<cListButton>();
    button->Caption = QStringLiteral("Open");
    list.AddButton(button);
    int actions = 0;
    int ups = 0;
    list.onListButtonAction = [&](const std::shared_ptr<cListButton> &pressed, int row) {
        EXPECT_EQ(pressed, button);
        EXPECT_EQ(row, 0);
        ++actions;
    };
    list.onMouseUp = [&](int, int) { ++ups; };
    // A press on the button only arms it; the action waits for the release, which may come at
    // another point as long as it is still on the button.
    EXPECT_TRUE(list.Event_MouseDown(195, 10));
    list.Event_MouseUp(197, 12);
    EXPECT_EQ(actions, 1);
    list.Event_MouseDown(195, 10);
    // x = 189 is off the button, so this release runs no action. onMouseUp still runs for both
    // releases.
    list.Event_MouseUp(189, 10);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(ups, 2);
    EXPECT_FALSE(list.Event_MouseDown(20, 10));
}

TEST(MegaListboxMouse, WheelAtEitherEndGoesToTheWindow)
{
    MegaListboxTestList list;
    list.SetDefaultRowHeight(20);
    for (int i = 0; i < 40; ++i)
        list.AddRow(QStringLiteral("row"));
    list.resize(200, 200);
    list.show();
    int passed = 0;
    list.onPassToWindowMouseWheel = [&](int, int, int, int) { ++passed; };
    // The list stands at its top, so a step of -1 cannot move it and goes to the window. The step
    // of +1 that follows scrolls the list and is not passed on.
    EXPECT_FALSE(list.Event_MouseWheel(10, 10, 0, -1));
    EXPECT_EQ(passed, 1);
    list.Event_MouseWheel(10, 10, 0, 1);
    EXPECT_EQ(passed, 1);
    // The last row is 39, so 40 puts the list at its lower end, where a further step down has
    // nowhere to go.
    list.SetScrollPosition(40);
    list.Event_MouseWheel(10, 10, 0, 1);
    EXPECT_EQ(passed, 2);
}
