/*
 * Checks how a FileFilter judges an item or a path, how it words itself for display, and how it is
 * written to XML and read back. The two matching tests are tables: a row pairs a rule with an
 * input and the expected verdict, and one loop runs them, so a new case is one more row. The XML
 * tests decode through TransportManager instead of setting fields, which covers element names as
 * well as values. The last test turns a stored list into rules and applies them together.
 */
#include "app/FileFilter.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/TransportManager.h"
#include "app/TransportableArray.h"
#include "app/TransportableString.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Takes raw numbers, so rows can also hold values outside the usual range. In the tables Filter 0
// looks at the file name, 1 at the parent folder and 2 at the full path; Condition 0 asks for
// equality and 1 for containment, both ignoring case.
FileFilter rule(int filter, int condition, const QString &text)
{
    FileFilter f;
    f.Filter = filter;
    f.Condition = condition;
    f.ConditionText = text;
    return f;
}

// The cast gives null when the decoded object is of another class. That is recorded as a failure,
// and the caller gets a plain rule to go on with instead of a null pointer.
FileFilter fromXml(const QByteArray &xml)
{
    const auto document = XmlNode::Parse(xml);
    EXPECT_TRUE(document.has_value());
    auto decoded = std::dynamic_pointer_cast<FileFilter>(TransportManager::DecodeTransportableItem(&*document));
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : FileFilter();
}

} // namespace

TEST(FileFilter, MatchingTable)
{
    TempFolder temp;
    // The mixed case on disk lets the lower-case and upper-case rules below show that comparison
    // ignores case.
    temp.write(u"Site/Media/My-Widget.HTML"_s, "x");
    const FolderItem page(temp.file(u"Site/Media/My-Widget.HTML"_s));
    const FolderItem folder(temp.file(u"Site/Media"_s));
    // Taken from the item, since the temporary folder's location is not known beforehand.
    const QString pagePath = page.Path();

    struct Case
    {
        FileFilter filter;
        FolderItem item;
        bool excluded;
    };
    // Two rows traced: rule(1, 1, "EDI") looks at the page's parent "Media", which contains "edi"
    // once case is ignored, so the page is excluded. rule(2, 0, pagePath.mid(1)) lacks only the
    // leading slash, yet that is enough to stop it equalling the whole path.
    const Case cases[] = {
        // File name.
        { rule(0, 0, u"my-widget.html"_s), page, true },
        { rule(0, 0, u"widget"_s), page, false },
        { rule(0, 1, u"WIDGET"_s), page, true },
        { rule(0, 1, u"gadget"_s), page, false },
        // Parent folder: the immediate parent only.
        { rule(1, 0, u"media"_s), page, true },
        { rule(1, 0, u"site"_s), page, false },
        { rule(1, 1, u"EDI"_s), page, true },
        { rule(1, 0, u"site"_s), folder, true },
        // Full path: the whole absolute path, a folder's with a final "/".
        { rule(2, 0, pagePath.toUpper()), page, true },
        { rule(2, 0, pagePath.mid(1)), page, false },
        { rule(2, 1, u"/site/media/"_s), page, true },
        { rule(2, 0, folder.Path() + u'/'), folder, true },
        { rule(2, 0, folder.Path()), folder, false },
        // Values only an edited file can hold: Filter 3 compares empty text, Condition 2 never matches.
        { rule(3, 0, u""_s), page, true },
        { rule(3, 1, u"widget"_s), page, false },
        { rule(0, 2, u"my-widget.html"_s), page, false },
        // A "contains" rule with empty text excludes nothing.
        { rule(0, 1, u""_s), page, false },
        // An item without a parent is excluded by any parent-folder rule.
        { rule(1, 0, u"anything"_s), FolderItem(u"/"_s), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.filter.GetDisplayString() + u" on "_s + c.item.Path()).toStdString());
        EXPECT_EQ(c.filter.DoExcludeFile(c.item), c.excluded);
    }
    // A default-constructed item raises instead of giving a verdict, so it cannot be mistaken for
    // an item that is kept.
    EXPECT_THROW(rule(0, 0, u"x"_s).DoExcludeFile(FolderItem()), NilObjectException);
}

TEST(FileFilter, PathTextTable)
{
    struct Case
    {
        FileFilter filter;
        QString path;
        bool excluded;
    };
    const Case cases[] = {
        { rule(0, 0, u"page.html"_s), u"site/folder/Page.html"_s, true },
        { rule(0, 1, u"page"_s), u"http://www.example.com/page.html"_s, true },
        { rule(0, 1, u"page"_s), u"site/folder/"_s, false },
        { rule(0, 1, u"example"_s), u"http://www.example.com"_s, true },
        { rule(0, 1, u"example"_s), u"links/www.example.com"_s, false },
        { rule(1, 0, u"FOLDER"_s), u"site/folder/page.html"_s, true },
        { rule(1, 0, u"site"_s), u"site/folder/page.html"_s, false },
        // No parent part: excluded at once.
        { rule(1, 0, u"x"_s), u"page.html"_s, true },
        { rule(1, 0, u"x"_s), u"site//page.html"_s, true },
        { rule(2, 0, u"SITE/page.html"_s), u"site/page.html"_s, true },
        { rule(2, 1, u"te/pa"_s), u"site/page.html"_s, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.filter.GetDisplayString() + u" on "_s + c.path).toStdString());
        EXPECT_EQ(c.filter.DoExcludeFile(c.path), c.excluded);
    }
}

TEST(FileFilter, DisplayString)
{
    EXPECT_EQ(FileFilter::DefaultRule()->GetDisplayString(), u"File Name contains 'widget'"_s);
    EXPECT_EQ(rule(1, 0, u"x"_s).GetDisplayString(), u"Parent Directory is 'x'"_s);
    EXPECT_EQ(rule(2, 1, u"y"_s).GetDisplayString(), u"File Path contains 'y'"_s);
    // Numbers without a wording of their own drop out and leave just the quoted text.
    EXPECT_EQ(rule(3, 2, u"z"_s).GetDisplayString(), u"'z'"_s);
}

TEST(FileFilter, ElementLayoutAndReading)
{
    const auto element = FileFilter::DefaultRule()->AsXMLElement();
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->Name(), u"FileFilter"_s);
    ASSERT_EQ(element->ChildCount(), 3);
    // Order is part of the check: the loop compares child i with entry i, so writing the elements
    // in another order fails here, although reading accepts any order.
    const std::pair<QString, QString> expected[] = { { u"Condition"_s, u"1"_s },
                                                     { u"ConditionText"_s, u"widget"_s },
                                                     { u"Filter"_s, u"0"_s } };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(element->Child(i)->Name(), expected[i].first);
        EXPECT_EQ(element->Child(i)->FirstChild()->Value(), expected[i].second);
    }

    // Any order, any case.
    for (const QByteArray &xml : { QByteArray("<FileFilter><Filter>2</Filter><Condition>1</Condition>"
                                              "<ConditionText>abc</ConditionText></FileFilter>"),
                                   QByteArray("<filefilter><conditiontext>abc</conditiontext><filter>2</filter>"
                                              "<condition>1</condition></filefilter>") }) {
        const FileFilter f = fromXml(xml);
        EXPECT_EQ(f.Filter, 2);
        EXPECT_EQ(f.Condition, 1);
        EXPECT_EQ(f.ConditionText, u"abc"_s);
    }

    // Missing, empty or unreadable children keep the defaults; an empty text is written back as one.
    const FileFilter sparse = fromXml("<FileFilter><Condition/><Filter>x</Filter><Other>1</Other>"
                                      "<Filter>1</Filter><Filter></Filter></FileFilter>");
    // Traced: the empty Condition leaves 0, the default of a plain FileFilter and not the 1 of
    // DefaultRule. Filter stays 0 past the unreadable "x", becomes 1, and the later empty Filter
    // does not undo that.
    EXPECT_EQ(sparse.Condition, 0);
    EXPECT_EQ(sparse.Filter, 1);
    EXPECT_EQ(sparse.ConditionText, QString());
    const auto written = sparse.AsXMLElement();
    EXPECT_EQ(written->Child(1)->Name(), u"ConditionText"_s);
    EXPECT_EQ(written->Child(1)->ChildCount(), 1);
}

TEST(FileFilter, RulesSkipsEntriesThatAreNotRules)
{
    auto list = std::make_shared<TransportableArray>();
    list->Append(std::make_shared<FileFilter>(rule(0, 0, u"a.html"_s)));
    list->Append(std::make_shared<TransportableString>(u"not a rule"_s));
    list->Append(FileFilter::DefaultRule());
    const auto rules = FileFilter::Rules(list);
    // Three entries go in and the string in the middle drops out; the default rule moves up to
    // index 1, so the order of the rest is kept.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1]->ConditionText, u"widget"_s);
    // Skipping is not silent: the first log entry quotes the text that was dropped.
    EXPECT_TRUE(RuntimeExceptionPlus::DebugLogEntries().first().contains(u"not a rule"_s));

    // A value that is not an array, or no value, gives an empty list and raises nothing, so
    // callers can pass on whatever the settings hold.
    EXPECT_TRUE(FileFilter::Rules(std::make_shared<TransportableString>(u"x"_s)).empty());
    EXPECT_TRUE(FileFilter::Rules(nullptr).empty());

    // One matching rule is enough: WIDGETS.html contains "widget", A.html equals "a.html", and
    // b.html meets neither.
    EXPECT_TRUE(FileFilter::ExcludedByRules(rules, FolderItem(u"/x/WIDGETS.html"_s)));
    EXPECT_TRUE(FileFilter::ExcludedByRules(rules, FolderItem(u"/x/A.html"_s)));
    EXPECT_FALSE(FileFilter::ExcludedByRules(rules, FolderItem(u"/x/b.html"_s)));
}
