/*
 * Builds the application's menus and turns a chosen item into an action. The constructor fills
 * four menus in order; addItem gives each item an object name, which is the key for finding it,
 * enabling it and handing the choice to MenuHandlers. When no handler takes the choice, Edit items
 * act on the focused control, and Minimize and Zoom act on the active window. One shared instance
 * sits behind a guarded pointer, and the free functions at the end look items up in it without
 * building it.
 */
#include "app/ui/MenuBar1.h"

#include "app/ui/MenuHandlers.h"
#include "controls/CharacterPaletteMenuItem.h"
#include "controls/MegaListbox.h"
#include "controls/WindowMenuManager.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// The QPointer becomes null by itself when the menu bar is deleted, so Instance() can tell that it
// must build a new one and Existing() never returns a dangling pointer.
QPointer<MenuBar1> &instance()
{
    static QPointer<MenuBar1> menuBar;
    return menuBar;
}

// What the text controls do for the Edit items that no window handles.
bool editFocusedControl(const QString &name)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // These are the names of Qt slots, invoked by name below. Any other item name leaves the slot
    // empty.
    const QByteArray slot = name == u"EditUndo" ? "undo"
        : name == u"EditCut"                    ? "cut"
        : name == u"EditCopy"                   ? "copy"
        : name == u"EditPaste"                  ? "paste"
        : name == u"EditSelectAll"              ? "selectAll"
                                                : QByteArray();
    // Delete is handled apart because the control types share no slot for it: a line edit has
    // del(), the two text edits remove the selection through their cursor. textCursor() returns a
    // copy, but removing through it still edits the document.
    if (name == u"EditClear") {
        if (auto *line = qobject_cast<QLineEdit *>(focus)) {
            line->del();
            return true;
        }
        if (auto *text = qobject_cast<QTextEdit *>(focus)) {
            text->textCursor().removeSelectedText();
            return true;
        }
        if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
            plain->textCursor().removeSelectedText();
            return true;
        }
        return false;
    }
    if (slot.isEmpty())
        return false;
    // Tested before the general case so that the list's own select-all runs and its answer is
    // passed on.
    if (auto *list = qobject_cast<MegaListbox *>(focus); list && slot == "selectAll")
        return list->EditSelectAll_Action();
    // Item views have a selectAll slot but none for undo, cut, copy or paste, so they are accepted
    // for Select All alone.
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus) ||
        (slot == "selectAll" && qobject_cast<QAbstractItemView *>(focus)))
        return QMetaObject::invokeMethod(focus, slot.constData());
    return false;
}

// Items that only a window or the application carries out: each is enabled only while something
// handles it, so that choosing one never silently does nothing. They keep their places in the menus.
const QStringList &handledOnlyItems()
{
    // The spelling must match the names given to addItem, "FindUseSelectionForFin" included:
    // EnableMenuItems passes over a name that finds no item.
    static const QStringList names = {
        u"FileCloseWindow"_s,
        u"FilePageSetup"_s,
        u"FilePrint"_s,
        u"FindFind"_s,
        u"FindFindAgain"_s,
        u"FindFindPrevious"_s,
        u"FindUseSelectionForFin"_s,
        u"FindScrollToSelection"_s,
        u"SpellingSpelling"_s,
        u"SpellingCheckSpelling"_s,
        u"SpellingCheckSpellingAsYouType"_s,
        u"WindowBringAllToFront"_s,
    };
    return names;
}

// An item retitled later (the product's name, a translated text) keeps its access key.
void keepMnemonic(QAction *item)
{
    const QString text = item->text();
    const QChar key = item->property("mnemonic").toChar();
    // The ampersand test also ends the recursion: setText below emits changed, which calls this
    // function again, and by then the text has its ampersand.
    if (key.isNull() || text.contains(u'&'))
        return;
    qsizetype at = -1;
    // The start of a word is preferred. With key 't', "About Tagwright" skips the t at index 4,
    // which follows a letter, and takes the T at index 6, giving "About &Tagwright".
    for (qsizetype i = 0; i < text.size() && at < 0; ++i)
        if (text.at(i).toLower() == key && (i == 0 || !text.at(i - 1).isLetterOrNumber()))
            at = i;
    // When no word starts with the key, its first occurrence anywhere serves; when there is none,
    // the text stays as it is.
    if (at < 0)
        at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at >= 0)
        item->setText(text.left(at) + u'&' + text.mid(at));
}

} // namespace

MenuBar1 *MenuBar1::Instance()
{
    if (!instance())
        instance() = new MenuBar1();
    return instance();
}

MenuBar1 *MenuBar1::Existing()
{
    return instance();
}

MenuBar1::MenuBar1()
{
    setObjectName(u"MenuBar1"_s);
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    // Runs after the menus exist, since it walks their title actions. Hooking the titles is enough
    // for the Find and Spelling submenus, because each call refreshes the items of all menus.
    for (QAction *title : actions())
        if (QMenu *menu = title->menu())
            connect(menu, &QMenu::aboutToShow, this, [this] { EnableMenuItems(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { EnableMenuItems(); });
    EnableMenuItems();
}

void MenuBar1::EnableMenuItems(QWidget *activeWindow)
{
    if (!activeWindow)
        activeWindow = QApplication::activeWindow();
    // Window handlers are looked up by top-level window, so a child widget passed in is first
    // resolved to its window.
    QWidget *window = activeWindow ? activeWindow->window() : nullptr;
    // Enabled means that a handler is bound to the window or to the application; the handler
    // itself is not run, so it may still decline when the item is chosen.
    for (const QString &name : handledOnlyItems())
        if (QAction *item = FindItem(name))
            item->setEnabled((window && MenuHandlers::HasHandler(name, window)) || MenuHandlers::HasHandler(name));
    WindowMenuManager::EnableMinimizeAndZoom(window);
}

QAction *MenuBar1::FindItem(const QString &name) const
{
    // The search covers the whole tree below the bar. A menu carries its name on the QMenu and not
    // on its action, so "EditSpelling" is found by the second step.
    if (QAction *item = findChild<QAction *>(name))
        return item;
    if (QMenu *menu = FindMenu(name))
        return menu->menuAction();
    return nullptr;
}

QMenu *MenuBar1::FindMenu(const QString &name) const
{
    return findChild<QMenu *>(name);
}

QMenu *MenuBar1::addTitle(const QString &name, const QString &text)
{
    auto *menu = new QMenu(text, this);
    menu->setObjectName(name);
    addMenu(menu);
    return menu;
}

QAction *MenuBar1::addItem(QMenu *menu, const QString &name, const QString &text, const QString &shortcut,
                           QAction *item)
{
    if (!item)
        item = new QAction(menu);
    // Puts the item below the menu bar in the object tree, where FindItem searches, and makes the
    // menu its owner.
    item->setParent(menu);
    item->setObjectName(name);
    item->setText(text);
    item->setEnabled(true);
    // Keeps the letter after the first ampersand in lower case, so "Cu&t" stores 't'. An item
    // whose text has no ampersand gets no access key later either.
    if (const qsizetype amp = text.indexOf(u'&'); amp >= 0 && amp + 1 < text.size()) {
        item->setProperty("mnemonic", text.at(amp + 1).toLower());
        connect(item, &QAction::changed, item, [item] { keepMnemonic(item); });
    }
    if (!shortcut.isEmpty()) {
        item->setShortcut(QKeySequence(shortcut));
        // The text controls and lists take their editing keys themselves; the menu only shows them.
        // Secondary windows have no menu bar of their own, so the other commands work application-wide.
        item->setShortcutContext(name.startsWith(u"Edit") || name.startsWith(u"Find") || name.startsWith(u"Spelling")
                                     ? Qt::WidgetShortcut
                                     : Qt::ApplicationShortcut);
    }
    menu->addAction(item);
    // A CharacterPaletteMenuItem is left out of the dispatch by name: choosing it runs no handler
    // from MenuHandlers.
    if (!qobject_cast<CharacterPaletteMenuItem *>(item)) {
        connect(item, &QAction::triggered, this, [name] {
            EventGuard::Run([&] {
                // The built-in behaviour below is a fallback: a handler that answers false for
                // "EditCopy" still lets the focused control copy.
                if (MenuHandlers::Dispatch(name))
                    return;
                if (name.startsWith(u"Edit"))
                    editFocusedControl(name);
                // Every window minimizes and zooms as its title bar's buttons would.
                else if (name == u"WindowMinimize")
                    WindowMenuManager::MinimizeAnyWindow(QApplication::activeWindow());
                else if (name == u"WindowZoom")
                    WindowMenuManager::ZoomAnyWindow(QApplication::activeWindow());
            });
        });
    }
    return item;
}

// Separators are named like items, so FindItem can return them too.
void MenuBar1::addSeparator(QMenu *menu, const QString &name)
{
    QAction *separator = menu->addSeparator();
    separator->setParent(menu);
    separator->setObjectName(name);
}

void MenuBar1::QuitFromMenu()
{
    QApplication::closeAllWindows();
    // A window that stayed open (Cancel at its question) keeps the program running; asking the
    // windows again through QCoreApplication::quit would put the same question twice.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Menus, tooltips and popups do not count as windows that refused to close; a visible one
        // must not stop the quit.
        if (widget->isVisible() && widget->isWindow() && !widget->inherits("QMenu") &&
            widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup)
            return;
    }
    QCoreApplication::quit();
}

void MenuBar1::Untitled0()
{
    QMenu *file = addTitle(u"FileMenu"_s, tr("&File"));
    addItem(file, u"FileOpen"_s, tr("&Open..."), u"Ctrl+O"_s);
    addItem(file, u"FileCloseWindow"_s, tr("&Close Window"), u"Ctrl+W"_s);
    addSeparator(file, u"UntitledSeparator0"_s);
    addItem(file, u"FilePageSetup"_s, tr("Page Set&up"), u"Ctrl+Shift+P"_s);
    addItem(file, u"FilePrint"_s, tr("&Print"), u"Ctrl+P"_s);
    addSeparator(file, u"UntitledSeparator1"_s);
    QAction *quit = addItem(file, u"FileQuit"_s, tr("&Quit"), u"Ctrl+Q"_s);
    quit->setMenuRole(QAction::QuitRole);
    // The framework's quit: close every window, then end the event loop.
    connect(quit, &QAction::triggered, qApp, [] {
        // This slot runs in addition to the dispatch connected in addItem. An application handler
        // for the item therefore replaces the built-in quit, even when it answers false.
        if (!MenuHandlers::HasHandler(u"FileQuit"_s))
            QuitFromMenu();
    });
}

void MenuBar1::Untitled1()
{
    QMenu *edit = addTitle(u"EditMenu"_s, tr("&Edit"));
    addItem(edit, u"EditUndo"_s, tr("&Undo"), u"Ctrl+Z"_s);
    addSeparator(edit, u"UntitledMenu1"_s);
    addItem(edit, u"EditCut"_s, tr("Cu&t"), u"Ctrl+X"_s);
    addItem(edit, u"EditCopy"_s, tr("&Copy"), u"Ctrl+C"_s);
    addItem(edit, u"EditPaste"_s, tr("&Paste"), u"Ctrl+V"_s);
    addItem(edit, u"EditClear"_s, tr("&Delete"));
    addItem(edit, u"EditSelectAll"_s, tr("Select &All"), u"Ctrl+A"_s);
    addSeparator(edit, u"UntitledMenu0"_s);

    // Submenus are added to the Edit menu directly, because addTitle would place them on the bar.
    // They need their object names set by hand.
    QMenu *find = edit->addMenu(tr("&Find"));
    find->setObjectName(u"UntitledItem1"_s);
    addItem(find, u"FindFind"_s, tr("&Find..."), u"Ctrl+F"_s);
    addItem(find, u"FindFindAgain"_s, tr("Find &Again"), u"Ctrl+G"_s);
    addItem(find, u"FindFindPrevious"_s, tr("Find &Previous"), u"Ctrl+D"_s);
    addItem(find, u"FindUseSelectionForFin"_s, tr("&Use Selection For Find"), u"Ctrl+Shift+E"_s);
    addItem(find, u"FindScrollToSelection"_s, tr("&Scroll To Selection"), u"Ctrl+J"_s);

    QMenu *spelling = edit->addMenu(tr("&Spelling"));
    spelling->setObjectName(u"EditSpelling"_s);
    addItem(spelling, u"SpellingSpelling"_s, tr("&Spelling..."), u"Ctrl+;"_s);
    addItem(spelling, u"SpellingCheckSpelling"_s, tr("&Check Spelling"), u"Ctrl+:"_s);
    addItem(spelling, u"SpellingCheckSpellingAsYouType"_s, tr("Check Spelling As You &Type"));

    addSeparator(edit, u"UntitledSeparator2"_s);
    // The item is created here and handed to addItem, which names it and adds it like the others;
    // the empty argument means no shortcut.
    addItem(edit, u"EditSpecialCharacters"_s, tr("Special C&haracters"), {}, new CharacterPaletteMenuItem(edit));
}

void MenuBar1::Untitled2()
{
    QMenu *window = addTitle(u"WindowMenu"_s, tr("&Window"));
    addItem(window, u"WindowMinimize"_s, tr("&Minimize"), u"Ctrl+M"_s);
    addItem(window, u"WindowZoom"_s, tr("&Zoom"));
    addSeparator(window, u"UntitledSeparator"_s);
    addItem(window, u"WindowGatherWindows"_s, tr("&Gather Windows"));
    addItem(window, u"WindowBringAllToFront"_s, tr("&Bring All To Front"));
    // Connected before the constructor's own aboutToShow hook, so on opening MenuUpdate runs first
    // and EnableMenuItems after it.
    connect(window, &QMenu::aboutToShow, this, [] { EventGuard::Run([] { WindowMenuManager::MenuUpdate(); }); });
}

void MenuBar1::Untitled3()
{
    QMenu *help = addTitle(u"HelpMenu"_s, tr("&Help"));
    // The object names say Pagelark while the shown texts say Tagwright. Handlers are bound by
    // object name, so the text can change freely but the name cannot.
    addItem(help, u"HelpPagelarkHelp"_s, tr("Tagwright &Help..."), u"Ctrl+?"_s);
    addItem(help, u"HelpPagelarkVideo"_s, tr("Tagwright &Video Tutorials..."));
    addItem(help, u"HelpStepbyStepSEOVideoCourse"_s, tr("&Step by Step SEO Video Course..."));
    addSeparator(help, u"UntitledSeparator3"_s);
    // On macOS, Qt uses the menu role to move the item into the application menu; Preferences and
    // Quit have roles for the same reason.
    addItem(help, u"HelpAboutPagelark"_s, tr("&About Tagwright"))->setMenuRole(QAction::AboutRole);
    addSeparator(help, u"UntitledSeparator4"_s);
    addItem(help, u"HelpCheckForUpdate"_s, tr("&Check For Update..."));
    addSeparator(help, u"UntitledSeparator5"_s);
    addItem(help, u"HelpMoreSEOSoftware"_s, tr("&More SEO Software..."));
    addItem(help, u"HelpPreferences"_s, tr("&Preferences"), u"Ctrl+,"_s)->setMenuRole(QAction::PreferencesRole);
}

namespace {
MenuBar1 &menuBarOrRaise()
{
    // Uses Existing() and not Instance(), so that a lookup never creates a menu bar as a side
    // effect.
    MenuBar1 *bar = MenuBar1::Existing();
    if (!bar)
        throw NilObjectException(u"The application has no menu bar"_s);
    return *bar;
}
} // namespace

QAction *HelpAboutPagelark()
{
    return menuBarOrRaise().FindItem(u"HelpAboutPagelark"_s);
}

QMenu *WindowMenu()
{
    return menuBarOrRaise().FindMenu(u"WindowMenu"_s);
}

QAction *WindowZoom()
{
    return menuBarOrRaise().FindItem(u"WindowZoom"_s);
}

QAction *WindowMinimize()
{
    return menuBarOrRaise().FindItem(u"WindowMinimize"_s);
}

QAction *EditSelectAll()
{
    return menuBarOrRaise().FindItem(u"EditSelectAll"_s);
}
