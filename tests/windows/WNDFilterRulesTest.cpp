/*
 * Exercises the filter rule editor through its controls: when OK is enabled, how slashes are
 * treated, and what the caller finds after it closes. Slashes are dealt with twice, once as keys
 * are typed and again when OK is pressed, because text can reach the field without key events. A
 * caller reads the OK flag first and then the condition text, which is empty after a cancel. Most
 * input is sent straight to a widget; the button test moves the real keyboard focus instead.
 */
#include "windows/WNDFilterRules.h"

#include "framework/Alerts.h"
#include "tests/windows/WindowTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types one character into the field as the keyboard does.
void type(QLineEdit *field, const QString &text)
{
    for (const QChar c : text) {
        // The key code is 0 because a line edit inserts the event's text. sendEvent delivers at
        // once, so the field has changed when the call returns.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

void pressKey(QWidget *widget, int key)
{
    // Has no text, so it suits keys that act and do not insert. It goes to the given widget
    // whether or not that has the focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST(WNDFilterRules, OkWaitsForAConditionThatIsNotBlank)
{
    struct Case
    {
        QString text;
        bool enabled;
    };
    const Case cases[] = {
        { QString(), false },          { QStringLiteral("   "), false },     { QStringLiteral("\t"), false },
        { QStringLiteral("w"), true }, { QStringLiteral(" widget "), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WNDFilterRules editor;
        editor.txtCondition->setText(c.text);
        EXPECT_EQ(editor.OKBut->isEnabled(), c.enabled);
    }
    // Typing a character and deleting it again disables OK, and Return then does nothing.
    WNDFilterRules editor;
    // Shown so that isVisible can later tell whether Return closed the editor.
    editor.show();
    EXPECT_FALSE(editor.OKBut->isEnabled());
    type(editor.txtCondition, QStringLiteral("x"));
    EXPECT_TRUE(editor.OKBut->isEnabled());
    pressKey(editor.txtCondition, Qt::Key_Backspace);
    EXPECT_FALSE(editor.OKBut->isEnabled());
    pressKey(editor.txtCondition, Qt::Key_Return);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(editor.OK);
}

TEST(WNDFilterRules, SlashTypedIntoANameIsRefusedWithTheMessage)
{
    // Indexes 0 and 1 are the kinds that match a name; 2, used further down, is the full path.
    for (int filter : { 0, 1 }) {
        SCOPED_TRACE(filter);
        ScopedRecordingAlerts alerts;
        WNDFilterRules editor;
        editor.show();
        editor.popFilter->setCurrentIndex(filter);
        // The slash alone is refused and typing goes on: a is kept, the slash raises one alert, b
        // is kept, which leaves "ab".
        type(editor.txtCondition, QStringLiteral("a/b"));
        EXPECT_EQ(editor.txtCondition->text(), QStringLiteral("ab"));
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message,
                  QStringLiteral("Do not use slashes (/) when specifying folder or file names."));
        EXPECT_EQ(alerts->shown[0].explanation, QStringLiteral("Just enter the name of the folder or file."));
    }
    // A full path takes slashes, through OK as well.
    ScopedRecordingAlerts alerts;
    WNDFilterRules editor;
    editor.show();
    editor.popFilter->setCurrentIndex(2);
    type(editor.txtCondition, QStringLiteral("/site/a"));
    EXPECT_TRUE(alerts->shown.isEmpty());
    editor.OKBut->click();
    EXPECT_TRUE(editor.OK);
    EXPECT_EQ(editor.txtCondition->text(), QStringLiteral("/site/a"));
}

TEST(WNDFilterRules, OkRemovesSlashesThatReachedANameOtherwise)
{
    // Pasted into a name, or typed while Full Path was chosen and then switched to a name.
    for (int filter : { 0, 1 }) {
        SCOPED_TRACE(filter);
        WNDFilterRules editor;
        editor.show();
        editor.popFilter->setCurrentIndex(2);
        // setText sends no key events, so the check made while typing does not see this slash. OK
        // has to remove it, judging by the filter chosen at that moment.
        editor.txtCondition->setText(QStringLiteral("a/b"));
        editor.popFilter->setCurrentIndex(filter);
        editor.OKBut->click();
        EXPECT_TRUE(editor.OK);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(editor.txtCondition->text(), QStringLiteral("ab"));
    }
    // Nothing but slashes in a name: OK still ends the editor, with an empty text.
    for (const QString &text : { QStringLiteral("/"), QStringLiteral("//") }) {
        SCOPED_TRACE(text.toStdString());
        WNDFilterRules editor;
        editor.show();
        // The filter stays at its initial choice, which is a name. A slash is not blank, so OK is
        // enabled, and removing it leaves nothing; callers must therefore expect OK with an empty
        // text.
        editor.txtCondition->setText(text);
        editor.OKBut->click();
        EXPECT_TRUE(editor.OK);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_TRUE(editor.txtCondition->text().isEmpty());
    }
}

TEST(WNDFilterRules, CancelAndEscapeReturnNoRuleAndAnEmptyText)
{
    for (bool escape : { false, true }) {
        SCOPED_TRACE(escape);
        WNDFilterRules editor;
        editor.show();
        editor.txtCondition->setText(QStringLiteral("draft"));
        if (escape)
            pressKey(&editor, Qt::Key_Escape);
        else
            editor.PushButton2->click();
        EXPECT_FALSE(editor.OK);
        EXPECT_FALSE(editor.isVisible());
        // The draft is wiped on both ways out, so no text is left that could be taken for a rule.
        EXPECT_TRUE(editor.txtCondition->text().isEmpty());
    }
}

// Return and Space press the focused button; Return in the field presses the default, OK.
TEST(WNDFilterRules, KeysPressTheFocusedButton)
{
    struct Case
    {
        const char *name;
        int focus; // 0 the field, 1 OK, 2 Cancel
        Qt::Key key;
        bool ok;
    };
    // Return on Cancel must cancel although OK is the default button: the focused button comes
    // before the default.
    const Case cases[] = {
        { "Return on Cancel", 2, Qt::Key_Return, false },   { "Enter on Cancel", 2, Qt::Key_Enter, false },
        { "Space on Cancel", 2, Qt::Key_Space, false },     { "Return on OK", 1, Qt::Key_Return, true },
        { "Return in the field", 0, Qt::Key_Return, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WNDFilterRules editor;
        editor.show();
        editor.txtCondition->setText(QStringLiteral("draft"));
        // In the order of the focus numbers above.
        QWidget *const targets[] = { editor.txtCondition, editor.OKBut, editor.PushButton2 };
        ASSERT_TRUE(TabTo(&editor, editor.popFilter, targets[c.focus]));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(editor.OK, c.ok);
        EXPECT_EQ(editor.txtCondition->text(), c.ok ? QStringLiteral("draft") : QString());
    }
}

TEST(WNDFilterRules, RunsModalToItsOwnerAndAnswersOk)
{
    // Declared before the editor on purpose. The editor becomes its child, and a parent destroyed
    // first would delete an object that lives on the stack.
    QWidget owner;
    owner.show();
    WNDFilterRules editor;
    // Arranged before the modal call, which does not return until the editor closes. The Return
    // sent here ends it.
    WhenShown<WNDFilterRules>([](WNDFilterRules *shown) {
        EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("New Filter"));
        shown->popCondition->setCurrentIndex(1);
        type(shown->txtCondition, QStringLiteral("draft"));
        pressKey(shown->txtCondition, Qt::Key_Return);
    });
    EXPECT_TRUE(editor.ShowModalWithin(&owner));
    EXPECT_EQ(editor.parentWidget(), &owner);
    // The choices stay readable after closing, as the caller needs them to build the rule.
    EXPECT_EQ(editor.popCondition->currentIndex(), 1);
    EXPECT_EQ(editor.txtCondition->text(), QStringLiteral("draft"));
}

} // namespace
