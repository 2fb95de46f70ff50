#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTextEdit;
class cAppIcon;

// The About window: the application's icon, name, version and copyright line, and a credits text
// with simple markup that the program does not show today (Show(false) everywhere).
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    // The open window, or a new one.
    static AboutWindow *Instance();
    static AboutWindow *Existing();
    ~AboutWindow() override;
    Q_DISABLE_COPY(AboutWindow)

    // Lays the window out for `withCredits` and brings it to the front.
    void Show(bool withCredits);
    bool UseCredits() const { return m_useCredits; }

    void SetCreditsFieldText(const QString &text, bool applyStyles);
    bool _FileClose_Action();
    bool _FileCloseWindow_Action();

    // The credits: the maker and its pages.
    static QString kAppCredits();
    // The copyright line shown when the build gives none.
    static QString kAppCopyright();

    QTextEdit *EditAppCredits = nullptr;
    cAppIcon *AppIconCanvas = nullptr;
    QLabel *StatAppName = nullptr;
    QLabel *StatAppVersion = nullptr;
    QLabel *StatAppCopyright = nullptr;

protected:
    void SetupWindow();

private:
    AboutWindow();

    bool m_useCredits = false;
    static QPointer<AboutWindow> s_instance;
};
