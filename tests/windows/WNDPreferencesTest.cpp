#include "windows/WNDPreferences.h"

#include "app/FileFilter.h"
#include "app/Preferences.h"
#include "app/TransportableArray.h"
#include "app/TransportableString.h"
#include "app/ui/MenuHandlers.h"
#include "controls/AddRemoveButtons.h"
#include "controls/MegaListbox.h"
#include "framework/FolderItem.h"
#include "mainwindow/PageApplier.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/WNDFilterRules.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct Rule
{
    int filter;
    int condition;
    QString text;
    bool operator==(const Rule &other) const = default;
};

std::ostream &operator<<(std::ostream &out, const Rule &rule)
{
    return out << rule.filter << '/' << rule.condition << "/'" << rule.text.toStdString() << "'";
}

std::shared_ptr<FileFilter> makeRule(const Rule &rule)
{
    auto filter = std::make_shared<FileFilter>();
    filter->Filter = rule.filter;
    filter->Condition = rule.condition;
    filter->ConditionText = rule.text;
    return filter;
}

std::vector<Rule> rulesOf(const TransportableItemPtr &value)
{
    std::vector<Rule> rules;
    for (const auto &filter : FileFilter::Rules(value))
        rules.push_back({ filter->Filter, filter->Condition, filter->ConditionText });
    return rules;
}

// Answers the next rule editor: sets what is given (-1 and a null text leave a control alone) and
// pushes OK, or Cancel.
void answerEditor(int filter, int condition, const QString &text, bool ok = true)
{
    WhenShown<WNDFilterRules>([=](WNDFilterRules *editor) {
        if (filter >= 0)
            editor->popFilter->setCurrentIndex(filter);
        if (condition >= 0)
            editor->popCondition->setCurrentIndex(condition);
        if (!text.isNull())
            editor->txtCondition->setText(text);
        (ok ? editor->OKBut : editor->PushButton2)->click();
    });
}

class WNDPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::Reset();
        Preferences::TestSetup();
    }
    void TearDown() override
    {
        if (WNDPreferences *window = WNDPreferences::Existing())
            delete window;
        Preferences::Reset();
    }

    void storeRules(const std::vector<Rule> &rules, TransportableItemPtr extra = nullptr)
    {
        auto array = std::make_shared<TransportableArray>();
        for (const Rule &rule : rules)
            array->Append(makeRule(rule));
        if (extra)
            array->Append(extra);
        Preferences::SetObjectValue(QStringLiteral("FileFilters"), array);
    }

    // The rules as a fresh start reads them from the settings file.
    std::vector<Rule> rulesOnDisk()
    {
        Preferences::Reset();
        Preferences::Load();
        return rulesOf(Preferences::ObjectValue(QStringLiteral("FileFilters")));
    }

    void closeWindow(WNDPreferences *window)
    {
        window->close();
        EXPECT_TRUE(WaitUntil([] { return WNDPreferences::Existing() == nullptr; }));
    }

    TempFolder home;
    ScopedEnv data { "XDG_DATA_HOME", home.file(QStringLiteral("data")) };
    ScopedEnv config { "XDG_CONFIG_HOME", home.file(QStringLiteral("config")) };
};

TEST_F(WNDPreferencesTest, ListsTheStoredRulesInOrderAndSkipsOtherValues)
{
    storeRules(
        { { 0, 1, QStringLiteral("widget") }, { 1, 0, QStringLiteral("Drafts") }, { 2, 1, QStringLiteral("/old/") } },
        std::make_shared<TransportableString>(QStringLiteral("not a rule")));
    WNDPreferences *window = WNDPreferences::Instance();
    EXPECT_EQ(WNDPreferences::Instance(), window);
    ASSERT_EQ(window->LSTFileFilters->ListCount(), 3);
    EXPECT_EQ(window->LSTFileFilters->Cell(0, 1), QStringLiteral("File Name contains 'widget'"));
    EXPECT_EQ(window->LSTFileFilters->Cell(1, 1), QStringLiteral("Parent Directory is 'Drafts'"));
    EXPECT_EQ(window->LSTFileFilters->Cell(2, 1), QStringLiteral("File Path contains '/old/'"));
    EXPECT_TRUE(window->LSTFileFilters->Cell(0, 0).isEmpty());
}

TEST_F(WNDPreferencesTest, AddEditRemoveThroughTheEditorAndTheFileHoldsExactlyThoseRules)
{
    storeRules({ { 0, 1, QStringLiteral("widget") },
                 { 1, 0, QStringLiteral("Drafts") },
                 { 0, 0, QStringLiteral("old.html") } });
    WNDPreferences *window = WNDPreferences::Instance();
    window->show();

    // Add with the plus button.
    answerEditor(2, 1, QStringLiteral("/private/"));
    window->AddRemoveButtons1->Press(5, 5);
    window->AddRemoveButtons1->Release(5, 5);
    ASSERT_EQ(window->LSTFileFilters->ListCount(), 4);
    EXPECT_EQ(window->LSTFileFilters->Cell(3, 1), QStringLiteral("File Path contains '/private/'"));

    // Edit the second rule in place: the editor shows it, and its row keeps its place.
    WhenShown<WNDFilterRules>([](WNDFilterRules *editor) {
        EXPECT_EQ(editor->popFilter->currentIndex(), 1);
        EXPECT_EQ(editor->popCondition->currentIndex(), 0);
        EXPECT_EQ(editor->txtCondition->text(), QStringLiteral("Drafts"));
        EXPECT_TRUE(editor->OKBut->isEnabled());
        editor->popCondition->setCurrentIndex(1);
        editor->txtCondition->setText(QStringLiteral("draft"));
        editor->OKBut->click();
    });
    window->LSTFileFilters->SetListIndex(1);
    window->LSTFileFilters->Event_DoubleClick();
    EXPECT_EQ(window->LSTFileFilters->Cell(1, 1), QStringLiteral("Parent Directory contains 'draft'"));

    // Remove the third with the minus button.
    window->LSTFileFilters->SetListIndex(2);
    window->AddRemoveButtons1->Press(30, 5);
    window->AddRemoveButtons1->Release(30, 5);
    EXPECT_EQ(window->LSTFileFilters->ListCount(), 3);

    closeWindow(window);
    const std::vector<Rule> expected = { { 0, 1, QStringLiteral("widget") },
                                         { 1, 1, QStringLiteral("draft") },
                                         { 2, 1, QStringLiteral("/private/") } };
    EXPECT_EQ(rulesOnDisk(), expected);
}

TEST_F(WNDPreferencesTest, ANameOfOnlySlashesMakesNoRuleAndChangesNone)
{
    storeRules({ { 0, 1, QStringLiteral("widget") } });
    WNDPreferences *window = WNDPreferences::Instance();
    window->show();
    answerEditor(0, 0, QStringLiteral("/"));
    window->AddRemoveButtons1_Add();
    EXPECT_EQ(window->LSTFileFilters->ListCount(), 1);
    EXPECT_EQ(VisibleWindow<WNDFilterRules>(), nullptr);

    answerEditor(1, 1, QStringLiteral("//"));
    window->LSTFileFilters->SetListIndex(0);
    window->LSTFileFilters->Event_DoubleClick();
    EXPECT_EQ(window->LSTFileFilters->Cell(0, 1), QStringLiteral("File Name contains 'widget'"));
    EXPECT_EQ(VisibleWindow<WNDFilterRules>(), nullptr);

    closeWindow(window);
    const std::vector<Rule> expected = { { 0, 1, QStringLiteral("widget") } };
    EXPECT_EQ(rulesOnDisk(), expected);
}

TEST_F(WNDPreferencesTest, CancelledEditsChangeNothingButClosingStillSaves)
{
    storeRules({ { 0, 1, QStringLiteral("widget") } });
    WNDPreferences *window = WNDPreferences::Instance();
    window->show();
    answerEditor(0, 0, QStringLiteral("index.html"), false);
    window->AddRemoveButtons1_Add();
    answerEditor(1, 0, QStringLiteral("other"), false);
    window->LSTFileFilters->SetListIndex(0);
    window->LSTFileFilters->Event_DoubleClick();
    // Nothing selected: neither edit nor remove does anything.
    window->LSTFileFilters->SetListIndex(-1);
    window->LSTFileFilters->Event_DoubleClick();
    window->AddRemoveButtons1_Remove();
    EXPECT_EQ(window->LSTFileFilters->ListCount(), 1);
    EXPECT_EQ(window->LSTFileFilters->Cell(0, 1), QStringLiteral("File Name contains 'widget'"));

    const QString file = Preferences::GetPreferencesFile().Path();
    EXPECT_FALSE(QFile::exists(file));
    closeWindow(window);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(rulesOnDisk(), (std::vector<Rule> { { 0, 1, QStringLiteral("widget") } }));
}

TEST_F(WNDPreferencesTest, RemovingEveryRuleStoresAnEmptyListByCloseWindowToo)
{
    storeRules({ { 0, 1, QStringLiteral("widget") }, { 0, 0, QStringLiteral("a.html") } });
    WNDPreferences *window = WNDPreferences::Instance();
    window->show();
    window->LSTFileFilters->SetListIndex(1);
    window->AddRemoveButtons1_Remove();
    // The selection moved onto the row that is left.
    EXPECT_EQ(window->LSTFileFilters->ListIndex(), 0);
    window->AddRemoveButtons1_Remove();
    EXPECT_EQ(window->LSTFileFilters->ListCount(), 0);
    EXPECT_TRUE(MenuHandlers::Dispatch(QStringLiteral("FileCloseWindow"), window));
    EXPECT_TRUE(WaitUntil([] { return WNDPreferences::Existing() == nullptr; }));

    Preferences::Reset();
    Preferences::Load();
    const auto stored =
        std::dynamic_pointer_cast<TransportableArray>(Preferences::ObjectValue(QStringLiteral("FileFilters")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Count(), 0);
}

TEST_F(WNDPreferencesTest, EscapeStoresTheRulesAsTheCloseBoxDoes)
{
    storeRules({ { 0, 1, QStringLiteral("widget") }, { 0, 0, QStringLiteral("a.html") } });
    WNDPreferences *window = WNDPreferences::Instance();
    window->show();
    window->LSTFileFilters->SetListIndex(0);
    window->AddRemoveButtons1_Remove();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window->LSTFileFilters, &escape);
    EXPECT_TRUE(WaitUntil([] { return WNDPreferences::Existing() == nullptr; }));
    const std::vector<Rule> expected = { { 0, 0, QStringLiteral("a.html") } };
    EXPECT_EQ(rulesOnDisk(), expected);
}

TEST_F(WNDPreferencesTest, QuittingWithTheWindowOpenKeepsItsRules)
{
    storeRules({ { 0, 1, QStringLiteral("widget") } });
    WNDPreferences *window = WNDPreferences::Instance();
    window->show();
    answerEditor(1, 0, QStringLiteral("Drafts"));
    window->AddRemoveButtons1_Add();
    // The application quits (as closing the main window does) with Preferences still open.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(WaitUntil([] { return WNDPreferences::Existing() == nullptr; }));
    const std::vector<Rule> expected = { { 0, 1, QStringLiteral("widget") }, { 1, 0, QStringLiteral("Drafts") } };
    EXPECT_EQ(rulesOnDisk(), expected);
}

TEST_F(WNDPreferencesTest, TheMainWindowsRuleCheckSeesNewAndEditedRulesAtOnce)
{
    storeRules({ { 0, 1, QStringLiteral("widget") } });
    const FolderItem page(home.write(QStringLiteral("site/Drafts/draft-page.html"), "<html></html>"));
    EXPECT_FALSE(PageApplier::DontOptimizeFile(page));

    WNDPreferences *window = WNDPreferences::Instance();
    window->show();
    // An edit reaches the stored rule at once, before the window closes.
    answerEditor(0, 1, QStringLiteral("draft-"));
    window->LSTFileFilters->SetListIndex(0);
    window->LSTFileFilters->Event_DoubleClick();
    EXPECT_TRUE(PageApplier::DontOptimizeFile(page));

    answerEditor(0, 1, QStringLiteral("widget"));
    window->LSTFileFilters->Event_DoubleClick();
    EXPECT_FALSE(PageApplier::DontOptimizeFile(page));
    // An added rule counts once the window has closed.
    answerEditor(1, 0, QStringLiteral("drafts"));
    window->AddRemoveButtons1_Add();
    closeWindow(window);
    EXPECT_TRUE(PageApplier::DontOptimizeFile(page));
}

} // namespace
