/*
 * Tells user choices from changes by code with one flag, UserMouseDown, which the mouse, key,
 * wheel and popup handlers set around the base class's work. When the index changes,
 * selectionChanged reads the flag and raises UserSelected first if it is set, then Change in
 * either case. The Select methods go through selectFirst and setCurrentIndex without setting the
 * flag.
 */
#include "controls/EnhancedPopup.h"

#include "framework/EventGuard.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QTimer>

EnhancedPopup::EnhancedPopup(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { EventGuard::Run([this] { selectionChanged(); }); });
}

void EnhancedPopup::Change()
{
    if (onChange)
        onChange();
}

void EnhancedPopup::UserSelected()
{
    if (onUserSelected)
        onUserSelected();
}

bool EnhancedPopup::MouseDown(int x, int y)
{
    return onMouseDown ? onMouseDown(x, y) : false;
}

bool EnhancedPopup::MouseUp(int x, int y)
{
    return onMouseUp ? onMouseUp(x, y) : false;
}

void EnhancedPopup::mousePressEvent(QMouseEvent *event)
{
    // The flag must be set before the base class runs, since that call may open the menu.
    UserMouseDown = true;
    const QPoint point = event->position().toPoint();
    m_pressTaken = false;
    EventGuard::Run([&] { m_pressTaken = MouseDown(point.x(), point.y()); });
    if (m_pressTaken)
        event->accept();
    else
        QComboBox::mousePressEvent(event);
}

void EnhancedPopup::mouseReleaseEvent(QMouseEvent *event)
{
    // While the menu is open the press goes on choosing there; hidePopup forgets it.
    if (!view()->isVisible())
        UserMouseDown = false;
    const QPoint point = event->position().toPoint();
    bool handled = false;
    EventGuard::Run([&] { handled = MouseUp(point.x(), point.y()); });
    // A taken press never reached the base class, so its release is kept from it too, whatever
    // MouseUp answers.
    if (handled || m_pressTaken)
        event->accept();
    else
        QComboBox::mouseReleaseEvent(event);
    m_pressTaken = false;
}

void EnhancedPopup::selectionChanged()
{
    // The flag is used up by one change, so a further change made by code in the Change handler is
    // not taken for the user's.
    if (UserMouseDown) {
        UserSelected();
        UserMouseDown = false;
    }
    Change();
    // Updated last so that handlers can compare: going from row 2 to row 5 they see
    // LastSelectedIndex 2 and currentIndex 5.
    LastSelectedIndex = currentIndex();
}

void EnhancedPopup::showPopup()
{
    UserMouseDown = true;
    QComboBox::showPopup();
}

void EnhancedPopup::hidePopup()
{
    QComboBox::hidePopup();
    // The popup closes before the chosen row becomes current; forget the press only afterwards.
    QTimer::singleShot(0, this, [this] { UserMouseDown = false; });
}

void EnhancedPopup::keyPressEvent(QKeyEvent *event)
{
    // An arrow key changes the index inside the base call, while a key that opens the menu leaves
    // it visible; the flag then stays set until the menu closes.
    UserMouseDown = true;
    QComboBox::keyPressEvent(event);
    if (!view()->isVisible())
        UserMouseDown = false;
}

void EnhancedPopup::wheelEvent(QWheelEvent *event)
{
    UserMouseDown = true;
    QComboBox::wheelEvent(event);
    UserMouseDown = false;
}

void EnhancedPopup::selectFirst(const std::function<bool(int)> &matches)
{
    // Stops at the first match, so duplicates below it are never chosen; with no match the
    // selection stays. Choosing the row that is already current raises no Change.
    for (int row = 0; row < count(); ++row) {
        if (matches(row)) {
            setCurrentIndex(row);
            return;
        }
    }
}

void EnhancedPopup::SelectText(const QString &text)
{
    selectFirst([&](int row) { return itemText(row).compare(text, Qt::CaseInsensitive) == 0; });
}

void EnhancedPopup::SelectRowTag(const QString &tag)
{
    selectFirst([&](int row) { return itemData(row).toString().compare(tag, Qt::CaseInsensitive) == 0; });
}

void EnhancedPopup::SelectRowTagVariant(const QVariant &tag)
{
    selectFirst([&](int row) { return itemData(row) == tag; });
}

void EnhancedPopup::SelectRowTagInt64(qint64 tag)
{
    // A tag that does not convert to a number reads as 0, so searching for 0 also matches a row
    // without a tag.
    selectFirst([&](int row) { return itemData(row).toLongLong() == tag; });
}
