#pragma once

#include "framework/ui/DragItem.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QPainter;

// The framework's list control: rows of cells with tags, check boxes, cell types, depth and folder rows.
//
// A scroll area that paints its rows itself rather than a QTableView with delegates: the paint hooks run
// per row *position*, also for the empty positions below the last row, which a view's delegates never see;
// and rows live in one flat vector that hierarchical lists splice children into, with scrolling by rows.
//
// Paint hooks get a painter whose window() is the cell, (0, 0, width, height), clipped to it.
// Coordinates given to the mouse events are relative to the control (the heading included).
// The events a subclass handles are virtual members named Event_*; a subclass overrides them. The framework events that
// a subclass usually leaves to the owner (ExpandRow, CollapseRow, MouseDrag, CellLostFocus) also call an
// optional handler.
class Listbox : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum CellType { TypeDefault = 0, TypeNormal = 1, TypeCheckBox = 2, TypeEditable = 3 };
    enum CheckState { Unchecked = 0, Checked = 1, Indeterminate = 2 };
    static constexpr int HeadingHeight = 21;

    explicit Listbox(QWidget *parent = nullptr);
    ~Listbox() override;

    // Opening and closing: Event_Open is raised once, at the first show or at the first EnsureOpen;
    // Event_Close once, when the window closes or at EnsureClosed.
    void EnsureOpen();
    void EnsureClosed();

    // Rows. While an ExpandRow handler runs, added rows become the children of the expanding row.
    int ListCount() const;
    int LastIndex() const { return m_lastIndex; }
    void AddRow(const QString &text);
    void AddRow(const QStringList &cells);
    void AddFolder(const QString &text);
    void InsertRow(int row, const QString &text, int indent = 0);
    void InsertFolder(int row, const QString &text, int indent = 0);
    // Removes the row and, for an expanded folder, its children.
    void RemoveRow(int row);
    void DeleteAllRows();
    bool Hierarchical() const { return m_hierarchical; }
    void SetHierarchical(bool value);
    bool Expanded(int row) const;
    void SetExpanded(int row, bool value);
    bool RowIsFolder(int row) const;
    int RowDepth(int row) const;
    QVariant RowTag(int row) const;
    void SetRowTag(int row, const QVariant &tag);
    QString List(int row) const { return Cell(row, 0); }

    // Selection: ListIndex is the first selected row, -1 for none. Every change, by the user or by code,
    // raises Event_Change once.
    int ListIndex() const;
    void SetListIndex(int row);
    int SelCount() const { return m_selCount; }
    bool Selected(int row) const;
    void SetSelected(int row, bool value);
    // 0: one row at a time; 1: several rows.
    int SelectionType() const { return m_selectionType; }
    void SetSelectionType(int value) { m_selectionType = value; }

    // Cells. Cell(-1, -1) is the whole content: cells joined by tabs, rows by line ends.
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString &text);
    QVariant CellTag(int row, int column) const;
    void SetCellTag(int row, int column, const QVariant &tag);
    bool CellCheck(int row, int column) const { return CellState(row, column) == Checked; }
    void SetCellCheck(int row, int column, bool value) { SetCellState(row, column, value ? Checked : Unchecked); }
    int CellState(int row, int column) const;
    void SetCellState(int row, int column, int state);
    int CellType(int row, int column) const;
    void SetCellType(int row, int column, int type);
    int ColumnType(int column) const;
    void SetColumnType(int column, int type);
    int CellAlignmentOffset(int row, int column) const;
    void SetCellAlignmentOffset(int row, int column, int offset);
    int ColumnAlignmentOffset(int column) const;
    void SetColumnAlignmentOffset(int column, int offset);
    bool CellBold(int row, int column) const;
    void SetCellBold(int row, int column, bool value);
    bool CellItalic(int row, int column) const;
    void SetCellItalic(int row, int column, bool value);
    // A picture drawn before the text of column 0, in its own size in points (scaled down to fit the
    // row); a null picture shows none. It stays with its row when rows are sorted, added or removed.
    QImage RowPicture(int row) const;
    void SetRowPicture(int row, const QImage &picture);
    void InvalidateCell(int row, int column);

    // Cell editing: the editor is ActiveCell (nil when no cell is edited).
    void EditCell(int row, int column);
    QLineEdit *ActiveCell() const { return m_editor; }
    int EditedRow() const { return m_editRow; }
    int EditedColumn() const { return m_editColumn; }

    // Columns and geometry.
    int ColumnCount() const { return int(m_columns.size()); }
    void SetColumnCount(int count);
    QString Heading(int column) const;
    void SetHeading(int column, const QString &text);
    bool HasHeading() const { return m_hasHeading; }
    void SetHasHeading(bool value);
    // Comma-separated widths: pixels, percentages ("40%") or "*" for a share of what is left.
    QString ColumnWidths() const;
    void SetColumnWidths(const QString &widths);
    int ColumnWidthActual(int column) const;
    void SetColumnWidthActual(int column, int width);
    int SortedColumn() const { return m_sortedColumn; }
    void SetSortedColumn(int column) { m_sortedColumn = column; }
    // 1 ascending, -1 descending.
    int ColumnSortDirection(int column) const;
    void SetColumnSortDirection(int column, int direction);
    void Sort();
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    // The height rows are drawn with.
    int RowHeight() const;
    // First visible row.
    int ScrollPosition() const;
    void SetScrollPosition(int row);
    int ScrollPositionX() const;
    void SetScrollPositionX(int pixels);
    bool ScrollBarVertical() const { return m_scrollBarVertical; }
    void SetScrollBarVertical(bool value);
    bool ScrollBarHorizontal() const { return m_scrollBarHorizontal; }
    void SetScrollBarHorizontal(bool value);
    // Row and column at a point in control coordinates; -1 when none.
    int RowFromXY(int x, int y) const;
    int ColumnFromXY(int x, int y) const;
    int VisibleRowCount() const;
    bool EnableDragReorder() const { return m_enableDragReorder; }
    void SetEnableDragReorder(bool value) { m_enableDragReorder = value; }
    void AcceptFileDrop();
    void AcceptTextDrop();
    // Repaints one row (-1: every row).
    void RefreshRow(int row);
    void Refresh();

    // Events left to the owner as well as to subclasses.
    virtual void ExpandRow(int row);
    virtual void CollapseRow(int row);
    virtual void MouseDrag(int x, int y);
    virtual void CellLostFocus(int row, int column);
    std::function<void(int)> onExpandRow;
    std::function<void(int)> onCollapseRow;
    std::function<void(int, int)> onMouseDrag;
    std::function<void(int, int)> onCellLostFocus;

    // The framework events a subclass handles; True answers mean "handled".
    virtual void Event_Open() { }
    virtual void Event_Close() { }
    virtual void Event_Change() { }
    virtual void Event_EnableMenuItems() { }
    virtual bool Event_CellClick(int, int, int, int) { return false; }
    virtual void Event_CellAction(int, int) { }
    virtual bool Event_CellBackgroundPaint(QPainter &, int, int) { return false; }
    virtual bool Event_CellTextPaint(QPainter &, int, int, int, int) { return false; }
    virtual bool Event_KeyDown(const QString &) { return false; }
    virtual bool Event_CellKeyDown(int, int, const QString &) { return false; }
    virtual void Event_DoubleClick() { }
    virtual bool Event_SortColumn(int) { return false; }
    virtual bool Event_MouseDown(int, int) { return false; }
    virtual void Event_MouseUp(int, int) { }
    virtual void Event_MouseMove(int, int) { }
    virtual void Event_MouseEnter() { }
    virtual void Event_MouseExit() { }
    virtual bool Event_MouseWheel(int, int, int, int) { return false; }
    virtual bool Event_DragOver(int, int, DragItem &, int) { return false; }
    virtual void Event_DragExit(DragItem &, int) { }
    virtual void Event_DropObject(DragItem &, int) { }
    virtual void Event_GotFocus() { }
    virtual void Event_LostFocus() { }

    // The one-character text of a key: Chr(8) Backspace/Delete, Chr(9) Tab, Chr(13) Return, Chr(3) Enter,
    // Chr(27) Escape, Chr(28..31) left, right, up, down; else the key's text.
    static QString KeyText(int key, const QString &text);
    // Whether Shift is held now: during a key event its modifiers, else the keyboard's state.
    virtual bool ShiftKeyDown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

    // The modifiers of the key event being handled.
    Qt::KeyboardModifiers KeyModifiers() const { return m_keyModifiers; }
    // Raises Event_Change unless a change is being made silently (see SilentSelection).
    void raiseChange();
    // While one lives, selection changes raise no Event_Change.
    class SilentSelection
    {
    public:
        explicit SilentSelection(Listbox &list);
        ~SilentSelection();

    private:
        Listbox &m_list;
    };

private:
    struct CellData
    {
        QString text;
        QVariant tag;
        int state = Unchecked;
        int type = TypeDefault;
        int offset = 0;
        bool bold = false;
        bool italic = false;
    };
    struct Row
    {
        std::vector<CellData> cells;
        QVariant tag;
        QImage picture;
        int depth = 0;
        bool folder = false;
        bool expanded = false;
        bool selected = false;
    };
    struct Column
    {
        QString heading;
        QString widthSpec = QStringLiteral("*");
        int actualWidth = 0;
        int type = TypeDefault;
        int offset = 0;
        int sortDirection = 1;
    };
    // An expansion in progress: rows added go into `pending`, standing at `base` until they are spliced in.
    struct Expansion
    {
        int row = 0;
        int depth = 0;
        int base = 0;
        std::vector<Row> pending;
    };

    Row &rowAt(int row);
    const Row &rowAt(int row) const;
    CellData &cellAt(int row, int column);
    const CellData *cellIfAny(int row, int column) const;
    void checkRow(int row) const;
    void checkColumn(int column) const;
    void flushPending();
    void shiftExpansions(int position, int delta);
    void insertRowData(int row, Row data);
    void addRowData(Row data);
    int subtreeEnd(int row) const;
    void removeRange(int first, int end);
    void clearSelection();
    void layoutColumns();
    void updateScrollBars();
    void markGeometryDirty();
    int totalColumnWidth() const;
    int columnLeft(int column) const;
    QRect cellRect(int row, int column) const;
    int textLeft(int row, int column) const;
    // The room the row picture takes before the text, and the size it is drawn in.
    QSize pictureSize(int row) const;
    int pictureSpace(int row, int column) const;
    int disclosureLeft(int row) const;
    void paintHeading(QPainter &painter);
    void paintCell(QPainter &painter, int row, int column, const QRect &rect);
    void commitEdit(bool keepText);
    void handleRowClick(int row, int column, int x, int y, Qt::KeyboardModifiers modifiers);
    void moveSelectionBy(int delta, Qt::KeyboardModifiers modifiers);

    std::vector<Row> m_rows;
    std::vector<Column> m_columns;
    std::vector<Expansion> m_expansions;
    int m_lastIndex = -1;
    int m_selCount = 0;
    int m_selectionType = 0;
    int m_anchorRow = -1;
    bool m_hierarchical = false;
    bool m_hasHeading = false;
    int m_defaultRowHeight = -1;
    int m_sortedColumn = -1;
    bool m_scrollBarVertical = true;
    bool m_scrollBarHorizontal = false;
    bool m_enableDragReorder = false;
    bool m_geometryDirty = true;
    bool m_opened = false;
    bool m_closed = false;
    bool m_pressTracked = false;
    bool m_focusReported = false;
    int m_silentSelection = 0;
    Qt::KeyboardModifiers m_keyModifiers;
    bool m_inKeyEvent = false;
    QPointer<QLineEdit> m_editor;
    int m_editRow = -1;
    int m_editColumn = -1;
    DragItem m_dragItem;
};
