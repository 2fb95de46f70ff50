/*
 * Declares a list widget that puts three levels of event handling on top of Listbox: Event_
 * overrides receive the base list's events, virtual event methods give subclasses a hook, and a
 * std::function beside each lets a window attach code without subclassing. Settings and live state
 * are plain public fields that the widget and its users share, so writing one runs no code. The
 * dragged column is the exception and is written through SetDraggingColumn. Column options, row
 * buttons and pop-ups are held by shared pointers, so the list and its window can both keep them
 * alive. Lookups, column operations and exports sit beside the events as ordinary virtual methods.
 */
#pragma once

#include "controls/MegaListOptions.h"
#include "controls/MegaListPopup.h"
#include "controls/MegaListboxXml.h"
#include "controls/cListButton.h"
#include "framework/Dictionary.h"
#include "framework/ui/Listbox.h"

#include <QImage>
#include <QRgb>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A forward declaration is enough because the timer appears here only as a pointer. Code that
// calls into it needs the full QTimer header.
class QTimer;

// The multi-column list behind every list of the application: alternate rows, gradient selection, hover and
// cell events, option pop-ups, row buttons, type-to-select, Tab between editable cells, drag feedback, column
// operations, export and column copy and paste.
//
// Each event is a virtual member that calls the handler of the same name (onChange for Change, ...) when one
// is set; with none it answers False or an empty text. A subclass that handles an event and still offers it
// to the window calls that handler itself.
class MegaListbox : public Listbox
{
    Q_OBJECT
public:
    // A parent widget takes ownership and deletes the list with itself; without one the creator
    // must delete it.
    explicit MegaListbox(QWidget *parent = nullptr);
    ~MegaListbox() override;

    // Settings and state.
    bool UseDoubleClick = false;
    // Assigning this, or any other plain field here, does not schedule a repaint. Code that
    // changes the look of a visible list must ask for an update as well.
    bool UseGradient = false;
    // Empty until a pop-up is assigned, so test it before use. A caller that copies the pointer
    // keeps the pop-up alive even after the list lets go of it.
    std::shared_ptr<MegaListPopup> ActivePopupMenu;
    bool UseAlternateRows = false;
    bool ShowHelpTag = false;
    int LastRow = 0;
    bool DontFireChange = false;
    // Starts at -1, a value no row has, and must be tested before it is used as a row index.
    // droppedOnRow starts the same way.
    int dragOverRow = -1;
    bool EnableDragFeedback = false;
    int droppedOnRow = -1;
    bool HasFocus = false;
    int LastClickX = 0;
    int LastClickY = 0;
    bool disableHeaders = false;
    // The colours here are written without an alpha byte: 0xF1F4F7 is red 241, green 244, blue 247
    // with alpha 0. QColor's QRgb constructor ignores alpha and gives an opaque colour, but
    // QColor::fromRgba would make the same value fully transparent.
    QRgb EvenColor = 0xF1F4F7;
    QRgb OddColor = 0xFAFAFA;
    // The gradient runs between a lighter blue (93, 148, 214) and a darker one (25, 86, 173).
    // SelectionGradientTop, at (69, 128, 200), lies between the two in every channel, so a new
    // colour set should be chosen as a group of three.
    QRgb SelectionGradientStart = 0x5D94D6;
    QRgb SelectionGradientEnd = 0x1956AD;
    QRgb SelectionGradientTop = 0x4580C8;
    int ButtonColumn = 0;
    bool EnableTypeSelection = false;
    int TypeSelectColumn = 0;
    bool NoChange = false;
    bool EnableTabColumns = false;
    bool PreventExpandingOnDBClick = false;
    // 1.0 is the neutral factor: multiplying a size by it changes nothing.
    float retinaScaleFactor = 1.0f;
    bool AutoHideScrollBarLion = false;
    bool drawRowBorders = true;
    bool preventCellAction = false;
    bool OnlyAllowMenuFromArrows = false;

    // The field behind this is protected, so outside code can read the dragged column here but has
    // to change it through SetDraggingColumn. The answer is -1 until a column has been set.
    int DraggingColumn() const { return mDraggingcolumn; }
    void SetDraggingColumn(int column);

    // Events.
    virtual void EnableMenuItems();
    virtual bool CellClick(int row, int column, int x, int y);
    virtual bool CellDoubleClick(int row, int column);
    virtual void Open();
    // The painter comes by reference, so a pen, clip or transform changed here is still in force
    // when control returns to the caller. Wrap such changes in save() and restore().
    virtual bool CellTextPaint(QPainter &g, int row, int column, int x, int y);
    virtual bool CellBackgroundPaint(QPainter &g, int row, int column);
    virtual void CellAction(int row, int column);
    virtual void CellOptionChange(int row, int column, const QString &text, int index);
    virtual void CellMouseOver(int row, int column);
    virtual void CellMouseOut();
    virtual void MouseMove(int x, int y);
    virtual void CellMouseEnter(int row, int column);
    virtual void CellMouseExit(int row, int column);
    virtual bool LastSelectedRow(int previousRow);
    virtual void Change();
    virtual bool ShowMenuHere(int row, int column, int x, int y);
    // The item is passed by reference and not copied, so a handler that needs its data later
    // should take what it needs before returning.
    virtual void DroppedOnRow(int row, DragItem &item);
    // The button arrives as a reference to a shared pointer. Copy the pointer, not the reference,
    // to keep the button beyond the call.
    virtual void ListButtonAction(const std::shared_ptr<cListButton> &button, int row);
    virtual bool MouseDown(int x, int y);
    virtual void DraggingOverRow(int row);
    virtual bool PreventHighlightOnDragOver(int row, DragItem &item);
    virtual void PreBackGroundPaint(QPainter &g, int row, int column);
    virtual QString GetButtonCaption(int row);
    virtual void MouseUp(int x, int y);
    virtual bool KeyDown(const QString &key);
    // The parent is a reference to a pointer, so a handler can redirect where later nodes go by
    // assigning it. Nodes belong to their tree and must not be deleted here. Calling AppendRoot on
    // the document destroys the existing tree, which leaves a parent taken from that tree
    // dangling. Element names are checked: "Row1" is accepted, while "Row 1" raises DOMException
    // because of the space.
    virtual bool AddRowToXML(int row, MegaListboxXml::Node *&parent, MegaListboxXml::Document &document, int &value);
    virtual void DoubleClick(int row);
    virtual bool DeleteKey();
    virtual bool CellKeyDown(int row, int column, const QString &key);
    virtual void SelectionChanged(int row);
    virtual bool SortColumn(int column);
    virtual void scrolledX(int delta);
    virtual bool MouseWheel(int x, int y, int deltaX, int deltaY);
    virtual void Close();
    virtual void GotFocus();
    virtual void LostFocus();
    virtual void PassToWindowMouseWheel(int x, int y, int deltaX, int deltaY);

    // Each of these holds one handler, unlike a Qt signal: a second assignment replaces the first.
    // Calling an empty std::function throws std::bad_function_call, so an override that forwards
    // to one must test it first. Objects captured by reference must outlive the list or be cleared
    // from it.
    std::function<void()> onEnableMenuItems;
    std::function<bool(int, int, int, int)> onCellClick;
    std::function<bool(int, int)> onCellDoubleClick;
    std::function<void()> onOpen;
    std::function<bool(QPainter &, int, int, int, int)> onCellTextPaint;
    std::function<bool(QPainter &, int, int)> onCellBackgroundPaint;
    std::function<void(int, int)> onCellAction;
    std::function<void(int, int, const QString &, int)> onCellOptionChange;
    std::function<void(int, int)> onCellMouseOver;
    std::function<void()> onCellMouseOut;
    std::function<void(int, int)> onMouseMove;
    std::function<void(int, int)> onCellMouseEnter;
    std::function<void(int, int)> onCellMouseExit;
    std::function<bool(int)> onLastSelectedRow;
    std::function<void()> onChange;
    std::function<bool(int, int, int, int)> onShowMenuHere;
    std::function<void(int, DragItem &)> onDroppedOnRow;
    std::function<void(const std::shared_ptr<cListButton> &, int)> onListButtonAction;
    std::function<bool(int, int)> onMouseDown;
    std::function<void(int)> onDraggingOverRow;
    std::function<bool(int, DragItem &)> onPreventHighlightOnDragOver;
    std::function<void(QPainter &, int, int)> onPreBackGroundPaint;
    std::function<QString(int)> onGetButtonCaption;
    std::function<void(int, int)> onMouseUp;
    std::function<bool(const QString &)> onKeyDown;
    std::function<bool(int, MegaListboxXml::Node *&, MegaListboxXml::Document &, int &)> onAddRowToXML;
    std::function<void(int)> onDoubleClick;
    std::function<bool()> onDeleteKey;
    std::function<bool(int, int, const QString &)> onCellKeyDown;
    std::function<void(int)> onSelectionChanged;
    std::function<bool(int)> onSortColumn;
    std::function<void(int)> onscrolledX;
    std::function<bool(int, int, int, int)> onMouseWheel;
    std::function<void()> onClose;
    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;
    std::function<void(int, int, int, int)> onPassToWindowMouseWheel;

    // Handlers of the base list's events.
    void Event_Change() override;
    void Event_Open() override;
    void Event_Close() override;
    void Event_EnableMenuItems() override;
    bool Event_CellClick(int row, int column, int x, int y) override;
    void Event_CellAction(int row, int column) override;
    bool Event_CellBackgroundPaint(QPainter &g, int row, int column) override;
    bool Event_CellTextPaint(QPainter &g, int row, int column, int x, int y) override;
    bool Event_KeyDown(const QString &key) override;
    bool Event_CellKeyDown(int row, int column, const QString &key) override;
    // This event carries no row, while DoubleClick takes one, so the row has to come from the
    // list's own state.
    void Event_DoubleClick() override;
    bool Event_SortColumn(int column) override;
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_MouseMove(int x, int y) override;
    void Event_MouseEnter() override;
    void Event_MouseExit() override;
    bool Event_MouseWheel(int x, int y, int deltaX, int deltaY) override;
    bool Event_DragOver(int x, int y, DragItem &item, int action) override;
    void Event_DragExit(DragItem &item, int action) override;
    // Unlike Event_DragOver, this gets no coordinates, so the row under the drop cannot be worked
    // out from the arguments.
    void Event_DropObject(DragItem &item, int action) override;
    void Event_GotFocus() override;
    void Event_LostFocus() override;
    // Edit > Select All: selects every row of a multiple-selection list and raises Change once.
    virtual bool EditSelectAll_Action();

    // Rows, lookups and bulk operations.
    using Listbox::AddRow;
    // The using-declaration above keeps the base class's AddRow overloads visible; without it this
    // one would hide them. A default argument follows the static type of the call, so an override
    // should repeat the same empty default.
    virtual void AddRow(const QString &first, const QString &second, const QStringList &more = {});
    virtual int GetRowHeight() const;
    // Removing row 2 moves the old row 3 to index 2. A caller that removes several rows by index
    // should therefore go from the highest down, and must not reuse indices taken earlier.
    virtual void RemoveSingleRow(int row);
    virtual int GetRowFromY(int y) const;
    virtual int IndexOf(const QString &text, int column, int startRow) const;
    virtual int IndexOfInstr(const QString &text, int column, int startRow) const;
    virtual int getRowByText(const QString &text, int column) const;
    virtual int getRowByTag(const QString &text, int column) const;
    virtual void AddArray(const QStringList *texts, bool unique);
    virtual bool HasACheckedRow(int column) const;
    virtual int GetNumberOfCheckedRows(int column) const;
    virtual void DeselectAllCheckedItems(int column);
    // Sets every check box of the column (not the selection).
    virtual void SelectAll(int column, bool value);
    virtual QStringList GetCheckedRowsAsText(int column) const;
    virtual void RemoveSelectedRows();
    // The texts come back through the reference argument, not as a return value, so the caller
    // supplies the list.
    virtual void GetSelectedRows(int column, QStringList &texts) const;
    virtual QStringList GetColumnAsArray(int column) const;
    virtual QVariantList GetColumnTagsAsArray(int column) const;
    virtual Dictionary<QString> GetColumnsAsDictionary(int keyColumn, int valueColumn) const;

    // Options, buttons and the mouse.
    std::shared_ptr<MegaListOptions> ColumnOptions(int column) const;
    void SetColumnOptions(int column, std::shared_ptr<MegaListOptions> options);
    virtual void AddButton(std::shared_ptr<cListButton> button);
    // Being const, this cannot call getButtonCaptionForRow or getButtonWidthForRow on the same
    // list, since neither is const.
    virtual std::shared_ptr<cListButton> InButton(int x, int y) const;
    virtual bool CursorOverText(int x, int y) const;
    virtual QString getButtonCaptionForRow(int row);
    virtual int getButtonWidthForRow(int row);

    // Keyboard and double-click.
    virtual void doEditCell(int row, int column);
    virtual void CallDoubleClick();

    // Columns.
    virtual int GetActualColumnWidths() const;
    virtual int ColumnLeft(int column) const;
    virtual int GetColumnFromHeader(const QString &heading) const;
    // Gives an int despite its name. Do not use it directly as a condition, because 0 would count
    // as false.
    virtual int isWithinColumn(int x, int y, bool leftHalf) const;
    virtual void SwapColumn(int first, int second);
    virtual void ColumnWidthsSave();
    virtual void ColumnWidthsApply(int defaultWidth);
    virtual QImage GetColumnAsPicture(int column, int topAllowance);

    // Export and clipboard.
    virtual std::unique_ptr<MegaListboxXml::Document> AsXML();
    // The text exports are const and so cannot raise AddRowToXML, which is not. AsXML is
    // non-const, and hands its caller sole ownership of the document: node pointers taken from it
    // die with it.
    virtual QString AsTabDelimited() const;
    virtual QString AsCSV() const;
    virtual void CopyColumnToClipboard(int column) const;
    virtual void PastClipboardtoColumn(int column);

    // Overlay scroll bars.
    virtual void HideScrollBars(QTimer *timer);

protected:
    virtual void DrawPopup(QPainter &g, int top);
    // Ticks of 1/60 second.
    virtual qint64 CurrentTicks() const;
    // Makes the pop-up for a column's options.
    virtual std::shared_ptr<MegaListPopup> NewPopup();
    virtual bool IsWindowActive() const;

    // No real selection count is negative, so -1 differs from every count, including the 0 of an
    // empty selection.
    int OldSelCount = -1;
    bool isRetina = false;

    int mLastClickColumn = 0;
    int mLastClickRow = 0;
    // CurrentTicks counts sixtieths of a second, so a gap of half a second is 30 ticks, not 500.
    qint64 mLastClickTicks = 0;
    // Entries can be null, for instance after the vector has been resized, so test each before
    // use.
    std::vector<std::shared_ptr<MegaListOptions>> mPopupOptions;
    int curCol = 0;
    int curRow = 0;
    bool WasInColumn = false;
    bool NoAutoDrawOptionsMenu = false;
    std::vector<std::shared_ptr<cListButton>> Buts;
    std::vector<int> mCachedRowIndices;
    QStringList mCachedRows;
    qint64 mLastTypeTime = 0;
    QString mTypeBuffer;
    // Null until widths have been stored, which tells "never saved" apart from an empty
    // dictionary.
    std::unique_ptr<Dictionary<int>> savedColumnWidths;
    int mDraggingcolumn = -1;
    int lastScrollX = 0;
    // A plain pointer that starts null and does not delete the timer when the list goes.
    QTimer *m_tmrHideScrollbars = nullptr;
    bool draggingFromSelf = false;
    bool MouseInScrollBar = false;

private:
    bool DoTabKey(int row, int column);
    qint64 DoubleClickTime() const;
    void DisplayOptionsMenu(int row, int column);
    bool HorizontalScrollBarVisible() const;
    bool IsMouseInScrollbar(int x, int y);
    void typeSelect(const QString &key);
    void resetTypeSelect();
    bool isEditable(int row, int column) const;
    bool hasOptions(int column) const;
    void paintGradient(QPainter &g, int width);
    void paintButtons(QPainter &g, int row, int width);
    void leaveCellArea();
    void restartHideTimer();

    // The two values name one cell and belong together: change both or neither. They are private,
    // so a subclass cannot read or reset them.
    int m_enteredRow = -1;
    int m_enteredColumn = -1;
};
