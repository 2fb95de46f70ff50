#pragma once

#include <QPlainTextEdit>

#include <functional>

// A multi-line field that shows a grey instruction while it is empty. The instruction is Qt's
// placeholder text, so it is never part of the content: a user's text that equals the instruction
// is kept as typed.
class InstructionalEditField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit InstructionalEditField(QWidget *parent = nullptr);

    virtual void TextChanged();
    std::function<void()> onTextChanged;

    QString GetText() const { return toPlainText(); }
    QString InstructionalText() const { return placeholderText(); }
    void InstructionalText(const QString &text) { setPlaceholderText(text); }
    QColor Colinstructions() const;
    void Colinstructions(const QColor &colour);
    // The instruction shows: the field is empty.
    bool InstructionShowing() const { return toPlainText().isEmpty(); }
    bool HasFocus = false;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
