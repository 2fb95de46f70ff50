/*
 * Runs three checks on each window in the list at the end: tab order, labels that fit, and a short
 * title that carries the program's name once. Each WindowCase holds a function that opens its
 * window, called only inside the test, after SetUp has reset the preferences. TearDown then
 * deletes the window if it still exists.
 */
#include "app/Preferences.h"
#include "framework/Alerts.h"
#include "framework/ui/ElidedLabel.h"
#include "publish/ui/WNDFinished.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TabChain.h"
#include "tests/support/TempFolder.h"
#include "windows/AboutWindow.h"
#include "windows/WNDFilterRules.h"
#include "windows/WNDFirstLaunch.h"
#include "windows/WNDPreferences.h"
#include "windows/WNDReportIssue.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct WindowCase
{
    const char *name;
    std::function<QWidget *()> open;
};

std::ostream &operator<<(std::ostream &out, const WindowCase &c)
{
    return out << c.name;
}

class SecondaryWindows : public testing::TestWithParam<WindowCase>
{
protected:
    void SetUp() override
    {
        Preferences::Reset();
        Preferences::TestSetup();
    }
    void TearDown() override
    {
        if (window) {
            // Destroying a shown window can close it, and with this attribute still set the close
            // would schedule a second deletion.
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window.data();
        }
        Preferences::Reset();
    }

    // Must stay ahead of the two ScopedEnv members, whose initialisers call home.file().
    TempFolder home;
    ScopedEnv data { "XDG_DATA_HOME", home.file(u"data"_s) };
    ScopedEnv config { "XDG_CONFIG_HOME", home.file(u"config"_s) };
    // Opens the case's window and shows it laid out as the user first sees it.
    void openShown()
    {
        window = GetParam().open();
        // A failed ASSERT only leaves this function, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(window);
        window->show();
        if (window->layout())
            window->layout()->activate();
        QCoreApplication::processEvents();
    }

    ScopedRecordingAlerts alerts;
    QPointer<QWidget> window;
};

TEST_P(SecondaryWindows, TabReachesEveryControlInReadingOrder)
{
    ASSERT_NO_FATAL_FAILURE(openShown());
    TabChain::ExpectReadingOrder(window, TabChain::Controls(window, TabChain::ProgramControls(window)));
}

TEST_P(SecondaryWindows, NoLabelIsCutByItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(openShown());
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty() || qobject_cast<ElidedLabel *>(label))
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QRect room = label->contentsRect();
        // Wrapped text is checked for height, other text for width. One pixel of slack is allowed:
        // a label that wants 120 passes at 119 and fails at 118.
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        else
            EXPECT_LE(label->sizeHint().width(), label->width() + 1);
        // Inside the window, too.
        EXPECT_TRUE(window->rect().contains(QRect(label->mapTo(window, room.topLeft()), room.size())));
    }
}

// The title as the desktop shows it: the program's name is added after a title that does not
// already end with it.
QString shownTitle(const QWidget *window)
{
    QString title = window->windowTitle();
    // Qt keeps [*] in the title as the place of the mark for unsaved changes, so it is resolved
    // before the ending is compared.
    title.replace(u"[*]"_s, window->isWindowModified() ? u"*"_s : QString());
    const QString name = u"Pagelark"_s;
    if (title.endsWith(name))
        return title;
    return title.isEmpty() ? name : title + u" \u2014 "_s + name;
}

TEST_P(SecondaryWindows, TitleCarriesTheProgramsNameOnceAndStaysShort)
{
    window = GetParam().open();
    ASSERT_TRUE(window);
    // An added name takes 11 characters with its dash and spaces, which leaves 29 for the window's
    // own title. A title that has the name only at its start gets it added again, counts 2 and
    // fails.
    const QString title = shownTitle(window);
    EXPECT_EQ(title.count(u"Pagelark"_s), 1) << title.toStdString();
    // A title bar names the window's task in a few words; sentences belong in the window.
    EXPECT_LE(title.size(), 40) << title.toStdString();
}

// The last argument makes name part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Windows, SecondaryWindows,
    testing::Values(WindowCase { "About",
                                 [] {
                                     AboutWindow::Instance()->Show(false);
                                     return static_cast<QWidget *>(AboutWindow::Existing());
                                 } },
                    WindowCase { "Preferences", [] { return static_cast<QWidget *>(WNDPreferences::Instance()); } },
                    WindowCase { "FilterRules", [] { return static_cast<QWidget *>(new WNDFilterRules()); } },
                    WindowCase { "ReportIssue", [] { return static_cast<QWidget *>(new WNDReportIssue()); } },
                    WindowCase { "FirstLaunch", [] { return static_cast<QWidget *>(WNDFirstLaunch::Instance()); } },
                    WindowCase { "Publish", [] { return static_cast<QWidget *>(WNDFinished::Instance()); } }),
    [](const testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

} // namespace
