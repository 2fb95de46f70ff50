#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class cAppIcon;

// The editor of one do-not-optimise rule: what is tested, how, and the text compared. The owner
// presets the controls, runs it window-modal with ShowModalWithin, reads OK and the three controls,
// and then closes it. It never touches a rule or the settings itself.
class WNDFilterRules : public QDialog
{
    Q_OBJECT
public:
    explicit WNDFilterRules(QWidget *parent = nullptr);
    Q_DISABLE_COPY(WNDFilterRules)

    // True after OK, false after Cancel (or any other way the editor was dismissed).
    bool OK = false;

    // Shows the editor modal to `owner` and returns when it has hidden itself; answers OK.
    bool ShowModalWithin(QWidget *owner);

    void txtCondition_TextChange();
    // True swallows the key.
    bool txtCondition_KeyDown(const QString &key);
    void OKBut_Action();
    void PushButton2_Action();

    // "Do not use slashes (/) ..." and its explanation.
    static QString kNoSlashesMsg();
    static QString kNoSlashesExplanation();

    QComboBox *popFilter = nullptr;
    QLabel *StaticText1 = nullptr;
    QLabel *StaticText2 = nullptr;
    QComboBox *popCondition = nullptr;
    QLineEdit *txtCondition = nullptr;
    QPushButton *OKBut = nullptr;
    QPushButton *PushButton2 = nullptr;
    QLabel *StaticText3 = nullptr;
    cAppIcon *cAppIcon1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    // A single name is tested: File Name or Parent Folder.
    bool namesOnly() const;
};
