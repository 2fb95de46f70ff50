/*
 * Turns Qt's paint, mouse and key events into button presses and a draggable right edge. The first
 * show runs OpenControl, which picks the pictures for the screen's scale; each paint then lays the
 * buttons out and stores their Left, and InTab relies on those stored positions to find the button
 * under the pointer. A press goes through MouseDown, which claims either a button or the resize
 * thumb; MouseDrag then moves the edge along with the follower controls, and MouseUp fires the
 * button's action. Painting, showing, the mouse handlers and the Space action run inside
 * EventGuard::Run.
 */
#include "controls/ActionBar.h"

#include "app/MGlobals.h"
#include "app/ui/AppQuit.h"
#include "app/ui/GeneralAppMethods.h"
#include "app/ui/NamedPictures.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
// Painting, the hit test in MouseDown and the cursor change in MouseMove all use this width, so
// the thumb reacts exactly where room is kept for it.
constexpr int kThumbWidth = 16;
} // namespace

ActionBar::ActionBar(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

ActionBar::~ActionBar()
{
    QToolTip::hideText();
}

// The three event methods only pass the call on to their handler, if one is set. An override that
// does not call the base method therefore silences the handler.
void ActionBar::Open()
{
    if (onOpen)
        onOpen();
}

void ActionBar::ButtonAction(ActionButton *button)
{
    if (onButtonAction)
        onButtonAction(button);
}

void ActionBar::ControlsResized(int delta)
{
    if (onControlsResized)
        onControlsResized(delta);
}

ActionButton *ActionBar::AddButton(std::unique_ptr<ActionButton> button)
{
    // With buttons the bar is reached with Tab: Left and Right pick a button, Space presses it.
    setFocusPolicy(Qt::TabFocus);
    // The vector holds pointers, so the returned address stays valid when later buttons make it
    // grow.
    m_buttons.push_back(std::move(button));
    return m_buttons.back().get();
}

// Both edges count as inside, and left-aligned neighbours overlap by a point, so the button added
// first wins. With two 24-point buttons at 0 and 23, x = 23 and x = 24 still belong to the first.
ActionButton *ActionBar::InTab(int x) const
{
    for (const auto &button : m_buttons)
        if (button->Left() <= x && x <= button->Left() + button->GetWidth())
            return button.get();
    return nullptr;
}

ActionButton *ActionBar::GetButtonByIdentifier(const QString &id) const
{
    // Without this check an empty id would match the first button that has no identifier.
    if (id.isEmpty())
        return nullptr;
    for (const auto &button : m_buttons)
        if (button->Identifier.compare(id, Qt::CaseInsensitive) == 0)
            return button.get();
    return nullptr;
}

void ActionBar::OpenControl()
{
    if (m_opened)
        return;
    // Set before Open() runs, so a handler that causes another show does not start the opening
    // step again.
    m_opened = true;
    if (GeneralAppMethods::ScalingFactor(window()) > 1) {
        const QImage *picture = ActionBarPic2x();
        ActionBarBackground = picture ? *picture : QImage();
        isRetina = true;
    } else {
        const QImage *picture = ActionBarPic();
        ActionBarBackground = picture ? *picture : QImage();
        isRetina = false;
    }
    Open();
    // A bar with a thumb needs its picture by now: SetResizerPic has to be called before the first
    // show, or the user gets an alert and the application is asked to quit.
    if (IncludeResizer && ResizerImage.isNull()) {
        Alerts::Inform(QCoreApplication::applicationName() + u" could not load the required resources"_s,
                       u"You may need to download a new version"_s, AlertIcon::Stop);
        AppQuit::Request();
    }
}

// A missing face is skipped at normal scale but raises an exception at 2x. A 2x face is drawn at
// half its pixel size, so 48 by 44 pixels cover 24 by 22 points.
void ActionBar::drawFace(QPainter &g, const QImage &face, int x, int y) const
{
    if (face.isNull()) {
        if (isRetina)
            throw NilObjectException(u"ActionBar.DrawActionBar"_s);
        return;
    }
    if (isRetina)
        g.drawImage(QRect(x, y, face.width() / 2, face.height() / 2), face);
    else
        g.drawImage(x, y, face);
}

void ActionBar::DrawActionBar(QPainter &g)
{
    int left = ButtonStartLeft;
    const int barWidth = width();
    const int barHeight = height();
    if (DrawStyle != 0) {
        g.fillRect(0, 0, barWidth, barHeight, QColor(0xD2, 0xD8, 0xDF));
        g.setPen(QColor(0xE0, 0xE5, 0xEA));
        g.drawLine(0, 1, barWidth, 1);
        g.setPen(QColor(0xB2, 0xB8, 0xBE));
        g.drawLine(0, 0, barWidth, 0);
    } else {
        // Returning here skips the layout as well, so the buttons keep the Left they had before.
        if (ActionBarBackground.isNull())
            return;
        // Every column shows the picture's first column (at 2x its first two, squeezed into one point).
        if (isRetina)
            g.drawImage(QRect(0, 0, barWidth + 1, 22), ActionBarBackground, QRect(0, 0, 2, 44));
        else
            g.drawImage(QRect(0, 0, barWidth + 1, ActionBarBackground.height()), ActionBarBackground,
                        QRect(0, 0, 1, ActionBarBackground.height()));
    }

    int right = barWidth;
    if (IncludeResizer) {
        if (!ResizerImage.isNull()) {
            if (isRetina)
                g.drawImage(QRect(barWidth - kThumbWidth, 0, ResizerImage.width() / 2, ResizerImage.height() / 2),
                            ResizerImage);
            else
                g.drawImage(barWidth - kThumbWidth, 0, ResizerImage);
        }
        // The thumb's 16 points are kept free even when its picture is missing.
        right = barWidth - kThumbWidth;
    }

    for (const auto &button : m_buttons) {
        button->scaleFactor = float(MGlobals::BoolToInt(isRetina) + 1);
        const bool down = button.get() == ButtonPressed || button->VALUE();
        const QImage &face = down ? button->GetPictureDown() : button->GetPictureNormal();
        if (button->Align != 0) {
            // Right-aligned buttons are placed from the edge inwards, so the first one added ends
            // up rightmost. In a 200-point bar with a thumb and no buffer, two 24-point buttons
            // land at 160 and 136.
            right = right - button->GetWidth() + ButtonBuffer;
            button->Left(right);
            drawFace(g, face, right, 0);
        } else {
            int y = 0;
            if (DrawStyle != 0) {
                if (face.isNull())
                    throw NilObjectException(u"ActionBar.DrawActionBar"_s);
                // Centres the face by its height in points: a 44-pixel face at 2x counts as 22,
                // which in a 30-point bar gives y = 4.
                y = (barHeight - (isRetina ? face.height() / 2 : face.height())) / 2;
            }
            drawFace(g, face, left, y);
            button->Left(left);
            // The 1 taken off lets neighbours share a border column: without a buffer, 24-point
            // buttons start at 0, 23 and 46.
            left = left + button->GetWidth() - 1 + ButtonBuffer;
        }
    }

    if (!DontDrawRightBorder) {
        g.setPen(QColor(0xCA, 0xCA, 0xCA));
        g.drawLine(barWidth - 1, 0, barWidth - 1, barHeight);
    }
}

// Buttons are tried before the thumb, so a button reaching into the thumb's area gets the press.
// The position is stored for MouseUp and MouseDrag to measure from, and false tells the event
// handler to ignore the moves and the release that follow.
bool ActionBar::MouseDown(int x, int y)
{
    mLastX = x;
    mLastY = y;
    DoResize = false;
    if (ActionButton *button = InTab(x)) {
        ButtonPressed = button;
        // The value flips at the press, so the action fired by MouseUp already sees the new state.
        button->VALUE(!button->VALUE());
        update();
        return true;
    }
    if (IncludeResizer && x > width() - kThumbWidth) {
        DoResize = true;
        AnchorOffset = width() - x;
        return true;
    }
    ButtonPressed = nullptr;
    return false;
}

void ActionBar::MouseDrag(int x, int /*y*/)
{
    if (!DoResize || x == mLastX)
        return;
    const int barWidth = width();
    int delta = x - mLastX;
    // Updated before the side checks below, so moves that are ignored do not add up into a later
    // jump.
    mLastX = x;
    // The bar follows the pointer only from the matching side of the line 8 points left of its edge.
    if (delta < 0 && x > barWidth - 8)
        return;
    if (delta > 0 && x < barWidth - 8)
        return;
    // Cuts the step so that the width stops at the limit: 290 wide with a Maximum of 300, a step
    // of 25 becomes 10. Minimum and Maximum must be set before the thumb is used; with both at
    // their default 0 the first accepted drag would shrink the bar to nothing.
    if (barWidth + delta >= Maximum)
        delta = Maximum - barWidth;
    else if (barWidth + delta <= Minimum)
        delta = Minimum - barWidth;
    if (delta != 0) {
        // Has to come before resize(): ResizeControls compares each follower with the bar's old
        // right edge.
        ResizeControls(delta);
        resize(barWidth + delta, height());
    }
}

void ActionBar::MouseUp(int x, int y)
{
    if (!ButtonPressed)
        return;
    // The local copy keeps the steps below on the same button even if the action changes
    // ButtonPressed.
    ActionButton *button = ButtonPressed;
    // A release up to 5 points from the press in both directions counts as a click; from 6 points
    // on no action runs.
    if (std::abs(x - mLastX) < 6 && std::abs(y - mLastY) < 6) {
        ButtonAction(button);
        if (!button->Toggle)
            button->VALUE(false);
    } else {
        button->VALUE(false);
    }
    ButtonPressed = nullptr;
    update();
}

void ActionBar::MouseMove(int x, int /*y*/)
{
    if (IncludeResizer && x > width() - kThumbWidth) {
        setCursor(Qt::SplitHCursor);
        m_splitterCursor = true;
    } else if (m_splitterCursor) {
        // The flag limits this to a cursor set here, so one that the owner gave the bar is left
        // alone.
        unsetCursor();
        m_splitterCursor = false;
    }
    const ActionButton *button = InTab(x);
    if (button && !button->helptag.isEmpty())
        QToolTip::showText(mapToGlobal(QPoint(button->Left(), height())), button->helptag, this);
    else
        QToolTip::hideText();
}

void ActionBar::MouseExit()
{
    if (m_splitterCursor) {
        unsetCursor();
        m_splitterCursor = false;
    }
    QToolTip::hideText();
}

void ActionBar::AddControl(QWidget *control, bool adjustWidth, bool keepCenter)
{
    m_followers.push_back({ control, adjustWidth, keepCenter });
}

// Replaces the whole list, including followers registered with AddControl, so call it before
// adding any by hand. The band is in the parent's coordinates, and a control has to lie entirely
// between top and bottom. The 5 extra points catch a neighbour just past the right edge: a bar at
// 0 and 200 wide takes controls whose left is at most 205.
void ActionBar::CollectNearbyControls(int top, int bottom)
{
    m_followers.clear();
    if (!parentWidget())
        return;
    for (QObject *child : parentWidget()->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow() || qobject_cast<QStackedWidget *>(control) ||
            qobject_cast<ActionBar *>(control))
            continue;
        const QRect r = control->geometry();
        if (r.top() >= top && r.top() + r.height() <= bottom && r.left() >= x() && r.left() <= x() + width() + 5)
            m_followers.push_back({ control, false, false });
    }
}

void ActionBar::ResizeControls(int delta)
{
    const int rightEdge = x() + width();
    for (const Follower &follower : m_followers) {
        QWidget *control = follower.control;
        // The QPointer turns null when its control is deleted, so dead followers are passed over.
        if (!control)
            continue;
        QRect r = control->geometry();
        // Controls that start left of the old edge widen with the bar, whatever their flags. With
        // the edge at 200 and a delta of 10, a control at 200 that is 300 wide moves to 205 under
        // keepCenter, to 210 and 290 wide under adjustWidth (its right edge stays put), and
        // otherwise to 210 at full width.
        if (r.left() < rightEdge) {
            r.setWidth(r.width() + delta);
        } else if (follower.keepCenter) {
            r.moveLeft(r.left() + delta / 2);
        } else if (follower.adjustWidth) {
            r.moveLeft(r.left() + delta);
            r.setWidth(r.width() - delta);
        } else {
            r.moveLeft(r.left() + delta);
        }
        control->setGeometry(r);
    }
    ControlsResized(delta);
}

void ActionBar::paintEvent(QPaintEvent *)
{
    EventGuard::Run([&] {
        QPainter g(this);
        DrawActionBar(g);
        // The focus frame follows DrawActionBar because it uses the Left that was just laid out,
        // and it would be painted over if drawn first.
        if (hasFocus() && KeyButton()) {
            g.setPen(QPen(palette().color(QPalette::Highlight), 2));
            g.drawRect(QRect(KeyButton()->Left(), 0, KeyButton()->GetWidth(), height()).adjusted(1, 1, -1, -1));
        }
    });
}

ActionButton *ActionBar::KeyButton() const
{
    if (m_buttons.empty())
        return nullptr;
    return m_buttons.at(std::clamp<std::size_t>(m_keyButton, 0, m_buttons.size() - 1)).get();
}

void ActionBar::keyPressEvent(QKeyEvent *event)
{
    const int count = ButtonCount();
    const int key = event->key();
    if (count == 0 || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Space)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (key == Qt::Key_Space) {
        // Space goes straight to ButtonAction; unlike a mouse press it does not touch the button's
        // VALUE.
        EventGuard::Run([&] { ButtonAction(KeyButton()); });
        return;
    }
    const int current = int(std::min<std::size_t>(m_keyButton, count - 1));
    // Adding count - 1 steps left without a negative remainder. With 3 buttons, Left from 0 gives
    // 2 % 3 = 2 and Right from 2 gives 3 % 3 = 0, so the choice wraps around at both ends.
    m_keyButton = std::size_t((current + (key == Qt::Key_Right ? 1 : count - 1)) % count);
    update();
}

void ActionBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    EventGuard::Run([&] { OpenControl(); });
}

void ActionBar::mousePressEvent(QMouseEvent *event)
{
    EventGuard::Run([&] {
        const QPoint p = event->position().toPoint();
        m_tracking = event->button() == Qt::LeftButton && MouseDown(p.x(), p.y());
    });
}

void ActionBar::mouseMoveEvent(QMouseEvent *event)
{
    EventGuard::Run([&] {
        const QPoint p = event->position().toPoint();
        // While the left button is held after an untracked press, neither branch acts: no drag, no
        // tooltip and no cursor change.
        if (event->buttons() & Qt::LeftButton) {
            if (m_tracking)
                MouseDrag(p.x(), p.y());
        } else {
            MouseMove(p.x(), p.y());
        }
    });
}

void ActionBar::mouseReleaseEvent(QMouseEvent *event)
{
    EventGuard::Run([&] {
        if (!m_tracking || event->button() != Qt::LeftButton)
            return;
        // Cleared before MouseUp, whose action may run arbitrary code, so another release arriving
        // meanwhile is not handled as part of this press.
        m_tracking = false;
        const QPoint p = event->position().toPoint();
        MouseUp(p.x(), p.y());
    });
}

void ActionBar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    MouseExit();
}

void ActionBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    QToolTip::hideText();
}
