#pragma once

#include "framework/Localized.h"
#include "mainwindow/EditorValues.h"
#include "mainwindow/PageApplier.h"
#include "mainwindow/PageRecord.h"
#include "mainwindow/SiteValues.h"

#include <functional>
#include <optional>

// The shown page and its unsaved-edits state, and the question asked before the editor lets go of
// it. The page is known by its own record, never by a row of the list, so that a save after rows
// were collapsed, removed or re-listed writes into the page that was edited.
class EditorState
{
public:
    static PAGELARK_TEXT("WNDMain", kSavePrompt, "Do you want to save your changes to the selected web page?");
    static PAGELARK_TEXT("WNDMain", kSavePromptExpl, "If you don't save, your changes will be lost.");

    enum class Answer { Save, DontSave, Cancel };

    // What the editor now shows. Loaded() follows once the tabs are filled: a load never counts
    // as an edit.
    void Show(const std::optional<PageRecord> &record);
    const std::optional<PageRecord> &Shown() const { return m_shown; }
    // The values the tabs hold after a load, an apply or a revert: an edit is a difference from them.
    void Loaded(const EditorValues &page, const SiteValues &site);
    // The values the tabs hold now; gives Modified(). Keys that change nothing, and a change
    // typed and taken back, leave the page unmodified.
    bool Update(const EditorValues &page, const SiteValues &site);

    bool Modified() const { return m_pageEdited || m_siteEdited; }
    // Whether the page's own values were edited, and whether the site's code or switch were.
    bool PageEdited() const { return m_pageEdited; }
    bool SiteEdited() const { return m_siteEdited; }
    // The values last given become those to compare with.
    void ClearModified();

    struct Leave
    {
        bool mayLeave = true;
        // Set when a save was chosen and did not write the page: the user is told, and stays.
        std::optional<PageApplier::ApplyResult> failedSave;
    };
    // Before the editor shows something else: nothing to ask without edits; otherwise `ask` gives
    // the user's answer and `save` writes the shown page. Cancel, and a save that a rule refuses
    // or that fails, keep the page and its edits; a save of a site or folder row (site values
    // only) and Don't Save let go.
    Leave ConfirmLeave(const std::function<Answer()> &ask,
                       const std::function<PageApplier::ApplyResult(const PageRecord &)> &save);
    // The same for a command that stores the site's edits itself: asks only about the page's own
    // edits, and Don't Save drops only those.
    Leave ConfirmPageEdits(const std::function<Answer()> &ask,
                           const std::function<PageApplier::ApplyResult(const PageRecord &)> &save);

private:
    Leave confirm(bool pageOnly, const std::function<Answer()> &ask,
                  const std::function<PageApplier::ApplyResult(const PageRecord &)> &save);

    std::optional<PageRecord> m_shown;
    EditorValues m_loadedPage;
    SiteValues m_loadedSite;
    EditorValues m_page;
    SiteValues m_site;
    bool m_pageEdited = false;
    bool m_siteEdited = false;
};
