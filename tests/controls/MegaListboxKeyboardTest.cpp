/*
 * Tests what keys and double clicks do to a list. With EnableTabColumns, Tab and Shift+Tab move
 * the editor from cell to cell and end the editing when no cell is left in that direction. With
 * EnableTypeSelection, typed characters gather in a buffer that picks the row to select; the tests
 * add to ticks themselves, so none has to wait. The remaining tests check which handlers a key or
 * click reaches when a folder, a flag or another handler comes first.
 */
#include "MegaListboxTestList.h"

#include <gtest/gtest.h>

namespace {

class MegaListboxTab : public ::testing::Test
{
protected:
    // Makes each column editable and gives each cell its own position as text, so row 0, column 1
    // holds 0,1. The tests call it themselves because the column count differs between them.
    void fill(int columns, int rows)
    {
        list.SetColumnCount(columns);
        for (int c = 0; c < columns; ++c)
            list.SetColumnType(c, Listbox::TypeEditable);
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << QStringLiteral("%1,%2").arg(r).arg(c);
            list.AddRow(cells);
        }
        list.EnableTabColumns = true;
        list.resize(300, 200);
        list.show();
    }
    // (-1, -1) stands for no open editor; EditedRow and EditedColumn are then not asked.
    std::pair<int, int> edited() const
    {
        return list.ActiveCell() ? std::make_pair(list.EditedRow(), list.EditedColumn()) : std::make_pair(-1, -1);
    }
    MegaListboxTestList list;
};

} // namespace

TEST_F(MegaListboxTab, TabWithNoCellEditedStartsAtRowZeroColumnOne)
{
    fill(2, 3);
    ListInput::key(&list, Qt::Key_Tab);
    EXPECT_EQ(edited(), std::make_pair(0, 1));
    // The text of the opened cell is selected in full, so that typing replaces it.
    EXPECT_EQ(list.ActiveCell()->selectedText(), QStringLiteral("0,1"));
}

TEST_F(MegaListboxTab, TabInAOneColumnListEditsRowZero)
{
    fill(1, 3);
    ListInput::key(&list, Qt::Key_Tab);
    // There is no column 1 to start in, so the editor opens in column 0.
    EXPECT_EQ(edited(), std::make_pair(0, 0));
}

TEST_F(MegaListboxTab, TabMovesOnAndWrapsToTheNextRow)
{
    fill(2, 3);
    QList<std::pair<int, int>> actions;
    list.onCellAction = [&](int row, int column) { actions << std::make_pair(row, column); };
    list.EditCell(0, 1);
    // Leaving by Tab has to store this text in the cell and raise onCellAction once, for the cell
    // that was left.
    list.ActiveCell()->setText(QStringLiteral("changed"));
    ListInput::key(list.ActiveCell(), Qt::Key_Tab);
    EXPECT_EQ(edited(), std::make_pair(1, 0));
    EXPECT_EQ(list.Cell(0, 1), QStringLiteral("changed"));
    EXPECT_EQ(actions, (QList<std::pair<int, int>>({ { 0, 1 } })));
    // The editor is fetched again, since it now belongs to cell (1, 0). Going back from the first
    // column leads to the last column of the row above.
    ListInput::key(list.ActiveCell(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(edited(), std::make_pair(0, 1));
}

TEST_F(MegaListboxTab, TabSkipsCellsThatAreNotEditable)
{
    fill(2, 3);
    list.SetColumnType(0, Listbox::TypeNormal);
    list.EditCell(0, 1);
    ListInput::key(list.ActiveCell(), Qt::Key_Tab);
    // The cell after (0, 1) is (1, 0), but column 0 is no longer editable, so the editor goes on
    // to (1, 1).
    EXPECT_EQ(edited(), std::make_pair(1, 1));
}

TEST_F(MegaListboxTab, TabPastTheLastEditableCellEndsEditingAndClearsTheSelection)
{
    fill(2, 3);
    // A row is selected beforehand, so that -1 at the end proves the selection was cleared and not
    // merely never set.
    list.SetListIndex(2);
    list.EditCell(2, 1);
    ListInput::key(list.ActiveCell(), Qt::Key_Tab);
    EXPECT_EQ(edited(), std::make_pair(-1, -1));
    EXPECT_EQ(list.ListIndex(), -1);
}

TEST_F(MegaListboxTab, ShiftTabBeforeTheFirstEditableCellEndsEditing)
{
    fill(2, 3);
    list.SetListIndex(0);
    list.EditCell(0, 0);
    ListInput::key(list.ActiveCell(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    // Nothing comes before (0, 0), and the editor does not wrap round to the last cell.
    EXPECT_EQ(edited(), std::make_pair(-1, -1));
    EXPECT_EQ(list.ListIndex(), -1);
}

TEST_F(MegaListboxTab, ShiftTabWithNoCellEditedStartsAtTheLastCell)
{
    fill(2, 3);
    ListInput::key(&list, Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(edited(), std::make_pair(2, 1));
}

TEST_F(MegaListboxTab, CellKeyDownHandlerKeepsTheEditorInPlace)
{
    fill(2, 3);
    // Character 9 is the tab. Returning true claims the key, so the list does not move the editor.
    list.onCellKeyDown = [](int, int, const QString &key) { return key == QString(QChar(9)); };
    list.EditCell(1, 0);
    ListInput::key(list.ActiveCell(), Qt::Key_Tab);
    EXPECT_EQ(edited(), std::make_pair(1, 0));
}

namespace {

// The rows beta, Alpha and gamma; the clock only moves when a test moves it.
class MegaListboxTypeSelect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.AddRow(QStringLiteral("beta"));
        list.AddRow(QStringLiteral("Alpha"));
        list.AddRow(QStringLiteral("gamma"));
        list.EnableTypeSelection = true;
        list.EnsureOpen();
    }
    MegaListboxTestList list;
};

} // namespace

TEST_F(MegaListboxTypeSelect, ExamplesOfTheBurst)
{
    struct Case
    {
        const char *name;
        // The third case calls 60 ticks a second, so the 10 ticks between A and l are a sixth of
        // one.
        QList<std::pair<QString, int>> keys; // text and ticks waited before it
        int selected;
    };
    // No row starts with c, so the next text in alphabetical order is taken, whatever its row.
    // Nothing comes after z, which leaves the selection alone.
    const QList<Case> cases = {
        { "g selects gamma", { { "g", 0 } }, 2 },
        { "A then L within half a second selects Alpha", { { "A", 0 }, { "l", 10 } }, 1 },
        { "b, a pause of a second, then g selects gamma", { { "b", 0 }, { "g", 60 } }, 2 },
        { "c selects the first text after it: gamma", { { "c", 0 } }, 2 },
        { "z changes nothing", { { "z", 0 } }, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list.SetListIndex(-1);
        // 100 ticks are longer than the waits in the table, which keeps the typing of one case out
        // of the next.
        list.ticks += 100;
        for (const auto &[text, wait] : c.keys) {
            list.ticks += wait;
            // The key counts as handled even when it selects nothing, as with z.
            EXPECT_TRUE(ListInput::typed(&list, text.at(0)));
        }
        EXPECT_EQ(list.ListIndex(), c.selected);
    }
}

// A key that types nothing ends the burst: the next key starts a search of its own.
TEST_F(MegaListboxTypeSelect, NonPrintingKeyStartsAnEmptyBuffer)
{
    ListInput::key(&list, Qt::Key_Down);
    EXPECT_EQ(list.ListIndex(), 0);
    EXPECT_TRUE(list.typeBuffer().isEmpty());
    // The waits of 5 ticks here are shorter than the 10 that still join A and l above, so it is
    // not the time that ends the burst.
    list.ticks += 5;
    ListInput::typed(&list, QChar(u'g'));
    EXPECT_EQ(list.typeBuffer(), QStringLiteral("g"));
    EXPECT_EQ(list.ListIndex(), 2);
    list.ticks += 5;
    ListInput::key(&list, Qt::Key_Down);
    list.ticks += 5;
    ListInput::typed(&list, QChar(u'a'));
    // A search for ga would have stayed on gamma, row 2. Row 1 shows that Down emptied the buffer,
    // and that a lower-case a finds Alpha.
    EXPECT_EQ(list.ListIndex(), 1);
}

TEST_F(MegaListboxTypeSelect, KeysWithControlAreNotTyped)
{
    // Typed without Control, the same g selects row 2.
    ListInput::typed(&list, QChar(u'g'), Qt::ControlModifier);
    EXPECT_EQ(list.ListIndex(), -1);
}

TEST(MegaListboxKeys, ArrowsExpandAndCollapseWithoutKeyDown)
{
    MegaListboxTestList list;
    list.SetHierarchical(true);
    list.AddFolder(QStringLiteral("folder"));
    list.onExpandRow = [&](int) { list.AddRow(QStringLiteral("child")); };
    QStringList keys;
    list.onKeyDown = [&](const QString &key) {
        keys << key;
        return false;
    };
    ListInput::key(&list, Qt::Key_Right);
    EXPECT_EQ(keys.size(), 1); // no row selected: the arrow reaches KeyDown
    list.SetListIndex(0);
    ListInput::key(&list, Qt::Key_Right);
    EXPECT_EQ(list.ListCount(), 2);
    ListInput::key(&list, Qt::Key_Left);
    EXPECT_EQ(list.ListCount(), 1);
    // Right and Left were used up by the selected folder, so the count is still the 1 from the key
    // sent without a selection.
    EXPECT_EQ(keys.size(), 1);
}

TEST(MegaListboxKeys, DeleteKeyNotHandledStillRaisesKeyDown)
{
    MegaListboxTestList list;
    int deletes = 0;
    QStringList keys;
    list.onDeleteKey = [&] {
        ++deletes;
        // false means not handled, so the key must go on to onKeyDown.
        return false;
    };
    list.onKeyDown = [&](const QString &key) {
        keys << key;
        return true;
    };
    ListInput::key(&list, Qt::Key_Backspace);
    EXPECT_EQ(deletes, 1);
    // Backspace counts as a delete key and arrives here as character 8.
    EXPECT_EQ(keys, QStringList({ QString(QChar(8)) }));
}

TEST(MegaListboxDoubleClick, TogglesTheSelectedFolderThenReportsTheRow)
{
    MegaListboxTestList list;
    list.SetHierarchical(true);
    list.AddFolder(QStringLiteral("folder"));
    list.onExpandRow = [&](int) { list.AddRow(QStringLiteral("child")); };
    QList<int> reported;
    list.onDoubleClick = [&](int row) { reported << row; };
    list.Event_DoubleClick();
    // With no row selected there is no folder to toggle, yet the double click is still reported,
    // with -1.
    EXPECT_EQ(reported, QList<int>({ -1 }));
    list.SetListIndex(0);
    list.Event_DoubleClick();
    EXPECT_TRUE(list.Expanded(0));
    EXPECT_EQ(list.ListCount(), 2);
    // The folder is open from the click before. With this flag the next one leaves it open but
    // reports the row all the same.
    list.PreventExpandingOnDBClick = true;
    list.Event_DoubleClick();
    EXPECT_TRUE(list.Expanded(0));
    EXPECT_EQ(reported, QList<int>({ -1, 0, 0 }));
}

TEST(MegaListboxDoubleClick, HeadingClicksAreOffWithDisableHeaders)
{
    MegaListboxTestList list;
    int sorts = 0;
    list.onSortColumn = [&](int) {
        ++sorts;
        return false;
    };
    list.disableHeaders = true;
    // The true comes from the list itself: onSortColumn would have returned false, and it is not
    // called.
    EXPECT_TRUE(list.Event_SortColumn(0));
    EXPECT_EQ(sorts, 0);
}
