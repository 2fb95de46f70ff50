/*
 * Turns the toggled signal into Action unless DontFireAction is set, which SetValueNoAction uses
 * to change the value quietly.
 */
#include "controls/EnhancedCheckbox.h"

#include "framework/EventGuard.h"

EnhancedCheckbox::EnhancedCheckbox(QWidget *parent)
    : EnhancedCheckbox(QString(), parent)
{
}

EnhancedCheckbox::EnhancedCheckbox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!DontFireAction)
            EventGuard::Run([this] { Action(); });
    });
}

void EnhancedCheckbox::Action()
{
    if (onAction)
        onAction();
}

void EnhancedCheckbox::SetValueNoAction(bool value)
{
    // Qt emits toggled inside setChecked, so the flag only has to be set around that one call.
    DontFireAction = true;
    setChecked(value);
    DontFireAction = false;
}
