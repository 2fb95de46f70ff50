/*
 * Keeps a flat list of rows divided into groups by header rows, and hands clicks and drawing on to
 * callbacks or subclasses. Whether a row is a header is read from the record in the tag of column
 * 0, and a group is simply the rows between two headers. Change and DoubleClick filter out headers
 * before calling ItemClicked and ItemDoubleClicked. CellTextPaint draws the text and, for ordinary
 * rows, then calls CelltextPaint, a separate method whose name differs only in the case of one
 * letter.
 */
#include "site/ui/cLSTLibraryList.h"

#include "app/ui/Resources.h"
#include "framework/EventGuard.h"

#include <QFontDatabase>
#include <QPainter>

using namespace Qt::StringLiterals;

cLSTLibraryList::cLSTLibraryList(QWidget *parent)
    : MegaListbox(parent)
{
    SelectionGradientStart = 0x50ABE9;
    SelectionGradientEnd = 0x0276D7;
    SelectionGradientTop = 0x0F91E0;
}

void cLSTLibraryList::ItemDoubleClicked(int row)
{
    if (onItemDoubleClicked)
        onItemDoubleClicked(row);
}

void cLSTLibraryList::ItemClicked(int row)
{
    if (onItemClicked)
        onItemClicked(row);
}

bool cLSTLibraryList::CelltextPaint(QPainter &g, int x, int y, int row, int column)
{
    return onCelltextPaint && onCelltextPaint(g, x, y, row, column);
}

std::shared_ptr<cListItem> cLSTLibraryList::Record(int row) const
{
    const QVariant tag = CellTag(row, 0);
    // The tag may hold another type, since AddToHeader stores whatever it is given; such a row has
    // no record and counts as ordinary.
    if (!tag.canConvert<std::shared_ptr<cListItem>>())
        return nullptr;
    return tag.value<std::shared_ptr<cListItem>>();
}

void cLSTLibraryList::SetRecord(int row, const std::shared_ptr<cListItem> &record)
{
    SetCellTag(row, 0, QVariant::fromValue(record));
}

// The caption is stored in capitals, so lookups by header name ignore case. The record is what
// makes IsHeader true; replacing that tag would turn the row into an ordinary one.
void cLSTLibraryList::AddHeader(const QString &text)
{
    AddRow(text.toUpper());
    const int row = LastIndex();
    SetCellAlignmentOffset(row, 0, 0);
    SetCellType(row, 0, TypeNormal);
    auto record = std::make_shared<cListItem>();
    record->SetIsHeader(true);
    SetRecord(row, record);
}

bool cLSTLibraryList::IsHeader(int row) const
{
    if (row < 0 || row >= ListCount())
        return false;
    const auto record = Record(row);
    return record && record->isHeader();
}

void cLSTLibraryList::addItem(const QString &text, bool underHeader)
{
    int at = -1;
    // The search starts at row 1 to pass a header at the top, so the item lands at the end of the
    // first group. With headers at 0 and 3 it becomes row 3 and the second header moves to 4; with
    // no second header it is appended.
    if (underHeader)
        for (int row = 1; row < ListCount(); ++row)
            if (IsHeader(row)) {
                at = row;
                break;
            }
    if (at >= 0)
        InsertRow(at, text);
    else
        AddRow(text);
    SetCellAlignmentOffset(at >= 0 ? at : LastIndex(), 0, 20);
}

void cLSTLibraryList::removeItem(int row)
{
    if (row >= 0 && row <= ListCount() - 1)
        RemoveRow(row);
}

void cLSTLibraryList::AddToHeader(const QString &header, const QString &text, const QVariant &tag)
{
    for (int row = 0; row < ListCount(); ++row) {
        if (IsHeader(row) && List(row).compare(header, Qt::CaseInsensitive) == 0) {
            // Goes directly below the caption, so the item added last comes first. When no header
            // matches, nothing is added.
            InsertRow(row + 1, text);
            if (tag.isValid())
                SetCellTag(row + 1, 0, tag);
            return;
        }
    }
}

bool cLSTLibraryList::HasHeader(const QString &header) const
{
    for (int row = 0; row < ListCount(); ++row)
        if (IsHeader(row) && List(row).compare(header, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void cLSTLibraryList::GetHeaderItems(const QString &header, QStringList &texts, QList<QVariant> &tags) const
{
    for (int row = 0; row < ListCount(); ++row) {
        if (!IsHeader(row) || List(row).compare(header, Qt::CaseInsensitive) != 0)
            continue;
        // Appends to both lists in step, without clearing them first, and stops at the next
        // header.
        for (int item = row + 1; item < ListCount() && !IsHeader(item); ++item) {
            texts.append(List(item));
            tags.append(CellTag(item, 0));
        }
        return;
    }
}

void cLSTLibraryList::doEditCell(int row, int column)
{
    MegaListbox::doEditCell(row, column);
}

void cLSTLibraryList::RemoveSingleRow(int row)
{
    MegaListbox::RemoveSingleRow(row);
}

void cLSTLibraryList::Open()
{
    setFont(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont));
    webPageIcon = Resources::GetPicture(u"webpage-list.png"_s);
    webPageIconRetina = Resources::GetPicture(u"webpage-list@2x.png"_s);
    drawRowBorders = false;
    MegaListbox::Open();
}

void cLSTLibraryList::Change()
{
    MegaListbox::Change();
    if (SelCount() != 1)
        return;
    const int row = ListIndex();
    // A header cannot stay selected: the selection returns to the last ordinary row, or to -1 when
    // there was none. LastSelectedIndex is stored after ItemClicked, so during that call it still
    // holds the previous row.
    if (IsHeader(row)) {
        SetListIndex(LastSelectedIndex);
    } else {
        ItemClicked(row);
        LastSelectedIndex = row;
    }
}

bool cLSTLibraryList::RowIsBold(int) const
{
    return false;
}

bool cLSTLibraryList::CellTextPaint(QPainter &g, int row, int column, int x, int y)
{
    const QString text = List(row);
    const QRect cell = g.window();
    if (IsHeader(row)) {
        QFont bold = g.font();
        bold.setBold(true);
        g.setFont(bold);
        const QFontMetrics metrics(bold);
        const int left = CellAlignmentOffset(row, 0);
        // Centres the line of text: a cell 20 high, with a font height of 14 and an ascent of 11,
        // gives 3 + 11 = 14. The white copy one unit lower is drawn first so that the grey text
        // covers it.
        const int baseLine = (cell.height() - metrics.height()) / 2 + metrics.ascent();
        g.setPen(QColor(0xFF, 0xFF, 0xFF));
        g.drawText(left, baseLine + 1, text);
        g.setPen(QColor(134, 139, 153));
        g.drawText(left, baseLine, text);
        return true;
    }
    QFont font = g.font();
    font.setBold(RowIsBold(row));
    g.setFont(font);
    const QFontMetrics metrics(font);
    const int baseLine = (GetRowHeight() - metrics.height()) / 2 + metrics.ascent();
    // Leaves 32 on either side of the text, so a column 200 wide gives 136. Below 64 the result is
    // negative, and the next line raises it to 0.
    const int width = ColumnWidthActual(column) - 64;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
    const QColor dark(38, 38, 38), white(0xFF, 0xFF, 0xFF);
    const bool selected = Selected(row);
    g.setPen(selected ? dark : white);
    g.drawText(32, baseLine + 1, shown);
    g.setPen(selected ? white : dark);
    g.drawText(32, baseLine, shown);
    return CelltextPaint(g, x, y, row, column);
}

bool cLSTLibraryList::CellBackgroundPaint(QPainter &, int row, int)
{
    return IsHeader(row) && Selected(row);
}

void cLSTLibraryList::PreBackGroundPaint(QPainter &g, int row, int)
{
    // Also the empty positions below the last row.
    if (row < 0 || row >= ListCount() || !Selected(row))
        g.fillRect(g.window(), QColor(200, 208, 216));
}

bool cLSTLibraryList::MouseDown(int x, int y)
{
    return IsHeader(RowFromXY(x, y));
}

// Works from the selected row, not from the row passed in.
void cLSTLibraryList::DoubleClick(int)
{
    if (!IsHeader(ListIndex()))
        ItemDoubleClicked(ListIndex());
}
