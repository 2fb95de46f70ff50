/*
 * Draws a plus and a minus segment in one widget and turns mouse and key input into Add and
 * Remove. A press records its segment in m_pressedOn, dragging updates mButton, which is what
 * Update draws as pressed, and the release fires only if it ends on the recorded segment. Keys
 * skip that tracking and call Add or Remove directly. Handlers reached from Qt events run inside
 * EventGuard::Run. The first show opens the control, which fixes its size and enables both
 * segments.
 */
#include "controls/AddRemoveButtons.h"

#include "app/ui/GeneralAppMethods.h"
#include "app/ui/NamedPictures.h"
#include "framework/EventGuard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

AddRemoveButtons::AddRemoveButtons(QWidget *parent)
    : QWidget(parent)
{
    // Reached with Tab: "+" (or Insert) adds, "-" (or Delete) removes.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tr("Add (+) or remove (-)"));
}

void AddRemoveButtons::Add()
{
    if (onAdd)
        onAdd();
}

void AddRemoveButtons::Remove()
{
    if (onRemove)
        onRemove();
}

void AddRemoveButtons::Open()
{
    if (onOpen)
        onOpen();
}

void AddRemoveButtons::MouseDown(int x, int y, int button)
{
    if (onMouseDown)
        onMouseDown(x, y, button);
}

void AddRemoveButtons::AddEnabled(bool value)
{
    mAddEnabled = value;
    update();
}

void AddRemoveButtons::RemoveEnabled(bool value)
{
    mRemoveEnabled = value;
    update();
}

void AddRemoveButtons::OpenControl()
{
    // Later shows stop here, so hiding and showing the control keeps the enabled flags its owner
    // has set.
    if (m_opened)
        return;
    m_opened = true;
    // Both flags are set before Open is raised, so an Open handler can switch a segment off; a
    // value set before the first open is replaced here.
    mAddEnabled = true;
    mRemoveEnabled = true;
    setFixedSize(45, 22);
    Open();
}

int AddRemoveButtons::segmentAt(int x) const
{
    // Column 0 belongs to no segment, and a disabled segment answers 0, as if nothing were there.
    // With the width at 45, x = 22 gives 1, x = 23 and x = 44 give 2, and x = 45 gives 0.
    if (x >= 1 && x <= 22 && mAddEnabled)
        return 1;
    if (x >= 23 && x < width() && mRemoveEnabled)
        return 2;
    return 0;
}

void AddRemoveButtons::Press(int x, int y)
{
    mButton = segmentAt(x);
    m_pressedOn = mButton;
    update();
    MouseDown(x, y, mButton);
}

void AddRemoveButtons::Drag(int x, int y)
{
    // The pressed look goes away while the pointer is off the starting segment and returns when it
    // comes back. After a press at x = 10, dragging to x = 30 gives segment 2 against 1, so
    // nothing is drawn pressed.
    mButton = 0;
    if (y >= 1 && y < height()) {
        const int segment = segmentAt(x);
        if (segment == m_pressedOn)
            mButton = segment;
    }
    update();
}

void AddRemoveButtons::Release(int x, int y)
{
    // The starting segment is copied first because the state is cleared before Add or Remove runs;
    // a handler therefore finds no segment pressed.
    const int pressedOn = m_pressedOn;
    mButton = 0;
    m_pressedOn = 0;
    update();
    if (y < 1 || y >= height())
        return;
    const int segment = segmentAt(x);
    // The zero test is needed because a press on a disabled segment also records 0, and two zeros
    // would otherwise count as a match and reach Remove.
    if (segment == 0 || segment != pressedOn)
        return;
    if (segment == 1)
        Add();
    else
        Remove();
}

void AddRemoveButtons::Update(QPainter &g)
{
    const bool retina = GeneralAppMethods::ScalingFactor(window()) > 1;
    const bool enabled = isEnabled();
    const auto draw = [&](QImage *one, QImage *two, bool minus) {
        if (retina) {
            // The double-size picture is 46 x 44 pixels drawn into 23 x 22 points, so the minus
            // half starts at 22 to end at the control's width of 45.
            if (two)
                g.drawImage(QRect(minus ? 22 : 0, 0, 23, 22), *two, QRect(0, 0, 46, 44));
        } else if (one) {
            g.drawImage(minus ? 23 : 0, 0, *one);
        }
    };
    if (mButton != 1) {
        if (mAddEnabled && enabled)
            draw(PicAdd(), PicAdd2X(), false);
        else
            draw(PicAddDisabled(), PicAdddisabled2X(), false);
    }
    if (mButton != 2) {
        if (mRemoveEnabled && enabled)
            draw(PicRemove(), PicRemove2x(), true);
        else
            draw(PicRemoveDisabled(), PicRemoveDisabled2x(), true);
    }
    // The pressed face is painted after the other segment. On a scaled screen the halves share
    // column 22 (0 to 22 and 22 to 44), and this order lets the pressed one cover it.
    if (mButton == 1)
        draw(PicAddPressed(), PicAdddown2X(), false);
    if (mButton == 2)
        draw(PicRemovePressed(), PicRemovedown2X(), true);
}

void AddRemoveButtons::paintEvent(QPaintEvent *)
{
    EventGuard::Run([&] {
        QPainter g(this);
        Update(g);
        if (hasFocus()) {
            g.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // The pen is two wide and centred on the rectangle, so the inset of one keeps the
            // focus frame inside the widget.
            g.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    });
}

void AddRemoveButtons::keyPressEvent(QKeyEvent *event)
{
    const bool add = event->key() == Qt::Key_Plus || event->key() == Qt::Key_Insert;
    const bool remove = event->key() == Qt::Key_Minus || event->key() == Qt::Key_Delete;
    if (!add && !remove) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The key is accepted even if its segment is disabled, so it does not travel on to the parent
    // widget.
    event->accept();
    if (!isEnabled())
        return;
    EventGuard::Run([&] {
        if (add && mAddEnabled)
            Add();
        else if (remove && mRemoveEnabled)
            Remove();
    });
}

void AddRemoveButtons::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    EventGuard::Run([&] { OpenControl(); });
}

void AddRemoveButtons::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    EventGuard::Run([&] { Press(event->position().toPoint().x(), event->position().toPoint().y()); });
}

void AddRemoveButtons::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    EventGuard::Run([&] { Drag(event->position().toPoint().x(), event->position().toPoint().y()); });
}

void AddRemoveButtons::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    EventGuard::Run([&] { Release(event->position().toPoint().x(), event->position().toPoint().y()); });
}
