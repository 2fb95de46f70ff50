#include "mainwindow/EditorState.h"

#include "mainwindow/PageLoader.h"
#include "tests/mainwindow/SiteFixture.h"

using namespace Qt::StringLiterals;

namespace {

class EditorStateTest : public SiteFixture
{
protected:
    // Shows a page and edits its title, as the window does.
    PageRecord showEdited(const QString &name)
    {
        const PageRecord record = page(name, iwebPage(name.toUtf8()));
        state.Show(record);
        values = *PageLoader::LoadPage(db, record.file, record.pageId);
        values.title = u"Edited "_s + name;
        EXPECT_TRUE(state.MarkModified());
        EXPECT_FALSE(state.MarkModified()); // a second edit changes nothing
        return record;
    }

    EditorState::Leave leave(EditorState::Answer answer)
    {
        return state.ConfirmLeave(
            [&] {
                ++asked;
                return answer;
            },
            [&](const PageRecord &record) {
                saved.append(record);
                return PageApplier::ApplyChanges(db, record, SiteValues(), values);
            });
    }

    EditorState state;
    EditorValues values;
    int asked = 0;
    QList<PageRecord> saved;
};

} // namespace

TEST_F(EditorStateTest, NothingIsAskedWithoutEdits)
{
    state.Show(page(u"a.html"_s, iwebPage("A")));
    EXPECT_TRUE(leave(EditorState::Answer::Cancel).mayLeave);
    EXPECT_EQ(asked, 0);
}

TEST_F(EditorStateTest, SaveWritesThePageThatWasEditedWhateverTheRowsDid)
{
    const PageRecord edited = showEdited(u"Blog/edited.html"_s);
    page(u"Blog/other.html"_s, iwebPage("Other"));
    // The rows below were collapsed and listed anew meanwhile: the record still names the page.
    const EditorState::Leave result = leave(EditorState::Answer::Save);
    EXPECT_TRUE(result.mayLeave);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], edited);
    EXPECT_TRUE(site.read(u"Blog/edited.html"_s).contains("<title>Edited Blog/edited.html</title>"));
    EXPECT_FALSE(site.read(u"Blog/other.html"_s).contains("Edited"));
    EXPECT_FALSE(state.Modified());
}

TEST_F(EditorStateTest, CancelKeepsTheEditsAndDontSaveDropsThem)
{
    showEdited(u"a.html"_s);
    EXPECT_FALSE(leave(EditorState::Answer::Cancel).mayLeave);
    EXPECT_TRUE(state.Modified());
    EXPECT_TRUE(saved.isEmpty());

    EXPECT_TRUE(leave(EditorState::Answer::DontSave).mayLeave);
    EXPECT_FALSE(state.Modified());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_FALSE(site.read(u"a.html"_s).contains("Edited"));
}

TEST_F(EditorStateTest, SaveThatARuleRefusesKeepsThePage)
{
    showEdited(u"my-widget.html"_s);
    setRules({ FileFilter::DefaultRule() });
    const EditorState::Leave result = leave(EditorState::Answer::Save);
    EXPECT_FALSE(result.mayLeave);
    ASSERT_TRUE(result.failedSave);
    EXPECT_EQ(result.failedSave->status, PageApplier::ApplyResult::Excluded);
    EXPECT_TRUE(state.Modified());
}

TEST_F(EditorStateTest, SaveOfASiteRowStoresTheSiteAndLetsGo)
{
    PageRecord record = page(u"a.html"_s, iwebPage("A"));
    record.file = record.siteFolder;
    state.Show(record);
    state.MarkModified();
    EXPECT_TRUE(leave(EditorState::Answer::Save).mayLeave);
    EXPECT_FALSE(state.Modified());
}

// A command that stores the site's edits itself asks only about the page's own.
TEST_F(EditorStateTest, PageEditsAreAskedAboutApartFromTheSites)
{
    struct Case
    {
        const char *what;
        bool pageEdit;
        bool siteEdit;
        EditorState::Answer answer;
        int asked;
        bool mayLeave;
        bool modifiedAfter; // the site's edits are left to the command
    };
    const Case cases[] = {
        { "site edits only", false, true, EditorState::Answer::Cancel, 0, true, true },
        { "page edits, Don't Save", true, false, EditorState::Answer::DontSave, 1, true, false },
        { "page and site edits, Don't Save", true, true, EditorState::Answer::DontSave, 1, true, true },
        { "page and site edits, Cancel", true, true, EditorState::Answer::Cancel, 1, false, true },
        { "page and site edits, Save", true, true, EditorState::Answer::Save, 1, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EditorState edited;
        edited.Show(page(u"a.html"_s, iwebPage("A")));
        if (c.siteEdit)
            edited.MarkModified(EditorState::Edit::Site);
        if (c.pageEdit)
            edited.MarkModified(EditorState::Edit::Page);
        EXPECT_EQ(edited.PageEdited(), c.pageEdit);
        int asked = 0;
        const EditorState::Leave result = edited.ConfirmPageEdits(
            [&] {
                ++asked;
                return c.answer;
            },
            [&](const PageRecord &record) { return PageApplier::ApplyChanges(db, record, SiteValues(), values); });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(result.mayLeave, c.mayLeave);
        EXPECT_EQ(edited.Modified(), c.modifiedAfter);
        EXPECT_EQ(edited.PageEdited(), c.pageEdit && !c.mayLeave);
    }
}
