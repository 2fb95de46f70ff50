/*
 * Keeps the whole text in m_fullText and gives QLabel a shortened copy, cut anew when the text,
 * size, font or style changes.
 */
#include "framework/ui/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The layout decides the width; the text follows it instead of widening the window.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ElidedLabel::SetFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    updateShownText();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Reporting the width of the ellipsis alone lets a layout shrink the label well below its
    // text.
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateShownText();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateShownText();
}

void ElidedLabel::updateShownText()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, std::max(room, 0));
    // Setting a label's text can ask for a new layout, so it is done just when the cut text
    // differs.
    if (shown != text())
        setText(shown);
}
