#include "mainwindow/EditorState.h"

void EditorState::Show(const std::optional<PageRecord> &record)
{
    m_shown = record;
}

bool EditorState::MarkModified(Edit edit)
{
    const bool first = !Modified();
    (edit == Edit::Page ? m_pageEdited : m_siteEdited) = true;
    return first;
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
        if (pageOnly)
            m_pageEdited = false;
        else
            ClearModified();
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
    if (result.status == PageApplier::ApplyResult::Saved || result.status == PageApplier::ApplyResult::NotAPage) {
        ClearModified();
        return leave;
    }
    leave.mayLeave = false;
    leave.failedSave = result;
    return leave;
}
