/*
 * Checks which events a selection change raises, in what order, and what LastRow and the
 * remembered selection count hold afterwards. In the full chain onLastSelectedRow comes first with
 * the previous row and can veto by answering true, then onSelectionChanged runs if the row or the
 * count differs, then onChange. Two tests work through tables and give each case a new list: one
 * compares logged event texts, the other counts events while a row is removed. The remaining tests
 * cover opening, Select All, a handler that puts the old row back, and real mouse events.
 */
#include "MegaListboxTestList.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList fiveRows()
{
    return { QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3"),
             QStringLiteral("r4") };
}

// The log is cleared between setup and action, so events lists only what the action raises. A
// value of -1 in both lastRow and oldSelCount is the state right after opening, before a change
// has gone through the chain.
struct SelectionCase
{
    const char *name;
    std::function<void(MegaListboxTestList &)> setup;
    std::function<void(MegaListboxTestList &)> action;
    QStringList events;
    int lastRow;
    int oldSelCount;
};

class MegaListboxSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const QString &text : fiveRows())
            list.AddRow(text);
        // Opening sets LastRow to -1, so it has to come before the first selection; that -1 is
        // what the first "Last(-1)" entry reports.
        list.EnsureOpen();
        list.logSelectionEvents();
    }
    MegaListboxTestList list;
};

} // namespace

TEST_F(MegaListboxSelection, OpenResetsTheRowMemory)
{
    MegaListboxTestList fresh;
    EXPECT_EQ(fresh.LastRow, 0);
    // A value that the list would not report, so a result of -1 proves both that onOpen ran and
    // that LastRow had been reset before it.
    int seen = 99;
    fresh.onOpen = [&] { seen = fresh.LastRow; };
    fresh.EnsureOpen();
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(fresh.DraggingColumn(), -1);
}

TEST_F(MegaListboxSelection, StateMachine)
{
    using L = MegaListboxTestList;
    const std::vector<SelectionCase> cases = {
        { "code-set ListIndex runs the whole chain before the setter returns",
          nullptr,
          [](L &l) { l.SetListIndex(2); },
          { "Last(-1)", "Sel(2)", "Change" },
          2,
          1 },
        { "NoChange swallows everything",
          [](L &l) { l.NoChange = true; },
          [](L &l) { l.SetListIndex(2); },
          {},
          -1,
          -1 },
        { "a veto keeps LastRow and raises nothing more",
          [](L &l) {
              // Row 1 has to pass through the chain before the veto is switched on, so that
              // LastRow holds a 1 that can be kept.
              l.SetListIndex(1);
              l.vetoNext = true;
          },
          [](L &l) { l.SetListIndex(3); },
          { "Last(1)" },
          1,
          1 },
        { "after a veto the next change reports the same previous row",
          [](L &l) {
              // The refused move to row 3 does not reach LastRow, so the next change reports row 1
              // as the previous one, not row 3.
              l.SetListIndex(1);
              l.vetoNext = true;
              l.SetListIndex(3);
              l.vetoNext = false;
              l.log.clear();
          },
          [](L &l) { l.SetListIndex(4); },
          { "Last(1)", "Sel(4)", "Change" },
          4,
          1 },
        { "a change to the same row and count raises Change but not SelectionChanged",
          [](L &l) { l.SetListIndex(2); },
          [](L &l) { l.Event_Change(); },
          { "Last(2)", "Change" },
          2,
          1 },
        { "extending the selection without moving ListIndex raises SelectionChanged",
          [](L &l) {
              // With type 1, selecting row 3 adds it to row 1. The row stays 1 and the count goes
              // from 1 to 2, which is enough to raise "Sel(1)".
              l.SetSelectionType(1);
              l.SetListIndex(1);
          },
          [](L &l) { l.SetSelected(3, true); },
          { "Last(1)", "Sel(1)", "Change" },
          1,
          2 },
        { "DontFireChange still raises SelectionChanged and follows the row",
          [](L &l) { l.DontFireChange = true; },
          [](L &l) { l.SetListIndex(2); },
          { "Last(-1)", "Sel(2)" },
          2,
          1 },
        { "Select All raises Change once and leaves the memory alone",
          [](L &l) {
              // Five rows end up selected, yet the remembered count stays 1, because Select All
              // raises Change without running the rest of the chain.
              l.SetSelectionType(1);
              l.SetListIndex(1);
          },
          [](L &l) { EXPECT_TRUE(l.EditSelectAll_Action()); },
          { "Change" },
          1,
          1 },
        { "Select All raises Change even with DontFireChange",
          [](L &l) {
              // DontFireChange drops the Change of an ordinary selection but not that of Select
              // All. Nothing has been selected before, so both remembered values are still -1.
              l.SetSelectionType(1);
              l.DontFireChange = true;
          },
          [](L &l) { EXPECT_TRUE(l.EditSelectAll_Action()); },
          { "Change" },
          -1,
          -1 },
        { "Select All in a one-row list does nothing",
          [](L &l) { l.SetListIndex(1); },
          [](L &l) { EXPECT_FALSE(l.EditSelectAll_Action()); },
          {},
          1,
          1 },
        { "clearing the selection by code",
          [](L &l) { l.SetListIndex(1); },
          [](L &l) { l.SetListIndex(-1); },
          { "Last(1)", "Sel(-1)", "Change" },
          -1,
          0 },
    };
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so flags such as NoChange or vetoNext do not carry over into
        // the next one.
        MegaListboxTestList l;
        for (const QString &text : fiveRows())
            l.AddRow(text);
        l.EnsureOpen();
        l.logSelectionEvents();
        // A case without preparation has a null setup, and calling an empty std::function would
        // throw.
        if (c.setup)
            c.setup(l);
        l.log.clear();
        c.action(l);
        EXPECT_EQ(l.log, c.events);
        EXPECT_EQ(l.LastRow, c.lastRow);
        EXPECT_EQ(l.oldSelCount(), c.oldSelCount);
    }
}

TEST_F(MegaListboxSelection, SelectAllSelectsEveryRow)
{
    list.SetSelectionType(1);
    list.EditSelectAll_Action();
    EXPECT_EQ(list.SelCount(), 5);
    // If NoChange stayed set after Select All, later selection changes would raise no events.
    EXPECT_FALSE(list.NoChange);
}

// The main window's save prompt answers Cancel by putting the old row back from inside its handler.
TEST_F(MegaListboxSelection, VetoHandlerCanPutTheSelectionBack)
{
    list.SetListIndex(1);
    list.log.clear();
    int prompts = 0;
    list.onLastSelectedRow = [&](int previous) {
        list.log << QStringLiteral("Last(%1)").arg(previous);
        // SetListIndex below runs this handler again before the outer call has returned. By then
        // the list is back on row 1, the same as previous, so the inner call leaves here and the
        // recursion ends.
        if (previous == list.ListIndex())
            return true;
        ++prompts;
        // LastRow still holds 1 at this point, as it moves only after the handler has let the
        // change through.
        list.SetListIndex(list.LastRow);
        return true;
    };
    list.SetListIndex(3);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(list.LastRow, 1);
    // The first entry is for the move to row 3, the second for the way back to row 1. Both calls
    // answered true, so neither "Sel" nor "Change" follows.
    EXPECT_EQ(list.log, QStringList({ "Last(1)", "Last(1)" }));
}

TEST_F(MegaListboxSelection, ClickSelectsAndRunsTheChain)
{
    list.resize(200, 200);
    list.show();
    list.log.clear();
    // Three pixels into the third row, whose top is at twice the row height.
    const int y = list.GetRowHeight() * 2 + 3;
    ListInput::click(list.viewport(), QPoint(10, y));
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_EQ(list.log, QStringList({ "Last(-1)", "Sel(2)", "Change" }));
}

TEST_F(MegaListboxSelection, MouseDownAnsweringTrueKeepsTheSelection)
{
    list.resize(200, 200);
    list.show();
    list.onMouseDown = [](int, int) { return true; };
    ListInput::click(list.viewport(), QPoint(10, 3));
    EXPECT_EQ(list.ListIndex(), -1);
}

namespace {

// A listIndexAfter of -1 means that no row is selected, and selectedTextAfter is then not
// compared. The changes value is the expected count for onChange and onLastSelectedRow alike.
struct RemoveCase
{
    const char *name;
    int rows;
    QList<int> selected;
    int removed;
    QString selectedTextAfter;
    int listIndexAfter;
    int changes;
};

} // namespace

TEST(MegaListboxRemoveSingleRow, Cases)
{
    const std::vector<RemoveCase> cases = {
        { "the selected last row: the new last row is selected", 5, { 4 }, 4, "r3", 3, 1 },
        { "the only row: nothing stays selected", 1, { 0 }, 0, QString(), -1, 1 },
        { "the selected middle row: the row that moved up is selected", 5, { 2 }, 2, "r3", 2, 1 },
        { "another row: the selection stays on its row", 5, { 2 }, 0, "r2", 1, 0 },
        { "two rows selected: the base list keeps the other", 5, { 1, 3 }, 3, "r1", 1, 1 },
        { "no row selected", 5, {}, 2, QString(), -1, 0 },
    };
    for (const RemoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        MegaListboxTestList list;
        for (int i = 0; i < c.rows; ++i)
            list.AddRow(QStringLiteral("r%1").arg(i));
        list.EnsureOpen();
        // Only the case with two selected rows needs type 1; the others run with type 0.
        list.SetSelectionType(c.selected.size() > 1 ? 1 : 0);
        for (int row : c.selected)
            list.SetSelected(row, true);
        int changes = 0;
        int selectionChanges = 0;
        // Hooked up after the rows are selected, so the counters see only the events of the
        // removal.
        list.onChange = [&] { ++changes; };
        list.onLastSelectedRow = [&](int) {
            ++selectionChanges;
            return false;
        };
        list.RemoveSingleRow(c.removed);
        EXPECT_EQ(list.ListCount(), c.rows - 1);
        EXPECT_EQ(list.ListIndex(), c.listIndexAfter);
        if (c.listIndexAfter >= 0) {
            EXPECT_EQ(list.Cell(c.listIndexAfter, 0), c.selectedTextAfter);
        }
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(selectionChanges, c.changes);
        // LastRow follows only when events are raised. With row 2 selected and row 0 removed, the
        // selection moves to index 1 silently and LastRow stays 2. With nothing selected it keeps
        // the -1 from opening.
        EXPECT_EQ(list.LastRow, c.changes > 0 ? c.listIndexAfter : (c.selected.isEmpty() ? -1 : c.selected.first()));
    }
}
