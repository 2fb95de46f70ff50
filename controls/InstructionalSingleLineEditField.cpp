/*
 * Gives a one-line editor a coloured placeholder, reports its text changes through TextChanged and
 * keeps a focus flag.
 */
#include "controls/InstructionalSingleLineEditField.h"

#include "framework/EventGuard.h"

using namespace Qt::StringLiterals;

InstructionalSingleLineEditField::InstructionalSingleLineEditField(QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(u"Enter Data Here..."_s);
    Colinstructions(QColor(QRgb(0xC0C0C0)));
    // textChanged, unlike QLineEdit's textEdited, is also emitted when code calls setText, so
    // TextChanged covers both.
    connect(this, &QLineEdit::textChanged, this, [this] { EventGuard::Run([this] { TextChanged(); }); });
}

void InstructionalSingleLineEditField::TextChanged()
{
    if (onTextChanged)
        onTextChanged();
}

QColor InstructionalSingleLineEditField::Colinstructions() const
{
    // The palette is the only place the colour is kept, so replacing the palette's placeholder
    // colour changes this answer too.
    return palette().color(QPalette::PlaceholderText);
}

void InstructionalSingleLineEditField::Colinstructions(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, colour);
    setPalette(p);
}

void InstructionalSingleLineEditField::focusInEvent(QFocusEvent *event)
{
    HasFocus = true;
    QLineEdit::focusInEvent(event);
}

void InstructionalSingleLineEditField::focusOutEvent(QFocusEvent *event)
{
    // Cleared before the base class handles the loss of focus, which is where QLineEdit may emit
    // editingFinished; a handler of that signal finds HasFocus false.
    HasFocus = false;
    QLineEdit::focusOutEvent(event);
}
