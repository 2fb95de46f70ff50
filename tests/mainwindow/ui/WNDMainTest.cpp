#include "mainwindow/ui/WNDMain.h"

#include "app/Preferences.h"
#include "app/ui/Resources.h"
#include "controls/EnhancedCheckbox.h"
#include "controls/EnhancedPopup.h"
#include "controls/InstructionalEditField.h"
#include "controls/InstructionalSingleLineEditField.h"
#include "controls/MegaListbox.h"
#include "framework/Alerts.h"
#include "mainwindow/FaviconFile.h"
#include "mainwindow/ui/SpellChecker.h"
#include "mainwindow/ui/SpellHighlighter.h"
#include "mainwindow/ui/WNDApplyAll.h"
#include "publish/ui/WNDFinished.h"
#include "site/ui/cSiteList.h"
#include "sitedb/DBGlobals.h"
#include "tests/mainwindow/SiteFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

class WNDMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        list->AddMainFolder(FolderItem(site.path()), -1, true);
        ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown.value(0).explanation.toStdString();
    }

    void TearDown() override
    {
        if (window) {
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window;
        }
        DBGlobals::MyDB.reset();
        Preferences::Reset();
        Resources::SetResourceFolderForTesting(QString());
    }

    int rowNamed(const QString &name)
    {
        for (int row = 0; row < list->ListCount(); ++row)
            if (list->Cell(row, 0) == name)
                return row;
        return -1;
    }

    void select(const QString &name)
    {
        const int row = rowNamed(name);
        ASSERT_GE(row, 0) << name.toStdString();
        list->SetListIndex(row);
    }

    // A key typed into a field, as the user types it.
    void type(QWidget *field, const QString &text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }

    void editTitle(const QString &title)
    {
        type(window->txtTitle, u"x"_s);
        window->txtTitle->setText(title);
    }

    ScopedRecordingAlerts alerts;
    TempFolder data;
    TempFolder site;
    WNDMain *window = nullptr;
    cSiteList *list = nullptr;
};

} // namespace

TEST_F(WNDMainTest, OpensWithTheEditorEmptyAndTheDefaultRule)
{
    EXPECT_EQ(window->windowTitle(), u"Pagelark[*]"_s);
    EXPECT_GE(window->width(), 800);
    EXPECT_GE(window->height(), 540);
    EXPECT_TRUE(Preferences::ObjectValue(u"FileFilters"_s));
    EXPECT_EQ(window->TabPanel1->currentIndex(), 0);
    EXPECT_FALSE(window->btnRevert->isEnabled());
}

TEST_F(WNDMainTest, SelectingAPageLoadsItWithoutMarkingIt)
{
    select(u"Home.html"_s);
    EXPECT_EQ(window->txtTitle->text(), u"Home"_s);
    EXPECT_EQ(window->TxtDescription->GetText(), u"Our home"_s);
    EXPECT_TRUE(window->chkLanguage->isChecked());
    EXPECT_EQ(window->popLanguage->currentData().toString(), u"DE"_s);
    EXPECT_TRUE(window->chkIndex->isChecked());
    EXPECT_EQ(window->LSTImages->ListCount(), 2);
    EXPECT_TRUE(window->btnApply->isEnabled());
    EXPECT_FALSE(window->pSomethingChanged());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->txtTitle->isEnabled());

    select(u"Blog"_s); // a folder row: only the site settings
    EXPECT_TRUE(window->txtTitle->text().isEmpty());
    EXPECT_FALSE(window->txtTitle->isEnabled());
    EXPECT_TRUE(window->vtxtAnalytics->isEnabled());
    EXPECT_FALSE(window->btnApply->isEnabled());
    EXPECT_TRUE(window->btnApplyAll->isEnabled());
}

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
    EXPECT_EQ(window->LSTImages->ListCount(), 2);

    editTitle(u"Welcome home"_s);
    window->btnApply->click();
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Welcome home</title>"));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Your changes have been applied."_s);
    EXPECT_FALSE(window->pSomethingChanged());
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
    alerts->answers = { AlertButton::Action };
    select(u"About.html"_s);
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Saved on leaving</title>"));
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
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("Dropped"));
}

TEST_F(WNDMainTest, SaveAfterACollapseWritesTheEditedPage)
{
    select(u"Blog"_s);
    list->SetExpanded(list->ListIndex(), true);
    select(u"Entry.html"_s);
    editTitle(u"Written after collapse"_s);
    alerts->answers = { AlertButton::Action };
    list->SetExpanded(rowNamed(QDir(site.path()).dirName()) >= 0 ? rowNamed(QDir(site.path()).dirName()) : 1, false);
    EXPECT_TRUE(site.read(u"Blog/Entry.html"_s).contains("<title>Written after collapse</title>"));
    for (const QString &other : { u"Home.html"_s, u"About.html"_s })
        EXPECT_FALSE(site.read(other).contains("Written after collapse")) << other.toStdString();
    EXPECT_EQ(list->ListIndex(), -1);
}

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
    for (int tick = 0; tick < 10 && window->BatchRunning(); ++tick)
        window->TMRApplyTags_Action();
    EXPECT_FALSE(window->BatchRunning());
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<title>Stored title</title>"));
    EXPECT_EQ(alerts->shown.last().message, u"Your changes have been applied."_s);
    EXPECT_TRUE(alerts->shown.last().explanation.contains(u"Pages updated: 3."_s));
}

TEST_F(WNDMainTest, CancelStopsTheRun)
{
    select(u"Home.html"_s);
    window->btnApplyAll->click();
    ASSERT_TRUE(WNDApplyAll::Existing());
    WNDApplyAll::Existing()->close(); // the close box cancels like the button
    EXPECT_TRUE(window->userDidCancelled);
    window->TMRApplyTags_Action();
    EXPECT_FALSE(window->BatchRunning());
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("<!--code_set-->"));
}

TEST_F(WNDMainTest, ScreenshotsOfEveryTab)
{
    select(u"Home.html"_s);
    window->resize(900, 620);
    const QString folder = QString::fromUtf8(PAGELARK_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int tab = 0; tab < window->TabPanel1->count(); ++tab) {
        window->TabPanel1->setCurrentIndex(tab);
        const QString name = window->TabPanel1->tabText(tab).replace(u' ', u'-');
        EXPECT_TRUE(window->grab().save(folder + u"/WNDMain-"_s + name + u".png"_s));
    }
}

TEST_F(WNDMainTest, PasteFromTheMenuMarksThePageModified)
{
    select(u"Home.html"_s);
    window->TxtDescription->setFocus();
    window->TxtDescription->insertPlainText(u"pasted"_s); // what Edit > Paste does
    EXPECT_TRUE(window->pSomethingChanged());
}

TEST_F(WNDMainTest, RefusedApplyStillStoresTheSiteValues)
{
    site.write(u"my-widget.html"_s, iwebPage("Widget"));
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
    EXPECT_FALSE(window->pSomethingChanged());
}

TEST_F(WNDMainTest, CustomTagNamesAreChecked)
{
    select(u"Home.html"_s);
    window->TabPanel1->setCurrentIndex(4);
    window->AddRemoveButtons1_Add();
    EXPECT_EQ(window->LSTCustomTags->ListCount(), 1);
    EXPECT_TRUE(window->pSomethingChanged());
    window->LSTCustomTags->SetCell(0, 0, u"two words"_s);
    window->LSTCustomTags->SetCell(0, 1, u"value"_s);
    alerts->shown.clear();
    window->btnApply->click();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, PageApplier::kInvalidTagName());
    EXPECT_FALSE(site.read(u"Home.html"_s).contains("two words"));

    window->LSTCustomTags->SetCell(0, 0, u"author"_s);
    window->btnApply->click();
    EXPECT_TRUE(site.read(u"Home.html"_s).contains("<meta name=\"author\" content=\"value\""));
}

TEST_F(WNDMainTest, FaviconIsStoredWhenChosenAndWrittenOnPublish)
{
    select(u"Home.html"_s);
    const qint64 siteId = list->getWebSiteId(1);
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    const QString png = data.file(u"icon.png"_s);
    ASSERT_TRUE(picture.save(png));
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
    EXPECT_EQ(QFileInfo(WNDFinished::Existing()->Folder().Path()), QFileInfo(site.path()));
    WNDFinished::Existing()->close();
}

TEST_F(WNDMainTest, DeleteWebSiteRemovesOnlySiteRows)
{
    select(u"Home.html"_s);
    window->DeleteWebSite(); // a page row: a beep, nothing else
    EXPECT_GE(rowNamed(u"Home.html"_s), 0);
    list->SetListIndex(1);
    window->DeleteWebSite();
    EXPECT_EQ(list->ListCount(), 1); // the header alone
}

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
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(alerts->shown.last().message, EditorState::kSavePrompt());
    EXPECT_TRUE(window->pSomethingChanged());
}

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
    EXPECT_EQ(window->width(), 800);
    EXPECT_EQ(window->height(), 540);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(window->geometry()));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete window;
    Resources::SetResourceFolderForTesting(QString());
    Preferences::Reset();
}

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

TEST_F(WNDMainTest, CancelAfterACollapseKeepsTheEditedPageSelected)
{
    select(u"Blog"_s);
    list->SetExpanded(list->ListIndex(), true);
    select(u"Entry.html"_s);
    editTitle(u"Kept through collapse"_s);
    alerts->answers = { AlertButton::Cancel };
    list->SetExpanded(1, false);
    ASSERT_GE(list->ListIndex(), 0);
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), u"Entry.html"_s);
    EXPECT_EQ(window->txtTitle->text(), u"Kept through collapse"_s);
    EXPECT_TRUE(window->pSomethingChanged());
}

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
    if (!SpellChecker::ForUser()->HasDictionary())
        GTEST_SKIP() << "no spelling dictionary installed";
    EXPECT_NE(window->TxtDescription->document()->findChild<SpellHighlighter *>(), nullptr);
    EXPECT_NE(window->txtKeywords->document()->findChild<SpellHighlighter *>(), nullptr);
    EXPECT_EQ(window->vTxtHeadCode->document()->findChild<SpellHighlighter *>(), nullptr);
}
