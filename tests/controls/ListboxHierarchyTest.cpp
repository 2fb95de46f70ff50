/*
 * Tests how a list box builds and removes the child rows of folders. SetExpanded raises
 * onExpandRow, and the rows its handler adds land below the expanded row, one level deeper,
 * instead of at the end of the list. Collapsing takes those rows out before onCollapseRow is
 * raised. Later tests cover inserting by index, the whole content as text, and the indent of the
 * context in which a cell's text is painted.
 */
#include "framework/RuntimeException.h"
#include "framework/ui/Listbox.h"

#include <QMap>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A folder list whose rows name their children: expanding "A" adds "A/1", "A/2" and the folder "A/sub".
class FolderList : public Listbox
{
public:
    FolderList()
    {
        SetHierarchical(true);
        onExpandRow = [this](int row) {
            ++expansions;
            const QString parent = Cell(row, 0);
            AddRow(parent + QStringLiteral("/1"));
            // LastIndex gives the row just added, which during an expansion need not be the last
            // of the list: when A expands above B and C, A/1 is at index 1.
            SetCellTag(LastIndex(), 0, parent + QStringLiteral(" child"));
            AddRow(parent + QStringLiteral("/2"));
            // Only a top-level folder gets the sub-folder and the /3 row. A run for a deeper row
            // stops after two plain rows, which ends the recursion when expandNested is set.
            if (RowDepth(row) == 0) {
                AddFolder(parent + QStringLiteral("/sub"));
                if (expandNested)
                    SetExpanded(LastIndex(), true);
                // With expandNested the handler has just run again for the sub-folder; this row
                // must still become a child of the outer folder, after the sub-folder's own rows.
                AddRow(parent + QStringLiteral("/3"));
            }
        };
        onCollapseRow = [this](int row) { collapsed << row; };
    }
    void Event_Change() override { ++changes; }

    bool expandNested = false;
    int expansions = 0;
    int changes = 0;
    QList<int> collapsed;

    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < ListCount(); ++i)
            out << Cell(i, 0);
        return out;
    }
};

} // namespace

TEST(ListboxHierarchy, ExpandingAddsTheHandlersRowsBelowTheRow)
{
    FolderList list;
    list.AddFolder(QStringLiteral("A"));
    list.AddFolder(QStringLiteral("B"));
    list.AddRow(QStringLiteral("C"));
    list.SetExpanded(0, true);
    EXPECT_EQ(list.texts(), QStringList({ "A", "A/1", "A/2", "A/sub", "A/3", "B", "C" }));
    EXPECT_EQ(list.RowDepth(1), 1);
    EXPECT_EQ(list.RowDepth(5), 0);
    EXPECT_TRUE(list.RowIsFolder(3));
    EXPECT_EQ(list.CellTag(1, 0).toString(), QStringLiteral("A child"));
    EXPECT_TRUE(list.Expanded(0));

    list.SetExpanded(5, true);
    EXPECT_EQ(list.texts(), QStringList({ "A", "A/1", "A/2", "A/sub", "A/3", "B", "B/1", "B/2", "B/sub", "B/3", "C" }));
    // B stands at 5 and its four children at 6 to 9, so the row added last is B/3 at 9, not C at
    // 10.
    EXPECT_EQ(list.LastIndex(), 9);
}

TEST(ListboxHierarchy, NestedExpansionInsideTheHandler)
{
    FolderList list;
    list.expandNested = true;
    list.AddFolder(QStringLiteral("A"));
    list.AddRow(QStringLiteral("C"));
    list.SetExpanded(0, true);
    EXPECT_EQ(list.texts(), QStringList({ "A", "A/1", "A/2", "A/sub", "A/sub/1", "A/sub/2", "A/3", "C" }));
    EXPECT_EQ(list.RowDepth(4), 2);
    EXPECT_EQ(list.RowDepth(6), 1);
    // One run for A and one for A/sub.
    EXPECT_EQ(list.expansions, 2);
}

TEST(ListboxHierarchy, CollapsingRemovesTheChildrenThenRaisesCollapseRow)
{
    FolderList list;
    list.expandNested = true;
    list.AddFolder(QStringLiteral("A"));
    list.AddRow(QStringLiteral("C"));
    list.SetExpanded(0, true);
    // Row 4 is A/sub/1, two levels below A. The collapse removes the selected row, so the
    // selection becomes -1 and Event_Change runs once more.
    list.SetListIndex(4);
    const int changesBefore = list.changes;
    int countSeen = -1;
    // Replaces the constructor's handler to catch the row count while it runs; 2 means that A's
    // six descendants were already gone.
    list.onCollapseRow = [&](int) { countSeen = list.ListCount(); };
    list.SetExpanded(0, false);
    EXPECT_EQ(list.texts(), QStringList({ "A", "C" }));
    EXPECT_EQ(countSeen, 2);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.changes, changesBefore + 1);
    // Expanding again lists the folder anew.
    list.SetExpanded(0, true);
    // A and C, A's four children and the two rows of A/sub make 8.
    EXPECT_EQ(list.ListCount(), 8);
}

TEST(ListboxHierarchy, RemovingAnExpandedFolderRemovesItsChildren)
{
    FolderList list;
    list.AddFolder(QStringLiteral("A"));
    list.AddRow(QStringLiteral("C"));
    list.SetExpanded(0, true);
    list.RemoveRow(0);
    EXPECT_EQ(list.texts(), QStringList({ "C" }));
}

TEST(ListboxHierarchy, InsertFolderAndRowsOutOfRange)
{
    FolderList list;
    list.AddRow(QStringLiteral("x"));
    list.InsertFolder(0, QStringLiteral("site"), 0);
    EXPECT_EQ(list.texts(), QStringList({ "site", "x" }));
    EXPECT_EQ(list.LastIndex(), 0);
    // With two rows, 2 is the first index past the end.
    EXPECT_THROW(list.Cell(2, 0), OutOfBoundsException);
    EXPECT_THROW(list.SetListIndex(2), OutOfBoundsException);
}

TEST(ListboxHierarchy, WholeContentText)
{
    Listbox list;
    list.SetColumnCount(2);
    list.AddRow(QStringList({ "a", "b" }));
    list.AddRow(QStringList({ "c", "d" }));
    // -1 for both row and column asks for the whole content: tabs between cells, newlines between
    // rows and none after the last.
    EXPECT_EQ(list.Cell(-1, -1), QStringLiteral("a\tb\nc\td"));
}

namespace {

// Records where column 0's text would go, in the text context's own coordinates.
class TextProbeList : public Listbox
{
public:
    bool Event_CellTextPaint(QPainter &g, int row, int, int x, int) override
    {
        contexts[row] = std::make_pair(g.window().width(), x);
        return true;
    }
    QMap<int, std::pair<int, int>> contexts;
};

} // namespace

TEST(ListboxHierarchy, TextContextOfColumnZeroStartsAtTheRowsIndent)
{
    TextProbeList list;
    list.SetHierarchical(true);
    list.onExpandRow = [&](int) { list.AddRow(QStringLiteral("child")); };
    list.AddFolder(QStringLiteral("site"));
    list.resize(200, 100);
    list.show();
    list.SetExpanded(0, true);
    // grab paints at once, so the probe has its records before they are checked.
    list.grab();
    ASSERT_TRUE(list.contexts.contains(1));
    // The child's context begins 16 further right and is narrower by as much. The x is equal for
    // both rows because it counts from the context's own left edge.
    EXPECT_EQ(list.contexts[0].first - list.contexts[1].first, 16);
    EXPECT_EQ(list.contexts[0].second, list.contexts[1].second);
}
