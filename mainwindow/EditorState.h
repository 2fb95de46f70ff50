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
    static PAGELARK_TEXT("WNDMain", kSavePromptPage, "Do you want to save your changes to the web page \"^0\"?");
    static PAGELARK_TEXT("WNDMain", kSavePromptSite,
                         "Do you want to save your changes to the site settings of \"^0\"?");
    static PAGELARK_TEXT("WNDMain", kSavePromptBoth,
                         "Do you want to save your changes to the web page \"^0\" and to the site settings of "
                         "\"^1\"?");
    static PAGELARK_TEXT("WNDMain", kSavePromptExpl, "If you don't save, your changes will be lost.");
    static PAGELARK_TEXT("WNDMain", kSiteSettingsStoredOnly,
                         "Save stores the site settings; they go into the site's pages only when you click Apply "
                         "to Entire Site.");
    static PAGELARK_TEXT("WNDMain", kSiteSettingsOnePage,
                         "Save puts the site settings into \"^0\" and stores them; the site's other pages receive "
                         "them only when you click Apply to Entire Site.");
    static PAGELARK_TEXT("WNDMain", kPageUpdated, "The web page \"^0\" has been updated with your new tags.");
    static PAGELARK_TEXT("WNDMain", kOtherPagesWait,
                         "The site's other pages receive the site settings only when you click Apply to Entire "
                         "Site.");
    static PAGELARK_TEXT("WNDMain", kSiteSettingsStoredApart,
                         "The site settings have been stored; they go into the site's pages only when you click "
                         "Apply to Entire Site.");
    static PAGELARK_TEXT("WNDMain", kSiteSettingsSaved, "The site settings of \"^0\" have been saved.");
    static PAGELARK_TEXT("WNDMain", kSiteSettingsNotInPages,
                         "They are not in the site's pages yet: click Apply to Entire Site to put them there.");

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
    // The values edits are compared with: those of the last load, apply or revert.
    const EditorValues &LoadedPage() const { return m_loadedPage; }
    const SiteValues &LoadedSite() const { return m_loadedSite; }
    // Whether a save puts the site's edited code into the shown page itself: not into a site or
    // folder row, a page that a rule excludes, or one without a place for the code that changed.
    bool SiteCodeGoesIntoPage() const;
    // The values last given become those to compare with.
    void ClearModified();

    // The shown page as the user knows it: its path inside the site; and the site's folder name.
    QString PageName() const;
    QString SiteName() const;

    struct Question
    {
        QString message;
        QString explanation;
        // Site edits are asked about and Save puts their code into the shown page (SiteCodeGoesIntoPage).
        bool siteCodeIntoPage = false;
    };
    // The question about the pending edits, naming what they belong to. Only the page's own with
    // `pageOnly`. `siteRunFollows`: the command that asks puts the stored site settings into every
    // page itself; otherwise the question says that Save does not.
    Question SaveQuestion(bool pageOnly, bool siteRunFollows) const;

    struct Leave
    {
        bool mayLeave = true;
        // Set when a save was chosen and did not write the page: the user is told, and stays.
        std::optional<PageApplier::ApplyResult> failedSave;
        // Set when a save was chosen and done.
        std::optional<PageApplier::ApplyResult> saved;
        // Don't Save was chosen: the edits asked about are dropped, and the values compared with
        // are again those the tabs are taken to hold.
        bool dropped = false;
    };
    // Before the editor shows something else: nothing to ask without edits; otherwise `ask` gives
    // the user's answer and `save` writes the shown page. Cancel, and a save that fails or that a
    // rule refuses for the page's own edits, keep the page and those edits; a save of a site or
    // folder row, or of a page that a rule excludes with only the site's edits pending (site
    // values only), and Don't Save let go. `save` stores the site values for an excluded page too.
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
