#pragma once

#include "controls/WindowMenuWindow.h"

#include <QPointer>

class InstructionalSingleLineEditField;
class LinkText;
class QLabel;
class QProgressBar;
class QPushButton;
class SockEmailSignup;
class cAppIcon;

// The welcome window of the first start with a settings file: a greeting, the mailing-list sign-up,
// the privacy policy and four of the maker's pages, dismissed with Start. Opening it stores
// "Asked_For_Email", so it shows once.
class WNDFirstLaunch : public WindowMenuWindow
{
    Q_OBJECT
public:
    // The open window, or a new one.
    static WNDFirstLaunch *Instance();
    static WNDFirstLaunch *Existing();
    ~WNDFirstLaunch() override;
    Q_DISABLE_COPY(WNDFirstLaunch)

    // Shows the window modally; returns when it has closed (and is gone).
    void ShowModal();

    void Open() override;
    void btnSignUp_Action();
    void BtnOK_Action();
    void HTTPSignup_Finished();
    // True keeps the window open.
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    bool _FileClose_Action();
    bool SignUpPressed() const { return m_signUpPressed; }

    static QString kFLStart();
    static QString kFLCantClose();
    static QString kFLCantCloseDesc();

    cAppIcon *cAppIcon1 = nullptr;
    QLabel *StaticText1 = nullptr;
    QLabel *StaticText2 = nullptr;
    QLabel *StaticText3 = nullptr;
    QLabel *StaticText4 = nullptr;
    InstructionalSingleLineEditField *txtEmail = nullptr;
    QPushButton *btnSignUp = nullptr;
    InstructionalSingleLineEditField *txtFirstName = nullptr;
    LinkText *LinkText1 = nullptr;
    QLabel *StaticText5 = nullptr;
    QLabel *Canvas1 = nullptr;
    QLabel *Canvas2 = nullptr;
    QLabel *Canvas3 = nullptr;
    LinkText *StaticText6 = nullptr;
    LinkText *StaticText61 = nullptr;
    LinkText *StaticText611 = nullptr;
    LinkText *StaticText6111 = nullptr;
    QLabel *Canvas4 = nullptr;
    QPushButton *BtnOK = nullptr;
    QProgressBar *ProgressWheel1 = nullptr;
    SockEmailSignup *HTTPSignup = nullptr;
    QLabel *StaticText7 = nullptr;
    QLabel *StaticText8 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    WNDFirstLaunch();

    bool m_signUpPressed = false;
    bool m_closing = false;
    static QPointer<WNDFirstLaunch> s_instance;
};
