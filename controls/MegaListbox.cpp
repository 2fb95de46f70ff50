/*
 * Extends a plain list box with column option menus, caption buttons in cells, type-to-select, Tab
 * editing, drag feedback, self-hiding scroll bars and export. Input, paint and focus events reach
 * the Event_ methods, which keep the list's own state and call an overridable event method, which
 * in turn runs its handler if one is set. Painting and clicking share mPopupOptions, while press,
 * move and drag steps leave flags that later steps read. Event_Open resets the state and may
 * create the hide timer, and Event_Close deletes it; a null m_tmrHideScrollbars means that hiding
 * is off.
 */
#include "controls/MegaListbox.h"

#include "controls/HelpTags.h"
#include "controls/MegaListboxScrollExtensions.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "framework/Text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Thickness in pixels of the strips along the right and bottom edges that count as scroll bar in
// the mouse tests.
constexpr int ScrollBarBand = 16;
// Counted from the latest activity, because restartHideTimer starts the single-shot timer over.
constexpr int HideDelayMs = 1000;

QChar chr(int code)
{
    return QChar(char16_t(code));
}

bool isKey(const QString &key, int code)
{
    // The size test comes first, so an empty key never reaches at(0), and a key of several
    // characters never matches.
    return key.size() == 1 && key.at(0) == chr(code);
}

// RFC 4180: every field quoted, embedded quotes doubled.
QString csvField(const QString &text)
{
    // Inner quotes are doubled before the outer pair is added; the other order would double the
    // outer pair too. For example, a"b becomes "a""b".
    QString quoted = text;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

// Two points below the base but at least 8, and only then scaled: 13 points give 11, 9 points give
// 8, and 13 points at scale 2 give 22. A font sized in pixels reports -1 points and so ends at 8.
QFont smallBoldFont(const QFont &base, qreal scale)
{
    QFont font = base;
    font.setPointSizeF(std::max(8.0, base.pointSizeF() - 2.0) * scale);
    font.setBold(true);
    return font;
}

// Searches by object name through the children of every top-level widget. The first match wins,
// and nullptr means that no window has such an action.
QAction *findMenuItem(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *action = top->findChild<QAction *>(name))
            return action;
    }
    return nullptr;
}

} // namespace

MegaListbox::MegaListbox(QWidget *parent)
    : Listbox(parent)
{
}

MegaListbox::~MegaListbox()
{
    // The timer has no parent object, so the list must free it. After Event_Close the pointer is
    // null and the delete does nothing.
    delete m_tmrHideScrollbars;
}

// Events: each calls its handler when one is set ------------------------------------------------------------------

void MegaListbox::EnableMenuItems()
{
    if (onEnableMenuItems)
        onEnableMenuItems();
}

// As with the other events that answer a bool, an unset handler counts as false, so the caller
// carries on with its own handling.
bool MegaListbox::CellClick(int row, int column, int x, int y)
{
    return onCellClick && onCellClick(row, column, x, y);
}

bool MegaListbox::CellDoubleClick(int row, int column)
{
    return onCellDoubleClick && onCellDoubleClick(row, column);
}

void MegaListbox::Open()
{
    if (onOpen)
        onOpen();
}

bool MegaListbox::CellTextPaint(QPainter &g, int row, int column, int x, int y)
{
    return onCellTextPaint && onCellTextPaint(g, row, column, x, y);
}

bool MegaListbox::CellBackgroundPaint(QPainter &g, int row, int column)
{
    return onCellBackgroundPaint && onCellBackgroundPaint(g, row, column);
}

void MegaListbox::CellAction(int row, int column)
{
    if (onCellAction)
        onCellAction(row, column);
}

void MegaListbox::CellOptionChange(int row, int column, const QString &text, int index)
{
    if (onCellOptionChange)
        onCellOptionChange(row, column, text, index);
}

void MegaListbox::CellMouseOver(int row, int column)
{
    if (onCellMouseOver)
        onCellMouseOver(row, column);
}

void MegaListbox::CellMouseOut()
{
    if (onCellMouseOut)
        onCellMouseOut();
}

void MegaListbox::MouseMove(int x, int y)
{
    if (onMouseMove)
        onMouseMove(x, y);
}

void MegaListbox::CellMouseEnter(int row, int column)
{
    if (onCellMouseEnter)
        onCellMouseEnter(row, column);
}

void MegaListbox::CellMouseExit(int row, int column)
{
    if (onCellMouseExit)
        onCellMouseExit(row, column);
}

// Answering true makes Event_Change stop at once: no further event is raised, and LastRow and
// OldSelCount keep their old values.
bool MegaListbox::LastSelectedRow(int previousRow)
{
    return onLastSelectedRow && onLastSelectedRow(previousRow);
}

void MegaListbox::Change()
{
    if (onChange)
        onChange();
}

bool MegaListbox::ShowMenuHere(int row, int column, int x, int y)
{
    return onShowMenuHere && onShowMenuHere(row, column, x, y);
}

void MegaListbox::DroppedOnRow(int row, DragItem &item)
{
    if (onDroppedOnRow)
        onDroppedOnRow(row, item);
}

void MegaListbox::ListButtonAction(const std::shared_ptr<cListButton> &button, int row)
{
    if (onListButtonAction)
        onListButtonAction(button, row);
}

bool MegaListbox::MouseDown(int x, int y)
{
    return onMouseDown && onMouseDown(x, y);
}

void MegaListbox::DraggingOverRow(int row)
{
    if (onDraggingOverRow)
        onDraggingOverRow(row);
}

bool MegaListbox::PreventHighlightOnDragOver(int row, DragItem &item)
{
    return onPreventHighlightOnDragOver && onPreventHighlightOnDragOver(row, item);
}

void MegaListbox::PreBackGroundPaint(QPainter &g, int row, int column)
{
    if (onPreBackGroundPaint)
        onPreBackGroundPaint(g, row, column);
}

QString MegaListbox::GetButtonCaption(int row)
{
    return onGetButtonCaption ? onGetButtonCaption(row) : QString();
}

void MegaListbox::MouseUp(int x, int y)
{
    if (onMouseUp)
        onMouseUp(x, y);
}

bool MegaListbox::KeyDown(const QString &key)
{
    return onKeyDown && onKeyDown(key);
}

// The parent is passed by reference, so a handler can point it at another node and AsXML then adds
// the following rows there.
bool MegaListbox::AddRowToXML(int row, MegaListboxXml::Node *&parent, MegaListboxXml::Document &document, int &value)
{
    return onAddRowToXML && onAddRowToXML(row, parent, document, value);
}

void MegaListbox::DoubleClick(int row)
{
    if (onDoubleClick)
        onDoubleClick(row);
}

bool MegaListbox::DeleteKey()
{
    return onDeleteKey && onDeleteKey();
}

bool MegaListbox::CellKeyDown(int row, int column, const QString &key)
{
    return onCellKeyDown && onCellKeyDown(row, column, key);
}

void MegaListbox::SelectionChanged(int row)
{
    if (onSelectionChanged)
        onSelectionChanged(row);
}

bool MegaListbox::SortColumn(int column)
{
    return onSortColumn && onSortColumn(column);
}

void MegaListbox::scrolledX(int delta)
{
    if (onscrolledX)
        onscrolledX(delta);
}

bool MegaListbox::MouseWheel(int x, int y, int deltaX, int deltaY)
{
    return onMouseWheel && onMouseWheel(x, y, deltaX, deltaY);
}

void MegaListbox::Close()
{
    if (onClose)
        onClose();
}

void MegaListbox::GotFocus()
{
    if (onGotFocus)
        onGotFocus();
}

void MegaListbox::LostFocus()
{
    if (onLostFocus)
        onLostFocus();
}

void MegaListbox::PassToWindowMouseWheel(int x, int y, int deltaX, int deltaY)
{
    if (onPassToWindowMouseWheel)
        onPassToWindowMouseWheel(x, y, deltaX, deltaY);
}

// Selection, opening, closing and Select All -------------------------------------------------------------------

// Every change of the selection, by the user or by code. A handler may show a window-modal dialog and change
// the selection again meanwhile, or close the window: the state is read afresh after each event.
void MegaListbox::Event_Change()
{
    // Set while EditSelectAll_Action selects row by row, so that the steps in between are not
    // reported.
    if (NoChange)
        return;
    // Turns null if a handler destroys the list. It is tested after each event, because touching a
    // member of a destroyed list would crash.
    QPointer<MegaListbox> self(this);
    if (LastSelectedRow(LastRow) || !self)
        return;
    // The count is compared as well as the row: in a multiple selection, adding a row can change
    // the count while ListIndex stays the same.
    if (ListIndex() != LastRow || SelCount() != OldSelCount) {
        SelectionChanged(ListIndex());
        if (!self)
            return;
    }
    // Holds back only Change; SelectionChanged above has already run.
    if (!DontFireChange) {
        Change();
        if (!self)
            return;
    }
    // Read again rather than kept from the start, since a handler may have moved the selection.
    // The next event is compared with these values.
    LastRow = ListIndex();
    OldSelCount = SelCount();
}

void MegaListbox::Event_Open()
{
    // -1 stands for no cell, so the first click cannot pair up with an earlier one as a
    // double-click.
    mLastClickColumn = -1;
    mLastClickRow = -1;
    LastRow = -1;
    // Must be settled before painting, since paintButtons chooses its picture size from isRetina.
    retinaScaleFactor = float(devicePixelRatioF());
    isRetina = retinaScaleFactor > 1.0f;
    mDraggingcolumn = -1;
    // The open handler may destroy the list, and everything after it uses members.
    QPointer<MegaListbox> self(this);
    Open();
    if (!self)
        return;
    if (AutoHideScrollBarLion && ScrollExtensions::ScrollBarBehavior(this) == 1) {
        // A second open without a close in between reuses the timer, so the timeout is connected
        // only once.
        if (!m_tmrHideScrollbars) {
            m_tmrHideScrollbars = new QTimer;
            m_tmrHideScrollbars->setSingleShot(true);
            // The list is the context object of the connection, so the lambda cannot run once the
            // list is gone.
            QObject::connect(m_tmrHideScrollbars, &QTimer::timeout, this,
                             [this] { EventGuard::Run([this] { HideScrollBars(m_tmrHideScrollbars); }); });
        }
        // This first call hides the bars at once unless a mouse button is down or the pointer is
        // over a bar; in those cases it starts the delay instead.
        HideScrollBars(m_tmrHideScrollbars);
    }
}

void MegaListbox::Event_Close()
{
    // The pointer is cleared as well as deleted, because the mouse methods take a non-null timer
    // to mean that hiding is on, and the destructor deletes it again.
    if (m_tmrHideScrollbars) {
        m_tmrHideScrollbars->stop();
        delete m_tmrHideScrollbars;
        m_tmrHideScrollbars = nullptr;
    }
    Close();
}

// Qt has no menu-enabling pass: the owner calls this when its Edit menu is about to show.
void MegaListbox::Event_EnableMenuItems()
{
    // Also enabled while a cell is being edited, whatever the selection type. With no action of
    // that name, just the event below runs.
    if (QAction *selectAll = findMenuItem(u"EditSelectAll"_s))
        selectAll->setEnabled(SelectionType() == 1 || ActiveCell() != nullptr);
    EnableMenuItems();
}

bool MegaListbox::EditSelectAll_Action()
{
    // Answers false without touching the selection, so the caller can tell that nothing was done.
    if (SelectionType() == 0)
        return false;
    // Without this flag each SetSelected could run the whole selection handling, once for every
    // row.
    NoChange = true;
    for (int row = ListCount() - 1; row >= 0; --row)
        SetSelected(row, true);
    NoChange = false;
    // Called directly and not through Event_Change, so one Change is raised for the whole step and
    // the LastSelectedRow and SelectionChanged events are not.
    Change();
    return true;
}

// Rows, lookups and bulk operations -------------------------------------------------------------------------------

void MegaListbox::AddRow(const QString &first, const QString &second, const QStringList &more)
{
    // The class name is needed because this method hides the base method of the same name. A blank
    // row is added first and then filled through LastIndex.
    Listbox::AddRow(QString());
    const int row = LastIndex();
    SetCell(row, 0, first);
    SetCell(row, 1, second);
    // The first two texts fill columns 0 and 1, so more.at(0) lands in column 2.
    for (int i = 0; i < more.size(); ++i)
        SetCell(row, i + 2, more.at(i));
}

// A default height of -1 means that none is set, and the base row height is used instead.
int MegaListbox::GetRowHeight() const
{
    return DefaultRowHeight() == -1 ? RowHeight() : DefaultRowHeight();
}

// With one row selected and that row removed, the selection moves to the row that takes its place (or the
// row above at the end) and the selection handling runs once, for the whole step. Removing another row
// leaves the selection where it is.
void MegaListbox::RemoveSingleRow(int row)
{
    if (SelCount() != 1 || ListIndex() != row) {
        RemoveRow(row);
        return;
    }
    {
        // Lives just for this block, so both the removal and the new selection are silent and
        // raiseChange below reports them together.
        SilentSelection silent(*this);
        RemoveRow(row);
        // ListCount is already the reduced number here. With 5 rows, removing row 4 leaves 4, and
        // 4 > 3 gives target 3; removing row 2 keeps target 2, the row that moved up.
        const int target = row > ListCount() - 1 ? row - 1 : row;
        // Removing the only row gives target -1, and no row is selected.
        if (target >= 0)
            SetListIndex(target);
    }
    raiseChange();
}

int MegaListbox::GetRowFromY(int y) const
{
    // A height of zero would divide by zero below, so the first visible row is answered instead.
    const int height = GetRowHeight();
    if (height == 0)
        return ScrollPosition();
    // With a 20 pixel heading, 18 pixel rows and 5 rows scrolled off, y = 60 gives 40 / 18 = 2,
    // plus 5 is row 7. The result has no upper limit, so callers must compare it with ListCount.
    return (HasHeading() ? y - HeadingHeight : y) / height + ScrollPosition();
}

// Matches the whole cell text without regard to case. A negative startRow counts as 0, and -1
// means not found.
int MegaListbox::IndexOf(const QString &text, int column, int startRow) const
{
    for (int row = std::max(0, startRow); row < ListCount(); ++row) {
        if (Text::EqualsIgnoringCase(Cell(row, column), text))
            return row;
    }
    return -1;
}

// Like IndexOf, but the text may stand anywhere in the cell. InStr answers a position above zero
// when it finds it.
int MegaListbox::IndexOfInstr(const QString &text, int column, int startRow) const
{
    for (int row = std::max(0, startRow); row < ListCount(); ++row) {
        if (Text::InStr(Cell(row, column), text) > 0)
            return row;
    }
    return -1;
}

// Answers 0 both for a match in the first row and for no match. Use IndexOf where the two must be
// told apart, or where the list may be empty.
int MegaListbox::getRowByText(const QString &text, int column) const
{
    const int row = IndexOf(text, column, 0);
    return row < 0 ? 0 : row;
}

// Compares tags as strings without regard to case and, like getRowByText, answers 0 when nothing
// matches.
int MegaListbox::getRowByTag(const QString &text, int column) const
{
    for (int row = 0; row < ListCount(); ++row) {
        if (Text::EqualsIgnoringCase(CellTag(row, column).toString(), text))
            return row;
    }
    return 0;
}

// With unique set, each text is looked up in column 0 of the list as it stands, including rows
// added a moment ago. So "a", "A", "b" adds just "a" and "b" to an empty list. A null list adds
// nothing.
void MegaListbox::AddArray(const QStringList *texts, bool unique)
{
    if (!texts)
        return;
    try {
        for (const QString &text : *texts) {
            if (unique && IndexOf(text, 0, 0) >= 0)
                continue;
            Listbox::AddRow(text);
        }
    } catch (...) {
        // Keeps the rows added so far and ends quietly.
    }
}

bool MegaListbox::HasACheckedRow(int column) const
{
    for (int row = 0; row < ListCount(); ++row) {
        if (CellCheck(row, column))
            return true;
    }
    return false;
}

int MegaListbox::GetNumberOfCheckedRows(int column) const
{
    int count = 0;
    for (int row = 0; row < ListCount(); ++row)
        count += CellCheck(row, column) ? 1 : 0;
    return count;
}

void MegaListbox::DeselectAllCheckedItems(int column)
{
    for (int row = ListCount() - 1; row >= 0; --row)
        SetCellCheck(row, column, false);
}

void MegaListbox::SelectAll(int column, bool value)
{
    for (int row = 0; row < ListCount(); ++row)
        SetCellCheck(row, column, value);
}

// The check state is always read from column 0; the parameter chooses the column whose text is
// collected.
QStringList MegaListbox::GetCheckedRowsAsText(int column) const
{
    QStringList texts;
    for (int row = 0; row < ListCount(); ++row) {
        if (CellState(row, 0) == Checked)
            texts << Cell(row, column);
    }
    return texts;
}

// Goes from the bottom up, since removing a row shifts those below it and would make a downward
// pass skip rows. The count is taken beforehand because SelCount falls with each removal.
void MegaListbox::RemoveSelectedRows()
{
    const int count = SelCount();
    int removed = 0;
    for (int row = ListCount() - 1; row >= 0 && removed < count; --row) {
        // Checked again each time, as a change handler run by a removal may have shortened the
        // list.
        if (row < ListCount() && Selected(row)) {
            RemoveRow(row);
            ++removed;
        }
    }
}

// Appends to the caller's list without clearing it, lowest row first. The search stops once
// SelCount rows are found.
void MegaListbox::GetSelectedRows(int column, QStringList &texts) const
{
    const int count = SelCount();
    int found = 0;
    for (int row = ListCount() - 1; row >= 0 && found < count; --row) {
        if (Selected(row)) {
            texts << Cell(row, column);
            ++found;
        }
    }
}

QStringList MegaListbox::GetColumnAsArray(int column) const
{
    QStringList texts;
    texts.reserve(ListCount());
    for (int row = 0; row < ListCount(); ++row)
        texts << Cell(row, column);
    return texts;
}

QVariantList MegaListbox::GetColumnTagsAsArray(int column) const
{
    QVariantList tags;
    tags.reserve(ListCount());
    for (int row = 0; row < ListCount(); ++row)
        tags << CellTag(row, column);
    return tags;
}

Dictionary<QString> MegaListbox::GetColumnsAsDictionary(int keyColumn, int valueColumn) const
{
    Dictionary<QString> result;
    for (int row = 0; row < ListCount(); ++row)
        result.SetValue(Cell(row, keyColumn), Cell(row, valueColumn));
    return result;
}

// Painting
// ---------------------------------------------------------------------------------------------------------------

bool MegaListbox::hasOptions(int column) const
{
    // The vector grows only as far as the highest column given options, so a column beyond its end
    // has none, and neither has a null entry.
    return column >= 0 && column < int(mPopupOptions.size()) && mPopupOptions[size_t(column)] != nullptr;
}

bool MegaListbox::IsWindowActive() const
{
    return isActiveWindow();
}

// Paints from the bottom layer up: stripes, selection gradient, buttons and arrows, then the
// handler, then the drop frame. Coordinates are local to the cell, whose size is taken from the
// painter's window. The answer is true when the background is fully dealt with here.
bool MegaListbox::Event_CellBackgroundPaint(QPainter &g, int row, int column)
{
    const int width = g.window().width();
    const int height = g.window().height();
    // Sideways scrolling is noticed here, while painting: the first cell painted after a scroll
    // reports the difference. Going from 30 to 50 reports 20, and going back reports -20.
    const int scrollX = ScrollPositionX();
    if (scrollX != lastScrollX)
        scrolledX(scrollX - lastScrollX);
    lastScrollX = scrollX;
    // A column being dragged shows as a plain grey block, and Event_CellTextPaint leaves out its
    // text.
    if (mDraggingcolumn >= 0 && mDraggingcolumn == column) {
        g.fillRect(0, 0, width, height, QColor(0xB0B0B0));
        return true;
    }
    PreBackGroundPaint(g, row, column);
    // Done before the test for an existing row, so the stripes go on below the last row.
    if (UseAlternateRows) {
        g.fillRect(0, 0, width, height, QColor(row % 2 == 0 ? EvenColor : OddColor));
        if (drawRowBorders) {
            g.setPen(QColor(0xEDEDED));
            g.drawLine(0, 0, width, 0);
            g.setPen(QColor(0xF7F9FC));
            g.drawLine(0, 1, width, 1);
            g.setPen(QColor(0xE8EAED));
            g.drawLine(0, height, width, height);
        }
    }
    const bool exists = row < ListCount();
    if (exists) {
        // Painted over the stripes, which would otherwise cover the selection.
        if (UseGradient && Selected(row))
            paintGradient(g, width);
        if (column == ButtonColumn)
            paintButtons(g, row, width);
        if (!NoAutoDrawOptionsMenu && hasOptions(column))
            DrawPopup(g, 0);
    }
    // A handler that answers true ends the painting, so the drop frame below is not drawn for that
    // cell.
    if (CellBackgroundPaint(g, row, column))
        return true;
    // Drawn in the first column alone. The colour changes on a selected row so that the frame
    // stands out from the selection.
    if (exists && row == dragOverRow && column == 0) {
        const int rowHeight = GetRowHeight();
        QPen pen(QColor(Selected(row) ? 0xFFFFFF : 0x3E54DE));
        pen.setWidth(2);
        g.save();
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        // The inner division is on whole numbers: a row height of 21 gives 10, and so a radius of
        // 5.0.
        const qreal radius = (rowHeight / 2) / 2.0;
        g.drawRoundedRect(QRectF(0, 0, width - 3, rowHeight), radius, radius);
        g.restore();
    }
    return UseGradient;
}

void MegaListbox::paintGradient(QPainter &g, int width)
{
    // The grey-blue set is used as soon as any one of these fails: active window, enabled list,
    // focus in the list.
    const bool inactive = !IsWindowActive() || !isEnabled() || !HasFocus;
    const QColor start(inactive ? 0xA1B0CF : SelectionGradientStart);
    const QColor end(inactive ? 0x7185AB : SelectionGradientEnd);
    const QColor top(inactive ? 0x91A0C0 : SelectionGradientTop);
    const int h = GetRowHeight();
    const auto blend = [h](int to, int from, int i) {
        return h == 0 ? from : int(to * (double(i) / h) + from * (double(h - i) / h));
    };
    for (int i = 0; i <= h; ++i) {
        g.setPen(QColor(blend(end.red(), start.red(), i), blend(end.green(), start.green(), i),
                        blend(end.blue(), start.blue(), i)));
        g.drawLine(-1, i, width, i);
    }
    // Drawn after the gradient, because it replaces the gradient's first line.
    g.setPen(top);
    g.drawLine(0, 0, width, 0);
}

void MegaListbox::paintButtons(QPainter &g, int row, int width)
{
    // Width taken up so far, counted from the right edge, so the first button in Buts is the
    // rightmost.
    int used = 0;
    const bool selected = Selected(row);
    const int rowHeight = GetRowHeight();
    for (const std::shared_ptr<cListButton> &button : Buts) {
        const QFont measureFont = smallBoldFont(font(), 1.0);
        g.setFont(measureFont);
        QString caption = button->Caption;
        // A button without a fixed caption asks for one per row, which lets the same button read
        // differently from row to row.
        if (caption.isEmpty())
            caption = GetButtonCaption(row);
        // This caption hides the button in the row. The skip comes before the width is added, so
        // no gap is left.
        if (Text::EqualsIgnoringCase(caption, u"*nobutton*"_s))
            continue;
        // The text width plus 8 pixels on each side. This is in cell units; the picture below may
        // hold twice as many pixels.
        const int w = QFontMetrics(measureFont).horizontalAdvance(caption) + 16;
        // The picture is made at double size on a dense screen and drawn back into w by 16 units,
        // which keeps the text and the curves sharp.
        const int scale = isRetina ? 2 : 1;
        // The picture's alpha channel plays the mask: only the rounded body is opaque.
        QImage picture(w * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            const QRectF body(0, 0, picture.width(), picture.height());
            const qreal radius = 8.0 * scale;
            p.setPen(Qt::NoPen);
            if (button->Beveled) {
                p.setBrush(Qt::white);
                p.drawRoundedRect(body, radius, radius);
                p.setPen(QColor(0xA0A0A0));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(body.adjusted(0, 0, -1, -1), radius, radius);
            } else {
                p.setBrush(QColor(selected ? 0xFFFFFF : 0x8899BC));
                p.drawRoundedRect(body, radius, radius);
            }
            const QColor captionColour(button->Beveled ? 0x222222 : (selected ? 0x88A0C6 : 0xFFFFFF));
            // Measured again at the picture's scale; the width from measureFont would put the
            // caption off centre in a double-size picture.
            const QFont captionFont = smallBoldFont(font(), scale);
            const QFontMetrics metrics(captionFont);
            p.setFont(captionFont);
            p.setPen(captionColour);
            const int x = int(picture.width() - metrics.horizontalAdvance(caption)) / 2 + 1;
            const int y = (picture.height() - metrics.height()) / 2 + metrics.ascent();
            p.drawText(x, y, caption);
        }
        // The 5 is the gap between buttons. In a 200 wide cell, two captions of 30 give w = 46
        // each, so the pictures start at 200 - 51 = 149 and 200 - 102 = 98.
        used += w + 5;
        g.drawImage(QRect(width - used, (rowHeight - 16) / 2, w, 16), picture);
    }
}

void MegaListbox::DrawPopup(QPainter &g, int top)
{
    // The save and restore keep the black brush and missing pen from leaking into the text or
    // background painted next.
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::black);
    const int y = int(top + GetRowHeight() / 2.0);
    const int w = g.window().width();
    // Both arrows sit 4 to 8 pixels from the right edge, inside the 20 pixel zone where
    // Event_CellClick opens the menu.
    const QPoint up[3] = { QPoint(w - 8, y - 2), QPoint(w - 4, y - 2), QPoint(w - 6, y - 5) };
    const QPoint down[3] = { QPoint(w - 8, y + 2), QPoint(w - 4, y + 2), QPoint(w - 6, y + 5) };
    g.drawPolygon(up, 3);
    g.drawPolygon(down, 3);
    g.restore();
}

bool MegaListbox::Event_CellTextPaint(QPainter &g, int row, int column, int x, int y)
{
    // True without drawing anything, so the grey block from the background step stays bare.
    if (mDraggingcolumn >= 0 && mDraggingcolumn == column)
        return true;
    // Sets the pen before the handler runs, so a handler that draws its own text starts with a
    // colour readable on the gradient.
    if (UseGradient)
        g.setPen(QColor(Selected(row) ? 0xFFFFFF : 0x000000));
    if (!NoAutoDrawOptionsMenu && hasOptions(column))
        DrawPopup(g, 0);
    return CellTextPaint(g, row, column, x, y);
}

QString MegaListbox::getButtonCaptionForRow(int row)
{
    return GetButtonCaption(row);
}

// Uses the same font and padding as paintButtons, but the caption from GetButtonCaption, not a
// button's own Caption.
int MegaListbox::getButtonWidthForRow(int row)
{
    return QFontMetrics(smallBoldFont(font(), 1.0)).horizontalAdvance(GetButtonCaption(row)) + 16;
}

// Mouse
// ---------------------------------------------------------------------------------------------------------------------

void MegaListbox::restartHideTimer()
{
    // Does nothing while hiding is off, as no timer exists then.
    if (m_tmrHideScrollbars)
        m_tmrHideScrollbars->start(HideDelayMs);
}

void MegaListbox::Event_MouseEnter()
{
    curRow = -1;
    curCol = -1;
}

void MegaListbox::Event_MouseExit()
{
    curRow = -1;
    curCol = -1;
    // Forgetting the entered cell makes a return to the same cell count as a new entry.
    m_enteredRow = -1;
    m_enteredColumn = -1;
    CellMouseOut();
    HelpTags::HideTag();
    if (m_tmrHideScrollbars) {
        // The pointer has left, so the flag must fall; otherwise HideScrollBars would keep
        // restarting the timer.
        MouseInScrollBar = false;
        restartHideTimer();
    }
}

void MegaListbox::leaveCellArea()
{
    if (!WasInColumn)
        return;
    if (ShowHelpTag)
        HelpTags::HideTag();
    CellMouseExit(curRow, curCol);
}

void MegaListbox::Event_MouseMove(int x, int y)
{
    MouseMove(x, y);
    curRow = RowFromXY(x, y);
    curCol = ColumnFromXY(x, y);
    // Tests the flag left by the previous move, so the delay also starts afresh on the move that
    // takes the pointer off the bar.
    if (m_tmrHideScrollbars && MouseInScrollBar)
        restartHideTimer();
    MouseInScrollBar = false;
    if (verticalScrollBar()->isVisible() && x >= width() - ScrollBarBand) {
        MouseInScrollBar = true;
        return;
    }
    if (horizontalScrollBar()->isVisible() && y >= height() - ScrollBarBand) {
        leaveCellArea();
        MouseInScrollBar = true;
        return;
    }
    if (curRow >= 0 && curCol >= 0)
        CellMouseOver(curRow, curCol);
    if (HasHeading() && y < HeadingHeight) {
        leaveCellArea();
        return;
    }
    const int h = GetRowHeight();
    const int row = RowFromXY(x, y);
    if (row > ListCount() - 1) {
        leaveCellArea();
        return;
    }
    // Walks the column widths in scrolled coordinates. With widths 50 and 80 and a scroll of 30, x
    // = 40 becomes 70, which is past 50 but below 130, so the column is 1 and left is 50.
    int left = 0;
    int column = -1;
    const int scrollX = ScrollPositionX();
    for (int c = 0; c < ColumnCount(); ++c) {
        if (x + scrollX < left + ColumnWidthActual(c)) {
            column = c;
            break;
        }
        left += ColumnWidthActual(c);
    }
    if (column < 0)
        column = 0;
    // Can be true only for a list without columns, where the fallback column 0 does not exist.
    if (column > ColumnCount() - 1) {
        leaveCellArea();
        return;
    }
    CellMouseOver(curRow, curCol);
    // The tag appears just for text wider than its column, and moving to a cell whose text fits
    // hides it.
    if (ShowHelpTag && row >= 0) {
        const QString text = Cell(row, column);
        const int textWidth = QFontMetrics(QApplication::font()).horizontalAdvance(text);
        if (ColumnWidthActual(column) < textWidth) {
            // The top of the hovered row is h * (row - ScrollPosition()), so adding 2 places the
            // tag two rows lower, clear of the text under the pointer.
            const QPoint at = mapToGlobal(QPoint(left, h * (row - ScrollPosition() + 2)));
            HelpTags::ShowTag(at.x(), at.y(), text);
        } else {
            HelpTags::HideTag();
        }
    }
    // Every change of the hovered cell is reported once.
    if (row >= 0 && (row != m_enteredRow || column != m_enteredColumn)) {
        m_enteredRow = row;
        m_enteredColumn = column;
        CellMouseEnter(row, column);
    }
    curRow = row;
    curCol = column;
}

// Counts sixtieths of a second from the first call. The clock is static and thus shared by all
// lists, so only differences between two readings mean anything.
qint64 MegaListbox::CurrentTicks() const
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed() * 60 / 1000;
}

// Converted to the unit of CurrentTicks so that the two can be compared: 500 ms gives 30 ticks.
qint64 MegaListbox::DoubleClickTime() const
{
    return qint64(QApplication::doubleClickInterval()) * 60 / 1000;
}

bool MegaListbox::Event_CellClick(int row, int column, int x, int y)
{
    // A handler that answers true to ShowMenuHere suppresses the menu, and the click is then
    // treated like any other.
    if (hasOptions(column) && !ShowMenuHere(row, column, x, y)) {
        const bool editable = isEditable(row, column);
        if (!editable && !OnlyAllowMenuFromArrows) {
            DisplayOptionsMenu(row, column);
            return true;
        }
        // An editable cell, or any cell with OnlyAllowMenuFromArrows, opens the menu just from its
        // right edge, leaving the rest for editing or clicking. In a column 120 wide that means x
        // above 100.
        if (x > ColumnWidthActual(column) - 20) {
            DisplayOptionsMenu(row, column);
            return true;
        }
    }
    const qint64 now = CurrentTicks();
    // Both clicks must hit the same cell within the time limit. A second click that qualifies
    // raises CellDoubleClick instead of CellClick.
    if (UseDoubleClick && now - mLastClickTicks <= DoubleClickTime() && row == mLastClickRow &&
        column == mLastClickColumn)
        return CellDoubleClick(row, column);
    mLastClickTicks = now;
    mLastClickRow = row;
    mLastClickColumn = column;
    return CellClick(row, column, x, y);
}

std::shared_ptr<MegaListPopup> MegaListbox::NewPopup()
{
    return std::make_shared<MegaListPopup>();
}

// The column must have an entry in mPopupOptions, as the index is not checked here;
// Event_CellClick makes sure with hasOptions.
void MegaListbox::DisplayOptionsMenu(int row, int column)
{
    ActivePopupMenu = NewPopup();
    // A shared copy keeps the options alive while the menu waits, even if a handler replaces the
    // column's options meanwhile.
    const std::shared_ptr<MegaListOptions> options = mPopupOptions[size_t(column)];
    const int index = ActivePopupMenu->Show(options);
    // -1 is a dismissed menu. The upper limit matters because NewPopup can be overridden to supply
    // a popup with its own answer, and the options may have shrunk during the wait.
    if (index == -1 || !options || index >= options->Options.size())
        return;
    const QString text = options->Options.at(index);
    // The cell is changed before the event, so a handler that reads it finds the new text.
    SetCell(row, column, text);
    CellOptionChange(row, column, text, index);
}

void MegaListbox::Event_CellAction(int row, int column)
{
    if (!preventCellAction)
        CellAction(row, column);
}

std::shared_ptr<MegaListOptions> MegaListbox::ColumnOptions(int column) const
{
    return column >= 0 && column < int(mPopupOptions.size()) ? mPopupOptions[size_t(column)] : nullptr;
}

// Passing null takes the options away again, since hasOptions treats a null entry as none. A
// negative column throws before anything is changed.
void MegaListbox::SetColumnOptions(int column, std::shared_ptr<MegaListOptions> options)
{
    if (column < 0)
        throw OutOfBoundsException(u"Column %1 is out of bounds"_s.arg(column));
    // Grows to just past this column and leaves null entries for the columns skipped: setting
    // column 3 first makes four entries, three of them null.
    if (int(mPopupOptions.size()) <= column)
        mPopupOptions.resize(size_t(column) + 1);
    mPopupOptions[size_t(column)] = std::move(options);
    InvalidateCell(-1, column);
}

void MegaListbox::AddButton(std::shared_ptr<cListButton> button)
{
    Buts.push_back(std::move(button));
}

std::shared_ptr<cListButton> MegaListbox::InButton(int x, int y) const
{
    if (HasHeading() && y <= HeadingHeight)
        return nullptr;
    const QFontMetrics metrics(QApplication::font());
    const int right = ColumnWidthActual(0);
    int used = 0;
    // Goes from the right edge leftwards. A button further right has already been answered, so
    // each later test decides only on the strip that is newly added.
    for (const std::shared_ptr<cListButton> &button : Buts) {
        const int w = metrics.horizontalAdvance(button->Caption) + 10;
        used += w + 5;
        if (right - used < x && x < right)
            return button;
    }
    return nullptr;
}

bool MegaListbox::CursorOverText(int x, int y) const
{
    const int row = RowFromXY(x, y);
    const int column = ColumnFromXY(x, y);
    if (row < 0 || column < 0)
        return false;
    // The 10 is slack after the text, and a check box column gets 20 more for the box in front of
    // it.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(Cell(row, column));
    return x <= textWidth + ColumnAlignmentOffset(column) + 10 + (ColumnType(column) == TypeCheckBox ? 20 : 0);
}

bool MegaListbox::Event_MouseDown(int x, int y)
{
    if (m_tmrHideScrollbars && IsMouseInScrollbar(x, y))
        restartHideTimer();
    // Marks a drag that begins here as the list's own, which Event_DragOver reads. Event_MouseUp
    // clears it.
    draggingFromSelf = true;
    if (!Buts.empty() && InButton(x, y)) {
        // Remembered so that Event_MouseUp can tell a click from a drag. A press on a button does
        // not reach the MouseDown handler.
        LastClickX = x;
        LastClickY = y;
        return true;
    }
    return MouseDown(x, y);
}

void MegaListbox::Event_MouseUp(int x, int y)
{
    if (m_tmrHideScrollbars && !IsMouseInScrollbar(x, y))
        restartHideTimer();
    draggingFromSelf = false;
    const int row = GetRowFromY(y);
    // The release must fall within 5 pixels of the remembered press on both axes and still be on a
    // button. A row past the end, below the last one, raises no action.
    if (row < ListCount() && std::abs(x - LastClickX) < 6 && std::abs(y - LastClickY) < 6) {
        if (std::shared_ptr<cListButton> button = InButton(x, y))
            ListButtonAction(button, row);
    }
    MouseUp(x, y);
}

bool MegaListbox::Event_MouseWheel(int x, int y, int deltaX, int deltaY)
{
    // Turning the wheel brings back bars that were hidden and starts the delay again, so they stay
    // while scrolling goes on.
    MouseInScrollBar = IsMouseInScrollbar(x, y);
    if (!ScrollBarHorizontal())
        SetScrollBarHorizontal(true);
    if (!ScrollBarVertical())
        SetScrollBarVertical(true);
    if (m_tmrHideScrollbars)
        restartHideTimer();
    // At least 1, because it divides below.
    const int rowHeight = std::max(1, RowHeight());
    // Roughly the number of rows that do not fit, with 20 pixels of allowance. For 100 rows of 20
    // in a height of 420 it is (2000 - 420 + 20) / 20 = 80.
    const int hidden = (ListCount() * rowHeight - height() + 20) / rowHeight;
    // When everything fits, or the list is already at the end the wheel turns towards, the window
    // gets the movement instead. With 80 hidden rows, downward turns are passed on from position
    // 79.
    if (hidden < 1 || (ScrollPosition() == 0 && deltaY < 0) || (ScrollPosition() + 1 >= hidden && deltaY >= 1)) {
        PassToWindowMouseWheel(x, y, deltaX, deltaY);
        return false;
    }
    return MouseWheel(x, y, deltaX, deltaY);
}

// Keyboard, type-to-select, Tab editing and double-click -------------------------------------------------------------

bool MegaListbox::isEditable(int row, int column) const
{
    // Either setting is enough: a single cell can be editable in a column that is not.
    return CellType(row, column) == TypeEditable || ColumnType(column) == TypeEditable;
}

bool MegaListbox::Event_KeyDown(const QString &key)
{
    // Collapse and expand come first and use up the key, so the KeyDown handler does not see these
    // two keys while a row of a hierarchical list is selected.
    if (Hierarchical() && ListIndex() >= 0) {
        if (isKey(key, 28)) {
            SetExpanded(ListIndex(), false);
            return true;
        }
        if (isKey(key, 29)) {
            SetExpanded(ListIndex(), true);
            return true;
        }
    }
    // If DeleteKey answers false the key is not used up and goes on to the steps below.
    if (isKey(key, 8) && DeleteKey())
        return true;
    // The pair -1, 0 tells DoTabKey that no cell is being edited yet.
    if (EnableTabColumns && isKey(key, 9) && DoTabKey(-1, 0))
        return true;
    if (KeyDown(key))
        return true;
    if (EnableTypeSelection) {
        // Shift is left out on purpose of the test: a capital letter is still typed text, while a
        // shortcut must not start a search.
        const Qt::KeyboardModifiers held = KeyModifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
        const bool printable = key.size() == 1 && key.at(0).unicode() >= 32 && key.at(0).unicode() <= 126;
        if (printable && !held) {
            typeSelect(key);
            return true;
        }
        resetTypeSelect();
    }
    return false;
}

// A key that is not typed text ends the burst: the next typed key starts a new search.
void MegaListbox::resetTypeSelect()
{
    // With the buffer empty, the next key starts a new word even if it falls inside the time
    // window, and the cleared cache is rebuilt.
    mTypeBuffer.clear();
    mLastTypeTime = CurrentTicks();
    mCachedRows.clear();
    mCachedRowIndices.clear();
}

void MegaListbox::typeSelect(const QString &key)
{
    const qint64 now = CurrentTicks();
    // Keys less than 30 ticks apart, half a second, extend the search word; a longer pause starts
    // a new one and drops the cache.
    if (now - mLastTypeTime < 30) {
        mTypeBuffer += key;
    } else {
        mTypeBuffer = key;
        mCachedRows.clear();
        mCachedRowIndices.clear();
    }
    mLastTypeTime = now;
    // Within a burst the sorted copy is reused unless the number of rows has changed, which saves
    // sorting on every key.
    if (mCachedRows.size() != ListCount()) {
        mCachedRows.clear();
        mCachedRowIndices.clear();
        for (int row = 0; row < ListCount(); ++row) {
            const QString text = Cell(row, TypeSelectColumn);
            // Binary search for the place where the text belongs, ignoring case. Once lo passes
            // hi, the last line of the loop leaves mid equal to lo, which is the insertion point;
            // with nothing cached yet, mid is 0.
            int lo = 0;
            int hi = int(mCachedRows.size()) - 1;
            int mid = hi / 2;
            while (lo <= hi) {
                const int order = text.compare(mCachedRows.at(mid), Qt::CaseInsensitive);
                if (order < 0)
                    hi = mid - 1;
                else if (order == 0)
                    break;
                else
                    lo = mid + 1;
                mid = lo + (hi - lo) / 2;
            }
            // Both lists are inserted at the same place, so an entry and its row number stay
            // paired. Rows "pear", "apple", "plum" give the texts apple, pear, plum and the row
            // numbers 1, 0, 2.
            mCachedRows.insert(mid, text);
            mCachedRowIndices.insert(mCachedRowIndices.begin() + mid, row);
        }
    }
    const int n = int(mTypeBuffer.size());
    for (int i = 0; i < mCachedRows.size(); ++i) {
        // The first entry not below the typed text is taken, so a word without an exact match goes
        // to the next one in order. With apple, pear, plum, typing "b" selects pear and "pl"
        // selects plum. Past the last entry the selection stays.
        if (mCachedRows.at(i).left(n).compare(mTypeBuffer, Qt::CaseInsensitive) >= 0) {
            SetListIndex(mCachedRowIndices[size_t(i)]);
            return;
        }
    }
}

bool MegaListbox::Event_CellKeyDown(int row, int column, const QString &key)
{
    // The handler has the first say; Tab moves between cells only if it declines the key.
    if (CellKeyDown(row, column, key))
        return true;
    if (EnableTabColumns && isKey(key, 9))
        return DoTabKey(row, column);
    return false;
}

// Looks for the next editable cell in reading order, or the previous one with Shift, and opens it.
// Answers false when there is none, after clearing the selection.
bool MegaListbox::DoTabKey(int row, int column)
{
    const int last = ColumnCount() - 1;
    const auto edit = [this](int r, int c) {
        EditCell(r, c);
        // selectionStart() is -1 when nothing is selected, hence the lower limit of 0. The second
        // argument is a length, not an end position.
        if (QLineEdit *editor = ActiveCell())
            editor->setSelection(std::max(0, editor->selectionStart()), std::min<int>(1000000, editor->text().size()));
        return true;
    };
    if (ShiftKeyDown()) {
        // Starting one row past the end makes the backward search begin in the last column of the
        // last row, as column - 1 is -1 in the imagined row and yields no cell.
        if (row == -1)
            row = ListCount();
        for (int r = row; r >= 0; --r) {
            for (int c = r == row ? column - 1 : last; c >= 0; --c) {
                if (r < ListCount() && isEditable(r, c))
                    return edit(r, c);
            }
        }
    } else {
        if (row == -1 && ColumnCount() >= 2)
            row = 0;
        for (int r = row; r < ListCount(); ++r) {
            for (int c = r == row ? column + 1 : 0; c <= last; ++c) {
                if (r >= 0 && isEditable(r, c))
                    return edit(r, c);
            }
        }
    }
    SetListIndex(-1);
    return false;
}

void MegaListbox::doEditCell(int row, int column)
{
    EditCell(row, column);
    // EditCell may leave no editor open, so the pointer is tested before the text is selected.
    if (QLineEdit *editor = ActiveCell())
        editor->setSelection(0, std::min<int>(10000, editor->text().size()));
}

void MegaListbox::Event_DoubleClick()
{
    const int row = ListIndex();
    if (Hierarchical() && !PreventExpandingOnDBClick && row >= 0)
        SetExpanded(row, !Expanded(row));
    // ListIndex is read again, since expanding or collapsing changes the rows and may move the
    // selection.
    DoubleClick(ListIndex());
}

// Raises the event for the selected row from code, without the expanding that Event_DoubleClick
// does, and does nothing when no row is selected.
void MegaListbox::CallDoubleClick()
{
    if (ListIndex() >= 0)
        DoubleClick(ListIndex());
}

bool MegaListbox::Event_SortColumn(int column)
{
    // With headers disabled the answer is true and the SortColumn handler is not asked.
    if (disableHeaders)
        return true;
    return SortColumn(column);
}

// Columns
// ------------------------------------------------------------------------------------------------------------------

void MegaListbox::SetDraggingColumn(int column)
{
    mDraggingcolumn = column;
    InvalidateCell(-1, column);
    Refresh();
}

int MegaListbox::GetActualColumnWidths() const
{
    int total = 0;
    for (int c = 0; c < ColumnCount(); ++c)
        total += ColumnWidthActual(c);
    return total;
}

// Left edge in unscrolled coordinates, so callers that need a place in the widget subtract
// ScrollPositionX. A column out of range answers 0.
int MegaListbox::ColumnLeft(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return 0;
    int left = 0;
    for (int c = 0; c < column; ++c)
        left += ColumnWidthActual(c);
    return left;
}

int MegaListbox::GetColumnFromHeader(const QString &heading) const
{
    for (int c = 0; c < ColumnCount(); ++c) {
        if (Text::EqualsIgnoringCase(Heading(c), heading))
            return c;
    }
    return -1;
}

// Tells which column has x in its left or right half. In a first column 101 wide the middle is
// 50.5, so 50 is left and 51 is right. The limits are strict: an x exactly on an edge or middle
// belongs to neither half, and -1 is answered if no column fits.
int MegaListbox::isWithinColumn(int x, int, bool leftHalf) const
{
    double left = 0;
    for (int c = 0; c < ColumnCount(); ++c) {
        const double width = ColumnWidthActual(c);
        const double middle = left + width / 2;
        if (leftHalf ? (left < x && x < middle) : (middle < x && x < left + width))
            return c;
        left += width;
    }
    return -1;
}

void MegaListbox::SwapColumn(int first, int second)
{
    // Both widths are read before either is set, because setting one would lose the value the
    // other needs.
    const int firstWidth = ColumnWidthActual(first);
    const int secondWidth = ColumnWidthActual(second);
    SetColumnWidthActual(first, secondWidth);
    SetColumnWidthActual(second, firstWidth);
    const QString firstHeading = Heading(first);
    SetHeading(first, Heading(second));
    SetHeading(second, firstHeading);
    // The dragged column keeps its identity: the marker follows it to its new place, so the grey
    // block stays with the right contents.
    if (mDraggingcolumn == first)
        mDraggingcolumn = second;
    else if (mDraggingcolumn == second)
        mDraggingcolumn = first;
    for (int row = 0; row < ListCount(); ++row) {
        const QString text = Cell(row, first);
        SetCell(row, first, Cell(row, second));
        SetCell(row, second, text);
        const QVariant tag = CellTag(row, first);
        SetCellTag(row, first, CellTag(row, second));
        SetCellTag(row, second, tag);
    }
    // The sort mark moves along with its column. The direction is read from the old place before
    // the sorted column changes, then set at the new one.
    const int sorted = SortedColumn();
    if (sorted >= 0 && (sorted == first || sorted == second)) {
        const int direction = ColumnSortDirection(sorted);
        const int other = sorted == first ? second : first;
        SetSortedColumn(other);
        SetColumnSortDirection(other, direction);
    }
}

// Widths are stored under the heading text, not the position, so they can still be applied after
// columns have been swapped.
void MegaListbox::ColumnWidthsSave()
{
    if (!savedColumnWidths)
        savedColumnWidths = std::make_unique<Dictionary<int>>();
    for (int c = 0; c < ColumnCount(); ++c) {
        // A column of width zero is not stored, so an earlier saved width for its heading
        // survives.
        if (ColumnWidthActual(c) > 0)
            savedColumnWidths->SetValue(Heading(c), ColumnWidthActual(c));
    }
}

void MegaListbox::ColumnWidthsApply(int defaultWidth)
{
    // Nothing has been saved yet, and the current widths stay as they are.
    if (!savedColumnWidths)
        return;
    QStringList widths;
    for (int c = 0; c < ColumnCount(); ++c) {
        // A heading that was never saved gets defaultWidth.
        const int width = savedColumnWidths->Lookup(Heading(c), defaultWidth);
        SetColumnWidthActual(c, width);
        widths << QString::number(width);
    }
    SetColumnWidths(widths.join(u','));
}

bool MegaListbox::HorizontalScrollBarVisible() const
{
    const int last = ColumnCount() - 1;
    return ScrollBarHorizontal() && width() < ColumnLeft(last) + ColumnWidthActual(last);
}

// A picture of the column as the list shows it, taken from the widget rather than from the screen.
QImage MegaListbox::GetColumnAsPicture(int column, int)
{
    // The scroll offset turns the column's left edge into a widget coordinate, and the bottom 14
    // pixels are cut off when the horizontal bar shows.
    const QRect area(ColumnLeft(column) - ScrollPositionX(), 0, ColumnWidthActual(column),
                     height() - (HorizontalScrollBarVisible() ? 14 : 0));
    return grab(area).toImage();
}

// Drag and drop, focus and overlay scroll bars ------------------------------------------------------------------------

bool MegaListbox::Event_DragOver(int, int y, DragItem &item, int)
{
    if (!EnableDragFeedback)
        return false;
    const int rowHeight = std::max(1, GetRowHeight());
    int row = GetRowFromY(y);
    // Pointing at the heading or below the last row can give a row that does not exist; from here
    // on -1 stands for no target.
    if (row < 0 || row > ListCount() - 1) {
        droppedOnRow = -1;
        dragOverRow = -1;
        RefreshRow(row);
        row = -1;
    }
    // A refused row loses its highlight and cannot be dropped on. The answer is true unless the
    // list is reordering its own rows.
    if (PreventHighlightOnDragOver(row, item)) {
        droppedOnRow = -1;
        RefreshRow(row);
        RefreshRow(dragOverRow);
        dragOverRow = -1;
        return !(EnableDragReorder() && draggingFromSelf);
    }
    droppedOnRow = row;
    if (row != dragOverRow)
        RefreshRow(dragOverRow);
    // Near an edge the list scrolls by whole rows: one row for each row height the pointer is into the band.
    const int headerHeight = HasHeading() ? HeadingHeight : 0;
    // With a height of 200 and rows of 20 the band starts at 180: y = 185 gives (5 + 19) / 20 = 1
    // row, and y = 205 gives (25 + 19) / 20 = 2. The heading works the same way upwards.
    if (y > height() - rowHeight) {
        const int distance = y - (height() - rowHeight);
        SetScrollPosition(ScrollPosition() + (distance + rowHeight - 1) / rowHeight);
    } else if (y < headerHeight) {
        const int distance = headerHeight - y;
        SetScrollPosition(ScrollPosition() - (distance + rowHeight - 1) / rowHeight);
    }
    DraggingOverRow(row);
    RefreshRow(row);
    dragOverRow = row;
    return false;
}

void MegaListbox::Event_DragExit(DragItem &, int)
{
    // Kept because dragOverRow must already be -1 when the row is repainted, or the frame would be
    // drawn again.
    const int previous = dragOverRow;
    dragOverRow = -1;
    Refresh();
    RefreshRow(previous);
}

void MegaListbox::Event_DropObject(DragItem &item, int)
{
    QPointer<MegaListbox> self(this);
    // Taken once, so every item of the drop goes to the same row even if a handler changes
    // droppedOnRow. It is the row the last Event_DragOver accepted, or -1.
    const int row = droppedOnRow;
    do {
        // Runs before the first NextItem, so a drop of a single item is handled too. The handler
        // may destroy the list, hence the check after each call.
        DroppedOnRow(row, item);
        if (!self)
            return;
    } while (item.NextItem());
    droppedOnRow = -1;
    dragOverRow = -1;
    viewport()->update();
}

void MegaListbox::Event_GotFocus()
{
    // paintGradient reads this flag to choose between the active and the inactive colours.
    HasFocus = true;
    GotFocus();
}

void MegaListbox::Event_LostFocus()
{
    HasFocus = false;
    LostFocus();
}

// Besides answering, it stores the result in MouseInScrollBar, which HideScrollBars reads later.
// It goes by the bars being switched on, so once they are hidden the edge strips count as cells.
bool MegaListbox::IsMouseInScrollbar(int x, int y)
{
    MouseInScrollBar = false;
    const bool inside = (ScrollBarVertical() && width() - ScrollBarBand <= x && x < width()) ||
        (ScrollBarHorizontal() && height() - ScrollBarBand <= y && y < height());
    MouseInScrollBar = inside;
    return inside;
}

void MegaListbox::HideScrollBars(QTimer *)
{
    if (!m_tmrHideScrollbars)
        return;
    // Hiding a bar while it is being dragged or pointed at would pull it from under the pointer,
    // so the timer is started again and the test repeated later.
    if (QApplication::mouseButtons() != Qt::NoButton || MouseInScrollBar) {
        restartHideTimer();
        return;
    }
    SetScrollBarHorizontal(false);
    SetScrollBarVertical(false);
    viewport()->update();
}

// Export and clipboard ------------------------------------------------------------------------------------------------

std::unique_ptr<MegaListboxXml::Document> MegaListbox::AsXML()
{
    // Owned here until returned, so an error part way through frees the half-built tree.
    auto document = std::make_unique<MegaListboxXml::Document>();
    try {
        MegaListboxXml::Node *root = document->AppendRoot(u"results"_s);
        document->PreserveWhitespace = true;
        for (int c = 0; c < ColumnCount(); ++c)
            root->AppendChild(u"header"_s, QString(Heading(c)).remove(u' '));
        MegaListboxXml::Node *parent = root;
        for (int row = 0; row < ListCount(); ++row) {
            int value = 0;
            // A handler that answers true has written the row itself, and the standard element is
            // left out.
            if (AddRowToXML(row, parent, *document, value))
                continue;
            // One child per column, named after its heading in lower case with the spaces removed,
            // since an XML name cannot contain spaces.
            MegaListboxXml::Node *result = parent->AppendChild(u"result"_s);
            for (int c = 0; c < ColumnCount(); ++c)
                result->AppendChild(Heading(c).toLower().remove(u' '), Cell(row, c));
        }
    } catch (const MegaListboxXml::DOMException &error) {
        // The user is told here, so a caller that gets null need only stop.
        Alerts::Inform(u"Query Error "_s + error.Message(), QString(), AlertIcon::Caution, window());
        return nullptr;
    }
    return document;
}

QString MegaListbox::AsTabDelimited() const
{
    QString text;
    for (int c = 0; c < ColumnCount(); ++c)
        text += Heading(c) + u'\t';
    // Drops the tab after the last heading. With no columns the text is empty and this does
    // nothing.
    text.chop(1);
    return text + Text::EndOfLine + Cell(-1, -1);
}

QString MegaListbox::AsCSV() const
{
    QStringList fields;
    for (int c = 0; c < ColumnCount(); ++c)
        fields << csvField(Heading(c));
    // Every record, the headings and the last row included, ends with a line ending. Cells may
    // hold commas or line breaks because csvField quotes them all.
    QString text = fields.join(u',') + Text::EndOfLine;
    for (int row = 0; row < ListCount(); ++row) {
        fields.clear();
        for (int c = 0; c < ColumnCount(); ++c)
            fields << csvField(Cell(row, c));
        text += fields.join(u',') + Text::EndOfLine;
    }
    return text;
}

void MegaListbox::CopyColumnToClipboard(int column) const
{
    QApplication::clipboard()->setText(GetColumnAsArray(column).join(u'\n'));
}

void MegaListbox::PastClipboardtoColumn(int column)
{
    const QString text = QApplication::clipboard()->text();
    // Splitting an empty text would still give one empty piece and so add a blank row.
    if (column >= ColumnCount() || text.isEmpty())
        return;
    for (const QString &piece : text.split(Text::EndOfLine)) {
        // Each piece gets a new row at the end; existing rows are not filled or overwritten.
        Listbox::AddRow(QString());
        SetCell(LastIndex(), column, piece);
    }
}
