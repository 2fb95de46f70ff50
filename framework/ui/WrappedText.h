#pragma once

#include <QString>

class QFontMetrics;
class QLabel;

// Long texts in labels that wrap their words: a fingerprint or a path wider than the label breaks
// where it reads well instead of running out of sight.
namespace WrappedText {

// `text` with a line break allowed, showing nothing, after the colons and slashes of each word wider
// than `width`, or after every character of such a word that has neither.
QString Breakable(const QString &text, const QFontMetrics &metrics, int width);
// Shows `text` in `label`, which wraps words: whole when it fits the label's height, else the
// beginning that fits and "…", with the whole text as the tool tip.
void Show(QLabel *label, const QString &text);

} // namespace WrappedText
