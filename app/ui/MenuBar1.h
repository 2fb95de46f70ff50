#pragma once

#include <QMenuBar>
#include <QPointer>

class QAction;
class QMenu;

// The application's one menu bar: File, Edit, Window and Help, each item named as the code finds it
// ("FileOpen", "WindowGatherWindows", ...). A chosen item goes through MenuHandlers by its name;
// the Edit items fall back to the focused text control.
class MenuBar1 : public QMenuBar
{
    Q_OBJECT
public:
    // The implicit instance, built on the first call (and again should its window have deleted it).
    static MenuBar1 *Instance();
    // The instance when it exists, without building one.
    static MenuBar1 *Existing();

    // The item or menu of that name anywhere in the menu tree; null when none has it.
    QAction *FindItem(const QString &name) const;
    QMenu *FindMenu(const QString &name) const;

    // Enables the items that only a handler carries out as the window `activeWindow` (the
    // application's active window when null) and the application handle them. Runs whenever a menu
    // opens and whenever another window becomes active, so their keys follow too.
    void EnableMenuItems(QWidget *activeWindow = nullptr);

    // File > Quit: every window is asked once; the program ends when all of them closed.
    static void QuitFromMenu();

private:
    MenuBar1();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();

    QMenu *addTitle(const QString &name, const QString &text);
    QAction *addItem(QMenu *menu, const QString &name, const QString &text, const QString &shortcut = {},
                     QAction *item = nullptr);
    void addSeparator(QMenu *menu, const QString &name);
};

// Items found by name in the application's menu bar. They raise NilObjectException when there is
// no menu bar; each is null when no item has its name.
QAction *HelpAboutPagelark();
QMenu *WindowMenu();
QAction *WindowZoom();
QAction *WindowMinimize();
QAction *EditSelectAll();
