/*
 * Checks the menu bar as a user meets it: the order of its menus, which items are enabled, their
 * access keys, and where a chosen command goes. MenuHandlers holds the commands, either for one
 * window or for the application; EnableMenuItems reads that list to enable items, and Dispatch or
 * a triggered item runs a handler from it. The bar and the handler list are shared by all tests in
 * the process. Tests that depend on the list therefore clear it first, and those whose handlers
 * refer to local variables clear it before they end.
 */
#include "app/ui/MenuBar1.h"

#include "app/ui/MenuHandlers.h"

#include "app/MemoryCredentialStore.h"
#include "app/Preferences.h"
#include "controls/CharacterPaletteMenuItem.h"
#include "controls/WindowMenuManager.h"
#include "framework/Alerts.h"
#include "publish/ui/SessionWin.h"
#include "publish/ui/WNDFTPUpload.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "windows/AboutWindow.h"
#include "windows/WNDPreferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Two calls must give the same bar, since the other tests and the program's windows all reach it
// through Instance.
TEST(MenuBar1Test, BuiltOnceWithItsMenusInOrder)
{
    MenuBar1 *bar = MenuBar1::Instance();
    EXPECT_EQ(MenuBar1::Instance(), bar);
    QStringList titles;
    for (QAction *action : bar->actions())
        titles.append(action->text());
    EXPECT_EQ(titles,
              QStringList({ QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window"),
                            QStringLiteral("&Help") }));
    // The access key mark is taken out first, because only the wording matters here.
    EXPECT_EQ(bar->FindItem(QStringLiteral("EditSpecialCharacters"))->text().remove(u'&'),
              QStringLiteral("Special Characters"));
    EXPECT_EQ(bar->FindItem(QStringLiteral("FileOpen"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(bar->FindItem(QStringLiteral("FindScrollToSelection"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+J")));
    EXPECT_NE(WindowMenu(), nullptr);
    EXPECT_NE(EditSelectAll(), nullptr);
    // An unknown name gives null, so callers that use a name from elsewhere have to check.
    EXPECT_EQ(bar->FindItem(QStringLiteral("NoSuchItem")), nullptr);
}

// Every item of the four menus with its enabling while no window is active and nothing but the
// application handles a command. Items that only a handler carries out are greyed out when none
// does; the rest are always enabled.
struct Enabling
{
    // The object name of the item, or for a submenu that of its QMenu.
    const char *name;
    bool enabled;
};

// The order of the rows counts as well: a submenu's row comes directly before the rows of its
// items, as itemsOf lists them. A new menu item needs a row at its own place here.
const Enabling kEnabling[] = {
    { "FileOpen", true },
    { "FileCloseWindow", false },
    { "FilePageSetup", false },
    { "FilePrint", false },
    { "FileQuit", true },
    { "EditUndo", true },
    { "EditCut", true },
    { "EditCopy", true },
    { "EditPaste", true },
    { "EditClear", true },
    { "EditSelectAll", true },
    { "UntitledItem1", true },
    { "FindFind", false },
    { "FindFindAgain", false },
    { "FindFindPrevious", false },
    { "FindUseSelectionForFin", false },
    { "FindScrollToSelection", false },
    { "EditSpelling", true },
    { "SpellingSpelling", false },
    { "SpellingCheckSpelling", false },
    { "SpellingCheckSpellingAsYouType", false },
    { "EditSpecialCharacters", true },
    { "WindowMinimize", false },
    { "WindowZoom", false },
    { "WindowGatherWindows", true },
    { "WindowBringAllToFront", false },
    { "HelpPagelarkHelp", true },
    { "HelpPagelarkVideo", true },
    { "HelpStepbyStepSEOVideoCourse", true },
    { "HelpAboutPagelark", true },
    { "HelpCheckForUpdate", true },
    { "HelpMoreSEOSoftware", true },
    { "HelpPreferences", true },
};

// The items (submenus included, separators not) of a menu and of its submenus, in menu order.
QList<QAction *> itemsOf(QMenu *menu)
{
    // Depth first: a submenu's own entry is added, then everything below it, then the next item of
    // the outer menu. An entry A with items B and C, followed by D, gives A, B, C, D.
    QList<QAction *> items;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        items.append(item);
        if (item->menu())
            items.append(itemsOf(item->menu()));
    }
    return items;
}

TEST(MenuBar1Test, EveryItemIsEnabledAsItsHandlingSays)
{
    // Handlers left by an earlier test would enable items that the table expects to be off.
    MenuHandlers::Clear();
    MenuBar1 *bar = MenuBar1::Instance();
    bar->EnableMenuItems();
    QStringList names;
    // A submenu's name is set on the QMenu and not on the action that opens it, so the two kinds
    // are read from different objects.
    for (QAction *title : bar->actions())
        for (QAction *item : itemsOf(title->menu()))
            names.append(item->menu() ? item->menu()->objectName() : item->objectName());
    QStringList expectedNames;
    for (const Enabling &row : kEnabling)
        expectedNames.append(QString::fromLatin1(row.name));
    // Comparing whole lists also catches an item that was added, dropped or moved without its row;
    // the loop below only looks at items that have one.
    EXPECT_EQ(names, expectedNames);
    for (const Enabling &row : kEnabling) {
        SCOPED_TRACE(row.name);
        QAction *item = bar->FindItem(QString::fromLatin1(row.name));
        ASSERT_NE(item, nullptr);
        // The palette item is offered only where the desktop has a character map to open.
        const bool enabled = item->objectName() == u"EditSpecialCharacters"
            ? !CharacterPaletteMenuItem::CharacterMapProgram().isEmpty()
            : row.enabled;
        EXPECT_EQ(item->isEnabled(), enabled);
    }
}

// A handler tied to a window enables its item only while that window is the one passed in; a
// handler without a window enables it for any. The two widgets are never shown, as they serve only
// to tell the windows apart.
TEST(MenuBar1Test, AnItemComesOnOnceSomethingHandlesIt)
{
    MenuHandlers::Clear();
    MenuBar1 *bar = MenuBar1::Instance();
    QWidget window;
    int closed = 0;
    MenuHandlers::AddMenuHandler(
        QStringLiteral("FileCloseWindow"),
        [&] {
            ++closed;
            return true;
        },
        &window);
    QWidget other;
    // The handler exists, but for another window, so the item stays off.
    bar->EnableMenuItems(&other);
    EXPECT_FALSE(bar->FindItem(QStringLiteral("FileCloseWindow"))->isEnabled());
    bar->EnableMenuItems(&window);
    EXPECT_TRUE(bar->FindItem(QStringLiteral("FileCloseWindow"))->isEnabled());
    // No window is given, so this one belongs to the application and counts for the other widget
    // too.
    MenuHandlers::AddMenuHandler(QStringLiteral("FilePrint"), [] { return true; });
    bar->EnableMenuItems(&other);
    EXPECT_TRUE(bar->FindItem(QStringLiteral("FilePrint"))->isEnabled());
    EXPECT_FALSE(bar->FindItem(QStringLiteral("FileCloseWindow"))->isEnabled());
    MenuHandlers::Clear();
    bar->EnableMenuItems(&window);
    EXPECT_FALSE(bar->FindItem(QStringLiteral("FilePrint"))->isEnabled());
    // Enabling may only ask whether a handler exists. Running it to find out would carry out the
    // command.
    EXPECT_EQ(closed, 0);
}

// The program's windows opened with settings, passwords and alerts of the test's own.
class MenuBar1Windows : public testing::Test
{
protected:
    // Declared first because the two variables below take their paths from it. Members are
    // destroyed in reverse, so the folder also outlives them.
    TempFolder home;
    ScopedEnv data { "XDG_DATA_HOME", home.file(u"data"_s) };
    ScopedEnv config { "XDG_CONFIG_HOME", home.file(u"config"_s) };
    ScopedCredentialStore store { std::make_shared<MemoryCredentialStore>() };
    ScopedRecordingAlerts alerts;

    void SetUp() override
    {
        // The members already exist at this point, so the settings start afresh with the
        // redirected folders.
        Preferences::Reset();
        Preferences::TestSetup();
    }
    // Runs before the members are destroyed, while the variables still point into the test's
    // folder.
    void TearDown() override { Preferences::Reset(); }
};

// File > Close Window follows the active window: on for each window that closes itself with it,
// off for the main window, and chosen, it closes the window as its close box does.
TEST_F(MenuBar1Windows, CloseWindowActsOnTheActiveWindow)
{
    MenuBar1 *bar = MenuBar1::Instance();
    QAction *closeWindow = bar->FindItem(u"FileCloseWindow"_s);

    struct Case
    {
        const char *window;
        // Shows the window and returns it. The program's own windows are fetched through Existing
        // after Instance has made them.
        std::function<QWidget *()> open;
        bool closes;
    };
    const Case cases[] = {
        { "About",
          [] {
              AboutWindow::Instance()->Show(false);
              return static_cast<QWidget *>(AboutWindow::Existing());
          },
          true },
        { "Preferences",
          [] {
              WNDPreferences::Instance()->show();
              return static_cast<QWidget *>(WNDPreferences::Existing());
          },
          true },
        { "FTP upload",
          [] {
              WNDFTPUpload::Instance()->show();
              return static_cast<QWidget *>(WNDFTPUpload::Existing());
          },
          true },
        { "remote folders",
          [] {
              SessionWin::Instance()->show();
              return static_cast<QWidget *>(SessionWin::Existing());
          },
          true },
        { "main-like window",
          [] {
              auto *plain = new QWidget();
              plain->show();
              return plain;
          },
          false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        // A window may delete itself when it closes. The QPointer then turns null, where a plain
        // pointer would dangle in the lines below.
        QPointer<QWidget> window = c.open();
        ASSERT_TRUE(window);
        bar->EnableMenuItems(window);
        EXPECT_EQ(closeWindow->isEnabled(), c.closes);
        // The window is passed by hand, so the test does not depend on which one the platform has
        // made active.
        MenuHandlers::Dispatch(u"FileCloseWindow"_s, window);
        // Closed means either destroyed or merely hidden. The plain widget has no handler for the
        // command, so it must still be there and visible.
        EXPECT_EQ(!window || !window->isVisible(), c.closes);
        // A window that asked for deleteLater is only destroyed once this event is delivered.
        // Doing it now means the delete below acts on a live window or on null, and the next case
        // starts without leftovers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete window.data();
    }
}

// Window > Minimize and Zoom follow the active window's title bar: each is on where the window has
// that button (Zoom only where it can also be resized), and chosen, it acts on that window, which
// needs no handler of its own.
TEST_F(MenuBar1Windows, MinimizeAndZoomActOnWhateverWindowIsActive)
{
    MenuBar1 *bar = MenuBar1::Instance();
    QAction *minimize = bar->FindItem(u"WindowMinimize"_s);
    QAction *zoom = bar->FindItem(u"WindowZoom"_s);

    struct Case
    {
        const char *window;
        std::function<QWidget *()> open;
        // Both values are what the title bar allows. The FTP upload window has a minimize button
        // but cannot be resized, so its row reads true, false.
        bool minimizes;
        bool zooms;
    };
    const Case cases[] = {
        { "About",
          [] {
              AboutWindow::Instance()->Show(false);
              return static_cast<QWidget *>(AboutWindow::Existing());
          },
          false, false },
        { "Preferences",
          [] {
              WNDPreferences::Instance()->show();
              return static_cast<QWidget *>(WNDPreferences::Existing());
          },
          false, false },
        { "FTP upload",
          [] {
              WNDFTPUpload::Instance()->show();
              return static_cast<QWidget *>(WNDFTPUpload::Existing());
          },
          true, false },
        { "resizable window",
          [] {
              auto *plain = new QWidget();
              plain->resize(300, 200);
              plain->show();
              return plain;
          },
          true, true },
        { "dialog without those buttons",
          [] {
              auto *dialog = new QDialog();
              dialog->show();
              return static_cast<QWidget *>(dialog);
          },
          false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        // With no handlers at all, whatever Minimize and Zoom do comes from the menu bar itself.
        MenuHandlers::Clear();
        QPointer<QWidget> window = c.open();
        ASSERT_TRUE(window);
        window->activateWindow();
        QApplication::processEvents();
        // EnableMenuItems is called without a window below and so works on the active one. Unless
        // the window really has become active, the results would belong to something else.
        ASSERT_EQ(QApplication::activeWindow(), window.data());
        bar->EnableMenuItems();
        EXPECT_EQ(minimize->isEnabled(), c.minimizes);
        EXPECT_EQ(zoom->isEnabled(), c.zooms);
        // Zoom is a switch: the first trigger maximizes the window and the second brings it back.
        // It comes before Minimize, so that it starts from a window in its normal state.
        if (c.zooms) {
            zoom->trigger();
            EXPECT_TRUE(window->isMaximized());
            zoom->trigger();
            EXPECT_FALSE(window->isMaximized());
        }
        if (c.minimizes) {
            minimize->trigger();
            EXPECT_TRUE(window->isMinimized());
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete window.data();
    }
    // The Window menu lists no window that is gone.
    WindowMenuManager::MenuUpdate();
}

// The access key of a menu text ('&' before it); null when it has none.
QChar mnemonicOf(const QString &text)
{
    // The loop stops one short of the end, so a trailing '&' is ignored and the text after i can
    // be read without a check. An empty text never enters it.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        // A doubled '&' stands for the character itself and marks no key. In "A && &B" the pair is
        // skipped as a whole and the result is 'b'. Lower case makes "&Save" and "&sort" count as
        // the same key.
        if (text.at(i + 1) != u'&')
            return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

void expectDistinctMnemonics(const QList<QAction *> &items, const QString &where)
{
    // Each call has a table of its own, so keys must differ only among the entries of one menu;
    // the same letter may appear again in another menu or in a submenu.
    QHash<QChar, QString> taken;
    for (QAction *item : items) {
        if (item->isSeparator())
            continue;
        SCOPED_TRACE((where + u" > "_s + item->text()).toStdString());
        const QChar key = mnemonicOf(item->text());
        // These checks do not stop the loop, so one run names every item without a key and every
        // clash.
        EXPECT_FALSE(key.isNull());
        EXPECT_FALSE(taken.contains(key)) << "clashes with " << taken.value(key).toStdString();
        taken.insert(key, item->text());
        // The submenu's entry has already taken its key among its neighbours; its items are now
        // compared only with each other.
        if (item->menu())
            expectDistinctMnemonics(item->menu()->actions(), item->text());
    }
}

// The four titles form the first level, and the recursion goes down from there to every item and
// submenu.
TEST(MenuBar1Test, EveryMenuAndItemHasItsOwnAccessKey)
{
    MenuBar1 *bar = MenuBar1::Instance();
    expectDistinctMnemonics(bar->actions(), u"menu bar"_s);
}

TEST(MenuBar1Test, ARetitledItemKeepsItsAccessKey)
{
    struct Retitle
    {
        const char *name;
        const char *text;
        const char *shown;
    };
    // A new text without a mark gets the item's former key at a matching letter: "Special
    // Characters" with the key h becomes "Special C&haracters". The French title is left without a
    // mark, and a text that brings its own, as "Open &Site..." does, stays as it is.
    const Retitle cases[] = {
        { "HelpCheckForUpdate", "Check For Update...", "&Check For Update..." },
        { "HelpAboutPagelark", "About Pagelark", "&About Pagelark" },
        { "HelpPagelarkHelp", "Pagelark Help...", "Pagelark &Help..." },
        { "HelpPagelarkVideo", "Pagelark Video Tutorials...", "Pagelark &Video Tutorials..." },
        { "EditSpecialCharacters", "Special Characters", "Special C&haracters" },
        { "FileCloseWindow", "Fermer la fenêtre", "Fermer la fenêtre" },
        { "FileOpen", "Open &Site...", "Open &Site..." },
    };
    MenuBar1 *bar = MenuBar1::Instance();
    for (const Retitle &c : cases) {
        SCOPED_TRACE(c.name);
        QAction *item = bar->FindItem(QString::fromLatin1(c.name));
        ASSERT_NE(item, nullptr);
        const QString before = item->text();
        // Read as UTF-8, since the French title has a letter outside ASCII.
        item->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(item->text(), QString::fromUtf8(c.shown));
        // The bar lives on after this test, and others compare its texts and keys.
        item->setText(before);
    }
}

// A window's handler is asked first, and its return value decides whether the command goes on:
// true ends it there, false passes it to the application. The three commands therefore record
// window, then window and app, then app.
TEST(MenuBar1Test, WindowHandlersComeBeforeTheApplications)
{
    MenuBar1 *bar = MenuBar1::Instance();
    QStringList calls;
    QWidget window;
    // The application's handler is added first, so the window's cannot win merely by being the
    // older one.
    MenuHandlers::AddMenuHandler(QStringLiteral("FileOpen"), [&] {
        calls.append(QStringLiteral("app"));
        return true;
    });
    // Captured by reference, so the same handler can accept the first command and decline the
    // second.
    bool windowHandles = true;
    MenuHandlers::AddMenuHandler(
        QStringLiteral("FileOpen"),
        [&] {
            calls.append(QStringLiteral("window"));
            return windowHandles;
        },
        &window);
    EXPECT_TRUE(MenuHandlers::Dispatch(QStringLiteral("FileOpen"), &window));
    windowHandles = false;
    EXPECT_TRUE(MenuHandlers::Dispatch(QStringLiteral("FileOpen"), &window));
    bar->FindItem(QStringLiteral("FileOpen"))->trigger(); // no active window: the application's
    EXPECT_EQ(calls,
              QStringList({ QStringLiteral("window"), QStringLiteral("window"), QStringLiteral("app"),
                            QStringLiteral("app") }));
    // Both handlers refer to local variables and must not outlive them.
    MenuHandlers::Clear();
}

TEST(MenuBar1Test, EditItemsReachTheFocusedTextControl)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("some text"));
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    // Some platforms give no focus to a test's window, and the edit commands would then have no
    // control to act on.
    if (QApplication::focusWidget() != &edit)
        GTEST_SKIP() << "no focus on this platform";
    MenuBar1::Instance()->FindItem(QStringLiteral("EditSelectAll"))->trigger();
    EXPECT_EQ(edit.selectedText(), QStringLiteral("some text"));
    // Clear removes the selection that Select All left, so the field ends up empty only if both
    // commands reached it.
    MenuBar1::Instance()->FindItem(QStringLiteral("EditClear"))->trigger();
    EXPECT_EQ(edit.text(), QString());
}

} // namespace
