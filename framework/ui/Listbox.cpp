/*
 * Shows rows and columns, flat or as a tree, and paints the cells itself on a scroll area's
 * viewport. Rows lie in m_rows in display order, a folder's children right behind it and marked by
 * a greater depth; rows added while a folder expands wait in a pending block until they are
 * spliced in. Row and column changes mark the geometry dirty, and the scroll ranges are worked out
 * when next asked for. Mouse and key input goes to the Event_ hooks first, and the built-in action
 * follows when a hook returns false. Row numbers held across changes are shifted along with the
 * rows.
 */
#include "framework/ui/Listbox.h"

#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"
#include "framework/ui/ListboxArtwork.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// In pixels. The disclosure triangle takes one more indent step after the row's own, so a folder
// at depth 2 has its triangle area at 32 to 47 and its text, with no offsets, from 52.
constexpr int IndentWidth = 16;
constexpr int TextPadding = 4;
// The box is drawn 16 wide; the other 4 are the gap before the text, and a click there still
// counts as a click on the box.
constexpr int CheckBoxWidth = 20;

} // namespace

Listbox::Listbox(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would come just while a button is held, and Event_MouseMove
    // would miss plain hovering.
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A list has at least one column from the start, and SetColumnCount keeps to the same minimum.
    m_columns.resize(1);
}

Listbox::~Listbox() = default;

void Listbox::EnsureOpen()
{
    if (m_opened)
        return;
    // Set before the event, so that a handler which shows the list again does not open it twice.
    m_opened = true;
    // The filter brings the window's Close event to eventFilter, which then calls EnsureClosed.
    if (QWidget *top = window(); top && top != this)
        top->installEventFilter(this);
    Event_Open();
}

void Listbox::EnsureClosed()
{
    // The close event pairs with the open event: it is skipped for a list that was not opened, and
    // it comes once at most.
    if (!m_opened || m_closed)
        return;
    m_closed = true;
    Event_Close();
}

// Rows ------------------------------------------------------------------------------------------------------------

int Listbox::ListCount() const
{
    // Pending rows count too, so a handler adding children sees them at once. Looking at the
    // innermost expansion is enough, because SetExpanded flushes the outer one before it starts
    // another.
    int count = int(m_rows.size());
    if (!m_expansions.empty())
        count += int(m_expansions.back().pending.size());
    return count;
}

Listbox::Row &Listbox::rowAt(int row)
{
    // Shares the lookup with the const overload. The reference holds until rows are added, removed
    // or flushed, so it should not be kept across a call to a handler.
    return const_cast<Row &>(std::as_const(*this).rowAt(row));
}

// Reads m_rows and the pending block as one list. With base 3 and 2 rows pending, rows 0 to 2 come
// from m_rows, 3 and 4 from the pending block, and row 5 is m_rows[3].
const Listbox::Row &Listbox::rowAt(int row) const
{
    checkRow(row);
    if (!m_expansions.empty()) {
        const Expansion &open = m_expansions.back();
        const int pending = int(open.pending.size());
        if (row >= open.base) {
            if (row < open.base + pending)
                return open.pending[size_t(row - open.base)];
            return m_rows[size_t(row - pending)];
        }
    }
    return m_rows[size_t(row)];
}

void Listbox::checkRow(int row) const
{
    if (row < 0 || row >= ListCount())
        throw OutOfBoundsException(u"Row %1 is out of bounds (%2 rows)"_s.arg(row).arg(ListCount()));
}

void Listbox::checkColumn(int column) const
{
    // Columns up to 63 pass even in a list with fewer, so cells can be filled, and column settings
    // made, before the column count is raised.
    if (column < 0 || column >= std::max(ColumnCount(), 64))
        throw OutOfBoundsException(u"Column %1 is out of bounds"_s.arg(column));
}

// Write access: the row's cells grow up to the column asked for, and the reference holds until
// they grow again. Readers use cellIfAny instead, which gives null for a cell that was not stored
// and so adds nothing to the row.
Listbox::CellData &Listbox::cellAt(int row, int column)
{
    checkColumn(column);
    Row &data = rowAt(row);
    if (int(data.cells.size()) <= column)
        data.cells.resize(size_t(column) + 1);
    return data.cells[size_t(column)];
}

const Listbox::CellData *Listbox::cellIfAny(int row, int column) const
{
    checkColumn(column);
    const Row &data = rowAt(row);
    return column < int(data.cells.size()) ? &data.cells[size_t(column)] : nullptr;
}

// Splices the rows added during the current expansion into the row vector, in one move.
void Listbox::flushPending()
{
    if (m_expansions.empty() || m_expansions.back().pending.empty())
        return;
    Expansion &open = m_expansions.back();
    const int count = int(open.pending.size());
    m_rows.insert(m_rows.begin() + open.base, std::make_move_iterator(open.pending.begin()),
                  std::make_move_iterator(open.pending.end()));
    open.pending.clear();
    // The rows are real now: outer expansions that insert at or after them move along.
    for (size_t i = 0; i + 1 < m_expansions.size(); ++i) {
        if (m_expansions[i].base >= open.base)
            m_expansions[i].base += count;
    }
    // Comes after the loop, which compares with the old base. Children added after a flush in
    // mid-expansion now follow the earlier ones: base 3 with 2 rows flushed becomes 5.
    open.base += count;
}

// Keeps open expansions on their rows when rows are inserted (delta > 0) or removed (delta < 0) at
// position. An insert exactly at a base pushes that base along.
void Listbox::shiftExpansions(int position, int delta)
{
    for (Expansion &expansion : m_expansions) {
        // A base inside a removed range lands on its start: removing 5 rows from row 4 takes base
        // 6 to max(4, 1), which is 4.
        if (delta > 0 ? expansion.base >= position : expansion.base > position)
            expansion.base = std::max(position, expansion.base + delta);
        // On removal, just rows behind the range move: with position 4 and delta -5 the first of
        // them is row 9, which becomes 4.
        if (expansion.row >= position && (delta > 0 || expansion.row >= position - delta))
            expansion.row += delta;
    }
}

void Listbox::insertRowData(int row, Row data)
{
    // After the flush a row number is a plain index into m_rows. It is then clamped, so a negative
    // row inserts at the top and one past the end appends.
    flushPending();
    row = std::clamp(row, 0, int(m_rows.size()));
    m_rows.insert(m_rows.begin() + row, std::move(data));
    shiftExpansions(row, 1);
    m_lastIndex = row;
    // The anchor and the edited row are kept as numbers, so they move down with the rows behind
    // the new one.
    if (m_anchorRow >= row)
        ++m_anchorRow;
    if (m_editor && m_editRow >= row)
        ++m_editRow;
    markGeometryDirty();
}

void Listbox::addRowData(Row data)
{
    // While a folder expands, an added row becomes its child and takes the depth of the expansion;
    // otherwise the row goes to the end of the list.
    if (!m_expansions.empty()) {
        Expansion &open = m_expansions.back();
        data.depth = open.depth;
        open.pending.push_back(std::move(data));
        // This is the number the row will still have after the flush: with base 3, the first
        // pending row is row 3.
        m_lastIndex = open.base + int(open.pending.size()) - 1;
        markGeometryDirty();
        return;
    }
    m_rows.push_back(std::move(data));
    m_lastIndex = int(m_rows.size()) - 1;
    markGeometryDirty();
}

void Listbox::AddRow(const QString &text)
{
    Row data;
    data.cells.resize(1);
    data.cells[0].text = text;
    addRowData(std::move(data));
}

void Listbox::AddRow(const QStringList &cells)
{
    Row data;
    // A row gets at least one cell, even from an empty list.
    data.cells.resize(size_t(std::max<qsizetype>(1, cells.size())));
    for (qsizetype i = 0; i < cells.size(); ++i)
        data.cells[size_t(i)].text = cells.at(i);
    addRowData(std::move(data));
}

void Listbox::AddFolder(const QString &text)
{
    Row data;
    data.cells.resize(1);
    data.cells[0].text = text;
    data.folder = true;
    addRowData(std::move(data));
}

void Listbox::InsertRow(int row, const QString &text, int indent)
{
    Row data;
    data.cells.resize(1);
    data.cells[0].text = text;
    data.depth = std::max(0, indent);
    insertRowData(row, std::move(data));
}

void Listbox::InsertFolder(int row, const QString &text, int indent)
{
    Row data;
    data.cells.resize(1);
    data.cells[0].text = text;
    data.depth = std::max(0, indent);
    data.folder = true;
    insertRowData(row, std::move(data));
}

// Descendants are the rows that follow with a greater depth: with depths 0, 1, 2, 1, 0 the subtree
// of row 0 ends at 4. It reads m_rows directly, so pending rows have to be flushed before.
int Listbox::subtreeEnd(int row) const
{
    const int depth = m_rows[size_t(row)].depth;
    int end = row + 1;
    while (end < int(m_rows.size()) && m_rows[size_t(end)].depth > depth)
        ++end;
    return end;
}

// Removes the rows from first up to, but not including, end. Both are indexes into m_rows, so
// callers flush pending rows first.
void Listbox::removeRange(int first, int end)
{
    // An edit in a row about to go is dropped while that row still exists, so CellLostFocus gets a
    // row it can look at.
    if (m_editor && m_editRow >= first && m_editRow < end)
        commitEdit(false);
    bool selectionChanged = false;
    for (int i = first; i < end; ++i) {
        if (m_rows[size_t(i)].selected) {
            --m_selCount;
            selectionChanged = true;
        }
    }
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + end);
    shiftExpansions(first, first - end);
    if (m_editor && m_editRow >= end)
        m_editRow -= end - first;
    // An anchor behind the range moves up with its row; one inside it is lost, and a later Shift
    // selection then acts as a plain one.
    if (m_anchorRow >= end)
        m_anchorRow -= end - first;
    else if (m_anchorRow >= first)
        m_anchorRow = -1;
    markGeometryDirty();
    // Raised last, when counts and row numbers agree again, because the handler may read or change
    // the list.
    if (selectionChanged)
        raiseChange();
}

void Listbox::RemoveRow(int row)
{
    // Checking before the flush is enough: flushing turns pending rows into real ones without
    // changing a visible row number.
    checkRow(row);
    flushPending();
    removeRange(row, m_hierarchical ? subtreeEnd(row) : row + 1);
}

void Listbox::DeleteAllRows()
{
    flushPending();
    if (m_editor)
        commitEdit(false);
    // Noted before the count is reset, so the change event comes just when something had been
    // selected.
    const bool hadSelection = m_selCount > 0;
    m_rows.clear();
    m_selCount = 0;
    m_anchorRow = -1;
    m_lastIndex = -1;
    markGeometryDirty();
    if (hadSelection)
        raiseChange();
}

void Listbox::SetHierarchical(bool value)
{
    m_hierarchical = value;
    viewport()->update();
}

bool Listbox::Expanded(int row) const
{
    return rowAt(row).expanded;
}

// Expanding asks the handler for the children, which it adds below the row; collapsing drops them.
void Listbox::SetExpanded(int row, bool value)
{
    checkRow(row);
    flushPending();
    Row &data = m_rows[size_t(row)];
    if (data.expanded == value)
        return;
    // The flag is set before the handler runs, so a handler that expands the same row again
    // returns early instead of recursing.
    data.expanded = value;
    // In a flat list, or for a row that is no folder, the flag is stored but no handler is asked
    // and no rows change.
    if (!m_hierarchical || !data.folder) {
        viewport()->update();
        return;
    }
    if (value) {
        // Holds the row, the depth of its children and the place where they start. From here on
        // data must not be used: the handler may add rows and so move the row vector's contents.
        m_expansions.push_back({ row, data.depth + 1, row + 1, {} });
        try {
            ExpandRow(row);
        } catch (...) {
            // Children added before the exception stay in the list. The expansion has to be
            // popped, or later AddRow calls would still add children to this folder.
            flushPending();
            m_expansions.pop_back();
            markGeometryDirty();
            throw;
        }
        // Flushed before the pop, because flushPending works on the innermost expansion and the
        // pending rows would go with it.
        flushPending();
        m_expansions.pop_back();
        markGeometryDirty();
    } else {
        // The children are gone before CollapseRow runs, so its handler sees the list already
        // closed up.
        const int end = subtreeEnd(row);
        if (end > row + 1)
            removeRange(row + 1, end);
        viewport()->update();
        CollapseRow(row);
    }
}

bool Listbox::RowIsFolder(int row) const
{
    return rowAt(row).folder;
}

int Listbox::RowDepth(int row) const
{
    return rowAt(row).depth;
}

QVariant Listbox::RowTag(int row) const
{
    return rowAt(row).tag;
}

void Listbox::SetRowTag(int row, const QVariant &tag)
{
    rowAt(row).tag = tag;
}

// Selection ----------------------------------------------------------------------------------------------------------

int Listbox::ListIndex() const
{
    // The count saves a walk over the rows when nothing is selected. With several rows selected
    // the first one is returned.
    if (m_selCount == 0)
        return -1;
    const int count = ListCount();
    for (int i = 0; i < count; ++i) {
        if (rowAt(i).selected)
            return i;
    }
    return -1;
}

// Raises no change event; callers do that once the new selection stands. Pending rows are flushed
// first so that the loop reaches them as well.
void Listbox::clearSelection()
{
    if (m_selCount == 0)
        return;
    flushPending();
    for (Row &row : m_rows)
        row.selected = false;
    m_selCount = 0;
}

void Listbox::SetListIndex(int row)
{
    if (row < -1 || row >= ListCount())
        throw OutOfBoundsException(u"ListIndex %1 is out of bounds (%2 rows)"_s.arg(row).arg(ListCount()));
    // Choosing the one selected row again, or none when none is selected, raises no event. With
    // two rows selected, choosing one of them is a change.
    const bool unchanged = (row == -1 && m_selCount == 0) || (row >= 0 && m_selCount == 1 && rowAt(row).selected);
    if (unchanged)
        return;
    clearSelection();
    if (row >= 0) {
        rowAt(row).selected = true;
        m_selCount = 1;
        m_anchorRow = row;
        // Keep the selected row in view.
        updateScrollBars();
        // Scrolls no further than needed: with 10 visible rows from row 0, selecting row 12
        // scrolls to 3, which makes it the last visible row.
        if (row < ScrollPosition())
            SetScrollPosition(row);
        else if (row >= ScrollPosition() + VisibleRowCount())
            SetScrollPosition(row - VisibleRowCount() + 1);
    }
    viewport()->update();
    raiseChange();
}

bool Listbox::Selected(int row) const
{
    return rowAt(row).selected;
}

void Listbox::SetSelected(int row, bool value)
{
    Row &data = rowAt(row);
    if (data.selected == value)
        return;
    // Type 0 allows one selected row. Clearing may flush pending rows and leave data pointing at a
    // moved row, which is why the row is looked up again below.
    if (value && m_selectionType == 0)
        clearSelection();
    rowAt(row).selected = value;
    m_selCount += value ? 1 : -1;
    viewport()->update();
    raiseChange();
}

void Listbox::raiseChange()
{
    // Changes made during silence are dropped, not queued; code that silences the list raises one
    // event itself afterwards.
    if (m_silentSelection > 0)
        return;
    Event_Change();
}

Listbox::SilentSelection::SilentSelection(Listbox &list)
    : m_list(list)
{
    // A counter and not a flag, so that the end of an inner scope does not end the silence of an
    // outer one.
    ++m_list.m_silentSelection;
}

Listbox::SilentSelection::~SilentSelection()
{
    --m_list.m_silentSelection;
}

// Cells
// ----------------------------------------------------------------------------------------------------------------

QString Listbox::Cell(int row, int column) const
{
    // Row -1 with column -1 stands for the whole list as text: a tab between cells, a line feed
    // between rows, and an empty text for a cell that was not stored.
    if (row == -1 && column == -1) {
        QStringList lines;
        const int count = ListCount();
        lines.reserve(count);
        for (int r = 0; r < count; ++r) {
            QStringList cells;
            for (int c = 0; c < ColumnCount(); ++c)
                cells << Cell(r, c);
            lines << cells.join(u'\t');
        }
        return lines.join(u'\n');
    }
    const CellData *cell = cellIfAny(row, column);
    return cell ? cell->text : QString();
}

void Listbox::SetCell(int row, int column, const QString &text)
{
    cellAt(row, column).text = text;
    InvalidateCell(row, column);
}

QVariant Listbox::CellTag(int row, int column) const
{
    const CellData *cell = cellIfAny(row, column);
    return cell ? cell->tag : QVariant();
}

void Listbox::SetCellTag(int row, int column, const QVariant &tag)
{
    cellAt(row, column).tag = tag;
}

int Listbox::CellState(int row, int column) const
{
    const CellData *cell = cellIfAny(row, column);
    return cell ? cell->state : int(Unchecked);
}

void Listbox::SetCellState(int row, int column, int state)
{
    cellAt(row, column).state = state;
    InvalidateCell(row, column);
}

int Listbox::CellType(int row, int column) const
{
    const CellData *cell = cellIfAny(row, column);
    return cell ? cell->type : int(TypeDefault);
}

void Listbox::SetCellType(int row, int column, int type)
{
    cellAt(row, column).type = type;
    InvalidateCell(row, column);
}

int Listbox::ColumnType(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[size_t(column)].type : int(TypeDefault);
}

void Listbox::SetColumnType(int column, int type)
{
    checkColumn(column);
    // Setting a property of a column past the last one adds the columns up to it: column 4 of a
    // two-column list makes it five. The other column setters do the same.
    if (column >= ColumnCount())
        SetColumnCount(column + 1);
    m_columns[size_t(column)].type = type;
    viewport()->update();
}

int Listbox::CellAlignmentOffset(int row, int column) const
{
    const CellData *cell = cellIfAny(row, column);
    return cell ? cell->offset : 0;
}

void Listbox::SetCellAlignmentOffset(int row, int column, int offset)
{
    cellAt(row, column).offset = offset;
    InvalidateCell(row, column);
}

int Listbox::ColumnAlignmentOffset(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[size_t(column)].offset : 0;
}

void Listbox::SetColumnAlignmentOffset(int column, int offset)
{
    checkColumn(column);
    if (column >= ColumnCount())
        SetColumnCount(column + 1);
    m_columns[size_t(column)].offset = offset;
    viewport()->update();
}

bool Listbox::CellBold(int row, int column) const
{
    const CellData *cell = cellIfAny(row, column);
    return cell && cell->bold;
}

void Listbox::SetCellBold(int row, int column, bool value)
{
    cellAt(row, column).bold = value;
    InvalidateCell(row, column);
}

bool Listbox::CellItalic(int row, int column) const
{
    const CellData *cell = cellIfAny(row, column);
    return cell && cell->italic;
}

void Listbox::SetCellItalic(int row, int column, bool value)
{
    cellAt(row, column).italic = value;
    InvalidateCell(row, column);
}

QImage Listbox::RowPicture(int row) const
{
    return rowAt(row).picture;
}

void Listbox::SetRowPicture(int row, const QImage &picture)
{
    rowAt(row).picture = picture;
    RefreshRow(row);
}

QSize Listbox::pictureSize(int row) const
{
    const QImage &picture = rowAt(row).picture;
    if (picture.isNull())
        return {};
    // Sizes are in device-independent points, so a 32-pixel image with a device pixel ratio of 2
    // counts as 16.
    const QSizeF points = picture.deviceIndependentSize();
    const int height = std::max(1, RowHeight() - 2);
    if (points.height() <= height)
        return points.toSize();
    // A picture too high is scaled in proportion: 40 by 40 in a row 22 high becomes 20 by 20.
    // Smaller pictures are not enlarged.
    return QSize(std::max(1, int(points.width() * height / points.height())), height);
}

int Listbox::pictureSpace(int row, int column) const
{
    // Pictures belong to column 0. Rows outside the list give 0 here, where looking them up would
    // throw.
    if (column != 0 || row < 0 || row >= ListCount())
        return 0;
    const QSize size = pictureSize(row);
    return size.isEmpty() ? 0 : size.width() + TextPadding;
}

void Listbox::InvalidateCell(int row, int column)
{
    // While rows are being added the whole view repaints anyway; placing the cell would cost a layout.
    if (row < 0 || column < 0 || m_geometryDirty) {
        viewport()->update();
        return;
    }
    const QRect rect = cellRect(row, column);
    if (rect.intersects(viewport()->rect()))
        viewport()->update(rect);
}

// Editing -------------------------------------------------------------------------------------------------------------

void Listbox::EditCell(int row, int column)
{
    checkRow(row);
    checkColumn(column);
    // There is one editor at a time, so an edit still open is kept before the next one starts.
    if (m_editor)
        commitEdit(true);
    // Scrolling comes before cellRect, whose result depends on the scroll position; otherwise the
    // editor would open where the cell used to be.
    updateScrollBars();
    if (row < ScrollPosition())
        SetScrollPosition(row);
    else if (row >= ScrollPosition() + VisibleRowCount())
        SetScrollPosition(row - VisibleRowCount() + 1);
    auto *editor = new QLineEdit(viewport());
    editor->setFrame(false);
    editor->setText(Cell(row, column));
    QRect rect = cellRect(row, column);
    // The editor starts just before the text and leaves the triangle, picture and check box
    // uncovered: in a plain cell textLeft is 4, so it begins at 1.
    const int left = textLeft(row, column) - TextPadding + 1;
    rect.setLeft(rect.left() + left);
    editor->setGeometry(rect.adjusted(0, 1, -1, -1));
    editor->installEventFilter(this);
    // Known before it takes the focus, so that focusOutEvent recognizes the editor and does not
    // report that the list lost the focus.
    m_editor = editor;
    m_editRow = row;
    m_editColumn = column;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

// Ends editing. With keepText the cell takes the editor's text and the edit is reported as a cell action.
void Listbox::commitEdit(bool keepText)
{
    QPointer<QLineEdit> editor = m_editor;
    if (!editor)
        return;
    const int row = m_editRow;
    const int column = m_editColumn;
    // Cleared before the editor is hidden: that can cause a FocusOut which comes back here, and it
    // must find no edit to end. The handlers below may then also start a new edit.
    m_editor = nullptr;
    m_editRow = -1;
    m_editColumn = -1;
    const bool hadFocus = editor->hasFocus();
    editor->removeEventFilter(this);
    editor->hide();
    // Deleted later, because this may be running inside the editor's own key or focus event.
    editor->deleteLater();
    // The list takes the focus back just when the editor had it, so a click on another control is
    // not undone.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    // The row may have gone in the meantime; then there is nothing to store or to report.
    if (row < 0 || row >= ListCount())
        return;
    if (keepText) {
        cellAt(row, column).text = editor->text();
        InvalidateCell(row, column);
        Event_CellAction(row, column);
    }
    CellLostFocus(row, column);
}

bool Listbox::eventFilter(QObject *watched, QEvent *event)
{
    // False lets the window handle its Close event as usual; the list merely takes note of it.
    if (watched == window() && watched != this && event->type() == QEvent::Close) {
        EnsureClosed();
        return false;
    }
    if (!m_editor || watched != m_editor)
        return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool handled = false;
        EventGuard::Run([&] {
            const QString text = KeyText(key->key(), key->text());
            m_keyModifiers = key->modifiers();
            m_inKeyEvent = true;
            // Copied before the hook runs, since a handler may end this edit or start another and
            // so change the members.
            const int row = m_editRow;
            const int column = m_editColumn;
            // The hook sees the key first; if it declines, Return, Enter and Tab keep the text and
            // Escape drops it. A handled key does not reach the editor.
            handled = Event_CellKeyDown(row, column, text);
            m_inKeyEvent = false;
            if (handled)
                return;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                commitEdit(true);
                handled = true;
            } else if (key->key() == Qt::Key_Escape) {
                commitEdit(false);
                handled = true;
            } else if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // A Tab nobody took ends the edit here rather than moving the focus out of the list.
                commitEdit(true);
                handled = true;
            }
        });
        // Reset here as well, because an exception from the handler skips the reset inside the
        // lambda.
        m_inKeyEvent = false;
        return handled;
    }
    if (event->type() == QEvent::FocusOut) {
        auto *focus = static_cast<QFocusEvent *>(event);
        // A context menu or a switch to another window takes the focus just for a while, so the
        // edit stays open; other losses of focus keep the text.
        if (focus->reason() != Qt::PopupFocusReason && focus->reason() != Qt::ActiveWindowFocusReason)
            EventGuard::Run([&] { commitEdit(true); });
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Tab is a key of the list before it moves the focus on: the list sees it first, and only a Tab it did not
// handle goes to the next control.
bool Listbox::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Accepted to begin with, so that the ignore call in keyPressEvent's default branch is
            // the sign that nobody took the Tab.
            key->accept();
            keyPressEvent(key);
            if (!key->isAccepted()) {
                focusNextPrevChild(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
                // Taken here: passed on to the window, the same Tab would move the focus a second time.
                key->accept();
            }
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Columns and geometry -------------------------------------------------------------------------------------------

void Listbox::SetColumnCount(int count)
{
    // Dropping columns loses their settings but not the cells' contents: those stay in the rows
    // and show again when the column comes back.
    count = std::max(1, count);
    m_columns.resize(size_t(count));
    layoutColumns();
    markGeometryDirty();
}

QString Listbox::Heading(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[size_t(column)].heading : QString();
}

void Listbox::SetHeading(int column, const QString &text)
{
    checkColumn(column);
    if (column >= ColumnCount())
        SetColumnCount(column + 1);
    m_columns[size_t(column)].heading = text;
    viewport()->update();
}

void Listbox::SetHasHeading(bool value)
{
    m_hasHeading = value;
    markGeometryDirty();
}

QString Listbox::ColumnWidths() const
{
    QStringList specs;
    for (const Column &column : m_columns)
        specs << column.widthSpec;
    return specs.join(u',');
}

void Listbox::SetColumnWidths(const QString &widths)
{
    const QStringList specs = widths.split(u',');
    // Specs beyond the last column are ignored, and columns without a spec keep theirs: "80" on a
    // three-column list changes just the first.
    for (qsizetype i = 0; i < specs.size() && i < qsizetype(m_columns.size()); ++i)
        m_columns[size_t(i)].widthSpec = specs.at(i).trimmed();
    layoutColumns();
    markGeometryDirty();
}

int Listbox::ColumnWidthActual(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[size_t(column)].actualWidth : 0;
}

void Listbox::SetColumnWidthActual(int column, int width)
{
    checkColumn(column);
    if (column >= ColumnCount())
        SetColumnCount(column + 1);
    // The width is stored as a fixed spec, so a column set to "*" or a percentage no longer
    // follows the width of the list.
    m_columns[size_t(column)].widthSpec = QString::number(std::max(0, width));
    layoutColumns();
    markGeometryDirty();
}

// Fixed widths first, then percentages of the visible width, then "*" columns share what is left.
void Listbox::layoutColumns()
{
    const int available = viewport()->width();
    int used = 0;
    int stars = 0;
    for (Column &column : m_columns) {
        const QString spec = column.widthSpec;
        if (spec.isEmpty() || spec == u"*") {
            ++stars;
            continue;
        }
        if (spec.endsWith(u'%'))
            column.actualWidth = int(available * spec.chopped(1).toDouble() / 100.0);
        else
            column.actualWidth = std::max(0, spec.toInt());
        used += column.actualWidth;
    }
    // The first "*" columns take the odd pixels. For "100,25%,*,*" in a width of 300, 125 are
    // left: the share is 62 with 1 over, so the last two get 63 and 62.
    if (stars > 0) {
        const int share = std::max(0, available - used) / stars;
        int left = std::max(0, available - used) - share * stars;
        for (Column &column : m_columns) {
            if (column.widthSpec.isEmpty() || column.widthSpec == u"*") {
                column.actualWidth = share + (left > 0 ? 1 : 0);
                left = std::max(0, left - 1);
            }
        }
    }
}

int Listbox::totalColumnWidth() const
{
    int total = 0;
    for (const Column &column : m_columns)
        total += column.actualWidth;
    return total;
}

int Listbox::columnLeft(int column) const
{
    int left = 0;
    for (int c = 0; c < column && c < ColumnCount(); ++c)
        left += m_columns[size_t(c)].actualWidth;
    return left;
}

int Listbox::ColumnSortDirection(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[size_t(column)].sortDirection : 1;
}

void Listbox::SetColumnSortDirection(int column, int direction)
{
    checkColumn(column);
    if (column >= ColumnCount())
        SetColumnCount(column + 1);
    m_columns[size_t(column)].sortDirection = direction < 0 ? -1 : 1;
}

// Sorts the rows by the sorted column, ignoring case; hierarchical lists keep their order.
void Listbox::Sort()
{
    if (m_sortedColumn < 0 || m_sortedColumn >= ColumnCount() || m_hierarchical)
        return;
    flushPending();
    // The edited row is remembered by number, so its text has to be stored before the rows change
    // places.
    if (m_editor)
        commitEdit(true);
    const int column = m_sortedColumn;
    const bool descending = ColumnSortDirection(column) < 0;
    // A stable sort keeps rows with equal text in their earlier order, descending too, because the
    // comparison is turned round and not the result. Selection is stored in the rows and moves
    // with them.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row &a, const Row &b) {
        const QString ta = column < int(a.cells.size()) ? a.cells[size_t(column)].text : QString();
        const QString tb = column < int(b.cells.size()) ? b.cells[size_t(column)].text : QString();
        const int order = ta.compare(tb, Qt::CaseInsensitive);
        return descending ? order > 0 : order < 0;
    });
    viewport()->update();
}

void Listbox::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    markGeometryDirty();
}

int Listbox::RowHeight() const
{
    if (m_defaultRowHeight > 0)
        return m_defaultRowHeight;
    return std::max(20, fontMetrics().height() + 6);
}

int Listbox::VisibleRowCount() const
{
    const int height = viewport()->height() - (m_hasHeading ? HeadingHeight : 0);
    // Counts whole rows: 105 pixels with rows of 20 give 5. At least 1 is returned even in a tiny
    // view, so paging still moves.
    return std::max(1, height / std::max(1, RowHeight()));
}

int Listbox::ScrollPosition() const
{
    // A pending range update is made first, because a shrunken list can lower the bar's value. The
    // cast lets this getter do that overdue work.
    const_cast<Listbox *>(this)->updateScrollBars();
    return verticalScrollBar()->value();
}

void Listbox::SetScrollPosition(int row)
{
    // The bar limits a value to its range, so the range comes first: right after 100 rows were
    // added, going to row 50 would otherwise stop at the old maximum.
    updateScrollBars();
    verticalScrollBar()->setValue(row);
    viewport()->update();
}

int Listbox::ScrollPositionX() const
{
    const_cast<Listbox *>(this)->updateScrollBars();
    return horizontalScrollBar()->value();
}

void Listbox::SetScrollPositionX(int pixels)
{
    updateScrollBars();
    horizontalScrollBar()->setValue(pixels);
    viewport()->update();
}

void Listbox::SetScrollBarVertical(bool value)
{
    m_scrollBarVertical = value;
    setVerticalScrollBarPolicy(value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    markGeometryDirty();
}

void Listbox::SetScrollBarHorizontal(bool value)
{
    m_scrollBarHorizontal = value;
    setHorizontalScrollBarPolicy(value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    markGeometryDirty();
}

void Listbox::markGeometryDirty()
{
    m_geometryDirty = true;
    viewport()->update();
}

// Scroll ranges are brought up to date lazily, so adding many rows costs one update.
void Listbox::updateScrollBars()
{
    if (!m_geometryDirty)
        return;
    // Cleared before the bars change, so that a nested call asking for the scroll position returns
    // at once instead of starting over.
    m_geometryDirty = false;
    const int visible = VisibleRowCount();
    QScrollBar *vertical = verticalScrollBar();
    // The vertical bar counts rows, the horizontal one pixels: 100 rows with 10 visible give a
    // maximum of 90, which puts the last row at the bottom.
    vertical->setRange(0, std::max(0, ListCount() - visible));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, totalColumnWidth() - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(20);
}

int Listbox::RowFromXY(int x, int y) const
{
    if (x < 0 || x >= viewport()->width() || y < 0 || y >= viewport()->height())
        return -1;
    const int top = m_hasHeading ? HeadingHeight : 0;
    if (y < top)
        return -1;
    // Scrolled to row 5 with rows of 20 and no heading, y 45 lies in the third visible line, which
    // is row 7. Below the last row the answer is -1.
    const int row = ScrollPosition() + (y - top) / std::max(1, RowHeight());
    return row < ListCount() ? row : -1;
}

int Listbox::ColumnFromXY(int x, int y) const
{
    if (x < 0 || x >= viewport()->width() || y < 0 || y >= viewport()->height())
        return -1;
    // Columns start left of the view by the amount scrolled. Points in the heading are answered
    // too, which the click that sorts a column relies on.
    int left = -ScrollPositionX();
    for (int c = 0; c < ColumnCount(); ++c) {
        const int width = m_columns[size_t(c)].actualWidth;
        if (x >= left && x < left + width)
            return c;
        left += width;
    }
    return -1;
}

QRect Listbox::cellRect(int row, int column) const
{
    // Rows scrolled out above give a negative top, so the rectangle may lie outside the viewport;
    // InvalidateCell tests for that.
    const int top = (m_hasHeading ? HeadingHeight : 0) + (row - ScrollPosition()) * RowHeight();
    return QRect(columnLeft(column) - ScrollPositionX(), top, ColumnWidthActual(column), RowHeight());
}

int Listbox::disclosureLeft(int row) const
{
    return rowAt(row).depth * IndentWidth;
}

// Where the text of a cell starts, relative to the cell.
int Listbox::textLeft(int row, int column) const
{
    // From left to right come padding and offsets, indent and triangle, picture, check box, text.
    // paintCell and handleRowClick step back from this result to find the picture and the box, so
    // a change of order has to be made there too.
    int left = TextPadding + ColumnAlignmentOffset(column) + CellAlignmentOffset(row, column);
    if (column == 0 && m_hierarchical)
        left += disclosureLeft(row) + IndentWidth;
    left += pictureSpace(row, column);
    if (CellType(row, column) == TypeCheckBox ||
        (CellType(row, column) == TypeDefault && ColumnType(column) == TypeCheckBox))
        left += CheckBoxWidth;
    return left;
}

void Listbox::AcceptFileDrop()
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void Listbox::AcceptTextDrop()
{
    AcceptFileDrop();
}

void Listbox::RefreshRow(int row)
{
    if (row == -1) {
        viewport()->update();
        return;
    }
    if (row < 0 || row >= ListCount())
        return;
    const int top = (m_hasHeading ? HeadingHeight : 0) + (row - ScrollPosition()) * RowHeight();
    viewport()->update(QRect(0, top, viewport()->width(), RowHeight()));
}

void Listbox::Refresh()
{
    // Paints before returning, where update would wait for the event loop.
    viewport()->repaint();
}

// Events left to the owner -----------------------------------------------------------------------------------------

void Listbox::ExpandRow(int row)
{
    if (onExpandRow)
        onExpandRow(row);
}

void Listbox::CollapseRow(int row)
{
    if (onCollapseRow)
        onCollapseRow(row);
}

void Listbox::MouseDrag(int x, int y)
{
    if (onMouseDrag)
        onMouseDrag(x, y);
}

void Listbox::CellLostFocus(int row, int column)
{
    if (onCellLostFocus)
        onCellLostFocus(row, column);
}

// Painting ------------------------------------------------------------------------------------------------------------

void Listbox::paintEvent(QPaintEvent *)
{
    EventGuard::Run([&] {
        updateScrollBars();
        QPainter painter(viewport());
        const int top = m_hasHeading ? HeadingHeight : 0;
        const int rowHeight = RowHeight();
        const int first = ScrollPosition();
        const int width = viewport()->width();
        const int scrollX = ScrollPositionX();
        // Goes on past the last row to the bottom of the view, so the background hook is also
        // called for the empty lines, with row numbers from ListCount() up.
        for (int position = 0; top + position * rowHeight < viewport()->height(); ++position) {
            const int y = top + position * rowHeight;
            int x = -scrollX;
            for (int c = 0; c < ColumnCount(); ++c) {
                const int w = m_columns[size_t(c)].actualWidth;
                if (w > 0 && x + w > 0 && x < width)
                    paintCell(painter, first + position, c, QRect(x, y, w, rowHeight));
                x += w;
            }
        }
        if (m_hasHeading)
            paintHeading(painter);
    });
}

void Listbox::paintCell(QPainter &painter, int row, int column, const QRect &rect)
{
    painter.save();
    // With viewport and window of the same size, (0, 0) is the cell's own corner, so the paint
    // hooks work in cell coordinates; the clip keeps them inside the cell.
    painter.setViewport(rect);
    painter.setWindow(0, 0, rect.width(), rect.height());
    painter.setClipRect(0, 0, rect.width(), rect.height());
    const QPalette &pal = palette();
    const bool exists = row < ListCount();
    const bool selected = exists && rowAt(row).selected;
    // The list still looks focused while its own cell editor has the focus.
    const bool active = hasFocus() || (m_editor && m_editor->hasFocus());
    painter.setPen(pal.color(QPalette::Text));
    painter.setFont(font());
    // True from the hook means it painted the background itself: the highlight is then left out
    // and the text keeps its normal colour, even in a selected row.
    if (!Event_CellBackgroundPaint(painter, row, column) && selected) {
        painter.fillRect(0, 0, rect.width(), rect.height(),
                         pal.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        painter.setPen(pal.color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
    } else {
        painter.setPen(pal.color(QPalette::Text));
    }
    if (exists) {
        const Row &data = rowAt(row);
        if (column == 0 && m_hierarchical && data.folder) {
            const QPixmap triangle = ListboxArtwork::Disclosure(data.expanded, selected, devicePixelRatioF());
            const int left = disclosureLeft(row);
            painter.drawPixmap(left + (IndentWidth - 12) / 2, (rect.height() - 12) / 2, triangle);
        }
        const int type = CellType(row, column) != TypeDefault ? CellType(row, column) : ColumnType(column);
        int left = textLeft(row, column);
        if (const int space = pictureSpace(row, column); space > 0) {
            const QSize size = pictureSize(row);
            // textLeft lies behind the picture and the box, so both are found by stepping back
            // from it; the picture comes first, then the box.
            const int pictureLeft = left - space - (type == TypeCheckBox ? CheckBoxWidth : 0);
            painter.drawImage(QRect(QPoint(pictureLeft, (rect.height() - size.height()) / 2), size), data.picture);
        }
        if (type == TypeCheckBox) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = QRect(left - CheckBoxWidth, (rect.height() - 16) / 2, 16, 16);
            const int state = CellState(row, column);
            option.state |= state == Checked ? QStyle::State_On
                                             : (state == Indeterminate ? QStyle::State_NoChange : QStyle::State_Off);
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
        }
        // In a hierarchical list the text of column 0 is painted in a context that starts after the row's
        // indent and its disclosure triangle, so that what a handler paints there never covers the triangle.
        const int shift = column == 0 && m_hierarchical ? disclosureLeft(row) + IndentWidth : 0;
        const int textWidth = rect.width() - shift;
        if (shift > 0) {
            painter.setViewport(rect.adjusted(shift, 0, 0, 0));
            painter.setWindow(0, 0, textWidth, rect.height());
            painter.setClipRect(0, 0, textWidth, rect.height());
            // left was measured from the cell, but the painter now starts at shift: at depth 1 the
            // shift is 32 and a text at 36 is drawn at 4.
            left -= shift;
        }
        QFont cellFont = font();
        cellFont.setBold(CellBold(row, column));
        cellFont.setItalic(CellItalic(row, column));
        painter.setFont(cellFont);
        const QFontMetrics metrics(cellFont);
        // Centres the line in the row: in a row 20 high, a font 16 high with an ascent of 13 gets
        // its baseline at 2 + 13, which is 15.
        const int baseline = (rect.height() - metrics.height()) / 2 + metrics.ascent();
        if (!Event_CellTextPaint(painter, row, column, left, baseline)) {
            // The text is left out under an open editor, where it could show around the edges.
            if (!(m_editor && m_editRow == row && m_editColumn == column)) {
                const QString text =
                    metrics.elidedText(Cell(row, column), Qt::ElideRight, std::max(0, textWidth - left - TextPadding));
                painter.drawText(left, baseline, text);
            }
        }
    }
    // Undoes viewport, window, clip, pen and font together, so the next cell starts clean whatever
    // a hook has set.
    painter.restore();
}

void Listbox::paintHeading(QPainter &painter)
{
    int x = -ScrollPositionX();
    for (int c = 0; c < ColumnCount(); ++c) {
        const int w = m_columns[size_t(c)].actualWidth;
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = QRect(x, 0, w, HeadingHeight);
        option.text = m_columns[size_t(c)].heading;
        option.section = c;
        option.orientation = Qt::Horizontal;
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        if (c == m_sortedColumn) {
            option.sortIndicator =
                ColumnSortDirection(c) < 0 ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        }
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
        x += w;
    }
    // Fills the strip to the right of the last column, so the heading reaches the edge of the
    // view.
    if (x < viewport()->width()) {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = QRect(x, 0, viewport()->width() - x, HeadingHeight);
        option.orientation = Qt::Horizontal;
        style()->drawControl(QStyle::CE_HeaderEmptyArea, &option, &painter, this);
    }
}

void Listbox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Percentage and "*" widths depend on the new width, and the horizontal range is computed from
    // them, so the columns come first.
    layoutColumns();
    m_geometryDirty = true;
    updateScrollBars();
}

void Listbox::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    EventGuard::Run([&] { EnsureOpen(); });
}

// Keyboard
// --------------------------------------------------------------------------------------------------------------

QString Listbox::KeyText(int key, const QString &text)
{
    // Keys without a printable character get a fixed control code, so hooks can compare texts.
    // Backspace and Delete share 8, Tab and Backtab share 9, while Return (13) and keypad Enter
    // (3) stay distinct.
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return QString(QChar(8));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QString(QChar(9));
    case Qt::Key_Return:
        return QString(QChar(13));
    case Qt::Key_Enter:
        return QString(QChar(3));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Left:
        return QString(QChar(28));
    case Qt::Key_Right:
        return QString(QChar(29));
    case Qt::Key_Up:
        return QString(QChar(30));
    case Qt::Key_Down:
        return QString(QChar(31));
    default:
        return text;
    }
}

bool Listbox::ShiftKeyDown() const
{
    // During a key event its own modifiers count, because the keyboard may have changed since the
    // key was pressed.
    if (m_inKeyEvent)
        return m_keyModifiers.testFlag(Qt::ShiftModifier);
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void Listbox::keyPressEvent(QKeyEvent *event)
{
    EventGuard::Run([&] {
        m_keyModifiers = event->modifiers();
        m_inKeyEvent = true;
        const QString text = KeyText(event->key(), event->text());
        // Keys that give no text, such as Page Up, skip the hook and go straight to the built-in
        // action.
        const bool handled = !text.isEmpty() && Event_KeyDown(text);
        m_inKeyEvent = false;
        if (handled)
            return;
        switch (event->key()) {
        case Qt::Key_Up:
            moveSelectionBy(-1, event->modifiers());
            break;
        case Qt::Key_Down:
            moveSelectionBy(1, event->modifiers());
            break;
        case Qt::Key_PageUp:
            moveSelectionBy(-VisibleRowCount(), event->modifiers());
            break;
        case Qt::Key_PageDown:
            moveSelectionBy(VisibleRowCount(), event->modifiers());
            break;
        case Qt::Key_Home:
            if (ListCount() > 0)
                SetListIndex(0);
            break;
        case Qt::Key_End:
            if (ListCount() > 0)
                SetListIndex(ListCount() - 1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Right expands and Left collapses; SetExpanded does nothing when the row is already
            // that way.
            if (m_hierarchical && ListIndex() >= 0)
                SetExpanded(ListIndex(), event->key() == Qt::Key_Right);
            break;
        default:
            // Lets the parent have the key, and tells event() that a Tab was not taken.
            event->ignore();
            break;
        }
    });
    m_inKeyEvent = false;
}

void Listbox::moveSelectionBy(int delta, Qt::KeyboardModifiers modifiers)
{
    if (ListCount() == 0)
        return;
    const int current = ListIndex();
    // With nothing selected, moving down starts at the first row and moving up at the last. The
    // target stays in the list: from row 7 of 10, a step of 5 ends at 9.
    const int target =
        std::clamp(current < 0 ? (delta > 0 ? 0 : ListCount() - 1) : current + delta, 0, ListCount() - 1);
    if (m_selectionType == 1 && modifiers.testFlag(Qt::ShiftModifier) && m_anchorRow >= 0) {
        SilentSelection silent(*this);
        clearSelection();
        const int from = std::min(m_anchorRow, target);
        const int to = std::max(m_anchorRow, target);
        for (int r = from; r <= to; ++r)
            rowAt(r).selected = true;
        // The flags were set directly and not through SetSelected, so the count has to be set to
        // match: rows 2 to 5 make 4.
        m_selCount = to - from + 1;
    } else {
        SetListIndex(target);
        return;
    }
    if (target < ScrollPosition())
        SetScrollPosition(target);
    else if (target >= ScrollPosition() + VisibleRowCount())
        SetScrollPosition(target - VisibleRowCount() + 1);
    viewport()->update();
    raiseChange();
}

// Mouse
// ------------------------------------------------------------------------------------------------------------------

void Listbox::mousePressEvent(QMouseEvent *event)
{
    EventGuard::Run([&] {
        const int x = int(event->position().x());
        const int y = int(event->position().y());
        if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
            return;
        // True from the hook means the owner follows this press: the built-in click is skipped,
        // and moves and the release go to the owner until the button is up.
        m_pressTracked = Event_MouseDown(x, y);
        if (m_pressTracked)
            return;
        if (m_editor)
            commitEdit(true);
        if (m_hasHeading && y < HeadingHeight) {
            const int column = ColumnFromXY(x, y);
            if (column >= 0 && !Event_SortColumn(column)) {
                // Clicking the sorted column again turns its direction; another column starts with
                // the direction it has stored. Both are settled before Sort reads them.
                if (m_sortedColumn == column)
                    SetColumnSortDirection(column, -ColumnSortDirection(column));
                m_sortedColumn = column;
                Sort();
            }
            return;
        }
        const int row = RowFromXY(x, y);
        const int column = ColumnFromXY(x, y);
        // A click beside the rows or columns clears the selection, with an event only if there was
        // one.
        if (row < 0 || column < 0) {
            if (m_selCount > 0) {
                clearSelection();
                viewport()->update();
                raiseChange();
            }
            return;
        }
        handleRowClick(row, column, x, y, event->modifiers());
    });
}

void Listbox::handleRowClick(int row, int column, int x, int y, Qt::KeyboardModifiers modifiers)
{
    const QRect rect = cellRect(row, column);
    const int cellX = x - rect.left();
    const int cellY = y - rect.top();
    if (column == 0 && m_hierarchical && rowAt(row).folder) {
        const int left = disclosureLeft(row);
        if (cellX >= left && cellX < left + IndentWidth) {
            SetExpanded(row, !rowAt(row).expanded);
            return;
        }
    }
    const int type = CellType(row, column) != TypeDefault ? CellType(row, column) : ColumnType(column);
    if (type == TypeCheckBox) {
        // Measured as in textLeft, which ends with the box. A box that is indeterminate becomes
        // checked.
        const int boxLeft = textLeft(row, column) - CheckBoxWidth;
        if (cellX >= boxLeft && cellX < boxLeft + CheckBoxWidth) {
            SetCellState(row, column, CellState(row, column) == Checked ? Unchecked : Checked);
            Event_CellAction(row, column);
            return;
        }
    }
    if (Event_CellClick(row, column, cellX, cellY))
        return;
    // Noted before the selection changes, since afterwards the clicked row would look selected in
    // any case. The later test against ListCount() is there because a change handler may have
    // removed rows.
    const bool wasOnlySelected = m_selCount == 1 && rowAt(row).selected;
    if (m_selectionType == 1 && modifiers.testFlag(Qt::ControlModifier)) {
        SetSelected(row, !rowAt(row).selected);
        m_anchorRow = row;
    } else if (m_selectionType == 1 && modifiers.testFlag(Qt::ShiftModifier) && m_anchorRow >= 0) {
        {
            // The inner block ends the silence before raiseChange below, which would otherwise
            // drop the one event meant to go out.
            SilentSelection silent(*this);
            clearSelection();
            const int from = std::min(m_anchorRow, row);
            const int to = std::max(m_anchorRow, row);
            for (int r = from; r <= to; ++r)
                rowAt(r).selected = true;
            m_selCount = to - from + 1;
        }
        viewport()->update();
        raiseChange();
    } else {
        SetListIndex(row);
    }
    // A click on an editable cell of the row that was already selected edits it.
    if (wasOnlySelected && type == TypeEditable && row < ListCount())
        EditCell(row, column);
}

void Listbox::mouseMoveEvent(QMouseEvent *event)
{
    EventGuard::Run([&] {
        const int x = int(event->position().x());
        const int y = int(event->position().y());
        if (m_pressTracked && event->buttons() != Qt::NoButton)
            MouseDrag(x, y);
        Event_MouseMove(x, y);
    });
}

void Listbox::mouseReleaseEvent(QMouseEvent *event)
{
    EventGuard::Run([&] {
        if (!m_pressTracked)
            return;
        // Cleared before the hook, so the press is over even if the handler throws.
        m_pressTracked = false;
        Event_MouseUp(int(event->position().x()), int(event->position().y()));
    });
}

void Listbox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the double click in place of a second press, so it is first handled as one;
    // otherwise a quick second click on a check box would be lost.
    mousePressEvent(event);
    EventGuard::Run([&] {
        const int x = int(event->position().x());
        const int y = int(event->position().y());
        if (m_pressTracked || event->button() != Qt::LeftButton || (m_hasHeading && y < HeadingHeight))
            return;
        const int row = RowFromXY(x, y);
        if (row >= 0 && m_hierarchical && rowAt(row).folder && ColumnFromXY(x, y) == 0) {
            const int cellX = x - cellRect(row, 0).left() - disclosureLeft(row);
            // Two quick clicks on the triangle open and close the folder and are not reported as a
            // double click.
            if (cellX >= 0 && cellX < IndentWidth)
                return;
        }
        Event_DoubleClick();
    });
}

void Listbox::wheelEvent(QWheelEvent *event)
{
    bool handled = false;
    EventGuard::Run([&] {
        const QPoint angle = event->angleDelta();
        const auto steps = [](int delta) {
            // A wheel notch is 120 units, and turning up is negative here: 240 gives -2 and -120
            // gives 1. Smaller movements, as from a touchpad, count as one step: 30 gives -1.
            return delta == 0 ? 0 : (delta > 0 ? -std::max(1, delta / 120) : std::max(1, -delta / 120));
        };
        handled = Event_MouseWheel(int(event->position().x()), int(event->position().y()), steps(angle.x()),
                                   steps(angle.y()));
    });
    if (handled)
        event->accept();
    else
        QAbstractScrollArea::wheelEvent(event);
}

void Listbox::enterEvent(QEnterEvent *event)
{
    QAbstractScrollArea::enterEvent(event);
    EventGuard::Run([&] { Event_MouseEnter(); });
}

void Listbox::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    EventGuard::Run([&] { Event_MouseExit(); });
}

// Focus: moving into the list's own cell editor and back is no change of focus.
void Listbox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_focusReported)
        return;
    m_focusReported = true;
    viewport()->update();
    EventGuard::Run([&] { Event_GotFocus(); });
}

void Listbox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Qt has already set the new focus widget when this event arrives, so a move into the cell
    // editor can be told from leaving the list.
    QWidget *now = QApplication::focusWidget();
    if (!m_focusReported || (m_editor && now == m_editor.data()))
        return;
    m_focusReported = false;
    viewport()->update();
    EventGuard::Run([&] { Event_LostFocus(); });
}

// Drag and drop ------------------------------------------------------------------------------------------------------

void Listbox::dragEnterEvent(QDragEnterEvent *event)
{
    // Kept for the whole drag, because the leave event brings no data of its own.
    m_dragItem = DragItem::FromMimeData(event->mimeData());
    if (m_dragItem.Count() == 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void Listbox::dragMoveEvent(QDragMoveEvent *event)
{
    bool refuse = false;
    EventGuard::Run([&] {
        // Here true means refusal, so a hook that returns false lets the drop go ahead.
        refuse = Event_DragOver(int(event->position().x()), int(event->position().y()), m_dragItem,
                                int(event->dropAction()));
    });
    if (refuse)
        event->ignore();
    else
        event->acceptProposedAction();
}

void Listbox::dragLeaveEvent(QDragLeaveEvent *)
{
    EventGuard::Run([&] { Event_DragExit(m_dragItem, 0); });
}

void Listbox::dropEvent(QDropEvent *event)
{
    // Read afresh from the drop, so the handler starts at the first item wherever m_dragItem
    // stands.
    DragItem item = DragItem::FromMimeData(event->mimeData());
    if (item.Count() == 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    EventGuard::Run([&] { Event_DropObject(item, int(event->dropAction())); });
}
