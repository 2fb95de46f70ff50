#pragma once

#include <QSyntaxHighlighter>

#include <memory>

class SpellChecker;

// Underlines misspelled words of a text document with a red wave as the user types.
class SpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    SpellHighlighter(QTextDocument *document, std::shared_ptr<const SpellChecker> checker);

protected:
    void highlightBlock(const QString &text) override;

private:
    std::shared_ptr<const SpellChecker> mChecker;
};
