#include "app/ui/MenuBar1.h"

#include "app/ui/MenuHandlers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

namespace {

TEST(MenuBar1Test, BuiltOnceWithItsMenusInOrder)
{
    MenuBar1 *bar = MenuBar1::Instance();
    EXPECT_EQ(MenuBar1::Instance(), bar);
    QStringList titles;
    for (QAction *action : bar->actions())
        titles.append(action->text());
    EXPECT_EQ(titles,
              QStringList({ QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("Window"),
                            QStringLiteral("Help") }));
    EXPECT_EQ(bar->FindItem(QStringLiteral("EditSpecialCharacters"))->text(), QStringLiteral("Special Characters"));
    EXPECT_EQ(bar->FindItem(QStringLiteral("FileOpen"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(bar->FindItem(QStringLiteral("FindScrollToSelection"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+J")));
    EXPECT_NE(WindowMenu(), nullptr);
    EXPECT_NE(EditSelectAll(), nullptr);
    EXPECT_EQ(bar->FindItem(QStringLiteral("NoSuchItem")), nullptr);
}

TEST(MenuBar1Test, ItemsThatNothingHandlesAreEnabledAndDoNothing)
{
    MenuBar1 *bar = MenuBar1::Instance();
    for (const char *name : { "FilePageSetup", "FilePrint", "FindFind", "SpellingSpelling", "WindowBringAllToFront" }) {
        QAction *item = bar->FindItem(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
    }
}

TEST(MenuBar1Test, WindowHandlersComeBeforeTheApplications)
{
    MenuBar1 *bar = MenuBar1::Instance();
    QStringList calls;
    QWidget window;
    MenuHandlers::AddMenuHandler(QStringLiteral("FileOpen"), [&] {
        calls.append(QStringLiteral("app"));
        return true;
    });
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
    MenuHandlers::Clear();
}

TEST(MenuBar1Test, EditItemsReachTheFocusedTextControl)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("some text"));
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    if (QApplication::focusWidget() != &edit)
        GTEST_SKIP() << "no focus on this platform";
    MenuBar1::Instance()->FindItem(QStringLiteral("EditSelectAll"))->trigger();
    EXPECT_EQ(edit.selectedText(), QStringLiteral("some text"));
    MenuBar1::Instance()->FindItem(QStringLiteral("EditClear"))->trigger();
    EXPECT_EQ(edit.text(), QString());
}

} // namespace
