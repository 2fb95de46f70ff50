#pragma once

#include <QDialog>

#include <functional>

// A window that lists itself in the Window menu when it opens and answers Window > Minimize and
// Window > Zoom. The new-version, download, first-launch and FTP upload windows derive from it.
class WindowMenuWindow : public QDialog
{
    Q_OBJECT
public:
    explicit WindowMenuWindow(QWidget *parent = nullptr);
    ~WindowMenuWindow() override;

    virtual void Open();
    virtual void EnableMenuItems();
    std::function<void()> onOpen;
    std::function<void()> onEnableMenuItems;

    // The window's handling of the menu update and of its opening.
    void Event_EnableMenuItems();
    void Event_Open();
    bool _WindowMinimize_Action();
    bool _WindowZoom_Action();

    bool IsZoomed = false;
    int OldWidth = 0;
    int OldHeight = 0;
    int OldLeft = 0;
    int OldTop = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_opened = false;
};
