/*
 * Sets up a plain text editor with a placeholder in its own colour, passes on text changes and
 * tracks focus in a flag.
 */
#include "controls/InstructionalEditField.h"

#include "framework/EventGuard.h"

using namespace Qt::StringLiterals;

InstructionalEditField::InstructionalEditField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setPlaceholderText(u"Enter Data Here..."_s);
    Colinstructions(QColor(QRgb(0xC0C0C0)));
    // The signal also comes when code sets the text, so TextChanged is not limited to typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { EventGuard::Run([this] { TextChanged(); }); });
}

void InstructionalEditField::TextChanged()
{
    if (onTextChanged)
        onTextChanged();
}

QColor InstructionalEditField::Colinstructions() const
{
    return palette().color(QPalette::PlaceholderText);
}

void InstructionalEditField::Colinstructions(const QColor &colour)
{
    // The change is made on a copy of the palette, so the other colours are kept, and takes effect
    // only with setPalette.
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, colour);
    setPalette(p);
}

void InstructionalEditField::focusInEvent(QFocusEvent *event)
{
    // Set before the base class runs, so code it triggers already sees the new state.
    HasFocus = true;
    QPlainTextEdit::focusInEvent(event);
}

void InstructionalEditField::focusOutEvent(QFocusEvent *event)
{
    HasFocus = false;
    QPlainTextEdit::focusOutEvent(event);
}
