/*
 * Tests what a list does while something is dragged over it or dropped on it. The first test sends
 * Qt's drag events to the viewport; the fixture tests call Event_DragOver and Event_DragExit
 * directly. dragOverRow follows the row under the pointer and droppedOnRow remembers the target,
 * with -1 for no row. Event_DragOver returns true to refuse the drop.
 */
#include "MegaListboxTestList.h"

#include "tests/support/TempFolder.h"

#include <QDir>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

TEST(MegaListboxDrop, SeveralFoldersRaiseOneDroppedOnRowEach)
{
    TempFolder temp;
    const QStringList folders = { temp.makeFolder(QStringLiteral("one")), temp.makeFolder(QStringLiteral("two")),
                                  temp.makeFolder(QStringLiteral("three")) };
    MegaListboxTestList list;
    list.AcceptFileDrop();
    list.AddRow(QStringLiteral("site"));
    list.resize(200, 200);
    list.show();
    QList<std::pair<int, QString>> drops;
    list.onDroppedOnRow = [&](int row, DragItem &item) { drops << std::make_pair(row, item.File().Path()); };
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &folder : folders)
        urls << QUrl::fromLocalFile(folder);
    data.setUrls(urls);

    // Enter, move and drop are sent in the order of a real drag. Each event holds only a pointer
    // to data, which must therefore outlive them.
    QDragEnterEvent enter(QPoint(20, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(20, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(20, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);

    // Asserted before the loop, because drops[i] is out of range if fewer than three calls came.
    ASSERT_EQ(drops.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(drops[i].first, -1);
        // cleanPath drops doubled and trailing separators, giving the expected path the form that
        // Path returns.
        EXPECT_EQ(drops[i].second, QDir::cleanPath(folders[i]));
    }
    EXPECT_EQ(list.droppedOnRow, -1);
    EXPECT_EQ(list.dragOverRow, -1);
}

namespace {

class MegaListboxDragFeedback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.SetDefaultRowHeight(20);
        list.SetScrollBarVertical(false);
        // 100 rows of 20 need a height of 2000 in a widget of 200, which leaves plenty to scroll.
        for (int i = 0; i < 100; ++i)
            list.AddRow(QStringLiteral("row %1").arg(i));
        list.EnableDragFeedback = true;
        list.resize(200, 200);
        list.show();
    }
    MegaListboxTestList list;
    DragItem item;
};

} // namespace

TEST_F(MegaListboxDragFeedback, TracksTheRowUnderThePointer)
{
    QList<int> over;
    list.onDraggingOverRow = [&](int row) { over << row; };
    // With rows 20 high, y = 45 falls in row 45 / 20 = 2.
    EXPECT_FALSE(list.Event_DragOver(0, 45, item, 0));
    EXPECT_EQ(list.dragOverRow, 2);
    EXPECT_EQ(list.droppedOnRow, 2);
    // Leaving resets dragOverRow only; the target row is kept. It also adds no call of
    // onDraggingOverRow, as the single entry in over shows.
    list.Event_DragExit(item, 0);
    EXPECT_EQ(list.dragOverRow, -1);
    EXPECT_EQ(list.droppedOnRow, 2);
    EXPECT_EQ(over, QList<int>({ 2 }));
}

TEST_F(MegaListboxDragFeedback, BelowTheLastRowNothingIsTracked)
{
    // The fixture's list fills its whole height, so empty space needs a shorter one: this row ends
    // at y = 20, far above the pointer at 100.
    MegaListboxTestList few;
    few.SetDefaultRowHeight(20);
    few.AddRow(QStringLiteral("only"));
    few.EnableDragFeedback = true;
    few.resize(200, 200);
    few.show();
    QList<int> over;
    few.onDraggingOverRow = [&](int row) { over << row; };
    few.Event_DragOver(0, 100, item, 0);
    EXPECT_EQ(few.droppedOnRow, -1);
    EXPECT_EQ(few.dragOverRow, -1);
    EXPECT_EQ(over, QList<int>({ -1 }));
}

TEST_F(MegaListboxDragFeedback, VetoRefusesTheDropUnlessReorderingWithinTheList)
{
    list.onPreventHighlightOnDragOver = [](int, DragItem &) { return true; };
    EXPECT_TRUE(list.Event_DragOver(0, 45, item, 0));
    EXPECT_EQ(list.dragOverRow, -1);
    // With reordering on and a press inside the list, the same call is allowed although the
    // handler still vetoes.
    list.SetEnableDragReorder(true);
    list.Event_MouseDown(5, 5);
    EXPECT_FALSE(list.Event_DragOver(0, 45, item, 0));
}

// Near the bottom edge the list scrolls one row at a time, however deep into the band the pointer is.
TEST_F(MegaListboxDragFeedback, EdgeScrollingCountsRows)
{
    // At a height of 200 the edge lies between 180 and 181: y = 180 does not scroll, while 181 and
    // 199 both scroll by one row.
    const struct
    {
        int y;
        int scrolled;
    } cases[] = { { 190, 1 }, { 181, 1 }, { 180, 0 }, { 199, 1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.y);
        // Starts again from 10, or the scrolling of earlier cases would add up.
        list.SetScrollPosition(10);
        list.Event_DragOver(0, c.y, item, 0);
        EXPECT_EQ(list.ScrollPosition(), 10 + c.scrolled);
    }
}

TEST_F(MegaListboxDragFeedback, FeedbackOffAllowsTheDropAndTracksNothing)
{
    list.EnableDragFeedback = false;
    EXPECT_FALSE(list.Event_DragOver(0, 45, item, 0));
    EXPECT_EQ(list.dragOverRow, -1);
    EXPECT_EQ(list.droppedOnRow, -1);
}
