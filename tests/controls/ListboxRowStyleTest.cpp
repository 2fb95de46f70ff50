/*
 * Tests that pictures and font styles belong to rows and cells rather than to positions, and that
 * they are painted in the right place. The list subclass notes the x, italic and bold with which
 * each cell's text is requested, while pixels of a grabbed image show where the pictures end up.
 * The last test sends Tab and Backtab to a list standing among line edits and checks which control
 * gets the focus.
 */
#include "framework/ui/Listbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Records where and in what font the list asks for each cell's text.
class StyledList : public Listbox
{
public:
    StyledList()
    {
        SetColumnCount(2);
        SetDefaultRowHeight(20);
        resize(300, 200);
    }
    bool Event_CellTextPaint(QPainter &g, int row, int column, int x, int) override
    {
        // Keyed by the cell's text and column, so a record can be found whatever row the cell is
        // in. Two cells of one column with equal text would overwrite each other's record.
        painted[{ Cell(row, column), column }] = { x, g.font().italic(), g.font().bold() };
        return false;
    }
    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < ListCount(); ++i)
            out << Cell(i, 0);
        return out;
    }
    int rowOf(const QString &text) const { return int(texts().indexOf(text)); }

    struct Painted
    {
        int x = -1;
        bool italic = false;
        bool bold = false;
    };
    QMap<QPair<QString, int>, Painted> painted;
    // For a cell that was not painted this gives a default Painted, with x = -1.
    Painted at(const QString &text, int column) const { return painted.value({ text, column }); }
};

QImage square(QColor colour, int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(ListboxRowStyle, PicturesAndItalicsStayWithTheirRows)
{
    StyledList list;
    for (const QString &name : { u"b"_s, u"c"_s, u"a"_s })
        list.AddRow(QStringList { name, name + u" date"_s });
    list.SetRowPicture(list.rowOf(u"b"_s), square(Qt::red));
    list.SetCellItalic(list.rowOf(u"c"_s), 0, true);
    EXPECT_TRUE(list.RowPicture(list.rowOf(u"a"_s)).isNull());
    EXPECT_FALSE(list.CellItalic(list.rowOf(u"c"_s), 1));

    // Rows b, c, a become a, b, c: the red picture moves with b from row 0 to row 1, and the
    // italic with c from row 1 to row 2.
    list.SetSortedColumn(0);
    list.Sort();
    ASSERT_EQ(list.texts(), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
    EXPECT_EQ(list.RowPicture(1).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(list.RowPicture(0).isNull());
    EXPECT_TRUE(list.CellItalic(2, 0));
    EXPECT_FALSE(list.CellItalic(1, 0));

    // The new row takes the place of a. It must start without a style, while b and c, back at rows
    // 1 and 2, keep theirs.
    list.RemoveRow(0);
    list.InsertRow(0, u"new"_s);
    EXPECT_TRUE(list.RowPicture(0).isNull());
    EXPECT_FALSE(list.RowPicture(1).isNull());
    EXPECT_TRUE(list.CellItalic(2, 0));
    list.DeleteAllRows();
    list.AddRow(u"fresh"_s);
    EXPECT_TRUE(list.RowPicture(0).isNull());
    EXPECT_FALSE(list.CellItalic(0, 0));
}

TEST(ListboxRowStyle, ThePictureStandsBeforeTheTextOfTheFirstColumn)
{
    StyledList list;
    list.AddRow(QStringList { u"plain"_s, u"x"_s });
    list.AddRow(QStringList { u"pictured"_s, u"y"_s });
    list.AddRow(QStringList { u"tall"_s, u"z"_s });
    list.SetRowPicture(1, square(Qt::red));
    // Taller than the row: drawn smaller, never over the next row.
    list.SetRowPicture(2, square(Qt::blue, 40));
    list.SetCellItalic(1, 0, true);
    list.SetCellBold(0, 0, true);
    list.show();
    // grab paints the viewport at once, which also fills the records read below.
    const QImage image = list.viewport()->grab().toImage();

    const int plainX = list.at(u"plain"_s, 0).x;
    const int picturedX = list.at(u"pictured"_s, 0).x;
    EXPECT_GE(picturedX, plainX + 16);
    // The 40-pixel picture has to shrink for a row of 20, so its text moves right by at least 16
    // but by less than 40.
    EXPECT_GE(list.at(u"tall"_s, 0).x, plainX + 16);
    EXPECT_LT(list.at(u"tall"_s, 0).x, plainX + 40);
    // The other column's text does not move.
    EXPECT_EQ(list.at(u"x"_s, 1).x, list.at(u"y"_s, 1).x);
    EXPECT_TRUE(list.at(u"pictured"_s, 0).italic);
    EXPECT_FALSE(list.at(u"pictured"_s, 0).bold);
    EXPECT_TRUE(list.at(u"plain"_s, 0).bold);
    EXPECT_FALSE(list.at(u"plain"_s, 0).italic);
    EXPECT_FALSE(list.at(u"y"_s, 1).italic);

    // The image is in device pixels: with a ratio of 2, the point (8, 30) is read at (16, 60).
    const double ratio = image.devicePixelRatio();
    auto pixel = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    // Row 1 spans 20..39 in the viewport; its picture sits left of its text, centred in the row.
    EXPECT_EQ(pixel(plainX + 8, 30), QColor(Qt::red));
    // y = 50 is the middle of row 2, which spans 40 to 59. Below it, y = 10 lies in row 0, which
    // has no picture, and y = 61 lies just past row 2, where blue must not spill over.
    EXPECT_EQ(pixel(plainX + 8, 50), QColor(Qt::blue));
    EXPECT_NE(pixel(plainX + 8, 10), QColor(Qt::red));
    EXPECT_NE(pixel(plainX + 8, 61), QColor(Qt::blue));

    // An edited cell starts where its text does.
    list.EditCell(0, 0);
    // Kept as a number, because the next EditCell opens the editor in another cell.
    const int plainEditor = list.ActiveCell()->x();
    list.EditCell(1, 0);
    EXPECT_GE(list.ActiveCell()->x(), plainEditor + 16);
}

TEST(ListboxRowStyle, TabLeavesTheListForTheVeryNextControl)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *list = new StyledList;
    // The list has to join the window between before and next, since Qt's default focus order
    // follows the order in which widgets are added. From here on the window also owns it and
    // deletes it.
    list->setParent(&window);
    auto *next = new QLineEdit(&window);
    auto *after = new QLineEdit(&window);
    for (QWidget *w : { static_cast<QWidget *>(before), static_cast<QWidget *>(list), static_cast<QWidget *>(next),
                        static_cast<QWidget *>(after) })
        layout->addWidget(w);
    list->AddRow(u"row"_s);
    window.show();
    window.activateWindow();
    list->setFocus();
    // Activation and focus may need pending events to be handled first; without the focus on the
    // list the key checks would prove nothing.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), list);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, u"\t"_s);
    QApplication::sendEvent(list, &tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    // Tab has moved the focus to next, so it is put back before the opposite direction is tried.
    list->setFocus();
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(list, &backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);
}
