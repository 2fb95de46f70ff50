/*
 * Tests the ways a list hands on its content: as an XML document, as CSV, as tab-delimited text
 * and through the clipboard. The first three start with the headings, which a helper sets together
 * with the column count. In XML the headings also name the elements of the cells, so an unsuitable
 * one makes the export of a row fail with an alert. The clipboard test copies a column out and
 * pastes lines in as new rows.
 */
#include "MegaListboxTestList.h"

#include "framework/Alerts.h"

#include <QClipboard>

#include <gtest/gtest.h>

namespace {

void headings(MegaListbox &list, const QStringList &texts)
{
    // The columns are set up first, so that each heading below has one to go to.
    list.SetColumnCount(int(texts.size()));
    list.SetHasHeading(true);
    for (int i = 0; i < texts.size(); ++i)
        list.SetHeading(i, texts.at(i));
}

} // namespace

TEST(MegaListboxExport, XmlOfTheExample)
{
    MegaListboxTestList list;
    headings(list, { "Page Name", "Title" });
    list.AddRow(QStringLiteral("index.html"), QStringLiteral("Home"));
    const auto document = list.AsXML();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->PreserveWhitespace);
    // The heading Page Name loses its space in the header and its capitals as well in the element
    // name: PageName, then pagename.
    EXPECT_EQ(document->ToString(),
              QStringLiteral("<?xml version=\"1.0\"?><results><header>PageName</header>"
                             "<header>Title</header><result><pagename>index.html</pagename><title>Home</title>"
                             "</result></results>\n"));
}

TEST(MegaListboxExport, XmlRejectsAHeadingThatIsNoElementName)
{
    for (const QString &bad : { QString(), QStringLiteral("2nd Column") }) {
        SCOPED_TRACE(bad.toStdString());
        // Made anew for each heading, so shown counts the alerts of this case alone.
        ScopedRecordingAlerts alerts;
        MegaListboxTestList list;
        headings(list, { "Name", bad });
        EXPECT_TRUE(list.AsXML()); // without rows the heading is only a header text
        list.AddRow(QStringLiteral("a"), QStringLiteral("b"));
        EXPECT_FALSE(list.AsXML());
        // AsXML was called twice but only the call with a row raised an alert.
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_TRUE(alerts->shown.first().message.startsWith(QStringLiteral("Query Error ")));
    }
}

TEST(MegaListboxExport, AddRowToXmlHandlerTakesTheRows)
{
    MegaListboxTestList list;
    headings(list, { "Name", "Value" });
    list.AddRow(QStringLiteral("a"), QStringLiteral("1"));
    list.AddRow(QStringLiteral("b"), QStringLiteral("2"));
    // Returning true tells the list that the row is dealt with. This handler adds no node, so the
    // two rows leave nothing behind and the root holds just its two headers.
    list.onAddRowToXML = [](int, MegaListboxXml::Node *&, MegaListboxXml::Document &, int &) { return true; };
    const auto document = list.AsXML();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Root()->ChildCount(), 2);
    EXPECT_EQ(document->Root()->Child(1)->Name(), QStringLiteral("header"));
}

TEST(MegaListboxExport, CsvQuotesEveryFieldAndDoublesQuotes)
{
    MegaListboxTestList list;
    headings(list, { "Name", "Size, in bytes" });
    list.AddRow(QStringLiteral("say \"hi\""), QStringLiteral("1,024"));
    // A newline is kept as it is between the quotes, and a null string still gives a pair of
    // quotes, so the field count stays the same.
    list.AddRow(QStringLiteral("two\nlines"), QString());
    EXPECT_EQ(list.AsCSV(),
              QStringLiteral("\"Name\",\"Size, in bytes\"\n"
                             "\"say \"\"hi\"\"\",\"1,024\"\n"
                             "\"two\nlines\",\"\"\n"));
}

TEST(MegaListboxExport, EmptyListsExportTheirHeadings)
{
    MegaListboxTestList list;
    headings(list, { "A", "B" });
    EXPECT_EQ(list.AsCSV(), QStringLiteral("\"A\",\"B\"\n"));
    EXPECT_EQ(list.AsTabDelimited(), QStringLiteral("A\tB\n"));
}

TEST(MegaListboxExport, TabDelimited)
{
    MegaListboxTestList list;
    headings(list, { "A", "B" });
    list.AddRow(QStringLiteral("1"), QStringLiteral("2"));
    list.AddRow(QStringLiteral("3"), QStringLiteral("4"));
    // The headings end with a newline even when no row follows, but the last row has none, unlike
    // in the CSV text.
    EXPECT_EQ(list.AsTabDelimited(), QStringLiteral("A\tB\n1\t2\n3\t4"));
}

TEST(MegaListboxClipboard, CopyAndPasteAColumn)
{
    MegaListboxTestList list;
    list.SetColumnCount(2);
    for (const char *text : { "a", "b", "c" })
        list.AddRow(QString::fromLatin1(text), QStringLiteral("x"));
    list.CopyColumnToClipboard(0);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\nb\nc"));

    QApplication::clipboard()->setText(QStringLiteral("x\ny\n"));
    list.PastClipboardtoColumn(2); // past the last column: nothing
    EXPECT_EQ(list.ListCount(), 3);
    // The text splits into x, y and an empty part after the final newline, so three rows are
    // added, not two.
    list.PastClipboardtoColumn(1);
    ASSERT_EQ(list.ListCount(), 6);
    // The new rows follow the existing 0 to 2 and are filled in column 1 only; column 0 stays
    // empty.
    EXPECT_EQ(list.Cell(3, 1), QStringLiteral("x"));
    EXPECT_EQ(list.Cell(4, 1), QStringLiteral("y"));
    EXPECT_EQ(list.Cell(5, 1), QString());
    EXPECT_EQ(list.Cell(3, 0), QString());
}
