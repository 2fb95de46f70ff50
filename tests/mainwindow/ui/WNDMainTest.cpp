/*
 * Drives the main window against a temporary site folder and a new database, and checks that the
 * site list, the tabs, the stored values and the page files agree after a command. The fixture
 * builds the site, opens the window and records alerts in place of showing them. A test queues its
 * answers in alerts->answers, selects a row, makes an edit, gives a command, and then reads the
 * recorded alerts, DBGlobals::MyDB and the files. Runs over the site move forward by direct calls
 * of TMRApplyTags_Action(), so a test decides what happens between two ticks.
 */
#include "mainwindow/ui/WNDMain.h"

#include "app/Preferences.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "app/ui/Resources.h"
#include "controls/ActionBar.h"
#include "controls/DoubleBufferCanvas.h"
#include "controls/EnhancedCheckbox.h"
#include "controls/EnhancedPopup.h"
#include "controls/InstructionalEditField.h"
#include "controls/InstructionalSingleLineEditField.h"
#include "controls/MegaListbox.h"
#include "framework/Alerts.h"
#include "framework/ui/ListboxArtwork.h"
#include "mainwindow/EditorState.h"
#include "mainwindow/FaviconFile.h"
#include "mainwindow/ReapplyBatch.h"
#include "mainwindow/mLocalization.h"
#include "mainwindow/ui/SpellChecker.h"
#include "mainwindow/ui/SpellHighlighter.h"
#include "mainwindow/ui/WNDApplyAll.h"
#include "publish/ui/WNDFinished.h"
#include "site/ui/cSiteList.h"
#include "sitedb/DBGlobals.h"
#include "tests/controls/MegaListboxTestList.h"
#include "tests/mainwindow/SiteFixture.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TabChain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Holds one window, one database and one site per test. TearDown() deletes the window and closes
// the database before the members are destroyed, so both are gone before the two temporary folders
// they work in.
class WNDMainTest : public ::testing::Test
{
protected:
    // The order matters: preferences, resources and database are in place before
    // WNDMain::Instance() builds the window, and the pages are on disk before AddMainFolder()
    // lists the folder. A failed ASSERT here skips the test body, while TearDown() still runs.
    void SetUp() override
    {
        // Preferences are shared by the whole process, so values left by an earlier test are
        // dropped here and this test's own are dropped again in TearDown().
        Preferences::Reset();
        Preferences::TestSetup();
        Resources::SetResourceFolderForTesting(QStringLiteral(PAGELARK_SOURCE_DIR "/resources"));
        DBGlobals::MyDB = std::make_unique<iwebDb>();
        DBGlobals::MyDB->inHibitMsgBox = true;
        DBGlobals::MyDB->NewDB(u"Pagelark"_s, FolderItem(data.path()));
        ASSERT_EQ(DBGlobals::MyDB->LastErrorCode, 0);
        site.write(u"feed.xml"_s, "<?xml version=\"1.0\"?><feed><id>urn:test:window</id></feed>");
        site.write(u"Home.html"_s,
                   iwebPage("Home",
                            "  <meta name=\"description\" content=\"Our home\" />\n"
                            "  <meta http-equiv=\"content-language\" content=\"de\" />\n"));
        site.write(u"About.html"_s, iwebPage("About"));
        site.write(u"Blog/Entry.html"_s, iwebPage("Entry"));
        window = WNDMain::Instance();
        list = window->LSTWebSites;
        // Row 0 of the list is its header, so the site becomes row 1. Many tests rely on that
        // number when they select, collapse or expand the site. The pages and the Blog folder
        // follow as its child rows.
        list->AddMainFolder(FolderItem(site.path()), -1, true);
        ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown.value(0).explanation.toStdString();
    }

    // Deletes the window instead of closing it. close() asks about pending edits, and a good
    // number of tests end with some.
    void TearDown() override
    {
        // The pointer is still null when SetUp() stopped at an ASSERT before it created the
        // window.
        if (window) {
            // The window is deleted directly in the next statement, so closing it on the way must
            // not queue a second deletion.
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window;
        }
        // The database goes after the window, because the window and its list work through
        // DBGlobals::MyDB as long as they exist.
        DBGlobals::MyDB.reset();
        Preferences::Reset();
        Resources::SetResourceFolderForTesting(QString());
    }

    // Looks through the rows now in the list and returns the first whose first column equals the
    // name, or -1. Pages in a collapsed folder have no row, so -1 also serves as the proof that a
    // folder is closed. Names must be unique in the list for the result to mean one page.
    int rowNamed(const QString &name)
    {
        for (int row = 0; row < list->ListCount(); ++row)
            if (list->Cell(row, 0) == name)
                return row;
        return -1;
    }

    // Selects a row as a click on it would, including the question about pending edits. The ASSERT
    // leaves only this helper, so after a wrong name the calling test runs on with the old
    // selection.
    void select(const QString &name)
    {
        const int row = rowNamed(name);
        ASSERT_GE(row, 0) << name.toStdString();
        list->SetListIndex(row);
    }

    // A key typed into a field, as the user types it.
    void type(QWidget *field, const QString &text)
    {
        // The key code is Key_A whatever the text, since an edit field inserts the text the event
        // carries. sendEvent() delivers at once and needs no focus, but a disabled field ignores
        // the key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }

    // The key press comes first so that the change starts the way a user's does. setText() then
    // replaces the whole content, so the x does not stay: after editTitle("Kept") the field holds
    // exactly "Kept".
    void editTitle(const QString &title)
    {
        type(window->txtTitle, u"x"_s);
        window->txtTitle->setText(title);
    }

    // Runs a started re-apply to its end, as its timer would.
    void finishRun()
    {
        // The limit of 50 ticks turns a run that does not end into a failed assertion instead of a
        // hanging test. With no run under way the loop body is skipped and the assertion holds, so
        // callers may use this without knowing whether a run started.
        for (int tick = 0; tick < 50 && window->BatchRunning(); ++tick)
            window->TMRApplyTags_Action();
        ASSERT_FALSE(window->BatchRunning());
    }

    // The page must have a row at the moment of the call, because the id is read from the row that
    // rowNamed() finds.
    qint64 pageIdOf(const QString &name) { return list->getPageId(rowNamed(name)); }

    // Writes Shows/Shows.html and lists the site anew, with one rule of the given kind, or none.
    void writeShows(const QByteArray &page, std::optional<int> filter = FileFilter::FilterFileName,
                    const QString &ruleText = u"Shows.html"_s)
    {
        // The stored array replaces the rules the window set up when it opened. With no filter
        // given an empty array is stored, so no rule excludes a page.
        auto rules = std::make_shared<TransportableArray>();
        if (filter) {
            auto rule = std::make_shared<FileFilter>();
            rule->Filter = *filter;
            rule->Condition = FileFilter::ConditionIs;
            rule->ConditionText = ruleText;
            rules->Append(rule);
        }
        Preferences::SetObjectValue(u"FileFilters"_s, rules);
        site.write(u"Shows/Shows.html"_s, page);
        // The selection is dropped before the site is collapsed, so the collapse meets no selected
        // page. Closing and opening row 1 then makes the list read the folder again, which gives
        // the new Shows folder a row. Callers must have no edits pending, or the question would be
        // put here.
        list->SetListIndex(-1);
        list->SetExpanded(1, false);
        list->SetExpanded(1, true);
        select(u"Shows"_s);
        // The page gets a row only once its folder is open, so the folder is selected and expanded
        // before the page is selected.
        list->SetExpanded(list->ListIndex(), true);
        select(u"Shows.html"_s);
    }

    // The commands that ask about pending edits before they leave the shown page.
    enum class Place { Switch, Close, Publish, ApplyToEntireSite, ReapplySavedTags };
    // The names are picked by the enumerator's value, so the array must keep the order of Place:
    // Place::Publish has the value 2 and gives "Publish". A new place needs its name at the same
    // position.
    static std::string placeName(Place place)
    {
        const char *names[] = { "page switch", "close", "Publish", "Apply to Entire Site", "Re-apply Saved Tags" };
        return names[int(place)];
    }
    // Leaves the shown page through the command, its question answered as set, and runs a started
    // re-apply to its end.
    void leaveBy(Place place)
    {
        // Each branch uses the control a user would use, so the question comes from the command
        // itself. The answers must be queued in alerts->answers before the call.
        switch (place) {
        case Place::Switch:
            select(u"About.html"_s);
            break;
        case Place::Close:
            EXPECT_TRUE(window->close());
            break;
        case Place::Publish:
            window->TLBMainWindow1_Action(u"Publish"_s);
            // Publishing opens its own window once the question is settled. It is closed again
            // here so that the next round starts without it. If it did not open, the ASSERT leaves
            // this helper at once.
            ASSERT_TRUE(WNDFinished::Existing());
            EXPECT_TRUE(WNDFinished::Existing()->isVisible());
            WNDFinished::Existing()->close();
            break;
        case Place::ApplyToEntireSite:
            window->vApplyToEntireSite->click();
            break;
        case Place::ReapplySavedTags:
            window->btnApplyAll->click();
            break;
        }
        // Does nothing after a page switch, a close or a publish, as these start no run.
        finishRun();
    }
    // Picks the save questions out of the recorded alerts and keeps their order. Notes, refusals
    // and run summaries are recorded in the same list, so counting alerts->shown alone would not
    // tell how often the user was asked.
    QList<AlertRequest> questionsShown()
    {
        QList<AlertRequest> questions;
        for (const AlertRequest &shown : alerts->shown) {
            if (isSaveQuestion(shown))
                questions.append(shown);
        }
        return questions;
    }

    // Compares only the beginning that the page, the site and the combined question share, so one
    // test covers the three. It is static so that std::count_if can take it as a plain function.
    static bool isSaveQuestion(const AlertRequest &shown)
    {
        return shown.message.startsWith(u"Do you want to save your changes to "_s);
    }
    // The page is named by its path below the site folder, for example "Shows/Shows.html", which
    // is more than the list row shows.
    static QString pageQuestion(const QString &page)
    {
        return u"Do you want to save your changes to the web page \"%1\"?"_s.arg(page);
    }
    // The site goes by the name of its folder. That is a temporary folder here, so the name has to
    // be read at run time.
    QString siteQuestion() const
    {
        return u"Do you want to save your changes to the site settings of \"%1\"?"_s.arg(QDir(site.path()).dirName());
    }

    // Declared first, so it is built before the other members and destroyed after them. Alerts
    // raised while the window opens or goes away are recorded too.
    ScopedRecordingAlerts alerts;
    TempFolder data;
    TempFolder site;
    WNDMain *window = nullptr;
    cSiteList *list = nullptr;
};

} // namespace

// Checks the state before a row is selected: title, size, place on the screen, the rule list, the
// first tab and the buttons.
TEST_F(WNDMainTest, OpensWithTheEditorEmptyAndTheDefaultRule)
{
    // As the desktop shows it, with the application's name (the program's display name) added
    // after a title that does not end with it.
    const auto shownTitle = [this] {
        // windowTitle() returns the text with its [*] placeholder, which Qt replaces only when the
        // title is displayed, so the lambda does the same by hand. A raw title "[*]Pagelark"
        // becomes "Pagelark", or "*Pagelark" when modified. Both end with the name, so nothing is
        // added; a title "[*]Editor" would come out as the word, a dash and the name.
        QString title = window->windowTitle();
        title.replace(u"[*]"_s, window->isWindowModified() ? u"*"_s : QString());
        const QString name = u"Pagelark"_s;
        return title.endsWith(name) ? title : title + u" \u2014 "_s + name;
    };
    EXPECT_EQ(shownTitle(), u"Pagelark"_s);
    window->setWindowModified(true);
    EXPECT_EQ(shownTitle(), u"*Pagelark"_s);
    window->setWindowModified(false);
    // At least the minimum size, as far as the screen leaves room beside the frame.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The difference between the two sizes is what the title bar and borders take. On a screen 700
    // wide with 2 for the borders the width need only reach min(800, 698), which is 698.
    const QSize frame = window->frameGeometry().size() - window->size();
    EXPECT_GE(window->width(), std::min(800, screen.width() - frame.width()));
    EXPECT_GE(window->height(), std::min(540, screen.height() - frame.height()));
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    // The window has to create the list of exclusion rules when none is stored, since SetUp()
    // stores none.
    EXPECT_TRUE(Preferences::ObjectValue(u"FileFilters"_s));
    EXPECT_EQ(window->TabPanel1->currentIndex(), 0);
    EXPECT_FALSE(window->btnRevert->isEnabled());
}

// Loading fills the same fields that the user edits, so the test checks that the values arrive and
// that their arrival is not taken for an edit.
TEST_F(WNDMainTest, SelectingAPageLoadsItWithoutMarkingIt)
{
    select(u"Home.html"_s);
    EXPECT_EQ(window->txtTitle->text(), u"Home"_s);
    EXPECT_EQ(window->TxtDescription->GetText(), u"Our home"_s);
    EXPECT_TRUE(window->chkLanguage->isChecked());
    // The page says "de" while the row's data holds "DE", so the match between page and list must
    // not depend on case.
    EXPECT_EQ(window->popLanguage->currentData().toString(), u"DE"_s);
    EXPECT_TRUE(window->chkIndex->isChecked());
    EXPECT_EQ(window->LSTImages->ListCount(), 2);
    EXPECT_TRUE(window->btnApply->isEnabled());
    EXPECT_FALSE(window->pSomethingChanged());
    EXPECT_FALSE(window->isWindowModified());
    // The page's own fields are on here. For the folder row below they go off, and the site fields
    // stay on, because a folder belongs to a site but has no page values.
    EXPECT_TRUE(window->txtTitle->isEnabled());

    select(u"Blog"_s); // a folder row: only the site settings
    EXPECT_TRUE(window->txtTitle->text().isEmpty());
    EXPECT_FALSE(window->txtTitle->isEnabled());
    EXPECT_TRUE(window->vtxtAnalytics->isEnabled());
    EXPECT_FALSE(window->btnApply->isEnabled());
    EXPECT_TRUE(window->btnApplyAll->isEnabled());
}

// A page in a set that cannot be read is named when it is shown, not only when it is applied.
TEST_F(WNDMainTest, APageInASetThatCannotBeReadIsNamedWhenShown)
{
    const QByteArray text = "<html><head><title>Wide</title></head><body></body></html>";
    // The length is given because the literal contains zero bytes. Without it the array would end
    // after FF FE, which is the mark of UTF-16 and not of UTF-32.
    QByteArray wide("\xFF\xFE\x00\x00", 4);
    // Each ASCII character takes four bytes in little-endian UTF-32: its own code first, then
    // three zeros. "<" becomes 3C 00 00 00.
    for (const char c : text)
        wide += QByteArray(1, c) + QByteArray(3, '\0');
    site.write(u"Blog/Wide.html"_s, wide);
    select(u"Blog"_s);
    list->SetExpanded(list->ListIndex(), true);
    select(u"Entry.html"_s);
    // Events are processed here so that an alert queued for the readable page would show up now,
    // and not be mistaken for one about Wide.html.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts->shown.isEmpty());

    select(u"Wide.html"_s);
    EXPECT_TRUE(alerts->shown.isEmpty()) << "told once the selection has settled";
    // The alert is posted and not raised inside the selection change, so it arrives only when
    // events run. That is why the list is still empty one step earlier.
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message,
              u"The page is written in utf-32le, which Pagelark can neither read nor write."_s);
    EXPECT_TRUE(window->txtTitle->text().isEmpty());
    // Showing an unreadable page must leave its bytes as they are.
    EXPECT_EQ(site.read(u"Blog/Wide.html"_s), wide);
}

// Takes one page through edit, Revert, edit again and Apply. The edit mark, the buttons, the
// fields and the file are compared after each step.
TEST_F(WNDMainTest, EditApplyAndRevert)
{
    select(u"Home.html"_s);
    editTitle(u"Welcome home"_s);
    EXPECT_TRUE(window->pSomethingChanged());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->btnRevert->isEnabled());

    window->btnRevert->click();
    EXPECT_EQ(window->txtTitle->text(), u"Home"_s);
    EXPECT_FALSE(window->pSomethingChanged());
    // Revert has to load the image rows again as well, without adding them to those already there.
    EXPECT_EQ(window->LSTImages->ListCount(), 2);

    editTitle(u"Welcome home"_s);
    window->btnApply->click();
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Welcome home</title>"));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Your changes have been applied."_s);
    EXPECT_EQ(alerts->shown[0].icon, AlertIcon::Note);
    EXPECT_FALSE(window->pSomethingChanged());
    // A newly selected page starts with Apply enabled, but after a successful Apply the button
    // stays off until the next edit.
    EXPECT_FALSE(window->btnApply->isEnabled());
    // The conversion switch is an edit too.
    window->vchkConvertTextBoxHTML->click();
    EXPECT_TRUE(window->pSomethingChanged());
    EXPECT_TRUE(window->btnApply->isEnabled());
}

TEST_F(WNDMainTest, SavePromptSaveWritesThePageBeingLeft)
{
    select(u"Home.html"_s);
    editTitle(u"Saved on leaving"_s);
    // At the save question Action is Save, Cancel is Cancel and Alternate is Don't Save. The
    // answer must be queued before the row changes, because the question is put inside the
    // selection change.
    alerts->answers = { AlertButton::Action };
    select(u"About.html"_s);
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Saved on leaving</title>"));
    // By the time the answer is known the list already points to the new row. The edit must still
    // go to the page whose values are in the tabs.
    EXPECT_FALSE(site.read(u"About.html"_s).contains("Saved on leaving"));
    EXPECT_EQ(window->txtTitle->text(), u"About"_s);
    EXPECT_FALSE(window->pSomethingChanged());
}

TEST_F(WNDMainTest, SavePromptCancelKeepsTheEdits)
{
    select(u"Home.html"_s);
    const int homeRow = list->ListIndex();
    editTitle(u"Kept"_s);
    alerts->answers = { AlertButton::Cancel };
    select(u"About.html"_s);
    // The list had moved to About.html when the question came, so Cancel has to put the selection
    // back. Otherwise the tabs would show Home.html under another page's row.
    EXPECT_EQ(list->ListIndex(), homeRow);
    EXPECT_EQ(window->txtTitle->text(), u"Kept"_s);
    EXPECT_TRUE(window->pSomethingChanged());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("Kept"));
}

TEST_F(WNDMainTest, SavePromptDontSaveDropsTheEdits)
{
    select(u"Home.html"_s);
    editTitle(u"Dropped"_s);
    alerts->answers = { AlertButton::Alternate };
    select(u"About.html"_s);
    EXPECT_EQ(window->txtTitle->text(), u"About"_s);
    EXPECT_FALSE(window->pSomethingChanged());
    EXPECT_FALSE(window->btnRevert->isEnabled());
    // Dropping the edit concerns the file as well as the tabs, so a later selection of Home.html
    // finds the title it had.
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("Dropped"));
}

// The collapse takes the row of the edited page away before the answer is used. The save must
// therefore go by the page that was loaded, not by a row number, which by now may belong to
// another page.
TEST_F(WNDMainTest, SaveAfterACollapseWritesTheEditedPage)
{
    select(u"Blog"_s);
    list->SetExpanded(list->ListIndex(), true);
    select(u"Entry.html"_s);
    editTitle(u"Written after collapse"_s);
    alerts->answers = { AlertButton::Action };
    // Finds the site row by the folder's name and falls back to row 1, where SetUp() put it.
    list->SetExpanded(rowNamed(QDir(site.path()).dirName()) >= 0 ? rowNamed(QDir(site.path()).dirName()) : 1, false);
    EXPECT_TRUE(site.read(u"Blog/Entry.html"_s).contains("<title>Written after collapse</title>"));
    for (const QString &other : { u"Home.html"_s, u"About.html"_s })
        EXPECT_FALSE(site.read(other).contains("Written after collapse")) << other.toStdString();
    // The selected row has gone with the collapse and Save has settled the edits, so nothing stays
    // selected.
    EXPECT_EQ(list->ListIndex(), -1);
}

// Apply keeps the title in the store as well as in the file. The file is then overwritten with the
// page as first published, and the run has to bring the stored title back from the store.
TEST_F(WNDMainTest, ReApplyRestoresTheSiteAfterRePublishing)
{
    select(u"Home.html"_s);
    editTitle(u"Stored title"_s);
    window->btnApply->click();
    const QByteArray fresh = iwebPage("Home");
    site.write(u"Home.html"_s, fresh); // published again
    window->btnApplyAll->click();
    ASSERT_TRUE(window->BatchRunning());
    ASSERT_TRUE(WNDApplyAll::Existing());
    // Steps the run by hand, with ten ticks as the limit so that a stuck run fails instead of
    // looping.
    for (int tick = 0; tick < 10 && window->BatchRunning(); ++tick)
        window->TMRApplyTags_Action();
    EXPECT_FALSE(window->BatchRunning());
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Stored title</title>"));
    EXPECT_EQ(alerts->shown.last().message, u"Your changes have been applied."_s);
    // The three pages are Home.html, About.html and Blog/Entry.html. The last one counts although
    // its folder was not opened in the list.
    EXPECT_TRUE(alerts->shown.last().explanation.contains(u"Pages updated: 3."_s));
    EXPECT_EQ(alerts->shown.last().icon, AlertIcon::Note);
}

// Cancelling only raises the flag userDidCancelled; the run itself ends at the next tick, which is
// why the test calls the timer's action once more.
TEST_F(WNDMainTest, CancelStopsTheRun)
{
    select(u"Home.html"_s);
    window->btnApplyAll->click();
    ASSERT_TRUE(WNDApplyAll::Existing());
    WNDApplyAll::Existing()->close(); // the close box cancels like the button
    EXPECT_TRUE(window->userDidCancelled);
    window->TMRApplyTags_Action();
    EXPECT_FALSE(window->BatchRunning());
    // The cancel comes before the first tick, so no page may carry the marker that the run puts
    // around the site's code.
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("<!--code_set-->"));
}

namespace {

// A click as the window system delivers it: to the window, which a modal window may hold.
void clickAsTheUser(QWidget *widget, QPoint at = {})
{
    // The native window exists only once the widget's window has been shown, hence the assertion
    // before it is used.
    QWindow *handle = widget->window()->windowHandle();
    ASSERT_TRUE(handle);
    // A null point means the middle of the widget. The point (0, 0) is null too, so the top left
    // corner cannot be asked for.
    if (at.isNull())
        at = widget->rect().center();
    // The point goes from the widget to the screen and from there to the native window. Sending
    // the click to the widget itself would pass by the modal block that is to be tested.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFromGlobal(widget->mapToGlobal(at)));
}

} // namespace

// While a site run is under way its progress window holds the main window and the other windows:
// no click, key or menu shortcut reaches them, so nothing is typed that the run would drop and no
// second run starts; the progress window's Cancel and close box still stop the run.
TEST_F(WNDMainTest, ASiteRunHoldsTheOtherWindowsUntilItEnds)
{
    // The number is padded to two digits, so 7 gives Page07.html. With 33 pages the run needs more
    // than one tick, and the test can act while it is half way.
    for (int i = 0; i < 30; ++i)
        site.write(u"Page%1.html"_s.arg(i, 2, 10, QChar(u'0')), iwebPage("P"));
    const qint64 siteId = list->getWebSiteId(1);
    const QString stored = u"<script>head()</script>"_s;
    // The code is put into the store directly. The field then shows a known text with no edit
    // pending, and later comparisons reveal a single typed character.
    ASSERT_TRUE(DBGlobals::MyDB->SetHeaderCode(siteId, stored));
    ASSERT_TRUE(DBGlobals::MyDB->CommitDB());
    QMenuBar *bar = window->menuBar();
    ASSERT_TRUE(bar);
    QAction *windowMenu = MenuBar1::Instance()->FindMenu(u"WindowMenu"_s)->menuAction();
    QAction *publish = nullptr;
    // The toolbar's action is looked up by its text, because the click below needs the widget that
    // belongs to it.
    for (QAction *action : window->TLBMainWindow1->actions())
        if (action->text() == u"Publish"_s)
            publish = action;
    ASSERT_TRUE(publish);
    QWindow *main = window->windowHandle();

    enum class End { Finished, CancelButton, CloseBox };
    struct Case
    {
        const char *what;
        // A pointer to member names the button that starts the run, so the table can be written
        // without touching the window; (window->*c.start) turns it into the button.
        QPushButton *WNDMain::*start;
        End end;
    };
    const Case cases[] = {
        { "Re-apply Saved Tags, run to its end", &WNDMain::btnApplyAll, End::Finished },
        { "Apply to Entire Site, run to its end", &WNDMain::vApplyToEntireSite, End::Finished },
        { "Re-apply Saved Tags, Cancel", &WNDMain::btnApplyAll, End::CancelButton },
        { "Apply to Entire Site, close box", &WNDMain::vApplyToEntireSite, End::CloseBox },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Deselecting first makes the next line a real change of row, so the site's stored values
        // are loaded afresh in each round.
        list->SetListIndex(-1);
        list->SetListIndex(1);
        window->TabPanel1->setCurrentIndex(0);
        ASSERT_EQ(window->vTxtHeadCode->toPlainText(), stored);
        // The publish window, opened before the run, stays open through it.
        window->TLBMainWindow1_Action(u"Publish"_s);
        QPointer<WNDFinished> publishing = WNDFinished::Existing();
        ASSERT_TRUE(publishing && publishing->isVisible());
        window->activateWindow();
        // The focus is put into the code field so that a key which did get through would leave a
        // visible trace there.
        window->vTxtHeadCode->setFocus();
        (window->*c.start)->click();
        ASSERT_TRUE(window->BatchRunning());
        QPointer<WNDApplyAll> progress = WNDApplyAll::Existing();
        ASSERT_TRUE(progress && progress->isVisible());

        // The spies are made after the click that starts the run, so the expected count for all
        // three is 0.
        QSignalSpy reapplied(window->btnApplyAll, &QPushButton::clicked);
        QSignalSpy appliedToSite(window->vApplyToEntireSite, &QPushButton::clicked);
        QSignalSpy published(publish, &QAction::triggered);
        int menuItemsChosen = 0;
        QList<QMetaObject::Connection> counting;
        // One counter listens to the menu bar's actions, so a shortcut that gets through is
        // noticed whichever item it belongs to.
        for (QAction *item : MenuBar1::Instance()->findChildren<QAction *>())
            counting << QObject::connect(item, &QAction::triggered, [&menuItemsChosen] { ++menuItemsChosen; });
        // Tries clicks, typing, menus and shortcuts on the held windows, and then checks that
        // nothing changed. It is called before the first tick, after it, and between later ticks,
        // since the block must last for the whole run.
        const auto tryTheWindows = [&] {
            // A click activates the window clicked, as the window manager does.
            window->activateWindow();
            QCoreApplication::processEvents();
            clickAsTheUser(window->vTxtHeadCode);
            for (const char key : QByteArray("typed"))
                QTest::keyClick(main, key);
            // Return could press a default button or break a line in the code field; neither may
            // happen while the run goes on.
            QTest::keyClick(main, Qt::Key_Return);
            clickAsTheUser(window->btnApplyAll);
            clickAsTheUser(window->vApplyToEntireSite);
            clickAsTheUser(window->TLBMainWindow1->widgetForAction(publish));
            const auto noMenuOpen = [] {
                // An open menu would show up as the active popup. It is closed after the failure
                // is recorded, because it would catch the clicks that follow.
                QWidget *popup = QApplication::activePopupWidget();
                EXPECT_EQ(popup, nullptr);
                if (popup)
                    popup->close();
            };
            clickAsTheUser(bar, bar->actionGeometry(windowMenu).center());
            noMenuOpen();
            QTest::keyClick(main, Qt::Key_W, Qt::AltModifier);
            noMenuOpen();
            for (const QKeySequence &shortcut : { QKeySequence(u"Ctrl+M"_s), QKeySequence(u"Ctrl+W"_s),
                                                  QKeySequence(u"Ctrl+,"_s), QKeySequence(Qt::Key_F11) })
                QTest::keySequence(main, shortcut);
            if (publishing)
                clickAsTheUser(publishing->CloseButton());
            // Whatever the input has queued is delivered before the checks, so a late effect is
            // not overlooked.
            QCoreApplication::processEvents();
            EXPECT_EQ(window->vTxtHeadCode->toPlainText(), stored);
            EXPECT_FALSE(window->pSomethingChanged());
            EXPECT_EQ(reapplied.count(), 0);
            EXPECT_EQ(appliedToSite.count(), 0);
            EXPECT_EQ(published.count(), 0);
            EXPECT_EQ(menuItemsChosen, 0);
            EXPECT_EQ(window->windowState(), Qt::WindowNoState);
            EXPECT_TRUE(publishing && publishing->isVisible());
            // The same progress window must still be there; another one would mean that a second
            // run had started.
            EXPECT_EQ(WNDApplyAll::Existing(), progress.data());
        };

        tryTheWindows();
        window->TMRApplyTags_Action();
        // The run must survive its first tick, or the later attempts would not test a run that has
        // already written pages.
        ASSERT_TRUE(window->BatchRunning());
        tryTheWindows();
        switch (c.end) {
        case End::Finished:
            // Each tick is followed by another attempt, except the last. Once the run has ended
            // the windows take input again, and the same clicks would rightly work.
            while (window->BatchRunning()) {
                window->TMRApplyTags_Action();
                if (window->BatchRunning())
                    tryTheWindows();
            }
            EXPECT_EQ(alerts->shown.last().message, u"Your changes have been applied."_s);
            for (const QString &name : { u"Home.html"_s, u"Blog/Entry.html"_s, u"Page29.html"_s })
                EXPECT_TRUE(site.read(name).contains("<!--head_code_set-->" + stored.toUtf8())) << name.toStdString();
            break;
        case End::CancelButton:
            // Cancel is clicked through the window system as well, to show that the block leaves
            // the progress window itself open to input.
            clickAsTheUser(progress->PushButton1);
            break;
        case End::CloseBox:
            // Closing the native window is what a click on the frame's close box amounts to, as
            // against calling close() on the widget.
            progress->windowHandle()->close();
            break;
        }
        if (c.end != End::Finished) {
            EXPECT_TRUE(window->userDidCancelled);
            // The progress window may be deleted at once or only hidden, so both count as gone.
            EXPECT_TRUE(progress.isNull() || !progress->isVisible());
            window->TMRApplyTags_Action();
            EXPECT_FALSE(window->BatchRunning());
            EXPECT_EQ(window->vTxtHeadCode->toPlainText(), stored);
        }
        // The handlers hold a reference to menuItemsChosen, which ends with this round, while the
        // menu actions live on. Left connected they would write to a variable that no longer
        // exists.
        for (const QMetaObject::Connection &connection : counting)
            QObject::disconnect(connection);
        ASSERT_FALSE(window->BatchRunning());
        EXPECT_EQ(DBGlobals::MyDB->GetHeaderCodeForSite(siteId), stored);
        // The word typed into the held window must not have reached a page by way of the run
        // either.
        for (const QString &name : { u"Home.html"_s, u"About.html"_s, u"Page00.html"_s })
            EXPECT_FALSE(site.read(name).contains("typed")) << name.toStdString();
        // Once the run is over the windows take input again.
        if (publishing) {
            clickAsTheUser(publishing->CloseButton());
            EXPECT_TRUE(publishing.isNull() || !publishing->isVisible());
        }
        // Brings the window back to its normal state and empties the alert list, so the next round
        // starts like the first.
        window->showNormal();
        alerts->shown.clear();
    }
}

// Saves a picture of each tab into the screenshot folder. Only the saving is checked; the pictures
// are not compared with anything.
TEST_F(WNDMainTest, ScreenshotsOfEveryTab)
{
    select(u"Home.html"_s);
    window->resize(900, 620);
    // The layout follows the new size once the events of the resize have run.
    QCoreApplication::processEvents();
    const QString folder = QString::fromUtf8(PAGELARK_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int tab = 0; tab < window->TabPanel1->count(); ++tab) {
        window->TabPanel1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        // Spaces in the tab's title become hyphens, so a tab called "Two Words" is saved as
        // WNDMain-Two-Words.png.
        const QString name = window->TabPanel1->tabText(tab).replace(u' ', u'-');
        EXPECT_TRUE(window->grab().save(folder + u"/WNDMain-"_s + name + u".png"_s));
    }
}

// Pasting changes the text without a key press in the field, so an edit must be noticed from the
// text itself and not from the keys.
TEST_F(WNDMainTest, PasteFromTheMenuMarksThePageModified)
{
    select(u"Home.html"_s);
    window->TxtDescription->setFocus();
    window->TxtDescription->insertPlainText(u"pasted"_s); // what Edit > Paste does
    EXPECT_TRUE(window->pSomethingChanged());
}

// The page is excluded by the rules the window starts with, as the test sets none of its own.
// Apply then has two results: the page is refused and stays as it was, while the site's footer
// code typed with it is still stored.
TEST_F(WNDMainTest, RefusedApplyStillStoresTheSiteValues)
{
    site.write(u"my-widget.html"_s, iwebPage("Widget"));
    // The file was written after the site had been listed, so the site row is closed and opened
    // again to give it a row.
    list->SetExpanded(1, false);
    list->SetExpanded(1, true);
    select(u"my-widget.html"_s);
    const QByteArray before = site.read(u"my-widget.html"_s);
    type(window->vtxtAnalytics, u"x"_s);
    window->vtxtAnalytics->setPlainText(u"<script>foot()</script>"_s);
    alerts->shown.clear();
    window->btnApply->click();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, PageApplier::kCannotOptimize());
    EXPECT_EQ(site.read(u"my-widget.html"_s), before);
    EXPECT_EQ(DBGlobals::MyDB->GetAnalyticsForSite(list->getWebSiteId(1)), u"<script>foot()</script>"_s);
    // The footer code was the only edit and has been stored, so a refused page leaves nothing
    // pending.
    EXPECT_FALSE(window->pSomethingChanged());
}

TEST_F(WNDMainTest, CustomTagNamesAreChecked)
{
    select(u"Home.html"_s);
    // The tab is chosen by its position; index 4 holds the custom tags.
    window->TabPanel1->setCurrentIndex(4);
    window->AddRemoveButtons1_Add();
    EXPECT_EQ(window->LSTCustomTags->ListCount(), 1);
    EXPECT_TRUE(window->pSomethingChanged());
    // A name with a space in it must be refused. The edit has been pending since the row was
    // added, so SetCell() needs no further notice to the window.
    window->LSTCustomTags->SetCell(0, 0, u"two words"_s);
    window->LSTCustomTags->SetCell(0, 1, u"value"_s);
    alerts->shown.clear();
    window->btnApply->click();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, PageApplier::kInvalidTagName());
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("two words"));

    // The refusal kept the row, so correcting the name is enough. The value typed before is
    // written with it.
    window->LSTCustomTags->SetCell(0, 0, u"author"_s);
    window->btnApply->click();
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<meta name=\"author\" content=\"value\""));
}

// The favicon takes two steps: choosing it stores the picture at once, and publishing writes it to
// the site folder as favicon.ico. So it does not count as a pending edit.
TEST_F(WNDMainTest, FaviconIsStoredWhenChosenAndWrittenOnPublish)
{
    select(u"Home.html"_s);
    const qint64 siteId = list->getWebSiteId(1);
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    const QString png = data.file(u"icon.png"_s);
    ASSERT_TRUE(picture.save(png));
    // Replaces the file dialog with a function that returns a fixed file, so the button can be
    // clicked without anyone to answer a dialog.
    window->chooseFaviconFile = [png] { return FolderItem(png); };
    window->PBSelectFavicon->click();
    EXPECT_FALSE(window->Favicon().isNull());
    EXPECT_FALSE(DBGlobals::MyDB->GetFaviconData(siteId).isEmpty());
    EXPECT_FALSE(window->pSomethingChanged());

    // A file with no picture in it keeps the stored favicon.
    const QString broken = data.write(u"broken.ico"_s, "not an icon");
    window->chooseFaviconFile = [broken] { return FolderItem(broken); };
    alerts->shown.clear();
    window->PBSelectFavicon->click();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, FaviconFile::kUnableToOpenImage());
    EXPECT_FALSE(window->Favicon().isNull());

    window->TLBMainWindow1_Action(u"Publish"_s);
    EXPECT_TRUE(QFile::exists(site.file(u"favicon.ico"_s)));
    // Then the publish window opens with the site folder.
    ASSERT_TRUE(WNDFinished::Existing());
    EXPECT_TRUE(WNDFinished::Existing()->isVisible());
    // The paths are compared as file information and not as text, so a different spelling of the
    // same folder still counts as equal.
    EXPECT_EQ(QFileInfo(WNDFinished::Existing()->Folder().Path()), QFileInfo(site.path()));
    WNDFinished::Existing()->close();
}

// A page row must not be taken for its site: the command does nothing there, and the list becomes
// shorter only when row 1 is selected.
TEST_F(WNDMainTest, DeleteWebSiteRemovesOnlySiteRows)
{
    select(u"Home.html"_s);
    window->DeleteWebSite(); // a page row: a beep, nothing else
    EXPECT_GE(rowNamed(u"Home.html"_s), 0);
    list->SetListIndex(1);
    window->DeleteWebSite();
    EXPECT_EQ(list->ListCount(), 1); // the header alone
}

// The header has no page, so a click on it is turned back before the pending edits matter. The
// selection returns to the edited page without a question.
TEST_F(WNDMainTest, HeaderClickKeepsListAndEditorInAgreement)
{
    select(u"Home.html"_s);
    const int homeRow = list->ListIndex();
    editTitle(u"Still editing"_s);
    alerts->shown.clear();
    list->SetListIndex(0);
    EXPECT_TRUE(alerts->shown.isEmpty()); // no question for the header
    EXPECT_EQ(list->ListIndex(), homeRow);
    EXPECT_EQ(window->txtTitle->text(), u"Still editing"_s);
    EXPECT_TRUE(window->pSomethingChanged());
}

TEST_F(WNDMainTest, ClosingWithEditsAsksFirst)
{
    select(u"Home.html"_s);
    editTitle(u"Unsaved"_s);
    alerts->answers = { AlertButton::Cancel };
    // QWidget::close() returns false when the window refuses the close event, which is how Cancel
    // at the question shows here.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(alerts->shown.last().message, pageQuestion(u"Home.html"_s));
    EXPECT_TRUE(window->pSomethingChanged());
}

// Does without the fixture, because the stored bounds have to be in the preferences before the
// window is created. The position is far outside the screen, and 700 by 500 is below the least
// size of 800 by 540.
TEST(WNDMainBoundsTest, StoredBoundsAreRaisedAndBroughtOnScreen)
{
    ScopedRecordingAlerts alerts;
    Preferences::Reset();
    Preferences::TestSetup();
    Preferences::SetIntegerValue(u"Main_Left"_s, 100000);
    Preferences::SetIntegerValue(u"Main_Top"_s, -100000);
    Preferences::SetIntegerValue(u"Main_Width"_s, 700);
    Preferences::SetIntegerValue(u"Main_Height"_s, 500);
    Resources::SetResourceFolderForTesting(QStringLiteral(PAGELARK_SOURCE_DIR "/resources"));
    WNDMain *window = WNDMain::Instance();
    // Raised to the minimum size, as far as the screen leaves room beside the frame.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    // The width is compared for equality, since 700 must be raised to the minimum and no further.
    // With room enough that is 800; where the screen leaves less, it is what remains beside the
    // frame.
    EXPECT_EQ(window->width(), std::min(800, screen.width() - frame.width()));
    EXPECT_EQ(window->height(), std::min(540, screen.height() - frame.height()));
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    // Same order as in the fixture's TearDown(): the window goes first, then the resource folder
    // and the preferences are put back.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete window;
    Resources::SetResourceFolderForTesting(QString());
    Preferences::Reset();
}

// The window's bounds are fitted so that its frame, not only its own area, lies on the screen.
TEST(WNDMainBoundsTest, TheFrameIsFittedOnTheScreen)
{
    // The bounds are the window's own area, without its frame. The frame's widths are given
    // separately, as is the part of the screen that may be used.
    struct Case
    {
        const char *what;
        QRect bounds;
        QMargins frame;
        QRect available;
        QRect expected;
    };
    const QSize minimum(800, 540);
    // A 2000 x 1200 screen at scale 2, and a desktop's title bar and borders.
    const QRect screen(0, 0, 1000, 600);
    // The margins are left, top, right and bottom. On the screen above they leave 1000 - 1 - 1 =
    // 998 by 600 - 10 - 3 = 587 for the window itself, with its top left corner at (1, 10).
    const QMargins frame(1, 10, 1, 3);
    // In the first case 50 + 576 + 3 is 629, past the lower edge at 600, so the top moves up to
    // 600 - 3 - 576 = 21. In the second the left edge becomes 1000 - 1 - 800 = 199 and the top 600
    // - 3 - 560 = 37. Where the screen is smaller than the minimum, fitting wins over the minimum:
    // 800 - 2 = 798 and 500 - 13 = 487. A window that fits already stays where it is.
    const Case cases[] = {
        { "the first place, nearly as tall as the screen", QRect(0, 50, 800, 576), frame, screen,
          QRect(1, 21, 800, 576) },
        { "stored below the screen", QRect(300, 900, 800, 560), frame, screen, QRect(199, 37, 800, 560) },
        { "stored above and left of it", QRect(-400, -300, 800, 560), frame, screen, QRect(1, 10, 800, 560) },
        { "taller and wider than the screen", QRect(0, 0, 1200, 900), frame, screen, QRect(1, 10, 998, 587) },
        { "a screen smaller than the minimum", QRect(0, 0, 800, 540), frame, QRect(0, 0, 800, 500),
          QRect(1, 10, 798, 487) },
        { "a second screen to the right", QRect(-50, 0, 800, 576), frame, QRect(1000, 0, 1000, 600),
          QRect(1001, 10, 800, 576) },
        { "on the screen already", QRect(100, 40, 800, 540), frame, screen, QRect(100, 40, 800, 540) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect fitted = WNDMain::FrameOnScreen(c.bounds, c.frame, c.available, minimum);
        EXPECT_EQ(fitted, c.expected);
        // Holds whatever the expected numbers are: the bounds widened by the frame must lie within
        // the available area.
        EXPECT_TRUE(c.available.contains(fitted.marginsAdded(c.frame)));
    }
}

// The question comes before the run starts, so Cancel must leave no run behind, not even one that
// has yet to write a page.
TEST_F(WNDMainTest, ReApplyAsksAboutUnsavedEditsFirst)
{
    select(u"Home.html"_s);
    editTitle(u"Pending"_s);
    alerts->answers = { AlertButton::Cancel };
    window->btnApplyAll->click();
    EXPECT_FALSE(window->BatchRunning());
    EXPECT_EQ(window->txtTitle->text(), u"Pending"_s);
    EXPECT_TRUE(window->pSomethingChanged());
}

// The counterpart of saving after a collapse. Here the edited page has to come back: its row was
// removed with the collapse, so the list must show it again and select it.
TEST_F(WNDMainTest, CancelAfterACollapseKeepsTheEditedPageSelected)
{
    select(u"Blog"_s);
    list->SetExpanded(list->ListIndex(), true);
    select(u"Entry.html"_s);
    editTitle(u"Kept through collapse"_s);
    alerts->answers = { AlertButton::Cancel };
    // Row 1 is the site, so this closes the Blog folder and the page inside it together.
    list->SetExpanded(1, false);
    ASSERT_GE(list->ListIndex(), 0);
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), u"Entry.html"_s);
    EXPECT_EQ(window->txtTitle->text(), u"Kept through collapse"_s);
    EXPECT_TRUE(window->pSomethingChanged());
}

// A folder row has no page to write, so Apply stores the site's values and does nothing else.
TEST_F(WNDMainTest, ApplyOnAFolderRowStoresTheSiteValues)
{
    select(u"Blog"_s);
    type(window->vtxtAnalytics, u"x"_s);
    window->vtxtAnalytics->setPlainText(u"<p>footer</p>"_s);
    EXPECT_TRUE(window->btnApply->isEnabled());
    window->btnApply->click();
    EXPECT_EQ(DBGlobals::MyDB->GetAnalyticsForSite(list->getWebSiteId(1)), u"<p>footer</p>"_s);
    EXPECT_FALSE(window->pSomethingChanged());
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("footer")); // pages change with Apply or re-apply only
}

TEST_F(WNDMainTest, DescriptionAndKeywordsAreSpellCheckedButCodeIsNot)
{
    // Without a dictionary the description and keyword fields are not expected to have a
    // highlighter, so the test is skipped and does not fail.
    if (!SpellChecker::ForUser()->HasDictionary())
        GTEST_SKIP() << "no spelling dictionary installed";
    // A syntax highlighter made for a text document becomes that document's child, so it is looked
    // for there and not under the widget.
    EXPECT_NE(window->TxtDescription->document()->findChild<SpellHighlighter *>(), nullptr);
    EXPECT_NE(window->txtKeywords->document()->findChild<SpellHighlighter *>(), nullptr);
    EXPECT_EQ(window->vTxtHeadCode->document()->findChild<SpellHighlighter *>(), nullptr);
}

// A page file that has gone (or cannot be read) still shows its stored values; Apply and Save at the
// question say where it was, keep the edit and store nothing.
TEST_F(WNDMainTest, PageFileGoneOrUnreadableKeepsTheEdit)
{
    // Each case damages Home.html in its own way and names the text that must follow. A file that
    // is gone "could not be found", while one that is there but empty "could not be read".
    struct Case
    {
        const char *what;
        std::function<void(TempFolder &)> damage;
        QString explanation; // with ^0 for the page's path
    };
    const Case cases[] = {
        { "removed", [](TempFolder &s) { QFile::remove(s.file(u"Home.html"_s)); },
          u"Home.html could not be found at ^0."_s },
        { "site folder removed", [](TempFolder &s) { QDir(s.path()).removeRecursively(); },
          u"Home.html could not be found at ^0."_s },
        { "emptied", [](TempFolder &s) { s.write(u"Home.html"_s, QByteArray()); },
          u"Home.html could not be read at ^0."_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The files are written anew in each round, because the round before has removed or
        // emptied them.
        site.write(u"feed.xml"_s, "<?xml version=\"1.0\"?><feed><id>urn:test:window</id></feed>");
        site.write(u"Home.html"_s, iwebPage("Home"));
        site.write(u"About.html"_s, iwebPage("About"));
        list->SetListIndex(-1);
        list->SetExpanded(1, false);
        list->SetExpanded(1, true);
        select(u"Home.html"_s);
        editTitle(u"Stored title"_s);
        // Apply puts "Stored title" into the store as well as the file. The field can still show
        // it after the file is gone.
        window->btnApply->click();
        ASSERT_FALSE(window->pSomethingChanged());
        select(u"About.html"_s);
        // The damage is done while About.html is shown, so selecting Home.html afterwards has to
        // deal with the damaged file from the start.
        c.damage(site);
        const QString path = site.file(u"Home.html"_s);

        select(u"Home.html"_s);
        EXPECT_EQ(window->txtTitle->text(), u"Stored title"_s); // what the store holds
        EXPECT_TRUE(window->txtTitle->isEnabled());
        editTitle(u"Edited while gone"_s);
        alerts->shown.clear();
        window->btnApply->click();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, PageApplier::kPageNotSaved());
        // The marker ^0 in the table is replaced by the full path of this test's own temporary
        // folder, which is not known when the table is written.
        EXPECT_EQ(alerts->shown[0].explanation, QString(c.explanation).replace(u"^0"_s, path));
        EXPECT_EQ(window->txtTitle->text(), u"Edited while gone"_s);
        EXPECT_TRUE(window->pSomethingChanged());
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_TRUE(window->btnApply->isEnabled());
        // The refused title must not reach the store either, or a later re-apply would write a
        // value that the user was told had not been saved.
        EXPECT_EQ(DBGlobals::MyDB->GetTitle(pageIdOf(u"Home.html"_s)), u"Stored title"_s);

        // Save at the question does the same and stays on the page.
        const int homeRow = list->ListIndex();
        alerts->shown.clear();
        alerts->answers = { AlertButton::Action };
        select(u"About.html"_s);
        EXPECT_EQ(list->ListIndex(), homeRow);
        // The first alert is the question and the second is the refusal, so the explanation to
        // compare is at index 1.
        ASSERT_EQ(alerts->shown.size(), 2);
        EXPECT_EQ(alerts->shown[1].explanation, QString(c.explanation).replace(u"^0"_s, path));
        EXPECT_EQ(window->txtTitle->text(), u"Edited while gone"_s);
        EXPECT_TRUE(window->pSomethingChanged());
        EXPECT_EQ(DBGlobals::MyDB->GetTitle(pageIdOf(u"Home.html"_s)), u"Stored title"_s);

        // Don't Save is the way off a page that cannot be written. Without it the edit would still
        // be pending when the next round starts.
        alerts->answers = { AlertButton::Alternate };
        select(u"About.html"_s);
        ASSERT_FALSE(window->pSomethingChanged());
        // The second case has removed the whole folder, so it is made again before the next round
        // writes into it.
        QDir().mkpath(site.path());
    }
}

// The folder is checked before the run begins, so the user gets one message with the folder's path
// and no progress window has to be stopped.
TEST_F(WNDMainTest, ReApplyNamesTheMissingSiteFolder)
{
    select(u"Home.html"_s);
    ASSERT_TRUE(QDir(site.path()).removeRecursively());
    alerts->shown.clear();
    window->btnApplyAll->click();
    EXPECT_FALSE(window->BatchRunning());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, ReapplyBatch::kFolderGone());
    EXPECT_TRUE(alerts->shown[0].explanation.contains(site.path())) << alerts->shown[0].explanation.toStdString();
}

// A custom tag without a name is refused on every path that writes a page: nothing is written.
TEST_F(WNDMainTest, EmptyCustomTagNameIsRefusedOnEveryWritingPath)
{
    const QByteArray before = site.read(u"Home.html"_s);
    // Puts one custom tag with an empty name and a value on Home.html, and empties the alerts so
    // that the following check sees only what the command raised.
    const auto nameless = [&] {
        select(u"Home.html"_s);
        window->AddRemoveButtons1_Add();
        window->LSTCustomTags->SetCell(0, 0, QString());
        window->LSTCustomTags->SetCell(0, 1, u"value"_s);
        ASSERT_TRUE(window->pSomethingChanged());
        alerts->shown.clear();
    };
    // A refusal is checked in three places: the file keeps its bytes, the store has taken no tag,
    // and the row is still in the list for the user to correct.
    const auto refused = [&] {
        ASSERT_FALSE(alerts->shown.isEmpty());
        EXPECT_EQ(alerts->shown.last().message, PageApplier::kInvalidTagName());
        EXPECT_EQ(site.read(u"Home.html"_s), before);
        QStringList names, contents;
        DBGlobals::MyDB->GetCustomTags(pageIdOf(u"Home.html"_s), names, contents);
        EXPECT_TRUE(names.isEmpty());
        EXPECT_TRUE(window->pSomethingChanged());
        EXPECT_EQ(window->LSTCustomTags->ListCount(), 1); // the edit is kept
    };

    // The question when leaving the page.
    nameless();
    alerts->answers = { AlertButton::Action };
    select(u"About.html"_s);
    refused();
    // Save was chosen but could not be carried out, so the page must not be left.
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), u"Home.html"_s);

    // Apply to Entire Site.
    alerts->answers = { AlertButton::Action };
    // The row made by the first call is still pending, so the second command meets the same edit
    // and nameless() is not called again.
    alerts->shown.clear();
    window->vApplyToEntireSite->click();
    refused();
    EXPECT_FALSE(window->BatchRunning());

    // A nameless tag already in the store: the re-apply run reports the page and leaves it alone.
    alerts->answers = { AlertButton::Alternate };
    select(u"About.html"_s);
    ASSERT_FALSE(window->pSomethingChanged());
    // The tag is put straight into the store, past the check in the window, so that the run is the
    // first to meet it.
    DBGlobals::MyDB->SetMetaTag(pageIdOf(u"Home.html"_s), u"$"_s, u"value"_s);
    alerts->shown.clear();
    window->btnApplyAll->click();
    finishRun();
    EXPECT_EQ(site.read(u"Home.html"_s), before);
    ASSERT_FALSE(alerts->shown.isEmpty());
    // The summary names the page and then the reason, so the user can tell which page was passed
    // over.
    EXPECT_TRUE(alerts->shown.last().explanation.contains(u"Home.html: "_s + PageApplier::kInvalidTagName()))
        << alerts->shown.last().explanation.toStdString();
}

// Apply to Entire Site stores and applies the site's code and switch, so typing them is no
// reason to ask; only the shown page's own edits are asked about, and Don't Save drops only those.
TEST_F(WNDMainTest, ApplyToEntireSiteAsksOnlyAboutThePagesOwnEdits)
{
    // A null row selects the site row. An empty answer means that no question may be put, so the
    // same field gives both the reply to queue and the number of questions to expect.
    struct Case
    {
        const char *what;
        const char *row; // nullptr: the site row
        bool editTitle;
        std::optional<AlertButton> answer; // the question's answer; none: no question
    };
    // The order counts. The run writes the stored title, and the check further down expects "Home"
    // until a title has been saved. So Don't Save has to come before Save, and Cancel compares
    // with whatever is stored by then.
    const Case cases[] = {
        { "site row, head code typed", nullptr, false, std::nullopt },
        { "page without edits of its own, head code typed", "About.html", false, std::nullopt },
        { "page with its own edits, Don't Save", "Home.html", true, AlertButton::Alternate },
        { "page with its own edits, Save", "Home.html", true, AlertButton::Action },
        { "page with its own edits, Cancel", "Home.html", true, AlertButton::Cancel },
    };
    const QStringList pages { u"Home.html"_s, u"About.html"_s, u"Blog/Entry.html"_s };
    const qint64 siteId = list->getWebSiteId(1);
    const qint64 homeId = pageIdOf(u"Home.html"_s);
    // The number goes into the texts, so that a value left from an earlier round cannot pass for
    // this one: round 3 uses <!--H3--> and "Edited 3".
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        const QString headCode = u"<!--H%1-->"_s.arg(round);
        const QString title = u"Edited %1"_s.arg(round);
        // The values from before the command are kept for the Cancel case, in which neither the
        // store nor a file may differ from them.
        const QString storedHeadCode = DBGlobals::MyDB->GetHeaderCodeForSite(siteId);
        const QString storedTitle = DBGlobals::MyDB->GetTitle(homeId);
        QHash<QString, QByteArray> before;
        for (const QString &name : pages)
            before.insert(name, site.read(name));
        if (c.row)
            select(QString::fromUtf8(c.row));
        else
            list->SetListIndex(1);
        type(window->vTxtHeadCode, u"x"_s);
        window->vTxtHeadCode->setPlainText(headCode);
        if (c.editTitle)
            editTitle(title);
        ASSERT_TRUE(window->pSomethingChanged());
        alerts->shown.clear();
        alerts->answers.clear();
        if (c.answer)
            alerts->answers = { *c.answer };

        window->vApplyToEntireSite->click();
        const auto asked = std::count_if(alerts->shown.begin(), alerts->shown.end(), isSaveQuestion);
        // Counts the questions only. The run's closing message, recorded in the same list, is left
        // out by isSaveQuestion().
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        // Comparing an empty optional with a value gives false, so the cases without a question do
        // not enter this branch.
        if (c.answer == AlertButton::Cancel) {
            EXPECT_FALSE(window->BatchRunning());
            EXPECT_EQ(DBGlobals::MyDB->GetHeaderCodeForSite(siteId), storedHeadCode);
            EXPECT_EQ(DBGlobals::MyDB->GetTitle(homeId), storedTitle);
            for (const QString &name : pages)
                EXPECT_EQ(site.read(name), before.value(name)) << name.toStdString();
            // Cancel keeps both edits in the tabs, the page's title and the site's head code,
            // although the question was about the title alone.
            EXPECT_EQ(window->txtTitle->text(), title);
            EXPECT_EQ(window->vTxtHeadCode->toPlainText(), headCode);
            EXPECT_TRUE(window->pSomethingChanged());
            // Leave the edits, for the next case.
            alerts->answers = { AlertButton::Alternate };
            list->SetListIndex(-1);
            continue;
        }
        ASSERT_TRUE(window->BatchRunning());
        // The edits are settled before the first tick. Whatever the run writes comes from the
        // store and not from the tabs.
        EXPECT_FALSE(window->pSomethingChanged());
        finishRun();
        EXPECT_EQ(alerts->shown.last().message, u"Your changes have been applied."_s);
        EXPECT_EQ(DBGlobals::MyDB->GetHeaderCodeForSite(siteId), headCode);
        for (const QString &name : pages)
            EXPECT_TRUE(site.read(name).contains(headCode.toUtf8())) << name.toStdString();
        const bool saved = c.answer == AlertButton::Action;
        // Without the edit the page keeps its own title, which the run stores.
        EXPECT_EQ(DBGlobals::MyDB->GetTitle(homeId), saved ? title : u"Home"_s);
        // Compared with the flag in both directions: after Save the title has to be in the file,
        // after Don't Save it must not be.
        EXPECT_EQ(site.read(u"Home.html"_s).contains("<title>" + title.toUtf8() + "</title>"), saved);
        EXPECT_FALSE(window->pSomethingChanged());
    }
}

// A run that could not update every page says so first, above the pages it could not update.
TEST_F(WNDMainTest, ReApplyWithFailedPagesSaysNotEveryPageWasUpdated)
{
    // The run starts with a readable page and the file is emptied after that, so the fault is met
    // by a tick and not by a check before the start.
    select(u"Home.html"_s);
    window->btnApplyAll->click();
    ASSERT_TRUE(window->BatchRunning());
    site.write(u"Home.html"_s, QByteArray()); // an empty file cannot be read as a page
    alerts->shown.clear();
    finishRun();
    // The failure must be part of the one closing message. An alert for each failed page would
    // show up here as a larger count.
    ASSERT_EQ(alerts->shown.size(), 1);
    const AlertRequest &summary = alerts->shown[0];
    EXPECT_EQ(summary.message, ReapplyBatch::kNotEveryPageUpdated());
    EXPECT_NE(summary.message, u"Your changes have been applied."_s);
    EXPECT_FALSE(summary.explanation.contains(u"has been updated"_s)) << summary.explanation.toStdString();
    // Here the page is listed together with its reason, and the next line looks for the page's
    // name followed by a colon.
    EXPECT_TRUE(summary.explanation.contains(ReapplyBatch::kPagesFailed())) << summary.explanation.toStdString();
    EXPECT_TRUE(summary.explanation.contains(u"Home.html: "_s)) << summary.explanation.toStdString();
    // The caution icon sets this summary apart from a run in which every page could be handled,
    // which closes with a note.
    EXPECT_EQ(summary.icon, AlertIcon::Caution);
}

// The site folder vanishing mid-run stops the run and says the folder is gone, not that pages failed.
TEST_F(WNDMainTest, ReApplyWhoseSiteFolderVanishesSaysTheFolderIsGone)
{
    select(u"Home.html"_s);
    window->btnApplyAll->click();
    ASSERT_TRUE(window->BatchRunning());
    // The folder goes after the start, so the check that refuses to begin a run has already passed
    // and the tick itself has to notice.
    ASSERT_TRUE(QDir(site.path()).removeRecursively());
    alerts->shown.clear();
    window->TMRApplyTags_Action();
    EXPECT_FALSE(window->BatchRunning()); // the first tick after stops it
    ASSERT_EQ(alerts->shown.size(), 1);
    const AlertRequest &summary = alerts->shown[0];
    EXPECT_EQ(summary.message, ReapplyBatch::kFolderGone());
    EXPECT_TRUE(summary.explanation.startsWith(ReapplyBatch::kFolderGoneExpl())) << summary.explanation.toStdString();
    // With the folder gone no page could be read, but a list of failed pages would hide the one
    // real cause.
    EXPECT_FALSE(summary.explanation.contains(ReapplyBatch::kPagesFailed())) << summary.explanation.toStdString();
    EXPECT_FALSE(summary.explanation.contains(u"has been updated"_s)) << summary.explanation.toStdString();
    EXPECT_EQ(summary.icon, AlertIcon::Caution);
}

// The closing message counts the pages written, whichever command ran: a page that held what the
// run makes already is counted apart, a file with no place for the site's code is counted apart
// and named, and a run that wrote nothing is no failure.
TEST_F(WNDMainTest, TheRunsSummaryCountsOnlyThePagesWritten)
{
    const QString verification = u"google5f2c1a0b9e8d7c6a.html"_s;
    site.write(verification, kVerificationFile);
    const QStringList files { u"Home.html"_s, u"About.html"_s, u"Blog/Entry.html"_s, verification };
    // This is the expected end of each summary below: one page that can take none of the site's
    // code, and under it the file's name with the reason.
    const QString named = u"\nPages with no place for any of the site's code: 1.\n"_s +
        ReapplyBatch::kPagesWithoutCodePlace() + u"\n"_s + verification + u": "_s +
        PageApplier::kNoPlaceForFooterCode();
    // The program's texts hold the message and the explanation with a blank line between them,
    // while an alert records the two apart. The lambda returns what follows the first blank line,
    // so "Done.\n\nAll pages." gives "All pages.".
    const auto explanationOf = [](const QString &text) { return text.mid(text.indexOf(u"\n\n"_s) + 2); };
    const auto identities = [&] { return identitiesOf(site, files); };

    // Footer code typed, then Apply to Entire Site: every page takes it.
    select(u"Home.html"_s);
    type(window->vtxtAnalytics, u"x"_s);
    window->vtxtAnalytics->setPlainText(u"<script>foot()</script>"_s);
    alerts->shown.clear();
    window->vApplyToEntireSite->click();
    ASSERT_TRUE(window->BatchRunning());
    finishRun();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Your changes have been applied."_s);
    // Four files are in the site and 3 are updated; the verification file is the one counted
    // apart.
    EXPECT_EQ(alerts->shown[0].explanation,
              explanationOf(mLocalization::kChangesHaveBeenAppliedToSite()) + u"\n\nPages updated: 3."_s + named);
    EXPECT_EQ(alerts->shown[0].icon, AlertIcon::Note);

    // Either command once more, with nothing published since: no file is written.
    struct Case
    {
        const char *what;
        QPushButton *button;
    };
    const Case cases[] = {
        { "Re-apply Saved Tags", window->btnApplyAll },
        { "Apply to Entire Site", window->vApplyToEntireSite },
    };
    for (const Case &c : cases) {
        // The same check runs for both commands, since a page that already holds the result must
        // not be rewritten by either of them.
        SCOPED_TRACE(c.what);
        for (const QString &name : files)
            ageFile(site.file(name));
        // The snapshot is taken after the files have been aged. Taken before, the ageing itself
        // would look like a write of the run.
        const QHash<QString, FileIdentity> before = identities();
        select(u"Home.html"_s);
        alerts->shown.clear();
        c.button->click();
        ASSERT_TRUE(window->BatchRunning());
        finishRun();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, u"Your changes have been applied."_s);
        // The same three pages move from one count to the other: 0 updated and 3 up to date. The
        // verification file is still named, because it has no place for the code however often the
        // run is repeated.
        EXPECT_EQ(alerts->shown[0].explanation,
                  explanationOf(ReapplyBatch::kSiteAlreadyUpToDate()) +
                      u"\n\nPages updated: 0.\nPages already up to date: 3."_s + named);
        EXPECT_EQ(alerts->shown[0].icon, AlertIcon::Note);
        // The message alone could be wrong, so the files are compared too: none may have been
        // written.
        EXPECT_EQ(identities(), before);
    }
}

// A site whose every page has a "</head>" but no "</body>": the run after the one that put the head
// code in counts each page as up to date, whichever command ran, and does not say that no page
// took the changes.
TEST_F(WNDMainTest, PagesHoldingTheCodeTheyHaveRoomForAreUpToDate)
{
    const QStringList files { u"Home.html"_s, u"About.html"_s, u"Blog/Entry.html"_s };
    // The pages have a closing head tag and no closing body tag. The head code finds its place and
    // the footer code does not.
    for (const QString &name : files)
        site.write(name, "<html><head><title>" + name.toUtf8() + "</title></head><body><p>Open</p></html>\n");
    const auto explanationOf = [](const QString &text) { return text.mid(text.indexOf(u"\n\n"_s) + 2); };
    const QString foot = PageApplier::kNoPlaceForFooterCode();
    // The pages are named in the order About, Blog/Entry, Home, which differs from the order of
    // the list above. The line that counts pages with no place for any of the code is absent here,
    // because each page can take the head code.
    const QString named = u"\n"_s + ReapplyBatch::kPagesWithoutCodePlace() + u"\nAbout.html: "_s + foot +
        u"\nBlog/Entry.html: "_s + foot + u"\nHome.html: "_s + foot;

    select(u"Home.html"_s);
    type(window->vTxtHeadCode, u"x"_s);
    // Both fields are set, though a key is typed only into the first. The footer code has to be
    // stored as well, or the run would have no reason to name the pages.
    window->vTxtHeadCode->setPlainText(u"<script>head()</script>"_s);
    window->vtxtAnalytics->setPlainText(u"<script>foot()</script>"_s);
    alerts->shown.clear();
    window->vApplyToEntireSite->click();
    ASSERT_TRUE(window->BatchRunning());
    finishRun();
    ASSERT_EQ(alerts->shown.size(), 1);
    // A page counts as updated once part of the code has gone in, so the three pages are both
    // counted as updated and named for the footer.
    EXPECT_EQ(alerts->shown[0].explanation,
              explanationOf(mLocalization::kChangesHaveBeenAppliedToSite()) + u"\n\nPages updated: 3."_s + named);
    for (const QString &name : files)
        EXPECT_TRUE(site.read(name).contains("<!--head_code_set--><script>head()</script>")) << name.toStdString();

    // After the first run each page holds what it has room for. A second run must see that as
    // finished, and not as three pages that refused the code.
    for (const auto &[what, button] : { std::pair { "Re-apply Saved Tags", window->btnApplyAll },
                                        std::pair { "Apply to Entire Site", window->vApplyToEntireSite } }) {
        SCOPED_TRACE(what);
        for (const QString &name : files)
            ageFile(site.file(name));
        const QHash<QString, FileIdentity> before = identitiesOf(site, files);
        select(u"Home.html"_s);
        alerts->shown.clear();
        button->click();
        ASSERT_TRUE(window->BatchRunning());
        finishRun();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, u"Your changes have been applied."_s);
        EXPECT_EQ(alerts->shown[0].explanation,
                  explanationOf(ReapplyBatch::kSiteAlreadyUpToDate()) +
                      u"\n\nPages updated: 0.\nPages already up to date: 3."_s + named);
        EXPECT_EQ(alerts->shown[0].icon, AlertIcon::Note);
        EXPECT_EQ(identitiesOf(site, files), before);
    }
}

// A run stopped half way and started again counts the pages the stopped run wrote as up to date
// and the rest as updated: together, every page of the site.
TEST_F(WNDMainTest, ARunResumedAfterAStopAddsUpToTheSite)
{
    // Three pages from the fixture and twelve more make 15, enough for one tick to leave some of
    // them unwritten.
    QStringList files { u"Home.html"_s, u"About.html"_s, u"Blog/Entry.html"_s };
    for (int i = 0; i < 12; ++i) {
        files.append(u"Page%1.html"_s.arg(i, 2, 10, QChar(u'0')));
        site.write(files.last(), iwebPage("P"));
    }
    // The footer code goes into the store and not through the tabs, so no edit is pending and the
    // run starts without a question.
    DBGlobals::MyDB->SetAnalyticsCode(list->getWebSiteId(1), u"<script>foot()</script>"_s);
    ASSERT_TRUE(DBGlobals::MyDB->CommitDB());
    const auto identities = [&] { return identitiesOf(site, files); };
    for (const QString &name : files)
        ageFile(site.file(name));
    const QHash<QString, FileIdentity> published = identities();

    select(u"Home.html"_s);
    window->btnApplyAll->click();
    ASSERT_TRUE(window->BatchRunning());
    // A single tick writes some of the pages. The assertions further down demand more than none
    // and fewer than all, or the test would say nothing about a resumed run.
    window->TMRApplyTags_Action();
    ASSERT_TRUE(window->BatchRunning());
    // Cancel takes effect at the next tick, which finishRun() supplies.
    WNDApplyAll::Existing()->PushButton1->click();
    alerts->shown.clear();
    finishRun();
    EXPECT_TRUE(alerts->shown.isEmpty()); // a stopped run says nothing
    const QHash<QString, FileIdentity> stopped = identities();
    int caught = 0;
    // A comparison adds 0 or 1, so the sum is the number of files that the stopped run has
    // written.
    for (const QString &name : files)
        caught += stopped.value(name) != published.value(name);
    ASSERT_GT(caught, 0);
    ASSERT_LT(caught, files.size());

    window->btnApplyAll->click();
    ASSERT_TRUE(window->BatchRunning());
    finishRun();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Your changes have been applied."_s);
    // The two runs together must cover the site. If the first wrote 10 of the 15 files, the second
    // has to report 5 updated and 10 already up to date.
    const int rest = int(files.size()) - caught;
    EXPECT_TRUE(alerts->shown[0].explanation.endsWith(
        u"\n\nPages updated: %1.\nPages already up to date: %2."_s.arg(rest).arg(caught)))
        << alerts->shown[0].explanation.toStdString();
    const QHash<QString, FileIdentity> resumed = identities();
    int written = 0;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        // Measured against the state after the stop, so a page written by the first run and left
        // alone by the second adds nothing.
        written += resumed.value(name) != stopped.value(name);
        EXPECT_TRUE(site.read(name).contains("<!--code_set--><script>foot()</script><!--/code_set--></body>"));
    }
    // The reported number is checked against the files themselves: as many have changed as the
    // message says.
    EXPECT_EQ(written, rest);
}

// After a run only the site's first level is listed: nothing stays selected after a finished
// run; the site row stays selected after a cancelled one.
TEST_F(WNDMainTest, ReApplyListsTheSiteFirstLevelAgain)
{
    // The finished round comes first and leaves nothing selected, so the cancelled round also
    // shows that the list can be used again after a run.
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        select(u"Blog"_s);
        list->SetExpanded(list->ListIndex(), true);
        select(u"Entry.html"_s);
        window->btnApplyAll->click();
        ASSERT_TRUE(window->BatchRunning());
        if (cancel)
            WNDApplyAll::Existing()->PushButton1->click();
        finishRun();
        // The folder was open before the run, so finding no row for its page proves that the site
        // was listed again from its first level.
        EXPECT_EQ(rowNamed(u"Entry.html"_s), -1);
        ASSERT_GT(rowNamed(u"Blog"_s), 1);
        EXPECT_FALSE(list->Expanded(rowNamed(u"Blog"_s)));
        EXPECT_TRUE(list->Expanded(1));
        EXPECT_EQ(list->ListIndex(), cancel ? 1 : -1);
        // The site's fields are on only while a row of the site is selected, so they follow the
        // selection: on after a cancel, off after a finished run.
        EXPECT_EQ(window->vTxtHeadCode->isEnabled(), cancel);
        EXPECT_FALSE(window->pSomethingChanged());
    }
}

// The pending edit belongs to the site row, which the command is about to remove. The question
// must therefore come first, also when the site is collapsed and has no page rows.
TEST_F(WNDMainTest, DeleteWebSiteOnACollapsedSiteRowAsksFirst)
{
    list->SetListIndex(1);
    list->SetExpanded(1, false);
    ASSERT_EQ(list->ListIndex(), 1);
    type(window->vtxtAnalytics, u"x"_s);
    window->vtxtAnalytics->setPlainText(u"<p>site edit</p>"_s);
    ASSERT_TRUE(window->pSomethingChanged());

    alerts->answers = { AlertButton::Cancel };
    window->DeleteWebSite();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, siteQuestion());
    // Two rows, the header and the collapsed site: Cancel has removed nothing.
    EXPECT_EQ(list->ListCount(), 2);
    EXPECT_TRUE(window->pSomethingChanged());

    // The id is read while the site still has its row, because the store is asked for it after the
    // row has gone.
    const qint64 siteId = list->getWebSiteId(1);
    alerts->answers = { AlertButton::Action };
    window->DeleteWebSite();
    // The second question, and nothing after it: the site leaves the list, so there is no word of
    // putting its settings into its pages later.
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_TRUE(isSaveQuestion(alerts->shown[1]));
    EXPECT_FALSE(alerts->shown[1].explanation.contains(u"Apply to Entire Site"_s))
        << alerts->shown[1].explanation.toStdString();
    EXPECT_EQ(list->ListCount(), 1); // the header alone
    // Removing the site from the list leaves its stored values in place, the one just saved
    // included.
    EXPECT_EQ(DBGlobals::MyDB->GetAnalyticsForSite(siteId), u"<p>site edit</p>"_s);
    EXPECT_FALSE(window->pSomethingChanged());
}

// With no row there is no site to own a change, so neither the controls nor their handler may mark
// the window.
TEST_F(WNDMainTest, NothingSelectedLeavesTheSiteControlsOff)
{
    list->SetListIndex(-1);
    EXPECT_FALSE(window->vchkConvertTextBoxHTML->isEnabled());
    EXPECT_FALSE(window->PBSelectFavicon->isEnabled());
    // click() on a disabled button does nothing in Qt. The handler is therefore also called
    // directly, to show that it too ignores a change when nothing is selected.
    window->vchkConvertTextBoxHTML->click();
    window->OptionChanged();
    EXPECT_FALSE(window->pSomethingChanged());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->btnRevert->isEnabled());
    EXPECT_FALSE(window->btnApply->isEnabled());
}

// File > Quit puts the question once; Cancel keeps the program and the edits.
TEST_F(WNDMainTest, FileQuitAsksOnce)
{
    select(u"Home.html"_s);
    editTitle(u"Unsaved"_s);
    // Two answers are queued so that a second question, if it came, would also be answered with
    // Cancel and would show up in the count.
    alerts->answers = { AlertButton::Cancel, AlertButton::Cancel };
    QAction *quit = MenuBar1::Instance()->FindItem(u"FileQuit"_s);
    ASSERT_NE(quit, nullptr);
    // Inside the event loop, as a chosen menu item runs; the loop ends by itself after.
    QTimer::singleShot(0, quit, [quit] {
        quit->trigger();
        QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); });
    });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    // The result 0 comes from the timer set after the menu item has run; the limit of ten seconds
    // would give 1.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    int questions = 0;
    for (const AlertRequest &shown : alerts->shown)
        questions += isSaveQuestion(shown) ? 1 : 0;
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->pSomethingChanged());
}

// A label with automatic format may take a text with angle brackets for markup and hide the tags.
// Labels that name tags must therefore be set to plain text.
TEST_F(WNDMainTest, LabelsShowAngleBracketsAsText)
{
    int withBrackets = 0;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->text().contains(u'<'))
            continue;
        ++withBrackets;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    // Makes sure the loop has checked something, since without labels of this kind it would pass
    // unnoticed.
    EXPECT_GE(withBrackets, 2);
    // A page title with markup in it is text too.
    site.write(u"Tagged.html"_s, iwebPage("A &lt;b&gt;bold&lt;/b&gt; title"));
    list->SetExpanded(1, false);
    list->SetExpanded(1, true);
    select(u"Tagged.html"_s);
    EXPECT_EQ(window->txtOriginalTitle->textFormat(), Qt::PlainText);
}

// Site and folder rows show their triangle at every depth; a click on it, Left and Right open and
// close the row, and the row stays selected.
TEST_F(WNDMainTest, FolderRowsShowTheirTriangleAndOpenAndClose)
{
    // With no row selected the rows are drawn without the selection's colour, which would
    // otherwise differ from the expected background.
    list->SetListIndex(-1);
    window->resize(900, 620);
    QCoreApplication::processEvents();
    const int rowHeight = list->DefaultRowHeight();
    // Each triangle sits in the row's first 16 pixels after its indent of 16 pixels a level, drawn
    // whole over the row's background: nothing of the row's icon covers it.
    const auto triangleBox = [&](int row, int depth) {
        // The box is 12 by 12 pixels, 2 pixels in from the indent and centred in the row's height.
        // With rows 20 high, row 3 at depth 1 gives x = 16 + 2 = 18 and y = 60 + 4 = 64. This
        // holds as long as the list is not scrolled.
        return QRect(depth * 16 + 2, row * rowHeight + (rowHeight - 12) / 2, 12, 12);
    };
    const auto expectTriangle = [&](int row, int depth) {
        SCOPED_TRACE(list->Cell(row, 0).toStdString());
        // The expected picture is built from the same artwork the list uses, over the row's
        // background colour. Both pictures are in RGB32, so comparing them compares the pixels
        // alone.
        QImage expected(12, 12, QImage::Format_RGB32);
        expected.fill(QColor(200, 208, 216));
        {
            QPainter painter(&expected);
            painter.drawPixmap(0, 0, ListboxArtwork::Disclosure(list->Expanded(row), false, 1.0));
        }
        // The whole viewport is drawn and the box cut out of it, so anything painted over the
        // triangle, such as the row's icon, makes the pictures differ.
        const QImage shot =
            list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(triangleBox(row, depth));
        EXPECT_EQ(shot, expected);
    };
    const auto triangleAt = [&](int row, int depth) { return triangleBox(row, depth).center(); };
    const int blog = rowNamed(u"Blog"_s);
    ASSERT_GT(blog, 1);
    expectTriangle(1, 0);
    expectTriangle(blog, 1);

    ListInput::click(list->viewport(), triangleAt(blog, 1));
    EXPECT_TRUE(list->Expanded(blog));
    EXPECT_GE(rowNamed(u"Entry.html"_s), 0);
    // Checked again after the click, because the triangle of an open row is another picture than
    // that of a closed one.
    expectTriangle(blog, 1);
    ListInput::click(list->viewport(), triangleAt(blog, 1));
    EXPECT_FALSE(list->Expanded(blog));
    EXPECT_LT(rowNamed(u"Entry.html"_s), 0);

    select(u"Blog"_s);
    list->setFocus();
    // Right opens the row and Left closes it. The selection has to stay on the folder, or the next
    // key would act on another row.
    ListInput::key(list, Qt::Key_Right);
    EXPECT_TRUE(list->Expanded(blog));
    ListInput::key(list, Qt::Key_Left);
    EXPECT_FALSE(list->Expanded(blog));
    EXPECT_EQ(list->ListIndex(), blog);
    ListInput::key(list, Qt::Key_Right);
    EXPECT_TRUE(list->Expanded(blog));
}

TEST_F(WNDMainTest, ImagePreviewFindsPicturesAboveThePageFolder)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QDir().mkpath(site.file(u"Media"_s));
    ASSERT_TRUE(picture.save(site.file(u"Media/p.jpg"_s)));
    // The address is relative to the page's folder: from Blog, "../Media/p.jpg" leads up to the
    // site and down into Media. Resolved from the site folder it would point outside the site.
    site.write(u"Blog/Entry.html"_s,
               "<html><head><title>Entry</title></head><body><img src=\"../Media/p.jpg\" alt=\"\" /></body></html>");
    select(u"Blog"_s);
    list->SetExpanded(list->ListIndex(), true);
    select(u"Entry.html"_s);
    ASSERT_EQ(window->LSTImages->ListCount(), 1);
    window->LSTImages->SetListIndex(0);
    EXPECT_FALSE(window->ImagePreview().isNull());
    // The preview keeps the picture's own size of 40 by 30, so it is not some placeholder image.
    EXPECT_EQ(window->ImagePreview().size(), QSize(40, 30));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// The row of a source whose images hold different texts shows the first one; applying the page
// with the row as it was shown keeps each image's text, and a text the user types into the row
// goes into every image of the source.
TEST_F(WNDMainTest, AnImageRowSetsItsSourceOnlyOnceTheUserChangesIt)
{
    // One picture is used twice, once with a text and once with an empty one. The image list has
    // one row for each source, so these two share a row.
    site.write(u"About.html"_s,
               "<html><head><title>About</title></head><body>"
               "<a href=\"/\"><img src=\"logo.png\" alt=\"Acme home\"></a>"
               "<footer><img src=\"logo.png\" alt=\"\"></footer></body></html>");
    select(u"About.html"_s);
    ASSERT_EQ(window->LSTImages->ListCount(), 1);
    EXPECT_EQ(window->LSTImages->Cell(0, 1), u"Acme home"_s);
    EXPECT_FALSE(window->pSomethingChanged());
    editTitle(u"Logos"_s);
    window->btnApply->click();
    QByteArray written = site.read(u"About.html"_s);
    EXPECT_TRUE(written.contains("<title>Logos</title>"));
    // Apply writes the title but must not spread the row's text, so the second image keeps its
    // empty one.
    EXPECT_TRUE(written.contains("<img src=\"logo.png\" alt=\"Acme home\"></a><footer><img src=\"logo.png\" alt=\"\">"))
        << written.toStdString();

    // SetCell() changes the cell as the program would, and onCellAction() reports it as the user's
    // doing. Only both together make an edit.
    window->LSTImages->SetCell(0, 1, u"Acme"_s);
    window->LSTImages->onCellAction(0, 1);
    EXPECT_TRUE(window->pSomethingChanged());
    window->btnApply->click();
    written = site.read(u"About.html"_s);
    // From now on the row speaks for the source, and both images get the typed text.
    EXPECT_EQ(written.count("<img src=\"logo.png\" alt=\"Acme\">"), 2) << written.toStdString();
    // Once applied, the row is the user's whatever it holds, the first image's old text included.
    window->LSTImages->SetCell(0, 1, u"Acme home"_s);
    window->LSTImages->onCellAction(0, 1);
    window->btnApply->click();
    written = site.read(u"About.html"_s);
    EXPECT_EQ(written.count("<img src=\"logo.png\" alt=\"Acme home\">"), 2) << written.toStdString();
}

TEST_F(WNDMainTest, ImagePreviewShowsOnlyRegularFilesInsideTheSite)
{
    // A pipe would block the window for ever; a device never ends; a link may lead out of the site.
    TempFolder outside;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(outside.file(u"away.png"_s)));
    // mkfifo() is a system call and takes the path as bytes in the file system's encoding, not as
    // a QString.
    const QByteArray fifo = QFile::encodeName(site.file(u"pipe.jpg"_s));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, site.file(u"zero.jpg"_s)));
    ASSERT_TRUE(QFile::link(outside.file(u"away.png"_s), site.file(u"away.png"_s)));
    ASSERT_TRUE(QDir().mkpath(site.file(u"folder.jpg"_s)));
    // Four names that look like pictures: a pipe, a link to a device, a link to a picture outside
    // the site, and a folder. The third would load if only the file's content were checked.
    const QStringList sources = { u"pipe.jpg"_s, u"zero.jpg"_s, u"away.png"_s, u"folder.jpg"_s };
    QByteArray body;
    for (const QString &source : sources)
        body += "<img src=\"" + source.toUtf8() + "\" alt=\"\" />";
    site.write(u"About.html"_s, "<html><head><title>About</title></head><body>" + body + "</body></html>");
    select(u"About.html"_s);
    ASSERT_EQ(window->LSTImages->ListCount(), sources.size());
    for (int row = 0; row < sources.size(); ++row) {
        SCOPED_TRACE(window->LSTImages->Cell(row, 0).toStdString());
        // Opening a pipe that has no writer may block without end, and reading the device does not
        // finish. The selection therefore runs in a child with a limit of 30 seconds, and a
        // missing result means that it did not come back.
        const auto code = RunInBoundedChild(
            [&] {
                window->LSTImages->SetListIndex(row);
                // The child reports 0 only if there is no preview and no alert, since a picture
                // that cannot be shown is passed over without a word.
                return window->ImagePreview().isNull() && alerts->shown.isEmpty() ? 0 : 1;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value()) << "selecting the row did not end";
        EXPECT_EQ(*code, 0);
    }
}

TEST_F(WNDMainTest, OnAScreenTooSmallTheTabsGiveWay)
{
    // 1600 by 1000 pixels at twice the scale leave 800 by 500 points, less a desktop panel.
    const QRect available(0, 0, 800, 470);
    window->FitToScreen(available);
    EXPECT_LE(window->minimumWidth(), available.width());
    EXPECT_LE(window->minimumHeight(), available.height());
    // The window is made as small as it allows, the tightest case for the controls checked below.
    window->resize(window->minimumSize());
    QCoreApplication::processEvents();
    window->centralWidget()->layout()->activate();
    const QRect inside = window->rect();
    for (QWidget *control :
         std::initializer_list<QWidget *> { window->TabPanel1, window->btnApplyAll, window->btnRevert, window->btnApply,
                                            window->Canvas1, window->LinkText1, window->LSTWebSites }) {
        SCOPED_TRACE(control->metaObject()->className());
        // The control's corner is translated to the window's coordinates, as the controls have
        // different parents.
        const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
        EXPECT_TRUE(inside.contains(place));
        // Never squeezed below what it needs: whatever does not fit scrolls inside the tabs.
        EXPECT_GE(control->height(), control->minimumSizeHint().height());
    }
    // The tab panel must end above the row of buttons, so it is the panel that gives up height and
    // does not cover Apply.
    EXPECT_LE(window->TabPanel1->geometry().bottom(), window->btnApply->geometry().top());
}

// The tabs hold different controls, so the order is checked once for each tab with that tab in
// front.
TEST_F(WNDMainTest, TabReachesEveryControlInReadingOrder)
{
    select(u"Home.html"_s);
    for (int tab = 0; tab < window->TabPanel1->count(); ++tab) {
        SCOPED_TRACE(window->TabPanel1->tabText(tab).toStdString());
        window->TabPanel1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        // The reading order is judged by where the controls are, so the layout has to be up to
        // date before they are measured.
        window->centralWidget()->layout()->activate();
        TabChain::ExpectReadingOrder(window, TabChain::Controls(window, TabChain::ProgramControls(window)));
    }
}

// The list and the bar below it share one column. Dragging the bar's handle must change both
// widths together and leave no gap between them.
TEST_F(WNDMainTest, LeftColumnIsFlushAndMovesAsOne)
{
    QCoreApplication::processEvents();
    QWidget *column = list->parentWidget();
    const auto check = [&](int width) {
        column->layout()->activate();
        EXPECT_EQ(column->width(), width);
        EXPECT_EQ(list->geometry(), QRect(0, 0, width, list->height()));
        EXPECT_EQ(window->ActionBar1->geometry(), QRect(0, list->height(), width, window->ActionBar1->height()));
        EXPECT_EQ(list->height() + window->ActionBar1->height(), column->height());
    };
    // The column starts at 193. A drag of -500 would give -307 and is held at 150; a drag of 500
    // from there would give 650 and is held at 300.
    check(193);
    window->ActionBar1->onControlsResized(-500);
    check(150);
    window->ActionBar1->onControlsResized(500);
    check(300);
}

TEST_F(WNDMainTest, WindowMenuMinimizesAndZooms)
{
    // The same command is sent twice, because Zoom is a switch: the first call maximizes the
    // window and the second brings it back.
    EXPECT_TRUE(MenuHandlers::Dispatch(u"WindowZoom"_s, window));
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_TRUE(MenuHandlers::Dispatch(u"WindowZoom"_s, window));
    EXPECT_FALSE(window->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_TRUE(MenuHandlers::Dispatch(u"WindowMinimize"_s, window));
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMinimized));
    // The window is taken out of its minimized state before TearDown() deletes it.
    window->showNormal();
}

TEST_F(WNDMainTest, PublishAsksAboutEditsNotYetApplied)
{
    select(u"Home.html"_s);
    editTitle(u"Unsent title"_s);
    ASSERT_TRUE(window->pSomethingChanged());

    // Cancel: nothing is published and the edit stays.
    alerts->answers = { AlertButton::Cancel };
    window->TLBMainWindow1_Action(u"Publish"_s);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, pageQuestion(u"Home.html"_s));
    // The publish window may not exist at all, or may exist without being shown; both mean that
    // nothing was opened.
    EXPECT_TRUE(!WNDFinished::Existing() || !WNDFinished::Existing()->isVisible());
    EXPECT_TRUE(window->pSomethingChanged());
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("Unsent title"));

    // Save: the page is written before the publish window opens.
    alerts->shown.clear();
    alerts->answers = { AlertButton::Action };
    window->TLBMainWindow1_Action(u"Publish"_s);
    // The file is read after the command returns, and by then it must hold the edit, because
    // publishing takes the pages from the folder.
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Unsent title</title>"));
    ASSERT_TRUE(WNDFinished::Existing());
    EXPECT_TRUE(WNDFinished::Existing()->isVisible());
    WNDFinished::Existing()->close();

    // Don't Save: the edit is dropped from the tabs too, not only from the window's mark.
    const QByteArray stored = site.read(u"Home.html"_s);
    editTitle(u"Dropped title"_s);
    ASSERT_TRUE(window->pSomethingChanged());
    alerts->shown.clear();
    alerts->answers = { AlertButton::Alternate };
    window->TLBMainWindow1_Action(u"Publish"_s);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(window->txtTitle->GetText(), u"Unsent title"_s);
    EXPECT_FALSE(window->pSomethingChanged());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(site.read(u"Home.html"_s), stored);
    ASSERT_TRUE(WNDFinished::Existing());
    WNDFinished::Existing()->close();
}

// The refusal of a page that a filter excludes sends the user to a menu item that is there.
TEST_F(WNDMainTest, RefusalOfAnExcludedPageNamesThePreferencesItemOfTheMenuBar)
{
    QAction *preferences = MenuBar1::Instance()->FindItem(u"HelpPreferences"_s);
    QMenu *help = MenuBar1::Instance()->FindMenu(u"HelpMenu"_s);
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(help);
    ASSERT_TRUE(help->actions().contains(preferences));
    // The ampersands mark the keyboard letters in Qt menus and do not belong to the visible text.
    // A menu "&Help" with an item "&Settings" would give "Help > Settings".
    const QString path = help->title().remove(u'&') + u" > "_s + preferences->text().remove(u'&');
    EXPECT_TRUE(PageApplier::kCannotOptimizeExpl().contains(path)) << PageApplier::kCannotOptimizeExpl().toStdString();
}

// The question names what the pending edits belong to, wherever it is asked; a Save of the site
// settings either puts them into every page (the commands that run over the site) or says plainly
// that the other pages do not have them yet.
TEST_F(WNDMainTest, SaveQuestionNamesThePendingEditsOnEveryPath)
{
    // What is pending: the page's title, the site's footer code typed with the site row or a page
    // selected, or title and code together. The names below are picked by the enumerator's value
    // and must keep this order.
    enum class Pending { Page, SiteOnSiteRow, SiteOnPage, Both };
    const char *pendingNames[] = { "page's title", "site code on the site row", "site code on a page", "both" };
    const QString both =
        u"Do you want to save your changes to the web page \"Home.html\" and to the site settings of \"%1\"?"_s.arg(
            QDir(site.path()).dirName());
    const qint64 siteId = list->getWebSiteId(1);
    int round = 0;
    // Four commands and four kinds of edit make sixteen rounds. Each round ends with nothing
    // pending, so the next one starts from stored values.
    for (const Place place : { Place::Switch, Place::Close, Place::ApplyToEntireSite, Place::ReapplySavedTags }) {
        for (const Pending pending : { Pending::Page, Pending::SiteOnSiteRow, Pending::SiteOnPage, Pending::Both }) {
            SCOPED_TRACE(placeName(place) + ", " + pendingNames[int(pending)]);
            ++round;
            // The round's number is in both texts, so a footer or title left in a file by an
            // earlier round does not satisfy the checks.
            const QString footer = u"<!--F%1-->"_s.arg(round);
            const QString title = u"Title %1"_s.arg(round);
            const bool siteEdit = pending != Pending::Page;
            const bool pageEdit = pending == Pending::Page || pending == Pending::Both;
            const bool runs = place == Place::ApplyToEntireSite || place == Place::ReapplySavedTags;
            // The close command leaves the window hidden, so it is shown again before the next row
            // is selected.
            window->show();
            if (pending == Pending::SiteOnSiteRow)
                list->SetListIndex(1);
            else
                select(u"Home.html"_s);
            if (siteEdit) {
                type(window->vtxtAnalytics, u"x"_s);
                window->vtxtAnalytics->setPlainText(footer);
            }
            if (pageEdit)
                editTitle(title);
            ASSERT_TRUE(window->pSomethingChanged());
            alerts->shown.clear();
            alerts->answers = { AlertButton::Action };

            leaveBy(place);

            const QList<AlertRequest> questions = questionsShown();
            // Apply to Entire Site stores and applies the site's code itself.
            const bool asked = place != Place::ApplyToEntireSite || pageEdit;
            ASSERT_EQ(questions.size(), asked ? 1 : 0);
            if (asked) {
                // Apply to Entire Site asks about the page alone, even when both kinds are
                // pending. The other commands name what is there: with a title and a footer the
                // question names page and site, with a footer alone it names the site.
                const QString expected = place == Place::ApplyToEntireSite || !siteEdit ? pageQuestion(u"Home.html"_s)
                    : pageEdit                                                          ? both
                                                                                        : siteQuestion();
                EXPECT_EQ(questions[0].message, expected);
                // The hint belongs to the commands that do not run over the site. After the other
                // two the code is in the pages anyway, and the hint would be wrong.
                EXPECT_EQ(questions[0].explanation.contains(u"only when you click Apply to Entire Site"_s),
                          siteEdit && !runs)
                    << questions[0].explanation.toStdString();
            }
            if (siteEdit) {
                EXPECT_EQ(DBGlobals::MyDB->GetAnalyticsForSite(siteId), footer);
                // About.html is not the page being edited, so it has the footer only if a run has
                // passed over it.
                EXPECT_EQ(site.read(u"About.html"_s).contains(footer.toUtf8()), runs);
                // Home.html gets the footer from a run, or from being the shown page when Save
                // wrote it. With the site row selected there was no page to write.
                EXPECT_EQ(site.read(u"Home.html"_s).contains(footer.toUtf8()),
                          runs || pending != Pending::SiteOnSiteRow);
                if (!runs) {
                    // Never left to believe the code is in every page.
                    const AlertRequest &told = alerts->shown.last();
                    // The hint may stand in the message or in the explanation, depending on
                    // whether a page was saved too, so both are searched.
                    EXPECT_TRUE((told.message + told.explanation).contains(u"Apply to Entire Site"_s))
                        << told.message.toStdString();
                    EXPECT_EQ(told.icon, AlertIcon::Note);
                }
            }
            if (pageEdit) {
                EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>" + title.toUtf8() + "</title>"));
                if (!runs) {
                    // When a page was saved the note names it, so the user can see which page has
                    // the change and which do not.
                    EXPECT_TRUE(alerts->shown.last().explanation.contains(u"\"Home.html\""_s))
                        << alerts->shown.last().explanation.toStdString();
                }
            }
            EXPECT_FALSE(window->pSomethingChanged());
            EXPECT_FALSE(window->isWindowModified());
        }
    }
}

// Site code typed on a page that cannot take it is never promised to that page: Save stores it,
// tells that it goes into the pages with Apply to Entire Site, and lets the page go.
TEST_F(WNDMainTest, SiteCodeIsNotPromisedToAPageThatCannotTakeIt)
{
    // There are two reasons why a page cannot take the code: a rule excludes it, or it lacks the
    // closing tag before which the code would go. Head and footer code are tried in both groups.
    struct Case
    {
        const char *what;
        std::optional<int> filter; // the rule's kind; none: no rule
        QString ruleText;
        bool footer; // the footer code is typed, otherwise the head code
        QByteArray page;
    };
    // A page of the usual kind with one closing tag taken out, so nothing else distinguishes it
    // from a page that takes the code.
    QByteArray noBody = iwebPage("Shows");
    noBody.replace("</body>", "");
    QByteArray noHead = iwebPage("Shows");
    noHead.replace("</head>", "");
    const Case cases[] = {
        { "excluded by its file name", FileFilter::FilterFileName, u"Shows.html"_s, true, iwebPage("Shows") },
        { "excluded by its parent folder", FileFilter::FilterParentFolder, u"Shows"_s, false, iwebPage("Shows") },
        { "excluded by its path", FileFilter::FilterFullPath, site.file(u"Shows/Shows.html"_s), true,
          iwebPage("Shows") },
        { "no </body> for the footer code", std::nullopt, QString(), true, noBody },
        { "no </head> for the head code", std::nullopt, QString(), false, noHead },
    };
    const qint64 siteId = list->getWebSiteId(1);
    int round = 0;
    for (const Case &c : cases) {
        // Each case is tried with the five commands, which makes 25 rounds. Neither the reason nor
        // the command may change what the user is told about this page.
        for (const Place place :
             { Place::Switch, Place::Close, Place::Publish, Place::ApplyToEntireSite, Place::ReapplySavedTags }) {
            SCOPED_TRACE(std::string(c.what) + ", " + placeName(place));
            ++round;
            const bool runs = place == Place::ApplyToEntireSite || place == Place::ReapplySavedTags;
            const QString code = u"<!--C%1-->"_s.arg(round);
            window->show();
            // The page is written and the site listed again in each round, since the round before
            // may have closed the window, changed the page or collapsed the list.
            writeShows(c.page, c.filter, c.ruleText);
            QPlainTextEdit *field = c.footer ? window->vtxtAnalytics : window->vTxtHeadCode;
            type(field, u"x"_s);
            field->setPlainText(code);
            ASSERT_TRUE(window->pSomethingChanged());
            alerts->shown.clear();
            alerts->answers = { AlertButton::Action };

            leaveBy(place);
            // Only the page switch ends on About.html; the other commands leave the selection in
            // states of their own.
            if (place == Place::Switch) {
                EXPECT_EQ(list->Cell(list->ListIndex(), 0), u"About.html"_s);
            }

            const QList<AlertRequest> questions = questionsShown();
            for (const AlertRequest &shown : alerts->shown)
                EXPECT_NE(shown.message, PageApplier::kCannotOptimize());
            // Apply to Entire Site stores and applies the site's code itself.
            ASSERT_EQ(questions.size(), place == Place::ApplyToEntireSite ? 0 : 1);
            if (!questions.isEmpty()) {
                EXPECT_EQ(questions[0].message, siteQuestion());
                EXPECT_FALSE(questions[0].explanation.contains(u"puts the site settings into"_s))
                    << questions[0].explanation.toStdString();
                // The question begins with the "stored only" text when the command does not run
                // over the site. Before a run it must not say so, because the other pages will get
                // the code.
                EXPECT_EQ(questions[0].explanation.startsWith(EditorState::kSiteSettingsStoredOnly()), !runs)
                    << questions[0].explanation.toStdString();
            }
            // The code is read back from the field it was typed for; the other field may still
            // hold a code from an earlier round.
            EXPECT_EQ(c.footer ? DBGlobals::MyDB->GetAnalyticsForSite(siteId)
                               : DBGlobals::MyDB->GetHeaderCodeForSite(siteId),
                      code);
            // The code stays out of this page whichever command ran, while About.html, an ordinary
            // page, has it after a run.
            EXPECT_FALSE(site.read(u"Shows/Shows.html"_s).contains(code.toUtf8()));
            EXPECT_EQ(site.read(u"About.html"_s).contains(code.toUtf8()), runs);
            if (!runs) {
                // Told that the code is stored and goes into the pages with Apply to Entire Site.
                ASSERT_EQ(alerts->shown.size(), 2);
                const AlertRequest &told = alerts->shown[1];
                EXPECT_EQ(told.message,
                          u"The site settings of \"%1\" have been saved."_s.arg(QDir(site.path()).dirName()));
                EXPECT_EQ(told.explanation, EditorState::kSiteSettingsNotInPages());
                EXPECT_EQ(told.icon, AlertIcon::Note);
            }
            EXPECT_FALSE(window->pSomethingChanged());
            EXPECT_FALSE(window->isWindowModified());
        }
    }
}

// The page's own edits on a page that a rule excludes are refused as Apply refuses them, and the
// page stays; the site's code pending with them is stored, and asked about no more.
TEST_F(WNDMainTest, PageEditsOnAnExcludedPageAreStillRefused)
{
    writeShows(iwebPage("Shows"));
    // The row is remembered because the page has to be selected again after the refused save.
    const int showsRow = list->ListIndex();
    const QByteArray before = site.read(u"Shows/Shows.html"_s);
    type(window->vtxtAnalytics, u"x"_s);
    window->vtxtAnalytics->setPlainText(u"<!--footer-->"_s);
    editTitle(u"Refused title"_s);
    alerts->answers = { AlertButton::Action };
    select(u"About.html"_s);

    // The question is put first; the answer Save then leads to the refusal. There is no third
    // alert for the site code, which is stored all the same.
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_TRUE(isSaveQuestion(alerts->shown[0]));
    EXPECT_FALSE(alerts->shown[0].explanation.contains(u"puts the site settings into"_s))
        << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(alerts->shown[1].message, PageApplier::kCannotOptimize());
    EXPECT_EQ(list->ListIndex(), showsRow);
    EXPECT_EQ(window->txtTitle->text(), u"Refused title"_s);
    EXPECT_TRUE(window->pSomethingChanged());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(site.read(u"Shows/Shows.html"_s), before);
    // Save is carried out in parts: the site code is stored although the page is refused. That is
    // why the second question below names the page and no longer the site.
    EXPECT_EQ(DBGlobals::MyDB->GetAnalyticsForSite(list->getWebSiteId(1)), u"<!--footer-->"_s);

    // Only the page's own edits are left to ask about; Don't Save lets the page go.
    alerts->shown.clear();
    alerts->answers = { AlertButton::Alternate };
    select(u"About.html"_s);
    ASSERT_EQ(alerts->shown.size(), 1);
    // The page is named by its path below the site folder, so the folder Shows appears in the
    // question.
    EXPECT_EQ(alerts->shown[0].message, pageQuestion(u"Shows/Shows.html"_s));
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), u"About.html"_s);
    EXPECT_FALSE(window->pSomethingChanged());
    EXPECT_FALSE(window->isWindowModified());
}

// A page with no place for the site's footer code still takes its own values; the answer says
// that the code is stored, not that it went in with them.
TEST_F(WNDMainTest, SavedPageWithoutAPlaceForTheCodeSaysItIsStoredApart)
{
    QByteArray noBody = iwebPage("Shows");
    noBody.replace("</body>", "");
    // No rule is set, so the page may be changed. Only the footer code has no place in it.
    writeShows(noBody, std::nullopt);
    type(window->vtxtAnalytics, u"x"_s);
    window->vtxtAnalytics->setPlainText(u"<!--footer-->"_s);
    editTitle(u"Placed title"_s);
    alerts->shown.clear();
    alerts->answers = { AlertButton::Action };
    select(u"About.html"_s);

    ASSERT_EQ(alerts->shown.size(), 2);
    // The question already says that the code will only be stored, before the user answers.
    EXPECT_TRUE(alerts->shown[0].explanation.startsWith(EditorState::kSiteSettingsStoredOnly()))
        << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(alerts->shown[1].message, u"Your changes have been applied."_s);
    EXPECT_TRUE(alerts->shown[1].explanation.contains(EditorState::kSiteSettingsStoredApart()))
        << alerts->shown[1].explanation.toStdString();
    // The text about other pages waiting would suggest that this page has the code, which it does
    // not.
    EXPECT_FALSE(alerts->shown[1].explanation.contains(EditorState::kOtherPagesWait()))
        << alerts->shown[1].explanation.toStdString();
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), u"About.html"_s);
    // The two parts end in different places: the title is in the file, while the footer code is in
    // the store alone.
    EXPECT_TRUE(site.read(u"Shows/Shows.html"_s).contains("<title>Placed title</title>"));
    EXPECT_FALSE(site.read(u"Shows/Shows.html"_s).contains("<!--footer-->"));
    EXPECT_EQ(DBGlobals::MyDB->GetAnalyticsForSite(list->getWebSiteId(1)), u"<!--footer-->"_s);
    EXPECT_FALSE(window->pSomethingChanged());
}

// Don't Save drops the edits from the tabs too when the command that asked cannot start, so that
// a later Apply writes nothing that was dropped.
TEST_F(WNDMainTest, DontSaveBeforeARunThatCannotStartLeavesTheLoadedValues)
{
    const qint64 siteId = list->getWebSiteId(1);
    const qint64 homeId = pageIdOf(u"Home.html"_s);
    const QByteArray home = site.read(u"Home.html"_s);
    // With Apply to Entire Site head code is pending next to the title, with the re-apply command
    // the title alone. The folder is out of reach in both, so neither run can start.
    for (const bool entireSite : { true, false }) {
        SCOPED_TRACE(entireSite ? "Apply to Entire Site" : "Re-apply Saved Tags");
        // Each round starts from the page as it came, with no site code.
        site.write(u"Home.html"_s, home);
        // The earlier round has stored values of its own, so the title and the head code are set
        // back in the store too, not only in the file.
        DBGlobals::MyDB->SetTitle(homeId, u"Home"_s);
        DBGlobals::MyDB->SetHeaderCode(siteId, QString());
        select(u"Home.html"_s);
        ASSERT_EQ(window->txtTitle->text(), u"Home"_s);
        const QString headCode = u"<!--kept-->"_s;
        if (entireSite) {
            // Apply to Entire Site stores the site's code whatever the answer for the page's own.
            type(window->vTxtHeadCode, u"x"_s);
            window->vTxtHeadCode->setPlainText(headCode);
        }
        editTitle(u"Dropped title"_s);
        ASSERT_TRUE(window->pSomethingChanged());
        // The folder is renamed, not deleted, so the run finds nothing at the known path and the
        // pages are whole again when the name is put back.
        const QString moved = site.path() + u"-moved"_s;
        ASSERT_TRUE(QDir().rename(site.path(), moved));
        alerts->shown.clear();
        alerts->answers = { AlertButton::Alternate };
        if (entireSite)
            window->vApplyToEntireSite->click();
        else
            window->btnApplyAll->click();
        // The name is put back before the checks, because they read Home.html and the later Apply
        // has to write it.
        ASSERT_TRUE(QDir().rename(moved, site.path()));

        EXPECT_FALSE(window->BatchRunning());
        ASSERT_EQ(alerts->shown.size(), 2);
        EXPECT_TRUE(isSaveQuestion(alerts->shown[0]));
        EXPECT_EQ(alerts->shown[1].message, ReapplyBatch::kFolderGone());
        EXPECT_EQ(window->txtTitle->text(), u"Home"_s);
        // The head code was stored by the command itself, so it is now the loaded value and stays
        // in the field. In the other round nothing was typed there and it is empty.
        EXPECT_EQ(window->vTxtHeadCode->toPlainText(), entireSite ? headCode : QString());
        EXPECT_FALSE(window->pSomethingChanged());
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_FALSE(window->btnRevert->isEnabled());

        alerts->shown.clear();
        // Apply writes what the tabs hold. If the dropped title were still in its field it would
        // reach the file now, with no question to stop it.
        window->btnApply->click();
        EXPECT_FALSE(site.read(u"Home.html"_s).contains("Dropped title"));
        EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Home</title>"));
        EXPECT_EQ(DBGlobals::MyDB->GetTitle(homeId), u"Home"_s);
        EXPECT_EQ(DBGlobals::MyDB->GetHeaderCodeForSite(siteId), entireSite ? headCode : QString());
        EXPECT_FALSE(window->pSomethingChanged());
        // Leaves the page, so that the select() of the next round loads the values that have just
        // been set back.
        list->SetListIndex(-1);
    }
}

// Keys that change no value are no edit, nor is a change typed and taken back: nothing is marked,
// and leaving the page asks nothing.
TEST_F(WNDMainTest, KeysThatChangeNothingAreNoEdit)
{
    // Sends the press and the release of one key. Unlike type() it takes the real key code, since
    // these tests are about keys that move, copy or delete and carry little or no text.
    const auto press = [](QWidget *field, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                          const QString &text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(field, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(field, &up);
    };
    struct Case
    {
        const char *what;
        std::function<void(QWidget *)> keys;
    };
    // Ctrl+C is the tricky one: its event carries the control character 03, so a check for "the
    // key has a text" would take it for typing. The last case does change the text and then
    // restores it, so only a comparison of values finds no edit.
    const Case cases[] = {
        { "Tab out", [&](QWidget *field) { press(field, Qt::Key_Tab); } },
        { "arrow keys",
          [&](QWidget *field) {
              press(field, Qt::Key_Left);
              press(field, Qt::Key_Down);
              press(field, Qt::Key_End);
          } },
        { "Shift", [&](QWidget *field) { press(field, Qt::Key_Shift, Qt::ShiftModifier); } },
        { "Ctrl+C", [&](QWidget *field) { press(field, Qt::Key_C, Qt::ControlModifier, u"\x03"_s); } },
        { "typed and taken back",
          [&](QWidget *field) {
              press(field, Qt::Key_Z, Qt::NoModifier, u"z"_s);
              press(field, Qt::Key_Backspace);
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool siteRow : { false, true }) {
            SCOPED_TRACE(siteRow ? "site row" : "page");
            if (siteRow)
                list->SetListIndex(1);
            else
                select(u"Home.html"_s);
            // The button's state depends on the row selected, so it is compared with what it was
            // before the keys and not with a fixed value.
            const bool applyBefore = window->btnApply->isEnabled();
            // The two code fields belong to the site and can be edited on both rows. The four
            // others are added for a page only, because they are disabled on the site row.
            QList<QWidget *> fields { window->vtxtAnalytics, window->vTxtHeadCode };
            if (!siteRow)
                fields << window->txtTitle << window->TxtDescription << window->txtKeywords << window->txtRevisit;
            for (QWidget *field : fields) {
                field->setFocus();
                c.keys(field);
            }
            EXPECT_FALSE(window->pSomethingChanged());
            EXPECT_FALSE(window->isWindowModified());
            EXPECT_FALSE(window->btnRevert->isEnabled());
            EXPECT_EQ(window->btnApply->isEnabled(), applyBefore);
            alerts->shown.clear();
            // Leaving the row is the final proof: no question may come even though keys have been
            // pressed in each field.
            select(u"About.html"_s);
            EXPECT_TRUE(alerts->shown.isEmpty()) << alerts->shown.value(0).message.toStdString();
            EXPECT_EQ(window->txtTitle->text(), u"About"_s);
        }
    }
    // A key that does change a value still counts.
    select(u"Home.html"_s);
    // The same helper with a letter that stays. This shows that the keys do reach the fields, so
    // the checks above did not pass for lack of input.
    press(window->txtTitle, Qt::Key_Z, Qt::NoModifier, u"z"_s);
    EXPECT_TRUE(window->pSomethingChanged());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->btnRevert->isEnabled());
}

// With the site folder gone, Publish says so rather than asking for a site to be selected.
TEST_F(WNDMainTest, PublishWithTheSiteFolderGoneSaysItIsMissing)
{
    // The page row comes first. The folder is made again at the end of each round, but empty, and
    // the site row needs no page file.
    for (const bool pageRow : { true, false }) {
        SCOPED_TRACE(pageRow ? "page row" : "site row");
        if (pageRow)
            select(u"Home.html"_s);
        else
            list->SetListIndex(1);
        ASSERT_TRUE(QDir(site.path()).removeRecursively());
        alerts->shown.clear();
        window->TLBMainWindow1_Action(u"Publish"_s);
        // One alert in both rounds: the folder is reported at once, and no request to select a
        // website is added to it.
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, ReapplyBatch::kFolderGone());
        EXPECT_TRUE(alerts->shown[0].explanation.contains(site.path())) << alerts->shown[0].explanation.toStdString();
        EXPECT_TRUE(alerts->shown[0].explanation.contains(ReapplyBatch::kFolderGoneExpl()));
        EXPECT_TRUE(!WNDFinished::Existing() || !WNDFinished::Existing()->isVisible());
        ASSERT_TRUE(QDir().mkpath(site.path()));
    }
    // Nothing selected is still asked for a selection.
    list->SetListIndex(-1);
    alerts->shown.clear();
    window->TLBMainWindow1_Action(u"Publish"_s);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Please select a website to publish."_s);
}

TEST_F(WNDMainTest, ALanguageTheListLacksIsShownAndAppliedAsThePageHoldsIt)
{
    site.write(u"French.html"_s, iwebPage("French", "  <meta http-equiv=\"content-language\" content=\"fr\" />\n"));
    const QString codes[] = { u"de-DE"_s, u"pt-br"_s, u"zh-Hant"_s, u"de, en"_s };
    // The file name is made from the first two and last two characters of the code, which keeps
    // commas and spaces out: "zh-Hant" gives zhnt.html and "de, en" gives deen.html.
    for (const QString &code : codes)
        site.write(code.left(2) + code.right(2) + u".html"_s,
                   iwebPage("Page", "  <meta http-equiv=\"content-language\" content=\"" + code.toUtf8() + "\" />\n"));
    list->SetExpanded(1, false);
    list->SetExpanded(1, true);
    // The first right after the start, the others after a page in French.
    for (const QString &code : codes) {
        SCOPED_TRACE(code.toStdString());
        const QString file = code.left(2) + code.right(2) + u".html"_s;
        // In the first round the language list has not been used yet. In the later ones French was
        // chosen just before, and its value must not linger.
        if (code != codes[0]) {
            select(u"French.html"_s);
            EXPECT_EQ(window->popLanguage->currentText(), u"French"_s);
        }
        select(file);
        EXPECT_TRUE(window->chkLanguage->isChecked());
        // The code itself is shown, letter for letter, since the list has no language name for it.
        EXPECT_EQ(window->popLanguage->currentText(), code);
        EXPECT_FALSE(window->pSomethingChanged());
        editTitle(u"Edited"_s);
        window->btnApply->click();
        const QByteArray written = site.read(file);
        EXPECT_TRUE(written.contains("<title>Edited</title>"));
        EXPECT_TRUE(written.contains("content=\"" + code.toUtf8() + "\"")) << written.toStdString();
        // "FR" would mean that the page was written with the row of the page shown before it.
        EXPECT_FALSE(written.contains("content=\"FR\""));
    }
    // The page's own row is the only one: the list is the same again for a page it knows.
    select(u"French.html"_s);
    // The extra row is for the page that needs it. If it stayed, another page could be given a
    // code that the list does not really offer.
    EXPECT_EQ(window->popLanguage->findText(codes[3]), -1);
    EXPECT_EQ(window->popLanguage->findText(codes[0]), -1);
}

TEST_F(WNDMainTest, RobotsAndRevisitAreShownAsThePageMeansThem)
{
    site.write(u"Kept.html"_s,
               iwebPage("Kept",
                        "  <meta name=\"robots\" content=\"none\" />\n"
                        "  <meta name=\"revisit-after\" content=\"1 week\" />\n"));
    list->SetExpanded(1, false);
    list->SetExpanded(1, true);
    select(u"Kept.html"_s);
    EXPECT_FALSE(window->chkIndex->isChecked());
    EXPECT_FALSE(window->chkFollowAllLinks->isChecked());
    EXPECT_TRUE(window->chkrevisit->isChecked());
    // "1 week" is not a number of days, so the field for days stays empty and the label shows the
    // page's own words instead.
    EXPECT_EQ(window->txtRevisit->text(), QString());
    // isHidden() is asked because the label lies on a tab that need not be in front. isVisible()
    // would be false there whatever the label's own state.
    EXPECT_FALSE(window->lblRevisitAsWritten->isHidden());
    EXPECT_TRUE(window->lblRevisitAsWritten->text().contains(u"\"1 week\""_s))
        << window->lblRevisitAsWritten->text().toStdString();
    editTitle(u"Edited"_s);
    window->btnApply->click();
    QByteArray written = site.read(u"Kept.html"_s);
    // "none" is short for both refusals, so it switches two check boxes off. On writing, the two
    // boxes are spelled out as "nofollow,noindex".
    EXPECT_TRUE(written.contains("name=\"robots\" content=\"nofollow,noindex\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("name=\"revisit-after\" content=\"1 week\"")) << written.toStdString();

    // Once the user types days, they are written as days.
    type(window->txtRevisit, u"3"_s);
    // Typing into the field replaces the page's wording, so the label has to go at once and not
    // only after Apply.
    EXPECT_TRUE(window->lblRevisitAsWritten->isHidden());
    window->btnApply->click();
    written = site.read(u"Kept.html"_s);
    EXPECT_TRUE(written.contains("name=\"revisit-after\" content=\"3 days\"")) << written.toStdString();

    // A long text of the page's is shown cut short, whole in the tip, and written back whole.
    const QByteArray longText = "whenever the moon is full and the tide is high, or on Sundays and holidays";
    site.write(u"Long.html"_s, iwebPage("Long", "  <meta name=\"revisit-after\" content=\"" + longText + "\" />\n"));
    list->SetExpanded(1, false);
    list->SetExpanded(1, true);
    select(u"Long.html"_s);
    EXPECT_FALSE(window->lblRevisitAsWritten->text().contains(QString::fromUtf8(longText)));
    // At least the first 40 characters must be readable in the label, here up to "whenever the
    // moon is full and the tide i". The line above makes sure that the whole text is not in it.
    EXPECT_TRUE(window->lblRevisitAsWritten->text().contains(QString::fromUtf8(longText.left(40))));
    EXPECT_EQ(window->lblRevisitAsWritten->toolTip(), QString::fromUtf8(longText));
    editTitle(u"Edited"_s);
    window->btnApply->click();
    written = site.read(u"Long.html"_s);
    // The page gets the full wording back, so the shortened text must serve the display only and
    // not become the value that is saved.
    EXPECT_TRUE(written.contains("name=\"revisit-after\" content=\"" + longText + "\"")) << written.toStdString();
}
