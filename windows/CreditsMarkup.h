#pragma once

#include <QString>

class QTextDocument;

// The small markup of the About window's credits: <b> and </b>, <i> and </i>, <font size="18"> and
// </font>. Each opening tag styles everything from its place to the end of the text; its closing
// tag resets everything from its own place to the end. Tags of other names are only removed.
namespace CreditsMarkup {

// Puts `text` into the document; with `applyStyles`, turns its tags into character formats and
// removes them. A "<" without a ">" after it ends the work and stays in the text as typed.
void SetText(QTextDocument &document, const QString &text, bool applyStyles);

} // namespace CreditsMarkup
