#include "mainwindow/EditorState.h"

#include "framework/Text.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// The values as Apply writes them: days without the revisit switch, or a language without its
// switch, write nothing, so a difference there is no edit.
EditorValues asWritten(EditorValues values)
{
    values.originalTitle.clear();
    if (!values.revisit || values.revisitDays.isEmpty()) {
        values.revisit = false;
        values.revisitDays.clear();
    }
    if (!values.languageOn || values.language.isEmpty()) {
        values.languageOn = false;
        values.language.clear();
    }
    values.language = values.language.toUpper();
    return values;
}

bool sameSite(const SiteValues &a, const SiteValues &b)
{
    return a.footerCode == b.footerCode && a.headCode == b.headCode && a.convertHTML == b.convertHTML;
}

} // namespace

void EditorState::Show(const std::optional<PageRecord> &record)
{
    m_shown = record;
}

void EditorState::Loaded(const EditorValues &page, const SiteValues &site)
{
    m_loadedPage = m_page = page;
    m_loadedSite = m_site = site;
    m_pageEdited = m_siteEdited = false;
}

bool EditorState::Update(const EditorValues &page, const SiteValues &site)
{
    m_page = page;
    m_site = site;
    m_pageEdited = asWritten(m_page) != asWritten(m_loadedPage);
    m_siteEdited = !sameSite(m_site, m_loadedSite);
    return Modified();
}

void EditorState::ClearModified()
{
    m_loadedPage = m_page;
    m_loadedSite = m_site;
    m_pageEdited = m_siteEdited = false;
}

QString EditorState::PageName() const
{
    if (!m_shown)
        return {};
    const QString path = m_shown->file.Path();
    const QString folder = m_shown->siteFolder.Path();
    if (!folder.isEmpty() && path.startsWith(folder + u'/'))
        return path.mid(folder.size() + 1);
    return m_shown->file.Name();
}

QString EditorState::SiteName() const
{
    return m_shown ? m_shown->siteFolder.Name() : QString();
}

bool EditorState::SiteCodeGoesIntoPage() const
{
    return m_shown &&
        PageApplier::TakesSiteCode(*m_shown, m_site.headCode != m_loadedSite.headCode,
                                   m_site.footerCode != m_loadedSite.footerCode);
}

EditorState::Question EditorState::SaveQuestion(bool pageOnly, bool siteRunFollows) const
{
    const bool page = m_pageEdited;
    const bool site = m_siteEdited && !pageOnly;
    Question question;
    question.explanation = kSavePromptExpl();
    if (page && site)
        question.message = Text::ReplacePlaceholders(kSavePromptBoth(), { PageName(), SiteName() });
    else if (site)
        question.message = Text::ReplacePlaceholders(kSavePromptSite(), { SiteName() });
    else
        question.message = Text::ReplacePlaceholders(kSavePromptPage(), { PageName() });
    if (site)
        question.siteCodeIntoPage = SiteCodeGoesIntoPage();
    if (site && !siteRunFollows) {
        // Only a page that takes the code is told it goes in.
        question.explanation =
            (question.siteCodeIntoPage ? Text::ReplacePlaceholders(kSiteSettingsOnePage(), { PageName() })
                                       : kSiteSettingsStoredOnly()) +
            u' ' + question.explanation;
    }
    return question;
}

EditorState::Leave EditorState::ConfirmLeave(const std::function<Answer()> &ask,
                                             const std::function<PageApplier::ApplyResult(const PageRecord &)> &save)
{
    return confirm(false, ask, save);
}

EditorState::Leave
EditorState::ConfirmPageEdits(const std::function<Answer()> &ask,
                              const std::function<PageApplier::ApplyResult(const PageRecord &)> &save)
{
    return confirm(true, ask, save);
}

EditorState::Leave EditorState::confirm(bool pageOnly, const std::function<Answer()> &ask,
                                        const std::function<PageApplier::ApplyResult(const PageRecord &)> &save)
{
    Leave leave;
    if (!(pageOnly ? m_pageEdited : Modified()))
        return leave;
    switch (ask()) {
    case Answer::Cancel:
        leave.mayLeave = false;
        return leave;
    case Answer::DontSave:
        // The dropped values are no longer what the tabs are taken to hold.
        m_page = m_loadedPage;
        m_pageEdited = false;
        if (!pageOnly) {
            m_site = m_loadedSite;
            m_siteEdited = false;
        }
        leave.dropped = true;
        return leave;
    case Answer::Save:
        break;
    }
    if (!m_shown) {
        // Edits without a row to write them to (everything was removed): nothing can keep them.
        ClearModified();
        return leave;
    }
    const PageApplier::ApplyResult result = save(*m_shown);
    // A page that a rule excludes takes nothing, but the site values were stored for it: nothing
    // is left to keep the page for unless its own values were edited.
    const bool excluded = result.status == PageApplier::ApplyResult::Excluded;
    if (result.status == PageApplier::ApplyResult::Saved || result.status == PageApplier::ApplyResult::NotAPage ||
        (excluded && !m_pageEdited)) {
        ClearModified();
        leave.saved = result;
        return leave;
    }
    if (excluded) {
        m_loadedSite = m_site;
        m_siteEdited = false;
    }
    leave.mayLeave = false;
    leave.failedSave = result;
    return leave;
}
