/*
 * Drives EditorState in the order it expects: Show names the record, Loaded sets the values to
 * compare with, Update hands in the current ones, and ConfirmLeave or ConfirmPageEdits settles
 * whether the record may be left. The question and the saving are passed in as callbacks, so the
 * tests choose the answer and count the questions without a dialog. Saving goes through
 * PageApplier into the fixture's site and database, and its result decides what stays pending. The
 * last tests look at what counts as an edit and at the wording of the question.
 */
#include "mainwindow/EditorState.h"

#include "mainwindow/PageLoader.h"
#include "tests/mainwindow/SiteFixture.h"

using namespace Qt::StringLiterals;

namespace {

// Holds one EditorState together with the page values typed into it. leave() saves the member
// `values`, not something read back from the state, and showEdited() keeps the two in step. Tests
// that run several cases make a fresh state for each and fill it with showTyped().
class EditorStateTest : public SiteFixture
{
protected:
    // Shows a page and edits its title, as the window does.
    PageRecord showEdited(const QString &name)
    {
        const PageRecord record = page(name, iwebPage(name.toUtf8()));
        state.Show(record);
        values = *PageLoader::LoadPage(db, record.file, record.pageId);
        // Loaded() has to come before the edit, as it sets what the new title is compared with.
        // The site values are the same empty ones in both calls, so only the page counts as
        // edited.
        state.Loaded(values, SiteValues());
        values.title = u"Edited "_s + name;
        EXPECT_TRUE(state.Update(values, SiteValues()));
        return record;
    }

    // Shows a page loaded with empty values, then types a title, footer code, both or neither.
    static void showTyped(EditorState &edited, const PageRecord &record, bool pageEdit, bool siteEdit)
    {
        edited.Show(record);
        // The baseline is empty, so with both flags false Update() receives the same values again
        // and nothing counts as edited.
        edited.Loaded(EditorValues(), SiteValues());
        EditorValues typedPage;
        SiteValues typedSite;
        if (pageEdit)
            typedPage.title = u"Edited"_s;
        if (siteEdit)
            typedSite.footerCode = u"<p>footer</p>"_s;
        edited.Update(typedPage, typedSite);
    }

    // Tries to leave with a fixed answer. `asked` counts how often the question came up and
    // `saved` lists the records handed over for saving, so a test can tell "not asked" from "asked
    // and answered Cancel".
    EditorState::Leave leave(EditorState::Answer answer)
    {
        return state.ConfirmLeave(
            [&] {
                ++asked;
                return answer;
            },
            [&](const PageRecord &record) {
                saved.append(record);
                // The outcome of the real apply goes back to ConfirmLeave, which lets go or keeps
                // the page accordingly.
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
    // Cancel would hold the page if it were heard, so being allowed to leave shows that the
    // question never came up.
    EXPECT_TRUE(leave(EditorState::Answer::Cancel).mayLeave);
    EXPECT_EQ(asked, 0);
}

TEST_F(EditorStateTest, SaveWritesThePageThatWasEditedWhateverTheRowsDid)
{
    const PageRecord edited = showEdited(u"Blog/edited.html"_s);
    // A second page in the same folder: a save sent to the wrong record would show in its file.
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
    // Cancel has to come first, as the edits must outlive it for Don't Save to have something to
    // drop. `saved` stays empty both times, so neither answer reaches the save callback.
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
    // The rule arrives after the page was shown and edited, so the refusal comes only at the save.
    // The default rule excludes a page of this name.
    setRules({ FileFilter::DefaultRule() });
    const EditorState::Leave result = leave(EditorState::Answer::Save);
    EXPECT_FALSE(result.mayLeave);
    // failedSave carries the apply's own result, from which the caller learns why the page was
    // kept. It has to be set before the next line may look into it.
    ASSERT_TRUE(result.failedSave);
    EXPECT_EQ(result.failedSave->status, PageApplier::ApplyResult::Excluded);
    EXPECT_TRUE(state.Modified());
}

// A page that a rule excludes takes nothing, but the site's edits are stored for it: with only
// those pending the page is let go; with its own edits too, only those are kept.
TEST_F(EditorStateTest, SaveOfSiteEditsOnAnExcludedPageLetsGoUnlessItsOwnArePending)
{
    // Unlike in the test above, the rule stands before the page is shown, so
    // SiteCodeGoesIntoPage() is false already when the question is put together.
    setRules({ FileFilter::DefaultRule() });
    for (const bool pageEdit : { false, true }) {
        SCOPED_TRACE(pageEdit ? "page and site edits" : "site edits only");
        EditorState edited;
        showTyped(edited, page(u"my-widget.html"_s, iwebPage("Widget")), pageEdit, true);
        EXPECT_FALSE(edited.SiteCodeGoesIntoPage());
        EXPECT_FALSE(edited.SaveQuestion(false, false).siteCodeIntoPage);
        const EditorState::Leave result = edited.ConfirmLeave(
            [] { return EditorState::Answer::Save; },
            [&](const PageRecord &record) { return PageApplier::ApplyChanges(db, record, SiteValues(), values); });
        // The save callback makes the same call in both runs, so the pending page edit alone
        // decides the outcome. With site edits only, leaving is allowed and nothing stays
        // modified; with a page edit too, leaving is refused, failedSave is set and just the page
        // part remains.
        EXPECT_EQ(result.mayLeave, !pageEdit);
        EXPECT_EQ(result.failedSave.has_value(), pageEdit);
        EXPECT_EQ(edited.Modified(), pageEdit);
        EXPECT_EQ(edited.PageEdited(), pageEdit);
        EXPECT_FALSE(edited.SiteEdited());
    }
}

TEST_F(EditorStateTest, SaveOfASiteRowStoresTheSiteAndLetsGo)
{
    PageRecord record = page(u"a.html"_s, iwebPage("A"));
    // With its file set to the site folder, the record stands for the site itself. There is no
    // page to write into, and the save must still count as done.
    record.file = record.siteFolder;
    state.Show(record);
    state.Loaded(EditorValues(), SiteValues());
    SiteValues typed;
    typed.footerCode = u"<p>footer</p>"_s;
    state.Update(EditorValues(), typed);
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
        // How often the question is expected. In the first case Cancel is on offer but is never
        // asked for, so leaving is allowed.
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
        showTyped(edited, page(u"a.html"_s, iwebPage("A")), c.pageEdit, c.siteEdit);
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
        // Don't Save drops only the page's own edits, so the state stays modified while site edits
        // are pending. Save deals with both and leaves it unmodified.
        EXPECT_EQ(edited.Modified(), c.modifiedAfter);
        // Page edits survive only where leaving was refused, which is the Cancel case: true &&
        // !false gives true. Save and Don't Save both end them.
        EXPECT_EQ(edited.PageEdited(), c.pageEdit && !c.mayLeave);
    }
}

// The page counts as modified while a value differs from what was loaded, however it got there;
// what Apply would not write differently is no edit.
TEST_F(EditorStateTest, OnlyAValueThatDiffersIsAnEdit)
{
    EditorValues loaded;
    loaded.title = u"Home"_s;
    loaded.images = { { u"a.png"_s, u"A"_s } };
    SiteValues loadedSite;
    loadedSite.footerCode = u"<p>f</p>"_s;
    struct Case
    {
        const char *what;
        std::function<void(EditorValues &, SiteValues &)> edit;
        bool page;
        bool site;
    };
    // Revisit days and a language count only with their switch, and the revisit switch only with
    // days. Small changes do count: a custom tag with a name but no content, or one space added to
    // the footer code.
    const Case cases[] = {
        { "nothing changed", [](EditorValues &, SiteValues &) {}, false, false },
        { "a change typed and taken back", [](EditorValues &v, SiteValues &) { v.title = u"Home"_s; }, false, false },
        { "days without the revisit switch", [](EditorValues &v, SiteValues &) { v.revisitDays = u"10"_s; }, false,
          false },
        { "a language without its switch", [](EditorValues &v, SiteValues &) { v.language = u"FR"_s; }, false, false },
        { "the revisit switch without days", [](EditorValues &v, SiteValues &) { v.revisit = true; }, false, false },
        { "the title", [](EditorValues &v, SiteValues &) { v.title = u"Welcome"_s; }, true, false },
        { "an alternate text", [](EditorValues &v, SiteValues &) { v.images[0].second = u"B"_s; }, true, false },
        { "a custom tag added", [](EditorValues &v, SiteValues &) { v.customTags.emplace_back(u"Name"_s, u""_s); },
          true, false },
        { "the index box", [](EditorValues &v, SiteValues &) { v.index = false; }, true, false },
        { "the footer code", [](EditorValues &, SiteValues &s) { s.footerCode += u" "_s; }, false, true },
        { "the conversion switch", [](EditorValues &, SiteValues &s) { s.convertHTML = true; }, false, true },
        { "both",
          [](EditorValues &v, SiteValues &s) {
              v.keywords = u"k"_s;
              s.headCode = u"<!--h-->"_s;
          },
          true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EditorState edited;
        edited.Show(page(u"a.html"_s, iwebPage("A")));
        edited.Loaded(loaded, loadedSite);
        EditorValues page = loaded;
        SiteValues site = loadedSite;
        page.title = u"Homex"_s; // a key typed first, then the case's edit
        EXPECT_TRUE(edited.Update(page, site));
        page.title = loaded.title;
        c.edit(page, site);
        // The earlier Update() returned true for "Homex". With the title put back the answer is
        // worked out afresh, so "nothing changed" must give false here and not keep the old
        // result.
        EXPECT_EQ(edited.Update(page, site), c.page || c.site);
        EXPECT_EQ(edited.PageEdited(), c.page);
        EXPECT_EQ(edited.SiteEdited(), c.site);
        // What is stored becomes what later edits are compared with.
        edited.ClearModified();
        EXPECT_FALSE(edited.Update(page, site));
    }
}

// The question names the page whose own values changed, speaks of the site settings when they
// changed, and says so when Save does not put them into every page.
TEST_F(EditorStateTest, SaveQuestionNamesWhatTheEditsBelongTo)
{
    const PageRecord entry = page(u"Blog/Entry.html"_s, iwebPage("Entry"));
    PageRecord siteRow = entry;
    // Made into a site row by two changes: the file is the site folder, and the record no longer
    // counts as a page.
    siteRow.file = siteRow.siteFolder;
    siteRow.page = false;
    const QString siteName = entry.siteFolder.Name();
    const QString lost = u"If you don't save, your changes will be lost."_s;
    // This sentence or the next goes before `lost` when site settings are among the edits:
    // storedOnly where Save has no page to write into, onePage where the page shown takes the
    // site's code.
    const QString storedOnly =
        u"Save stores the site settings; they go into the site's pages only when you click Apply to Entire Site. "_s;
    const QString onePage = u"Save puts the site settings into \"Blog/Entry.html\" and stores them; the site's other "
                            u"pages receive them only when you click Apply to Entire Site. "_s;
    struct Case
    {
        const char *what;
        PageRecord record;
        bool pageEdit;
        bool siteEdit;
        // Leaves the site's edits out of both texts even when there are some, for a command that
        // asks only about the page.
        bool pageOnly;
        // When a run over the site follows, the settings reach the other pages anyway, so the
        // explanation shrinks to `lost` while the message still names both.
        bool siteRunFollows;
        QString message;
        QString explanation;
    };
    const Case cases[] = {
        { "the page's own", entry, true, false, false, false,
          u"Do you want to save your changes to the web page \"Blog/Entry.html\"?"_s, lost },
        { "the site's, on a site row", siteRow, false, true, false, false,
          u"Do you want to save your changes to the site settings of \"%1\"?"_s.arg(siteName), storedOnly + lost },
        { "the site's, on a page", entry, false, true, false, false,
          u"Do you want to save your changes to the site settings of \"%1\"?"_s.arg(siteName), onePage + lost },
        { "both", entry, true, true, false, false,
          u"Do you want to save your changes to the web page \"Blog/Entry.html\" and to the site settings of "
          u"\"%1\"?"_s.arg(siteName),
          onePage + lost },
        { "both, before a run over the site", entry, true, true, false, true,
          u"Do you want to save your changes to the web page \"Blog/Entry.html\" and to the site settings of "
          u"\"%1\"?"_s.arg(siteName),
          lost },
        { "both, only the page's asked about", entry, true, true, true, false,
          u"Do you want to save your changes to the web page \"Blog/Entry.html\"?"_s, lost },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EditorState edited;
        showTyped(edited, c.record, c.pageEdit, c.siteEdit);
        const EditorState::Question question = edited.SaveQuestion(c.pageOnly, c.siteRunFollows);
        EXPECT_EQ(question.message, c.message);
        EXPECT_EQ(question.explanation, c.explanation);
    }
}
