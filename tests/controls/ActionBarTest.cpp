/*
 * Drives an action bar through layout, mouse, keyboard and thumb drags without showing a window.
 * Buttons get their positions while the bar is painted, so tests that depend on positions paint
 * first. A press then marks a button, and the release decides whether its action is raised. The
 * second fixture puts the bar in a window with follower widgets and checks how a thumb drag moves
 * or resizes them.
 */
#include "controls/ActionBar.h"

#include "framework/RuntimeException.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <vector>

namespace {

QImage face(int width)
{
    QImage image(width, 22, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    return image;
}

std::unique_ptr<ActionButton> button(const QString &id, int width = 23)
{
    auto b = std::make_unique<ActionButton>();
    b->SetPicture(face(width), face(width));
    b->Identifier = id;
    return b;
}

// Painting into an image of the bar's size runs the layout as a side effect, which sets the
// buttons' Left values.
void paint(ActionBar &bar)
{
    QImage target(bar.size(), QImage::Format_ARGB32);
    QPainter g(&target);
    bar.DrawActionBar(g);
}

class ActionBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar.resize(193, 23);
        // Without a background painting ends before the layout, and the buttons would all stay at
        // 0.
        bar.ActionBarBackground = face(4);
        // The bar takes over the button; the pointer kept here is borrowed and must not be
        // deleted.
        first = bar.AddButton(button(QStringLiteral("Add Web Site")));
        second = bar.AddButton(button(QStringLiteral("Delete Web Site")));
        bar.onButtonAction = [this](ActionButton *b) {
            actions.append(b->Identifier);
            // Read inside the callback, because the value has changed back by the time MouseUp
            // returns.
            valueDuringAction = b->VALUE();
        };
    }

    ActionBar bar;
    ActionButton *first = nullptr;
    ActionButton *second = nullptr;
    QStringList actions;
    bool valueDuringAction = false;
};

TEST_F(ActionBarTest, HitTestCountsBothEndsOfAButton)
{
    // Before the first paint every button sits at 0.
    EXPECT_EQ(bar.InTab(5), first);
    paint(bar);
    EXPECT_EQ(first->Left(), 0);
    // The second button starts at 22, not 23, so neighbours overlap by one pixel. With both ends
    // counted, the first covers 0 to 23 and the second 22 to 45. Points 22 and 23 lie in both, and
    // the earlier button wins.
    EXPECT_EQ(second->Left(), 22);
    EXPECT_EQ(bar.InTab(22), first);
    EXPECT_EQ(bar.InTab(23), first);
    EXPECT_EQ(bar.InTab(24), second);
    EXPECT_EQ(bar.InTab(46), nullptr);
}

TEST_F(ActionBarTest, RightAlignedButtonsStartLeftOfTheThumb)
{
    second->Align = 1;
    bar.IncludeResizer = true;
    paint(bar);
    // The thumb takes 16 pixels and the button 23, so it starts at 193 - 16 - 23 = 154.
    EXPECT_EQ(second->Left(), 193 - 16 - 23);
}

TEST_F(ActionBarTest, ReleaseNearThePressRaisesTheAction)
{
    paint(bar);
    // A release counts up to 5 pixels from the press on either axis. The press is at 10, so a dx
    // of 6 ends at 16, still inside the first button: distance decides here, not the button's
    // bounds.
    const struct
    {
        int dx, dy;
        bool raised;
    } cases[] = {
        { 0, 0, true }, { 5, 5, true }, { -5, -5, true }, { 6, 0, false }, { 0, 6, false }, { -6, 0, false }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        actions.clear();
        ASSERT_TRUE(bar.MouseDown(10, 10));
        EXPECT_TRUE(first->VALUE());
        bar.MouseUp(10 + c.dx, 10 + c.dy);
        EXPECT_EQ(actions.size(), c.raised ? 1 : 0);
        EXPECT_FALSE(first->VALUE());
        EXPECT_EQ(bar.ButtonPressed, nullptr);
    }
    // Holds the value seen by the last raised action: the button is still down while its callback
    // runs.
    EXPECT_TRUE(valueDuringAction);
}

TEST_F(ActionBarTest, KeysPickAndPressTheButtons)
{
    // Events sent straight to the widget do not need focus, so the policy that lets Tab reach the
    // bar is checked separately.
    EXPECT_TRUE(bar.focusPolicy() & Qt::TabFocus);
    // Each row: the keys typed, then the buttons whose actions they raised.
    const struct
    {
        std::vector<Qt::Key> keys;
        QStringList raised;
    } cases[] = {
        { { Qt::Key_Space }, { QStringLiteral("Add Web Site") } },
        { { Qt::Key_Right, Qt::Key_Space }, { QStringLiteral("Delete Web Site") } },
        { { Qt::Key_Right, Qt::Key_Space, Qt::Key_Right, Qt::Key_Space },
          { QStringLiteral("Delete Web Site"), QStringLiteral("Add Web Site") } },
        { { Qt::Key_Left, Qt::Key_Space }, { QStringLiteral("Delete Web Site") } },
        { { Qt::Key_Return, Qt::Key_A }, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raised.join(u',').toStdString());
        // A new bar for each row, since the picked button would otherwise carry over. It is never
        // painted: keys work without a layout.
        ActionBar keyed;
        keyed.AddButton(button(QStringLiteral("Add Web Site")));
        keyed.AddButton(button(QStringLiteral("Delete Web Site")));
        QStringList raised;
        keyed.onButtonAction = [&](ActionButton *b) { raised.append(b->Identifier); };
        for (Qt::Key key : c.keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&keyed, &press);
        }
        EXPECT_EQ(raised, c.raised);
    }
}

TEST_F(ActionBarTest, ToggleKeepsItsFlippedValue)
{
    paint(bar);
    // A completed click leaves a toggle on, where a plain button would go back to off.
    first->Toggle = true;
    bar.MouseDown(5, 5);
    bar.MouseUp(5, 5);
    EXPECT_TRUE(first->VALUE());
    bar.MouseDown(5, 5);
    bar.MouseUp(30, 5); // slipped away: off, even for a toggle
    EXPECT_FALSE(first->VALUE());
}

TEST_F(ActionBarTest, PressInTheThumbIsTrackedOnlyWithAThumb)
{
    paint(bar);
    EXPECT_FALSE(bar.MouseDown(185, 5));
    bar.IncludeResizer = true;
    EXPECT_TRUE(bar.MouseDown(185, 5));
    // The anchor is the distance from the bar's right edge, here 8, which lies within the 16 pixel
    // thumb. Without the thumb the same point hits nothing, as the buttons end at 45.
    EXPECT_EQ(bar.AnchorOffset, 193 - 185);
}

TEST_F(ActionBarTest, FindsButtonsByIdentifierIgnoringCase)
{
    EXPECT_EQ(bar.GetButtonByIdentifier(QStringLiteral("add web site")), first);
    EXPECT_EQ(bar.GetButtonByIdentifier(QString()), nullptr);
    EXPECT_EQ(bar.GetButtonByIdentifier(QStringLiteral("Publish")), nullptr);
}

TEST(ActionBarPaint, NothingIsDrawnWithoutABackground)
{
    ActionBar bar;
    bar.resize(50, 22);
    ActionButton *b = bar.AddButton(button(QStringLiteral("x")));
    // A marker value: a layout would move the only button to 0.
    b->Left(7);
    QImage target(bar.size(), QImage::Format_ARGB32);
    target.fill(Qt::white);
    {
        QPainter g(&target);
        bar.DrawActionBar(g);
    }
    EXPECT_EQ(b->Left(), 7); // not laid out: painting ended at once
    EXPECT_EQ(target.pixel(49, 5), QColor(Qt::white).rgb());
}

TEST(ActionButtonTest, NullNormalFaceRaises)
{
    ActionButton b;
    EXPECT_THROW(b.SetPicture(QImage(), face(10)), NilObjectException);
}

// The main window's layout: bar at -1, 193 wide, under the site list; followers to its right.
class ActionBarThumbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        // The window is the parent of these widgets and of the bar, so it deletes them.
        list = new QWidget(&window);
        list->setGeometry(0, 0, 192, 520);
        link = new QWidget(&window);
        link->setGeometry(207, 540, 100, 20);
        canvas = new QWidget(&window);
        canvas->setGeometry(220, 10, 400, 300);
        centred = new QWidget(&window);
        centred->setGeometry(300, 400, 50, 20);
        bar = new ActionBar(&window);
        bar->setGeometry(-1, 519, 193, 23);
        bar->IncludeResizer = true;
        bar->Minimum = 150;
        bar->Maximum = 300;
        bar->AddControl(link, false, false);
        // The list starts left of the bar's right edge at 192, so it is widened, while the link at
        // 207 is shifted. The first flag makes a control on the right give up width instead of
        // moving; the second moves it by half the change.
        bar->AddControl(list, false, false);
        bar->AddControl(canvas, true, false);
        bar->AddControl(centred, false, true);
        bar->onControlsResized = [this](int delta) {
            // Shows the order of a drag step: the followers already have their new size when the
            // callback runs, but the bar still has its old width.
            deltas.append(delta);
            barWidthDuringEvent = bar->width();
            listWidthDuringEvent = list->width();
        };
    }

    QWidget window;
    QWidget *list = nullptr, *link = nullptr, *canvas = nullptr, *centred = nullptr;
    ActionBar *bar = nullptr;
    QList<int> deltas;
    int barWidthDuringEvent = 0;
    int listWidthDuringEvent = 0;
};

TEST_F(ActionBarThumbTest, DragRightStopsAtTheMaximum)
{
    ASSERT_TRUE(bar->MouseDown(185, 5));
    // The step is 385 - 185 = 200, cut to 300 - 193 = 107. The canvas goes from 220 to 327 and
    // shrinks from 400 to 293, so its right edge stays; the centred widget moves 107 / 2 = 53.
    bar->MouseDrag(385, 5); // +200 clamped to +107
    EXPECT_EQ(deltas, QList<int>({ 107 }));
    EXPECT_EQ(bar->width(), 300);
    EXPECT_EQ(barWidthDuringEvent, 193);
    EXPECT_EQ(listWidthDuringEvent, 299);
    EXPECT_EQ(list->geometry(), QRect(0, 0, 299, 520));
    EXPECT_EQ(link->geometry(), QRect(314, 540, 100, 20));
    EXPECT_EQ(canvas->geometry(), QRect(327, 10, 293, 300));
    EXPECT_EQ(centred->x(), 300 + 53);
    bar->MouseDrag(420, 5); // already at the maximum
    EXPECT_EQ(deltas.size(), 1);
    EXPECT_EQ(bar->width(), 300);
}

TEST_F(ActionBarThumbTest, DragLeftStopsAtTheMinimum)
{
    ASSERT_TRUE(bar->MouseDown(185, 5));
    // The step of -85 is limited to 150 - 193 = -43.
    bar->MouseDrag(100, 5);
    EXPECT_EQ(deltas, QList<int>({ -43 }));
    EXPECT_EQ(bar->width(), 150);
    EXPECT_EQ(list->width(), 149);
    EXPECT_EQ(centred->x(), 300 - 21); // half the change, truncated toward zero
}

TEST_F(ActionBarThumbTest, LeftwardStepRightOfTheLineIsDropped)
{
    ASSERT_TRUE(bar->MouseDown(190, 5));
    bar->MouseDrag(188, 5); // 188 > 193 - 8: dropped, not made up later
    EXPECT_TRUE(deltas.isEmpty());
    // Steps are measured from the previous drag point, even a dropped one: 180 - 188 = -8, not the
    // -10 from the press at 190.
    bar->MouseDrag(180, 5);
    EXPECT_EQ(deltas, QList<int>({ -8 }));
}

TEST_F(ActionBarThumbTest, FollowerAtTheRightEdgeShifts)
{
    // A local widget is destroyed before the fixture's window, which therefore never tries to
    // delete it.
    QWidget edge(&window);
    edge.setGeometry(192, 0, 10, 10); // bar's right edge: -1 + 193
    // A left edge exactly on the bar's right edge counts as right of it, so the widget moves by 10
    // and keeps its width.
    bar->AddControl(&edge, false, false);
    bar->MouseDown(185, 5);
    bar->MouseDrag(195, 5);
    EXPECT_EQ(edge.geometry(), QRect(202, 0, 10, 10));
}

TEST_F(ActionBarThumbTest, CollectNearbyControlsReplacesTheFollowers)
{
    QWidget near(&window);
    near.setGeometry(100, 519, 20, 20);
    // Drops the four followers from the fixture first. The link also lies between 500 and 560, but
    // it starts at 207, beyond the bar's edge at 192.
    bar->CollectNearbyControls(500, 560);
    EXPECT_EQ(bar->FollowerCount(), 1); // `near` only: the list is too tall, the others too far right
}

} // namespace
