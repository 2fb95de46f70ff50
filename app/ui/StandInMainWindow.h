#pragma once

#include <QMainWindow>
#include <QPointer>

class cSiteList;

// A plain main window with the menus and the site list, shown until the program's real main window
// is part of the build: File > Open adds a site folder, closing it quits.
class StandInMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static StandInMainWindow *Instance();
    // Deletes the instance, if any.
    static void Release();

    cSiteList *LSTWebSites() const { return m_list; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    StandInMainWindow();

    cSiteList *m_list = nullptr;
};
