/*
 * Runs the application's start-up, shutdown and desktop services against throwaway folders, with
 * no real window, browser or dialog. Event_Open picks the data folder, loads the settings, opens
 * the database and then calls the hooks for the first launch and the update check; the tests read
 * its result from the return value, the files on disk, the recorded alerts and the hook counters.
 * The hooks, the settings and DBGlobals::MyDB are shared by the whole process, so each test that
 * changes them has to put them back.
 */
#include "app/ui/AppShell.h"

#include "app/Preferences.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/Resources.h"
#include "app/ui/kCommonStrings.h"
#include "framework/Alerts.h"
#include "framework/Date.h"
#include "framework/RuntimeException.h"
#include "sitedb/DBGlobals.h"
#include "sitedb/cDB.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace {

// A clean account: its own XDG folders, no settings, no database.
class AppShellTest : public ::testing::Test
{
protected:
    // The environment is redirected before Preferences is reset, so that settings read from then
    // on come from the temporary folder.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", home.file(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.file(QStringLiteral("config")).toUtf8());
        Preferences::Reset();
        MenuBar1::Instance();
        // The current hooks are kept for TearDown, then replaced by an empty set, so that only the
        // three assigned below do anything.
        hooks = AppShell::Hooks();
        AppShell::Hooks() = {};
        AppShell::Hooks().firstLaunch = [this] { ++firstLaunches; };
        AppShell::Hooks().startUpdateCheck = [this](const QString &feed, const QString &) {
            ++updateChecks;
            feedAddress = feed;
        };
        // Location and trail are joined with a bar, so that a test can check where an error was
        // reported from and what it passed through in one string.
        AppShell::Hooks().reportIssue = [this](const RuntimeException &error, const QString &location) {
            reports.append(location + QLatin1Char('|') + error.Trail());
        };
    }
    // The hooks capture this fixture and must be gone before it is destroyed. The database is
    // released here too, while its folder still exists, because home is only removed with the
    // fixture's members.
    void TearDown() override
    {
        AppShell::Hooks() = hooks;
        DBGlobals::MyDB.reset();
        Preferences::Reset();
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString data(const QString &relative) const { return home.file(QStringLiteral("data/") + relative); }

    TempFolder home;
    ScopedRecordingAlerts alerts;
    AppShell::Windows hooks;
    int firstLaunches = 0;
    int updateChecks = 0;
    QString feedAddress;
    QStringList reports;
};

TEST_F(AppShellTest, CleanFirstStartMakesTheDataFolderAndDatabase)
{
    // The Help items as the menu bar is built, before the start-up names the product.
    struct Renamed
    {
        const char *item;
        const char *before;
        const char *after;
    };
    // The menu bar is one object for the whole process, and an earlier test's start-up may already
    // have renamed its items. Putting the old names back first makes sure that this start does the
    // renaming.
    const Renamed renamed[] = {
        { "HelpAboutPagelark", "&About Tagwright", "&About Pagelark" },
        { "HelpPagelarkHelp", "Tagwright &Help...", "Pagelark &Help..." },
        { "HelpPagelarkVideo", "Tagwright &Video Tutorials...", "Pagelark &Video Tutorials..." },
    };
    for (const Renamed &r : renamed)
        MenuBar1::Instance()->FindItem(QString::fromLatin1(r.item))->setText(QString::fromLatin1(r.before));
    AppShell shell;
    ASSERT_TRUE(shell.Event_Open());
    EXPECT_FALSE(shell.QuitDuringStartup());
    EXPECT_EQ(shell.DataFolder().Path(), data(QStringLiteral("Pagelark")));
    // The database has the same name as its folder and no extension.
    EXPECT_TRUE(QFileInfo(data(QStringLiteral("Pagelark/Pagelark"))).isFile());
    EXPECT_EQ(DBGlobals::MyDB->LastErrorCode, 0);
    EXPECT_EQ(firstLaunches, 1);
    EXPECT_EQ(updateChecks, 1);
    EXPECT_TRUE(feedAddress.endsWith(QStringLiteral("/pads/pagelark.plist")));
    for (const Renamed &r : renamed)
        EXPECT_EQ(MenuBar1::Instance()->FindItem(QString::fromLatin1(r.item))->text(), QString::fromLatin1(r.after))
            << r.item;
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_TRUE(reports.isEmpty());
}

// With both folders present the older name is chosen, yet the database inside it is still called
// Pagelark. The last check makes sure that no second database appears in the folder that lost.
TEST_F(AppShellTest, TagwrightWinsWhenItExists)
{
    home.makeFolder(QStringLiteral("data/Tagwright"));
    home.makeFolder(QStringLiteral("data/Pagelark"));
    AppShell shell;
    ASSERT_TRUE(shell.Event_Open());
    EXPECT_EQ(shell.DataFolder().Path(), data(QStringLiteral("Tagwright")));
    EXPECT_TRUE(QFileInfo(data(QStringLiteral("Tagwright/Pagelark"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("Pagelark/Pagelark"))));
}

TEST_F(AppShellTest, DatabaseErrorGivesAlertCAndStops)
{
    // A folder where the database file should be: SQLite cannot open it.
    home.makeFolder(QStringLiteral("data/Pagelark/Pagelark/x"));
    AppShell shell;
    EXPECT_FALSE(shell.Event_Open());
    EXPECT_TRUE(shell.QuitDuringStartup());
    ASSERT_FALSE(alerts->shown.isEmpty());
    // The last alert is the one that matters here; others may have come before it.
    const AlertRequest &alert = alerts->shown.last();
    EXPECT_EQ(alert.message, QStringLiteral("There was an error while opening your database file."));
    EXPECT_TRUE(alert.explanation.contains(data(QStringLiteral("Pagelark/"))));
    EXPECT_TRUE(alert.explanation.endsWith(QStringLiteral("Pagelark will now quit.")));
    // The start stops at the database, before either hook is reached.
    EXPECT_EQ(firstLaunches, 0);
    EXPECT_EQ(updateChecks, 0);
}

TEST_F(AppShellTest, AStoreThatCannotBeMadeIsReportedOnce)
{
    // A full disk, as a file-size limit on this test process: the new store cannot be written.
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the program can handle.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    tiny.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    AppShell shell;
    const bool opened = shell.Event_Open();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler are both back before the checks begin, since a failing ASSERT leaves the
    // function at once and later tests would run under the tiny limit.
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(opened);
    EXPECT_TRUE(shell.QuitDuringStartup());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.first().message, cDB::kCouldNotCreateDatabaseFile());
    // A half-written store must not stay behind, or the next start would find it and take it for a
    // database.
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("Pagelark/Pagelark"))));
    EXPECT_EQ(firstLaunches, 0);

    // With room again, the next start makes the store.
    DBGlobals::MyDB.reset();
    // Cleared so that the final check speaks only for the second start.
    alerts->shown.clear();
    AppShell again;
    EXPECT_TRUE(again.Event_Open());
    EXPECT_TRUE(QFileInfo(data(QStringLiteral("Pagelark/Pagelark"))).isFile());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// Here the folder itself cannot be made, so the alert differs from the one for a database that
// will not open.
TEST_F(AppShellTest, UnmakeableDataFolderGivesAlertB)
{
    // The data home is a file: no folder can be made in it.
    qputenv("XDG_DATA_HOME", home.write(QStringLiteral("datafile"), "not a folder").toUtf8());
    AppShell shell;
    EXPECT_FALSE(shell.Event_Open());
    ASSERT_FALSE(alerts->shown.isEmpty());
    EXPECT_EQ(alerts->shown.last().message, QStringLiteral("Unable To Create Database"));
    EXPECT_TRUE(shell.QuitDuringStartup());
    EXPECT_EQ(firstLaunches, 0);
}

TEST_F(AppShellTest, PreferencesLoadRaisingIsReportedAndStartUpGoesOn)
{
    // The settings would live in data/Pagelark, which is a file: Load raises. Tagwright holds the data.
    home.write(QStringLiteral("data/Pagelark"), "a file, not a folder");
    // With this folder present the database has a place to go, so the settings are the only thing
    // that fails.
    home.makeFolder(QStringLiteral("data/Tagwright"));
    AppShell shell;
    EXPECT_TRUE(shell.Event_Open());
    ASSERT_EQ(reports.size(), 1);
    // The part before the bar is the location given to the hook, the part after it the error's
    // trail.
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Unknown Source|")));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Preferences.Load")));
    EXPECT_EQ(DBGlobals::MyDB->LastErrorCode, 0);
    EXPECT_EQ(firstLaunches, 1); // defaults: "Asked_For_Email" is false
}

// Two starts in one process stand for two runs of the program. The first saves its settings in
// Event_Close; the resets between them make the second start read those settings from disk.
TEST_F(AppShellTest, CheckVersionFalseStartsNoCheck)
{
    {
        AppShell first;
        ASSERT_TRUE(first.Event_Open());
        Preferences::SetBooleanValue(QStringLiteral("Check_Version"), false);
        Preferences::SetBooleanValue(QStringLiteral("Asked_For_Email"), true);
        first.Event_Close();
    }
    DBGlobals::MyDB.reset();
    Preferences::Reset();
    // The first start ran with default settings and counted in both, so they go back to zero
    // before the second.
    updateChecks = firstLaunches = 0;
    AppShell second;
    ASSERT_TRUE(second.Event_Open());
    EXPECT_EQ(updateChecks, 0);
    EXPECT_EQ(firstLaunches, 0);
}

// Six days are 6 x 86400 = 518400 seconds, and the check is due only when more than that has
// passed: 518400 is not enough, 518401 is. A last check at 0 is due, and one that lies 1000
// seconds in the future is not.
TEST(AppShellUpdateCheck, DueAfterSixDaysOnly)
{
    const double now = Date::NowTotalSeconds();
    EXPECT_TRUE(AppShell::UpdateCheckIsDue(0, now));
    EXPECT_FALSE(AppShell::UpdateCheckIsDue(now - 518400, now));
    EXPECT_TRUE(AppShell::UpdateCheckIsDue(now - 518401, now));
    EXPECT_FALSE(AppShell::UpdateCheckIsDue(now + 1000, now));
}

TEST(AppShellExceptions, EveryUnhandledExceptionOpensItsOwnReport)
{
    ScopedRecordingAlerts alerts;
    // This test has no fixture to restore the hooks, and the one set below refers to local
    // variables, so the old set is saved here and put back at the end.
    const AppShell::Windows saved = AppShell::Hooks();
    QStringList reports;
    AppShell::Hooks().reportIssue = [&](const RuntimeException &error, const QString &location) {
        reports.append(error.TypeName() + QLatin1Char(' ') + location);
    };
    AppShell shell;
    // An IOException keeps its own type name in the report, while a standard exception is reported
    // as a RuntimeException. Both calls return true, and neither report holds back the other.
    EXPECT_TRUE(shell.Event_UnhandledException(std::make_exception_ptr(IOException(QStringLiteral("disk")))));
    EXPECT_TRUE(shell.Event_UnhandledException(std::make_exception_ptr(std::runtime_error("other"))));
    EXPECT_EQ(reports,
              QStringList(
                  { QStringLiteral("IOException Unknown Source"), QStringLiteral("RuntimeException Unknown Source") }));
    AppShell::Hooks() = saved;
}

// Overrides the one step that would reach the desktop, so that the tests can see what would have
// been opened, and in which order.
class RecordingShell : public AppShell
{
public:
    QStringList opened;

protected:
    void OpenWithDesktop(const QString &urlOrPath) override { opened.append(urlOrPath); }
};

TEST(AppShellServices, ShowInWebAsksFirstAndHelpOpensTheGuide)
{
    ScopedRecordingAlerts alerts;
    RecordingShell shell;
    // Only one answer is queued. The first ShowInWeb uses it up and opens nothing; the second
    // finds the queue empty, and the recorder's own answer lets the address through.
    alerts->answers.push_back(AlertButton::Cancel);
    shell.ShowInWeb(QStringLiteral("https://example.org"), QString());
    EXPECT_TRUE(shell.opened.isEmpty());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].explanation,
              QStringLiteral("Would you like to open, https://example.org in your web browser?"));
    EXPECT_EQ(alerts->shown[0].icon, AlertIcon::Question);
    shell.ShowInWeb(QStringLiteral("https://example.org"), QString());
    EXPECT_EQ(shell.opened, QStringList({ QStringLiteral("https://example.org") }));

    shell.ShowHelpManual();
    ASSERT_EQ(shell.opened.size(), 2);
    EXPECT_TRUE(shell.opened[1].endsWith(QStringLiteral("Kestrane Pagelark User Guide.pdf")));
    EXPECT_TRUE(shell.OKToDownloadUpdate(QString()));
}

// The first close has no update file and must launch nothing. The second has one and must launch
// it exactly once.
TEST(AppShellServices, QuitLaunchesAnInstalledUpdateAfterSaving)
{
    ScopedRecordingAlerts alerts;
    TempFolder folder;
    RecordingShell shell;
    shell.Event_Close();
    EXPECT_TRUE(shell.opened.isEmpty());
    shell.ourUpdateFile = FolderItem(folder.write(QStringLiteral("Pagelark.AppImage"), "new copy"));
    shell.Event_Close();
    EXPECT_EQ(shell.opened.size(), 1);
}

TEST(AppShellServices, MissingGuideNamesTheProgramFile)
{
    ScopedRecordingAlerts alerts;
    TempFolder empty;
    // An empty resource folder makes the guide impossible to find, even where it is installed.
    Resources::SetResourceFolderForTesting(empty.path());
    RecordingShell shell;
    shell.ShowHelpManual();
    // Undone before the checks, so that a failing ASSERT cannot leave later tests without their
    // resources.
    Resources::SetResourceFolderForTesting(QString());
    EXPECT_TRUE(shell.opened.isEmpty());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, kCommonStrings::kCantFindHelp());
    // The file name of this very program, not its display name.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(alerts->shown[0].explanation.startsWith(QStringLiteral("The manual is included in the ") + program +
                                                        QStringLiteral(" folder.")))
        << alerts->shown[0].explanation.toStdString();
}

// Nothing on this machine opens such an address: the user hears of it instead of a line on stderr.
TEST(AppShellServices, AnAddressNothingOpensIsReported)
{
    ScopedRecordingAlerts alerts;
    const QString address = QStringLiteral("x-pagelark-nothing-opens-this:page");
    // Called on AppShell itself and not through RecordingShell, so the real attempt to open the
    // address is made and fails.
    EXPECT_FALSE(AppShell::OpenOrTell(address));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, kCommonStrings::kCantOpen());
    EXPECT_TRUE(alerts->shown[0].explanation.contains(address));
}

// Settings that cannot be saved at quit are reported; the quit goes on.
TEST(AppShellServices, QuitGoesOnWhenTheSettingsCannotBeSaved)
{
    ScopedRecordingAlerts alerts;
    TempFolder home;
    const QString blocked = home.write(QStringLiteral("data"), "not a folder");
    // Both variables must be in place before the Reset below, and they return to their former
    // state when the test ends.
    ScopedEnv data("XDG_DATA_HOME", blocked);
    ScopedEnv config("XDG_CONFIG_HOME", home.file(QStringLiteral("config")));
    Preferences::Reset();
    // Gives the shutdown a setting to save; its folder cannot be made because the data home is a
    // file.
    Preferences::SetIntegerValue(QStringLiteral("Main_Left"), 1);
    RecordingShell shell;
    EXPECT_NO_THROW(shell.Event_Close());
    // Drops the unsaved value, so that it does not reach the next test.
    Preferences::Reset();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, kCommonStrings::kSettingsNotSaved());
    EXPECT_TRUE(alerts->shown[0].explanation.contains(blocked)) << alerts->shown[0].explanation.toStdString();
}

} // namespace
