#include "mainwindow/EditorState.h"

void EditorState::Show(const std::optional<PageRecord> &record)
{
    m_shown = record;
}

bool EditorState::MarkModified()
{
    if (m_modified)
        return false;
    m_modified = true;
    return true;
}

EditorState::Leave EditorState::ConfirmLeave(const std::function<Answer()> &ask,
                                             const std::function<PageApplier::ApplyResult(const PageRecord &)> &save)
{
    Leave leave;
    if (!m_modified)
        return leave;
    switch (ask()) {
    case Answer::Cancel:
        leave.mayLeave = false;
        return leave;
    case Answer::DontSave:
        m_modified = false;
        return leave;
    case Answer::Save:
        break;
    }
    if (!m_shown) {
        // Edits without a row to write them to (everything was removed): nothing can keep them.
        m_modified = false;
        return leave;
    }
    const PageApplier::ApplyResult result = save(*m_shown);
    if (result.status == PageApplier::ApplyResult::Saved || result.status == PageApplier::ApplyResult::NotAPage) {
        m_modified = false;
        return leave;
    }
    leave.mayLeave = false;
    leave.failedSave = result;
    return leave;
}
