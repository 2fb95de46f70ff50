/*
 * Fits text into a label by adding invisible break points to words that are too wide, then, if it
 * is still too tall, by searching for the longest beginning that fits with an ellipsis. The
 * measuring uses the label's current size, so that has to be set before Show is called.
 */
#include "framework/ui/WrappedText.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

// Lets a line break inside a word without showing anything.
constexpr QChar kBreak = u'\u200B';

bool FitsHeight(const QLabel *label)
{
    return label->heightForWidth(label->width()) <= label->contentsRect().height();
}

} // namespace

namespace WrappedText {

QString Breakable(const QString &text, const QFontMetrics &metrics, int width)
{
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QString word = text.mid(start, end - start);
        if (metrics.horizontalAdvance(word) <= width) {
            result += word;
        } else {
            const bool hasMarks = word.contains(u':') || word.contains(u'/');
            // With marks, "ab:cd" can break only after the colon; without them, "abcd" can break
            // after each letter.
            for (const QChar c : word) {
                result += c;
                if (!hasMarks || c == u':' || c == u'/')
                    result += kBreak;
            }
        }
        if (end < text.size())
            result += text[end];
        start = end + 1;
    }
    return result;
}

void Show(QLabel *label, const QString &text)
{
    const QString shown = Breakable(text, label->fontMetrics(), label->contentsRect().width());
    label->setText(shown);
    label->setToolTip(QString());
    if (FitsHeight(label))
        return;
    // The longest beginning that fits, found by halving.
    qsizetype low = 0;
    qsizetype high = shown.size();
    while (low < high) {
        // Rounded up so that low = middle moves on: low 3 and high 4 try 4, while rounding down
        // would try 3 forever.
        const qsizetype middle = (low + high + 1) / 2;
        label->setText(shown.left(middle) + u'\u2026');
        if (FitsHeight(label))
            low = middle;
        else
            high = middle - 1;
    }
    label->setText(shown.left(low) + u'\u2026');
    label->setToolTip(text);
}

} // namespace WrappedText
