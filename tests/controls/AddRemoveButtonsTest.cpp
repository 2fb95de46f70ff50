/*
 * Checks a two-part control whose left segment adds and right segment removes. A press picks the
 * segment, dragging shows or hides its pressed face, and a release raises the callback if it is
 * still over that segment. Push calls and keys reach the same callbacks by other ways. The fixture
 * counts the callbacks and keeps the last segment reported by a press.
 */
#include "controls/AddRemoveButtons.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

class AddRemoveButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deliberately not the control's own size, so that the size set by OpenControl can be told
        // apart.
        buttons.resize(49, 28);
        buttons.onAdd = [this] { ++adds; };
        buttons.onRemove = [this] { ++removes; };
        buttons.onMouseDown = [this](int, int, int button) { lastDown = button; };
        buttons.OpenControl();
    }

    AddRemoveButtons buttons;
    int adds = 0;
    int removes = 0;
    // Starts at -1 because 0 is a real answer: a press that hit no enabled segment.
    int lastDown = -1;
};

TEST_F(AddRemoveButtonsTest, OpensEnabledAtItsFixedSize)
{
    EXPECT_EQ(buttons.size(), QSize(45, 22));
    EXPECT_TRUE(buttons.AddEnabled());
    EXPECT_TRUE(buttons.RemoveEnabled());
}

TEST_F(AddRemoveButtonsTest, PressAndReleaseTable)
{
    // Add covers x 1 to 22 and remove 23 to 44; 0 and 45 hit nothing. A release counts for y 1 to
    // 21, so 0 and 22 cancel it. A disabled segment reports 0 on the press, and moving to the
    // other segment raises neither callback.
    const struct
    {
        int pressX, releaseX, releaseY;
        bool removeEnabled;
        int down, adds, removes;
    } cases[] = {
        { 10, 10, 10, true, 1, 1, 0 }, { 30, 30, 10, true, 2, 0, 1 },  { 22, 22, 10, true, 1, 1, 0 },
        { 23, 23, 10, true, 2, 0, 1 }, { 0, 0, 10, true, 0, 0, 0 },    { 10, 10, 0, true, 1, 0, 0 },
        { 10, 10, 22, true, 1, 0, 0 }, { 30, 30, 30, true, 2, 0, 0 },  { 10, 30, 10, true, 1, 0, 0 },
        { 30, 10, 10, true, 2, 0, 0 }, { 30, 30, 10, false, 0, 0, 0 }, { 10, 30, 10, false, 1, 0, 0 },
        { 44, 44, 21, true, 2, 0, 1 }, { 45, 45, 10, true, 0, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressX << "->" << c.releaseX << "," << c.releaseY);
        // The rows share one control, so the counters start again. lastDown is not reset: a press
        // that hits nothing must itself report 0.
        adds = removes = 0;
        buttons.RemoveEnabled(c.removeEnabled);
        buttons.Press(c.pressX, 10);
        EXPECT_EQ(lastDown, c.down);
        EXPECT_EQ(buttons.PressedSegment(), c.down);
        buttons.Release(c.releaseX, c.releaseY);
        EXPECT_EQ(adds, c.adds);
        EXPECT_EQ(removes, c.removes);
        EXPECT_EQ(buttons.PressedSegment(), 0);
    }
}

TEST_F(AddRemoveButtonsTest, PressedFaceShowsOnlyOverTheSegmentPressed)
{
    buttons.Press(10, 10);
    buttons.Drag(30, 10);
    // Only the visible state is cleared: the control remembers which segment was pressed, so
    // coming back to x 12 shows it again and a release there still adds.
    EXPECT_EQ(buttons.PressedSegment(), 0);
    buttons.Drag(12, 10);
    EXPECT_EQ(buttons.PressedSegment(), 1);
    buttons.Drag(12, 0);
    EXPECT_EQ(buttons.PressedSegment(), 0);
    buttons.Drag(12, 5);
    buttons.Release(12, 5);
    EXPECT_EQ(adds, 1);
}

// The enabled flags hold back the mouse and the keys, but a push from code raises the callback
// regardless.
TEST_F(AddRemoveButtonsTest, PushIgnoresTheEnabledFlags)
{
    buttons.RemoveEnabled(false);
    buttons.AddEnabled(false);
    buttons.PushRemove();
    buttons.PushAdd();
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(adds, 1);
}

} // namespace

namespace {

TEST_F(AddRemoveButtonsTest, KeysAddAndRemoveAsTheSegmentsAllow)
{
    // The key events below go directly to the control, so they would not show whether Tab can
    // reach it.
    EXPECT_TRUE(buttons.focusPolicy() & Qt::TabFocus);
    const struct
    {
        Qt::Key key;
        bool addEnabled, removeEnabled;
        int adds, removes;
    } cases[] = {
        { Qt::Key_Plus, true, true, 1, 0 },  { Qt::Key_Insert, true, true, 1, 0 },
        { Qt::Key_Minus, true, true, 0, 1 }, { Qt::Key_Delete, true, true, 0, 1 },
        { Qt::Key_Plus, false, true, 0, 0 }, { Qt::Key_Minus, true, false, 0, 0 },
        { Qt::Key_Space, true, true, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " add " << c.addEnabled << " remove "
                                        << c.removeEnabled);
        adds = removes = 0;
        buttons.AddEnabled(c.addEnabled);
        buttons.RemoveEnabled(c.removeEnabled);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the counters can be read at once
        // without an event loop.
        QApplication::sendEvent(&buttons, &press);
        EXPECT_EQ(adds, c.adds);
        EXPECT_EQ(removes, c.removes);
    }
}

} // namespace
