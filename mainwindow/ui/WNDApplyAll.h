#pragma once

#include <QDialog>
#include <QPointer>

class ElidedLabel;
class QProgressBar;
class QPushButton;

// The small progress window of a re-apply run: the page being written and a Cancel button. While
// shown it holds every other window of the program, so that no edit is made that the run would
// drop and no second run or upload starts; it can still be moved, and Cancel stops the run.
class WNDApplyAll : public QDialog
{
    Q_OBJECT
public:
    // The open window, or a new one shown at once over `owner`.
    static WNDApplyAll *Instance(QWidget *owner = nullptr);
    // The open window; null when none.
    static WNDApplyAll *Existing();
    Q_DISABLE_COPY(WNDApplyAll)

    void PushButton1_Action();
    // Closes the window at the end of a run, without cancelling it.
    void CloseQuietly();
    // Raised by Cancel and by the close box alike.
    std::function<void()> onCancel;

    QProgressBar *ProgApplyAll = nullptr;
    ElidedLabel *txtFileName = nullptr;
    QPushButton *PushButton1 = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit WNDApplyAll(QWidget *owner);
    bool m_closing = false;
    static QPointer<WNDApplyAll> s_instance;
};
