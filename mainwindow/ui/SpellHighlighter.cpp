/*
 * Picks the words out of each block of text that Qt passes in and underlines those the checker
 * rejects. Qt drops the block's earlier formats before each call, so a corrected word loses its
 * line without any clearing here.
 */
#include "mainwindow/ui/SpellHighlighter.h"

#include "mainwindow/ui/SpellChecker.h"

#include <QRegularExpression>
#include <QTextCharFormat>

#include <algorithm>

using namespace Qt::StringLiterals;

SpellHighlighter::SpellHighlighter(QTextDocument *document, std::shared_ptr<const SpellChecker> checker)
    : QSyntaxHighlighter(document)
    , mChecker(std::move(checker))
{
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    if (!mChecker || !mChecker->HasDictionary())
        return;
    // Letters with inner apostrophes ("don't"); runs holding digits or underscores are names or
    // codes, not words, and are left alone.
    static const QRegularExpression word(u"[\\p{L}\\p{M}\\p{N}_]+(?:['\u2019][\\p{L}\\p{M}]+)*"_s);
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(Qt::red);
    // In "don't use mp3" the matches are "don't", "use" and "mp3"; the digit makes the last one a
    // code, so it is never looked up.
    for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString candidate = match.captured();
        const bool isCode =
            std::any_of(candidate.cbegin(), candidate.cend(), [](QChar c) { return c.isDigit() || c == u'_'; });
        if (!isCode && !mChecker->IsCorrect(candidate))
            setFormat(int(match.capturedStart()), int(match.capturedLength()), misspelled);
    }
}
