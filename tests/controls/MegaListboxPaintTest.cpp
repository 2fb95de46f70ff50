/*
 * Renders a list into an image and checks single pixels, so that row fills, borders, selection
 * gradients, button bodies and option arrows are held to exact colours. The fixture shows three
 * 20-pixel rows in a list eight rows high, which leaves positions 3 to 7 empty for the fill tests.
 * Each call to pixel() grabs the widget afresh, so a test can change a public field between two
 * checks and the second check sees it without an explicit repaint. The screenshot test uses no
 * fixture: it builds a folder tree, saves it as a picture and checks one pixel of the selected
 * row.
 */
#include "MegaListboxTestList.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr int RowHeight = 20;

class MegaListboxPaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.SetDefaultRowHeight(RowHeight);
        // The tests sample x = 150 of 160, where a vertical scroll bar could cover the row.
        list.SetScrollBarVertical(false);
        for (int i = 0; i < 3; ++i)
            list.AddRow(QStringLiteral("row %1").arg(i));
        list.resize(160, 8 * RowHeight);
        list.show();
    }
    // Takes widget coordinates. On a high-density screen the grabbed image is larger than the
    // widget, so x and y are scaled by the size ratio: at ratio 2, (150, 10) reads image pixel
    // (300, 20). The mask drops the alpha byte, so results compare with plain 0xRRGGBB values.
    QRgb pixel(int x, int y)
    {
        const QImage image = list.grab().toImage();
        return image.pixel(x * image.width() / list.width(), y * image.height() / list.height()) & 0xFFFFFF;
    }
    // One line of the selection gradient, as a blend of the end and start colours.
    static QRgb blend(QRgb start, QRgb end, int line)
    {
        const auto channel = [&](int shift) {
            const int s = (start >> shift) & 0xFF;
            const int e = (end >> shift) & 0xFF;
            return int(e * (double(line) / RowHeight) + s * (double(RowHeight - line) / RowHeight)) << shift;
        };
        return QRgb(channel(16) | channel(8) | channel(0));
    }
    MegaListboxTestList list;
};

} // namespace

TEST_F(MegaListboxPaint, AlternateRowsFillEveryRowPositionAndDrawBorders)
{
    list.UseAlternateRows = true;
    list.EvenColor = 0xEDF3FE;
    list.OddColor = 0xFFFFFF;
    EXPECT_EQ(pixel(150, 10), 0xEDF3FEu); // row 0
    EXPECT_EQ(pixel(150, 30), 0xFFFFFFu); // row 1
    EXPECT_EQ(pixel(150, 5 * RowHeight + 10), 0xFFFFFFu); // empty position 5
    EXPECT_EQ(pixel(150, 6 * RowHeight + 10), 0xEDF3FEu); // empty position 6
    EXPECT_EQ(pixel(150, RowHeight), 0xEDEDEDu); // top border of row 1
    EXPECT_EQ(pixel(150, RowHeight + 1), 0xF7F9FCu);
    list.drawRowBorders = false;
    EXPECT_EQ(pixel(150, RowHeight), 0xFFFFFFu);
}

TEST_F(MegaListboxPaint, PreBackGroundPaintRunsForEmptyPositionsToo)
{
    QList<int> rows;
    list.onPreBackGroundPaint = [&](QPainter &g, int row, int) {
        rows << row;
        g.fillRect(g.window(), QColor(200, 208, 216));
    };
    // The grab inside pixel() is what runs the handler, so rows is filled only after this check.
    EXPECT_EQ(pixel(150, 7 * RowHeight + 5), 0xC8D0D8u);
    EXPECT_TRUE(rows.contains(7));
}

TEST_F(MegaListboxPaint, SelectedRowGetsTheGradientInActiveColours)
{
    list.UseGradient = true;
    // The active colours need both the focus flag and an active window; windowActive is already
    // true by default.
    list.setFocusFlag(true);
    list.SetListIndex(1);
    EXPECT_EQ(pixel(100, RowHeight), list.SelectionGradientTop);
    EXPECT_EQ(pixel(150, RowHeight + 10), blend(list.SelectionGradientStart, list.SelectionGradientEnd, 10));
    EXPECT_EQ(pixel(150, RowHeight + 19), blend(list.SelectionGradientStart, list.SelectionGradientEnd, 19));
}

TEST_F(MegaListboxPaint, GradientTurnsInactiveWithoutFocusOrActiveWindow)
{
    list.UseGradient = true;
    list.SetListIndex(1);
    const QRgb inactive = blend(0xA1B0CF, 0x7185AB, 10);
    list.setFocusFlag(false);
    EXPECT_EQ(pixel(150, RowHeight + 10), inactive);
    list.setFocusFlag(true);
    list.windowActive = false;
    EXPECT_EQ(pixel(150, RowHeight + 10), inactive);
    EXPECT_EQ(pixel(100, RowHeight), 0x91A0C0u);
}

TEST_F(MegaListboxPaint, DraggedColumnIsGreyWithoutText)
{
    // Counting the calls shows that the text step is skipped altogether for the dragged column,
    // not merely painted over.
    int texts = 0;
    list.onCellTextPaint = [&](QPainter &, int, int, int, int) {
        ++texts;
        return false;
    };
    list.SetDraggingColumn(0);
    EXPECT_EQ(pixel(5, 10), 0xB0B0B0u);
    EXPECT_EQ(texts, 0);
}

TEST_F(MegaListboxPaint, GradientSetsTheTextColourBeforeCellTextPaint)
{
    list.UseGradient = true;
    list.SetListIndex(0);
    QMap<int, QColor> colours;
    // The pen is read inside the handler because its colour must already be set when the handler
    // runs. If a row were never painted, value() would give an invalid QColor, which equals
    // neither white nor black, so the test would fail then too.
    list.onCellTextPaint = [&](QPainter &g, int row, int, int, int) {
        colours[row] = g.pen().color();
        return true;
    };
    list.grab();
    EXPECT_EQ(colours.value(0), QColor(Qt::white));
    EXPECT_EQ(colours.value(1), QColor(Qt::black));
}

TEST_F(MegaListboxPaint, RowButtonsAndOptionArrowsAreDrawnAtTheRight)
{
    auto button = std::make_shared<cListButton>();
    button->Caption = QStringLiteral("Go");
    list.AddButton(button);
    list.SetColumnOptions(0, std::make_shared<MegaListOptions>(QStringList({ "a", "b" })));
    // The plain button body on an unselected row, left of the 5-pixel margin.
    const QImage image = list.grab().toImage();
    const int scale = image.width() / list.width();
    EXPECT_EQ(image.pixel(150 * scale, 4 * scale) & 0xFFFFFF, 0x8899BCu);
    // The upward arrow: filled black at its middle, 3 pixels above the row's middle line.
    EXPECT_EQ(image.pixel(154 * scale, 2 * RowHeight + 6 * scale) & 0xFFFFFF, 0x000000u);
}

// A picture of a filled hierarchical list with a selected row, for people to look at.
TEST(MegaListboxScreenshot, SavesAHierarchicalList)
{
    MegaListboxTestList list;
    list.SetHierarchical(true);
    list.UseGradient = true;
    list.SelectionGradientStart = 0x50ABE9;
    list.SelectionGradientEnd = 0x0276D7;
    list.SelectionGradientTop = 0x0F91E0;
    list.SetDefaultRowHeight(24);
    // Must be set before the SetExpanded calls below, which run it. Children are added only under
    // rows of depth 0, so expanding the nested images folder adds nothing.
    list.onExpandRow = [&](int row) {
        if (list.RowDepth(row) > 0)
            return;
        for (const char *name : { "images", "index.html", "about.html", "contact.html" }) {
            if (QLatin1String(name) == QLatin1String("images"))
                list.AddFolder(QString::fromLatin1(name));
            else
                list.AddRow(QString::fromLatin1(name));
        }
    };
    list.AddFolder(QStringLiteral("My Site"));
    list.AddFolder(QStringLiteral("Another Site"));
    list.resize(260, 220);
    list.show();
    list.SetExpanded(0, true);
    // Once the first site is expanded its children stand between the two sites, so the second one
    // is looked up by text instead of by a fixed row number.
    list.SetExpanded(list.IndexOf(QStringLiteral("Another Site"), 0, 0), true);
    list.SetListIndex(3);
    list.setFocusFlag(true);
    const QImage image = list.grab().toImage();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("MegaListbox.png"));
    ASSERT_TRUE(image.save(path));
    // Row 3 starts at y = 3 * 24 = 72, and the first line of a selected row has the
    // SelectionGradientTop colour.
    EXPECT_EQ(image.pixel(200 * image.width() / list.width(), 3 * 24 * image.height() / list.height()) & 0xFFFFFF,
              0x0F91E0u);
}
