/*
 * Sends one key press to each of several windows and checks that Escape closes them while another
 * key leaves them open. The fixture points the data and configuration folders into a temporary
 * folder and resets the preferences before and after each case. openWindow then turns the window
 * name of the case into a shown window.
 */
#include "framework/ui/WindowKeys.h"

#include "app/Preferences.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "windows/AboutWindow.h"
#include "windows/WNDPreferences.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct KeyCase
{
    const char *window;
    Qt::Key key;
    bool closes;
};

// GoogleTest prints the parameter of a case through this operator, so a failure names the window
// and the key.
std::ostream &operator<<(std::ostream &out, const KeyCase &c)
{
    return out << c.window << " key " << int(c.key);
}

// A name other than the two known ones gives a bare window. It has no parent, so it is freed by
// closing itself or by TearDown.
QWidget *openWindow(const QString &name)
{
    if (name == u"About") {
        AboutWindow::Instance()->Show(false);
        return AboutWindow::Existing();
    }
    if (name == u"Preferences") {
        WNDPreferences::Instance()->show();
        return WNDPreferences::Existing();
    }
    auto *plain = new QWidget(nullptr, Qt::Window);
    plain->setAttribute(Qt::WA_DeleteOnClose);
    new QLineEdit(plain);
    WindowKeys::CloseOnEscape(plain);
    plain->show();
    return plain;
}

class WindowKeysTest : public testing::TestWithParam<KeyCase>
{
protected:
    void SetUp() override
    {
        Preferences::Reset();
        Preferences::TestSetup();
    }
    void TearDown() override
    {
        // The QPointer becomes null when the window has deleted itself on closing, so it is not
        // deleted twice.
        if (window)
            delete window.data();
        Preferences::Reset();
    }

    // Must stay above the two variables, which take their paths from it. Members are built in this
    // order and before SetUp, so the preferences are set up with the environment already changed.
    TempFolder home;
    ScopedEnv data { "XDG_DATA_HOME", home.file(u"data"_s) };
    ScopedEnv config { "XDG_CONFIG_HOME", home.file(u"config"_s) };
    QPointer<QWidget> window;
};

// The key goes to the control that has the focus, as typing sends it, and from there up to the window.
TEST_P(WindowKeysTest, EscapeClosesTheWindowOtherKeysDoNot)
{
    const KeyCase c = GetParam();
    window = openWindow(QString::fromLatin1(c.window));
    ASSERT_TRUE(window);
    QWidget *target = window->focusWidget() ? window->focusWidget() : window.data();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // A closed window may be hidden or already deleted, and both count as closed. The null test
    // comes first because the second part dereferences the pointer.
    EXPECT_EQ(!window || !window->isVisible(), c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeysTest,
    testing::Values(KeyCase { "About", Qt::Key_Escape, true }, KeyCase { "About", Qt::Key_Space, false },
                    KeyCase { "Preferences", Qt::Key_Escape, true }, KeyCase { "Preferences", Qt::Key_Down, false },
                    KeyCase { "Plain", Qt::Key_Escape, true }, KeyCase { "Plain", Qt::Key_Return, false }));

} // namespace
