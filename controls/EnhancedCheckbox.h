#pragma once

#include <QCheckBox>

#include <functional>

// A check box whose value can be set by code without raising Action.
class EnhancedCheckbox : public QCheckBox
{
    Q_OBJECT
public:
    explicit EnhancedCheckbox(QWidget *parent = nullptr);
    explicit EnhancedCheckbox(const QString &text, QWidget *parent = nullptr);

    // Raised for every change of the value while DontFireAction is clear.
    virtual void Action();
    std::function<void()> onAction;

    void SetValueNoAction(bool value);

    bool DontFireAction = false;
};
