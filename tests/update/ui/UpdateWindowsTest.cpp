#include "update/ui/UpdateUI.h"
#include "update/ui/WNDCheckNew.h"
#include "update/ui/WNDDownloadUpdate.h"

#include "app/FileCommands.h"
#include "app/Preferences.h"
#include "app/UpdateTexts.h"
#include "app/ui/AppShell.h"
#include "app/ui/MenuBar1.h"
#include "framework/Alerts.h"
#include "framework/SealedCopy.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/HttpsServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedUnprivileged.h"
#include "tests/support/SmallDisk.h"
#include "tests/update/HostileServer.h"
#include "tests/update/UpdateTestSupport.h"
#include "tests/windows/WindowTestSupport.h"
#include "update/CheckVersionStrings.h"
#include "update/Ed25519.h"
#include "update/OnOpenVersionCheck.h"
#include "zip/archive/ZipArchive.h"
#include "zip/entries/ZipEntry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace UpdateTestSupport;

namespace {

class UpdateWindowsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { HttpsServer::TrustTestCA(); }
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        ASSERT_TRUE(key.IsValid());
        QCoreApplication::setApplicationName(u"Pagelark"_s);
        MenuBar1::Instance(); // windows list themselves in its Window menu
        Preferences::Reset();
        Preferences::TestSetup();
        temp.makeFolder(u"data"_s);
        installation = MakeProgramFolder(temp, u"apps/pagelark"_s, u"1.0"_s);
        UpdateInstaller::SetInstalledForTests({});
        saved = UpdateUI::Hooks();
        UpdateUI::Hooks().openInBrowser = [this](const QString &url) { opened << url; };
        UpdateUI::Hooks().installation = [this] { return FolderItem(installation); };
        UpdateUI::Hooks().runningVersion = [] { return u"1.0"_s; };
        UpdateUI::Hooks().okToDownloadUpdate = [](const QString &) { return true; };
        UpdateUI::Hooks().setUpdateFile = [this](const FolderItem &program) { updateFile = program; };
        UpdateUI::Hooks().quit = [this] { quitRequested = true; };
        OnOpenVersionCheck::NewVersionWindow() = [](const QString &v, const QString &n, const QString &p,
                                                    const QString &d, const QString &s,
                                                    bool f) { WNDCheckNew::Instance()->NewVersion(v, n, p, d, s, f); };
    }
    void TearDown() override
    {
        for (QWidget *window : { static_cast<QWidget *>(WNDCheckNew::Existing()),
                                 static_cast<QWidget *>(WNDDownloadUpdate::Existing()) }) {
            if (window)
                delete window;
        }
        OnOpenVersionCheck::NewVersionWindow() = nullptr;
        OnOpenVersionCheck::UpdateUnderWay() = nullptr;
        UpdateUI::Hooks() = saved;
        UpdateInstaller::SetInstalledForTests({});
        Preferences::Reset();
    }

    QByteArray Feed(const QString &version, const QString &download, const QString &signature)
    {
        return (u"<?xml version=\"1.0\"?><plist><dict><key>productVersion</key><string>"_s + version +
                u"</string><key>productReleaseNotes</key><string>What is new in "_s + version +
                u"</string><key>productPageURL</key><string>https://example.com/pagelark</string>"
                "<key>productDownloadURL</key><array><string>"_s +
                download + u"</string></array><key>productDownloadSignature</key><array><string>"_s + signature +
                u"</string></array></dict></plist>"_s)
            .toUtf8();
    }

    // Serves a signed update 1.1 at /u/update.zip, reached through two redirects from /get; `files`
    // small files more make its unpacking long. Each holds bytes that do not compress, so that half
    // of them weighs more than the rounding of a size text, wherever the bulk is unpacked.
    QString ServeSignedUpdate(int chunkDelayMs = 0, int files = 0)
    {
        MakeProgramFolder(temp, u"staging/new/pagelark-1.1"_s, u"1.1"_s);
        for (int i = 0; i < files; ++i) {
            QByteArray content(64, 0);
            QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
            temp.write(u"staging/new/pagelark-1.1/share/pagelark/resources/%1/file%2.txt"_s.arg(i % 10).arg(i),
                       content);
        }
        // Bulk that does not compress, so that the download takes many pieces.
        QByteArray bulk(300000, 0);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bulk.data()), bulk.size() / 4);
        temp.write(u"staging/new/pagelark-1.1/share/pagelark/resources/bulk.bin"_s, bulk);
        const QString archive = MakeUpdate(temp, u"new"_s, { u"pagelark-1.1"_s });
        HttpsServer::Route file;
        file.bodyFile = archive;
        file.chunk = 16384;
        file.chunkDelayMs = chunkDelayMs;
        server.SetRoute(u"/u/update.zip"_s, file);
        HttpsServer::Route second;
        second.status = 302;
        second.headers = { { u"Location"_s, u"/u/update.zip"_s } };
        server.SetRoute(u"/mirror"_s, second);
        HttpsServer::Route first;
        first.status = 301;
        first.headers = { { u"Location"_s, server.Url(u"/mirror"_s) } };
        server.SetRoute(u"/get"_s, first);
        return key.Sign(archive);
    }

    // Install Update, clicked twice, and the download window handed the download, where the
    // download folder cannot be used: each time the folder is named, after the alerts `before`,
    // before the product page is offered, and nothing is downloaded.
    void
    ExpectTheFolderNamedBeforeThePageIsOffered(const QString &folder, const QStringList &before,
                                               QString reason = WNDDownloadUpdateTexts::kDownloadFolderNotWritable())
    {
        const QString signature = ServeSignedUpdate();
        const QString explanation =
            CheckVersionStrings::kDownloadErrorExplanation() + u"\n\n"_s + reason.replace(u"^0"_s, folder);
        const auto expectOffer = [&](const QStringList &pages) {
            ASSERT_EQ(alerts->shown.size(), before.size() + 1);
            for (qsizetype i = 0; i < before.size(); ++i)
                EXPECT_EQ(alerts->shown[i].message, before[i]);
            EXPECT_EQ(alerts->shown.last().message, CheckVersionStrings::kDownloadErrorMessage());
            EXPECT_EQ(alerts->shown.last().explanation, explanation);
            EXPECT_EQ(opened, pages);
        };
        WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                            server.Url(u"/u/update.zip"_s), signature, false);
        for (const AlertButton answer : { AlertButton::Action, AlertButton::Cancel }) {
            SCOPED_TRACE(answer == AlertButton::Action ? "the page accepted" : "the page declined");
            alerts->shown.clear();
            // The alerts before the offer are answered first.
            alerts->answers.assign(size_t(before.size()), AlertButton::Action);
            alerts->answers.push_back(answer);
            opened.clear();
            ASSERT_NE(WNDCheckNew::Existing(), nullptr);
            {
                std::optional<ScopedUnprivileged> nobody;
                if (clickAsNobody)
                    nobody.emplace();
                WNDCheckNew::Existing()->PBGetUpdate->click();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            expectOffer(answer == AlertButton::Action ? QStringList { u"https://example.com/p"_s } : QStringList());
            // The offer stays, for another try once the folder is put right.
            EXPECT_NE(WNDCheckNew::Existing(), nullptr);
            EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        }
        alerts->shown.clear();
        alerts->answers = { AlertButton::Action };
        opened.clear();
        {
            std::optional<ScopedUnprivileged> nobody;
            if (clickAsNobody)
                nobody.emplace();
            WNDDownloadUpdate::Instance()->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s,
                                                   signature, u"1.1"_s);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expectOffer({ u"https://example.com/p"_s });
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        EXPECT_TRUE(server.Requests().isEmpty());
    }

    HttpsServer server;
    TempFolder temp;
    SigningKey key { temp };
    // Root is bound by no mode: the clicks of ExpectTheFolderNamedBeforeThePageIsOffered are then
    // made with the file rights of the user nobody.
    bool clickAsNobody = false;
    ScopedEnv cacheHome { "XDG_CACHE_HOME", temp.file(u"cache"_s) };
    ScopedEnv dataHome { "XDG_DATA_HOME", temp.file(u"data"_s) };
    ScopedRecordingAlerts alerts;
    UpdateUI::Services saved;
    QString installation;
    QStringList opened;
    FolderItem updateFile;
    bool quitRequested = false;
};

TEST_F(UpdateWindowsTest, StartUpCheckIsQuietAndOffersANewerVersionInTheWindow)
{
    UpdateUI::Install();
    HttpsServer::Route route;
    route.body = Feed(u"1.0"_s, u"https://example.com/u.zip"_s, u"x"_s);
    server.SetRoute(u"/pads/pagelark.plist"_s, route);
    AppShell::Hooks().startUpdateCheck(server.Url(u"/pads/pagelark.plist"_s), u"1.0"_s);
    ASSERT_TRUE(WaitFor([] { return Preferences::DoubleValue(u"Last_Update_Check"_s, 0) > 0; }, 10000));
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_EQ(WNDCheckNew::Existing(), nullptr);

    route.body = Feed(u"1.1"_s, u"https://example.com/u.zip"_s, u"x"_s);
    server.SetRoute(u"/pads/pagelark.plist"_s, route);
    AppShell::Hooks().startUpdateCheck(server.Url(u"/pads/pagelark.plist"_s), u"1.0"_s);
    ASSERT_TRUE(WaitFor([] { return WNDCheckNew::Existing() != nullptr; }, 10000));
    WNDCheckNew *window = WNDCheckNew::Existing();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->TxtINfo->text(),
              u"Pagelark 1.1 is now available (you have 1.0). Would you like to download it now?"_s);
    EXPECT_EQ(window->StaticText1->text(), u"A new version of Pagelark is available"_s);
    EXPECT_EQ(window->EditField1->toPlainText(), u"What is new in 1.1"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(UpdateWindowsTest, SkipThisVersionAndRemindMeLater)
{
    WNDCheckNew::Instance()->NewVersion(u"2.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                        u"https://example.com/u.zip"_s, u"sig"_s, false);
    WNDCheckNew::Existing()->PBRemindMeLater->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDCheckNew::Existing(), nullptr);
    EXPECT_FALSE(Preferences::BooleanValue(u"SkipVersion-2.1"_s, false));

    WNDCheckNew::Instance()->NewVersion(u"2.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                        u"https://example.com/u.zip"_s, u"sig"_s, false);
    WNDCheckNew::Existing()->PBSkipThisVersion->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDCheckNew::Existing(), nullptr);
    EXPECT_TRUE(Preferences::BooleanValue(u"SkipVersion-2.1"_s, false));
    EXPECT_FALSE(Preferences::BooleanValue(u"SkipVersion-2.2"_s, false));
    EXPECT_TRUE(opened.isEmpty());
}

// Return, Enter and Space press the focused button; Return in the release notes presses the default
// button, Install Update.
TEST_F(UpdateWindowsTest, KeysPressTheFocusedButtonAndReturnInTheNotesInstalls)
{
    enum Control { Skip, Remind, Install, Notes };
    struct Case
    {
        const char *name;
        Control focus;
        Qt::Key key;
        Control pressed;
    };
    const Case cases[] = {
        { "Return on Skip This Version", Skip, Qt::Key_Return, Skip },
        { "Enter on Skip This Version", Skip, Qt::Key_Enter, Skip },
        { "Space on Skip This Version", Skip, Qt::Key_Space, Skip },
        { "Return on Remind Me Later", Remind, Qt::Key_Return, Remind },
        { "Enter on Remind Me Later", Remind, Qt::Key_Enter, Remind },
        { "Return on Install Update", Install, Qt::Key_Return, Install },
        { "Return in the release notes", Notes, Qt::Key_Return, Install },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::Reset();
        Preferences::TestSetup();
        opened.clear();
        // Without a download, Install Update opens the product page.
        WNDCheckNew *window = WNDCheckNew::Instance();
        window->NewVersion(u"2.1"_s, u"notes"_s, u"https://example.com/p"_s, QString(), QString(), false);
        QWidget *const targets[] = { window->PBSkipThisVersion, window->PBRemindMeLater, window->PBGetUpdate,
                                     window->EditField1 };
        ASSERT_TRUE(TabTo(window, window->PBGetUpdate, targets[c.focus]));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(WNDCheckNew::Existing(), nullptr);
        EXPECT_EQ(Preferences::BooleanValue(u"SkipVersion-2.1"_s, false), c.pressed == Skip);
        EXPECT_EQ(opened, c.pressed == Install ? QStringList { u"https://example.com/p"_s } : QStringList());
        delete WNDCheckNew::Existing();
    }
}

TEST_F(UpdateWindowsTest, InstallWithoutADownloadOrOnASystemCopyOffersTheProductPage)
{
    WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s, QString(), QString(), false);
    WNDCheckNew::Existing()->PBGetUpdate->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(opened, QStringList { u"https://example.com/p"_s });
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
    EXPECT_EQ(WNDCheckNew::Existing(), nullptr);

    // Another program beside ours, its library in lib/: a shared prefix, which no package manager
    // owns here.
    temp.write(u"apps/pagelark/bin/other"_s, "another program");
    temp.write(u"apps/pagelark/lib/libother.so"_s, "another program's library");
    opened.clear();
    WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                        server.Url(u"/u/update.zip"_s), u"sig"_s, false);
    WNDCheckNew::Existing()->PBGetUpdate->click();
    ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 20000)); // once the package managers answered
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].explanation.endsWith(UpdateInstallerTexts::kSharedFolder()
                                                          .replace(u"^0"_s, u"Pagelark"_s)
                                                          .replace(u"^2"_s, installation + u"/bin/other"_s)
                                                          .replace(u"^1"_s, installation)))
        << alerts->shown[0].explanation.toStdString();
    EXPECT_FALSE(alerts->shown[0].explanation.contains(u"package manager"_s));
    EXPECT_EQ(opened, QStringList { u"https://example.com/p"_s });
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
    EXPECT_TRUE(server.Requests().isEmpty());
}

// "Your data will not be lost when updating." is said only once it is known that the update will
// replace this copy: never for one it refuses, nor before the answer, nor for a download that it
// does not install itself.
TEST_F(UpdateWindowsTest, NoDataLossIsPromisedOnlyWhereTheUpdateGoesAhead)
{
    const QString list = installation + u'/' + UpdateInstaller::FileListPath();
    const QByteArray listed = temp.read(QDir(temp.path()).relativeFilePath(list));
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString download;
        bool promised;
    };
    const QList<Case> cases = {
        { "a folder of its own", [] {}, u"https://example.com/u.zip"_s, true },
        { "a folder shared with another program", [&] { temp.write(u"apps/pagelark/bin/other"_s, "another program"); },
          u"https://example.com/u.zip"_s, false },
        { "the user's data inside the folder",
          [&] { temp.write(u"apps/pagelark/share/Pagelark/Preferences.xml"_s, "<settings/>"); },
          u"https://example.com/u.zip"_s, false },
        { "a folder without a list of its files", [&] { QFile::remove(list); }, u"https://example.com/u.zip"_s, false },
        { "a download it does not install", [] {}, u"https://example.com/u.dmg"_s, false },
        { "an update installed in this run", [] { UpdateInstaller::SetInstalledForTests(u"1.1"_s); },
          u"https://example.com/u.zip"_s, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        WNDCheckNew *window = WNDCheckNew::Instance();
        window->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s, c.download, u"sig"_s, false);
        EXPECT_FALSE(window->Label1->isVisible()); // not before the answer
        if (c.download.endsWith(u".zip"_s)) {
            ASSERT_TRUE(WaitFor([&] { return window->KnowsIfReplaceable(); }, 20000));
        }
        EXPECT_EQ(window->Label1->isVisible(), c.promised);
        EXPECT_EQ(window->Label1->text(), CheckVersionStrings::kNoDataLoss());
        delete window;
        QFile::remove(temp.file(u"apps/pagelark/bin/other"_s));
        QDir(temp.file(u"apps/pagelark/share/Pagelark"_s)).removeRecursively();
        temp.write(QDir(temp.path()).relativeFilePath(list), listed);
        UpdateInstaller::SetInstalledForTests({});
    }
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(UpdateWindowsTest, SignedUpdateIsDownloadedThroughRedirectsAndInstalled)
{
    const QString signature = ServeSignedUpdate();
    WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s, server.Url(u"/get"_s),
                                        signature, false);
    WNDCheckNew::Existing()->PBGetUpdate->click();
    WNDDownloadUpdate *window = WNDDownloadUpdate::Existing();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000))
        << server.Requests().join(u',').toStdString() << " " << window->TXTLabel->text().toStdString();
    ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(server.Requests(), (QStringList { u"GET /get"_s, u"GET /mirror"_s, u"GET /u/update.zip"_s }));
    EXPECT_EQ(updateFile, FolderItem(installation + u"/bin/pagelark"_s));
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
    // Installed: the window says so and offers to start the new copy.
    EXPECT_EQ(window->TXTLabel->text(), u"Pagelark 1.1 is installed"_s);
    EXPECT_EQ(window->PBMainButton->text(), u"Relaunch"_s);
    EXPECT_TRUE(window->PBMainButton->isDefault());
    EXPECT_EQ(window->PBTransfer->value(), window->PBTransfer->maximum());
    EXPECT_EQ(window->DownloadedFile.Name(), u"Pagelark Download.zip"_s);
    // Installed, the download has served: the cache keeps no copy of it.
    EXPECT_FALSE(window->DownloadedFile.Exists());
    EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
    EXPECT_EQ(Entries(temp.file(u"apps"_s)), QStringList { u"pagelark"_s });
    // Nothing downloaded is handed to another program.
    EXPECT_EQ(window->ShellExtract.state(), QProcess::NotRunning);
    window->PBMainButton->click();
    EXPECT_TRUE(quitRequested);
}

// The signature of a downloaded archive is checked once, on a sealed copy of the download itself,
// and that copy is what is installed: the window leaves the check to the installer.
TEST_F(UpdateWindowsTest, ADownloadedUpdateIsCheckedOnceOnTheFileThatIsInstalled)
{
    const QString signature = ServeSignedUpdate();
    const qint64 size = QFileInfo(temp.file(u"new.zip"_s)).size();
    QStringList checked;
    // What is checked: a sealed copy of the download the window named, or something else, and how
    // much of it.
    Ed25519::FileMappedForTests() = [&](int fd, qint64 bytes) {
        QByteArray held(bytes, '\0');
        QFile download(WNDDownloadUpdate::Existing() ? WNDDownloadUpdate::Existing()->DownloadedFile.Path()
                                                     : QString());
        const bool same = SealedCopy::IsSealed(fd) && ::pread(fd, held.data(), size_t(bytes), 0) == bytes &&
            download.open(QIODevice::ReadOnly) && download.readAll() == held;
        checked << (same ? u"the download "_s : u"another file "_s) + QString::number(bytes);
    };
    WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s, server.Url(u"/get"_s),
                                        signature, false);
    WNDCheckNew::Existing()->PBGetUpdate->click();
    WNDDownloadUpdate *window = WNDDownloadUpdate::Existing();
    ASSERT_NE(window, nullptr);
    const bool ended = WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000);
    Ed25519::FileMappedForTests() = nullptr;
    ASSERT_TRUE(ended);
    ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
    EXPECT_EQ(checked, QStringList { u"the download "_s + QString::number(size) });
}

// A copy that a package manager installed is refused before anything is downloaded, also where
// root (who runs these tests here) may write it, and so is a copy whose package manager does not
// answer; the offer waits for the answer without holding up the event loop.
TEST_F(UpdateWindowsTest, APackageManagersCopyIsRefusedBeforeTheDownloadWithoutFreezingTheWindow)
{
    const QString signature = ServeSignedUpdate();
    const QString apps = temp.file(u"apps"_s);
    struct Case
    {
        const char *name;
        StandInDpkgQuery::Behaviour behaviour;
        bool shared;
        QString reason;
    };
    const QList<Case> cases = {
        { "a copy the package manager installed", StandInDpkgQuery::Behaviour::Owns, false,
          UpdateInstallerTexts::kSystemPackage()
              .replace(u"^0"_s, u"Pagelark"_s)
              .replace(u"^1"_s, u"pagelark-site"_s)
              .replace(u"^2"_s, installation) },
        { "a package manager that does not answer", StandInDpkgQuery::Behaviour::Hangs, false,
          UpdateInstallerTexts::kPackageManagerSilent()
              .replace(u"^0"_s, u"Pagelark"_s)
              .replace(u"^1"_s, installation)
              .replace(u"^2"_s, u"dpkg-query"_s)
              .replace(u"^3"_s, u"5"_s) },
        { "a shared folder whose package manager does not answer", StandInDpkgQuery::Behaviour::Hangs, true,
          UpdateInstallerTexts::kSharedFolder()
              .replace(u"^0"_s, u"Pagelark"_s)
              .replace(u"^2"_s, installation + u"/bin/other"_s)
              .replace(u"^1"_s, installation) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        opened.clear();
        StandInDpkgQuery dpkg(temp, c.behaviour, installation, u"pagelark-site"_s);
        if (c.shared) {
            temp.write(u"apps/pagelark/bin/other"_s, "another program");
            temp.write(u"apps/pagelark/lib/libother.so"_s, "another program's library");
        }
        const auto before = Tree(apps);
        // Turns of the window's event loop while the package manager has the question.
        int turnsWhileAsked = 0;
        QTimer turns;
        turns.setInterval(10);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            if (alerts->shown.isEmpty() && !dpkg.Asked().isEmpty())
                ++turnsWhileAsked;
        });
        turns.start();
        WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                            server.Url(u"/u/update.zip"_s), signature, false);
        QPointer<WNDCheckNew> offer = WNDCheckNew::Existing();
        offer->PBGetUpdate->click();
        // The click returns at once; the offer waits, and cannot be clicked twice.
        EXPECT_TRUE(alerts->shown.isEmpty());
        ASSERT_TRUE(offer);
        EXPECT_FALSE(offer->PBGetUpdate->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_TRUE(alerts->shown[0].explanation.endsWith(c.reason)) << alerts->shown[0].explanation.toStdString();
        EXPECT_EQ(dpkg.Asked(), QStringList { installation + u"/bin/pagelark"_s });
        if (c.behaviour == StandInDpkgQuery::Behaviour::Hangs) {
            EXPECT_GT(turnsWhileAsked, 1);
        }
        EXPECT_EQ(opened, QStringList { u"https://example.com/p"_s });
        EXPECT_EQ(WNDCheckNew::Existing(), nullptr);
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        // Nothing downloaded, nothing replaced, nothing in the Trash.
        EXPECT_TRUE(server.Requests().isEmpty());
        EXPECT_EQ(Tree(apps), before);
        EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
        EXPECT_EQ(Entries(temp.file(u"data/Trash/files"_s)), QStringList());
        QFile::remove(temp.file(u"apps/pagelark/bin/other"_s));
        QDir(temp.file(u"apps/pagelark/lib"_s)).removeRecursively();
    }
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.0\n");
}

// A new version offered while an install of this run was under way is not installed over it.
TEST_F(UpdateWindowsTest, AfterAnInstallInThisRunInstallUpdateSaysItWaitsForTheRelaunch)
{
    const QString signature = ServeSignedUpdate();
    WNDCheckNew::Instance()->NewVersion(u"1.2"_s, u"notes"_s, u"https://example.com/p"_s, server.Url(u"/get"_s),
                                        signature, false);
    UpdateInstaller::SetInstalledForTests(u"1.1"_s);
    const auto before = Tree(temp.file(u"apps"_s));
    WNDCheckNew::Existing()->PBGetUpdate->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDCheckNew::Existing(), nullptr);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Pagelark 1.1 is installed"_s);
    EXPECT_EQ(alerts->shown[0].explanation, UpdateInstallerTexts::kRelaunchToUse().replace(u"^0"_s, u"Pagelark"_s));
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
}

namespace {

// A language whose text for the download window's title is given by the test.
class TitleTranslator : public QTranslator
{
public:
    explicit TitleTranslator(QString title)
        : m_title(std::move(title))
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return qstrcmp(context, "CheckVersionStrings") == 0 && qstrcmp(source, "Updating ^0") == 0 ? m_title
                                                                                                   : QString();
    }

private:
    QString m_title;
};

} // namespace

// In any language the title bar names the program once: the desktop adds the name after a title
// that does not end with it.
TEST_F(UpdateWindowsTest, DownloadWindowTitleNamesTheProgramOnce)
{
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(u"Pagelark"_s);
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        { u"Updating ^0"_s, u"Updating Pagelark"_s },
        { u"Updating ^0\u2026"_s, u"Updating Pagelark"_s },
        { u"Updating ^0..."_s, u"Updating Pagelark"_s },
        { u"^0 wird aktualisiert"_s, u"wird aktualisiert \u2014 Pagelark"_s },
        { u"Mise \u00e0 jour de ^0 en cours"_s, u"Mise \u00e0 jour de en cours \u2014 Pagelark"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TitleTranslator language(c.text);
        QCoreApplication::installTranslator(&language);
        auto *window = WNDDownloadUpdate::Instance();
        QString title = window->windowTitle();
        if (!title.endsWith(u"Pagelark"_s))
            title += u" \u2014 Pagelark"_s;
        EXPECT_EQ(title.count(u"Pagelark"_s), 1) << title.toStdString();
        EXPECT_EQ(title, c.shown);
        delete window;
        QCoreApplication::removeTranslator(&language);
    }
    QGuiApplication::setApplicationDisplayName(before);
}

TEST_F(UpdateWindowsTest, ProgressReachesTheFileSizeAndCancelLeavesNoFile)
{
    const QString signature = ServeSignedUpdate(150);
    WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
    QStringList progressTexts;
    window->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return window->txtTransfer->text() != u"0b of 0b"_s; }, 10000));
    EXPECT_TRUE(window->txtTransfer->text().contains(u" Of "_s));
    const FolderItem partial = window->DownloadedFile;
    EXPECT_TRUE(partial.Exists());
    EXPECT_EQ(window->PBMainButton->text(), u"Cancel"_s);
    window->PBMainButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
    EXPECT_FALSE(partial.Exists());
    WaitFor([] { return false; }, 500);
    EXPECT_FALSE(partial.Exists());
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.0\n");

    // Escape acts as Cancel.
    WNDDownloadUpdate *escaped = WNDDownloadUpdate::Instance();
    escaped->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return escaped->txtTransfer->text() != u"0b of 0b"_s; }, 10000));
    const FolderItem escapedFile = escaped->DownloadedFile;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(escaped, &escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
    EXPECT_FALSE(escapedFile.Exists());

    // Downloaded to its end, the count shows the whole size.
    const QString whole = temp.file(u"new.zip"_s);
    WNDDownloadUpdate *second = WNDDownloadUpdate::Instance();
    second->HTTPGetFile.onDownloadComplete = nullptr; // stop at the download
    second->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    const QString size = FileCommands::FormatFileSize(double(QFileInfo(whole).size()));
    ASSERT_TRUE(WaitFor([&] { return second->txtTransfer->text() == size + u" Of "_s + size; }, 20000))
        << second->txtTransfer->text().toStdString();
}

// Return, Enter and Space on the focused Cancel stop the download as a click does.
TEST_F(UpdateWindowsTest, KeysOnTheFocusedCancelStopTheDownload)
{
    const QString signature = ServeSignedUpdate(150);
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
        window->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
        ASSERT_TRUE(WaitFor([&] { return window->txtTransfer->text() != u"0b of 0b"_s; }, 10000));
        const FolderItem partial = window->DownloadedFile;
        ASSERT_TRUE(partial.Exists());
        ASSERT_TRUE(TabTo(window, window->PBMainButton, window->PBMainButton));
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        EXPECT_FALSE(partial.Exists());
        delete WNDDownloadUpdate::Existing();
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.0\n");
}

// Quitting closes every window (or, at the very end, destroys them): a partial download goes too.
TEST_F(UpdateWindowsTest, QuittingMidDownloadLeavesNoFile)
{
    const QString signature = ServeSignedUpdate(150);
    struct Case
    {
        const char *name;
        std::function<void(WNDDownloadUpdate *)> quit;
    };
    const QList<Case> cases = {
        { "every window closed", [](WNDDownloadUpdate *) { QApplication::closeAllWindows(); } },
        { "window destroyed", [](WNDDownloadUpdate *window) { delete window; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
        window->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
        ASSERT_TRUE(WaitFor([&] { return window->txtTransfer->text() != u"0b of 0b"_s; }, 10000));
        const FolderItem partial = window->DownloadedFile;
        ASSERT_TRUE(partial.Exists());
        c.quit(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        EXPECT_FALSE(partial.Exists());
        WaitFor([] { return false; }, 300); // nothing arrives later to write it again
        EXPECT_FALSE(partial.Exists());
        EXPECT_TRUE(Entries(temp.file(u"cache/Pagelark"_s)).isEmpty());
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.0\n");
}

TEST_F(UpdateWindowsTest, FailedDownloadsOfferTheProductPageAndInstallNothing)
{
    const QString signature = ServeSignedUpdate();
    HttpsServer::Route broken;
    broken.status = 500;
    broken.body = "down";
    server.SetRoute(u"/broken.zip"_s, broken);
    HttpsServer::Route plain;
    plain.status = 302;
    plain.headers = { { u"Location"_s, u"http://127.0.0.1:1/u/update.zip"_s } };
    server.SetRoute(u"/plain"_s, plain);
    HostileServer cutting;
    HostileServer untrusted(false);
    ASSERT_TRUE(cutting.IsRunning());
    ASSERT_TRUE(untrusted.IsRunning());
    struct Case
    {
        const char *name;
        QString url;
        QString signature;
        QString reasonPart;
        QString feedVersion = u"1.1"_s;
    };
    const QList<Case> cases = {
        { "missing file", server.Url(u"/missing.zip"_s), signature, u"404"_s },
        { "server error", server.Url(u"/broken.zip"_s), signature, u"500"_s },
        { "unsigned", server.Url(u"/u/update.zip"_s), QString(), UpdateInstallerTexts::kSignatureMissing() },
        { "signed by someone else", server.Url(u"/u/update.zip"_s), u"AAAA"_s,
          UpdateInstallerTexts::kSignatureWrong() },
        { "redirect to http", server.Url(u"/plain"_s), signature, u"https"_s },
        { "http address", u"http://127.0.0.1:1/u/update.zip"_s, signature, u"https"_s },
        // Downloaded whole and signed, then refused for what it holds.
        { "other version than announced", server.Url(u"/u/update.zip"_s), signature,
          UpdateInstallerTexts::kWrongVersion(), u"1.2"_s },
        { "connection lost midway", cutting.Url(u"/cut.zip"_s, u"size=40000&declare=900000"_s), signature,
          u"The connection to the server was lost before its answer was complete."_s },
        { "certificate not trusted", untrusted.Url(u"/u.zip"_s), signature,
          u"The server's certificate is not trusted, so it may not be the server it claims to be; nothing was taken "
          "from it."_s },
    };
    const auto before = Tree(temp.file(u"apps"_s));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        opened.clear();
        alerts->answers = { AlertButton::Action };
        WNDDownloadUpdate::Instance()->GetFile(c.url, u"https://example.com/p"_s, c.signature, c.feedVersion);
        ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alerts->shown[0].message, CheckVersionStrings::kDownloadErrorMessage());
        EXPECT_TRUE(alerts->shown[0].explanation.contains(c.reasonPart)) << alerts->shown[0].explanation.toStdString();
        EXPECT_FALSE(alerts->shown[0].explanation.contains(u"network error"_s));
        EXPECT_EQ(opened, QStringList { u"https://example.com/p"_s });
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
        // Nothing unverified is left behind.
        EXPECT_TRUE(Entries(temp.file(u"cache/Pagelark"_s)).isEmpty());
    }
}

TEST_F(UpdateWindowsTest, DownloadPastItsLimitOrItsLengthIsStoppedDeletedAndTold)
{
    EXPECT_EQ(UpdateInstaller::kLargestUpdate, qint64(1) << 30);
    EXPECT_EQ(WNDDownloadUpdate::Instance()->HTTPGetFile.MaximumSize(), UpdateInstaller::kLargestUpdate);
    delete WNDDownloadUpdate::Existing();

    HostileServer hostile;
    ASSERT_TRUE(hostile.IsRunning());
    struct Case
    {
        const char *name;
        QString path;
        QString query;
        qint64 limit; // stands for the real one, which a test cannot send
    };
    const QList<Case> cases = {
        { "endless", u"/endless.zip"_s, QString(), 512 * 1024 },
        { "longer than its Content-Length", u"/liar.zip"_s, u"chunked=1&declare=100000"_s,
          UpdateInstaller::kLargestUpdate },
        { "declared larger than the limit", u"/huge.zip"_s, u"declare=2000000000"_s, UpdateInstaller::kLargestUpdate },
    };
    const auto before = Tree(temp.file(u"apps"_s));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        alerts->answers = { AlertButton::Cancel };
        WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
        window->HTTPGetFile.SetMaximumSize(c.limit);
        window->GetFile(hostile.Url(c.path, c.query), u"https://example.com/p"_s, u"sig"_s, u"1.1"_s);
        ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alerts->shown[0].message, CheckVersionStrings::kDownloadErrorMessage());
        EXPECT_TRUE(alerts->shown[0].explanation.endsWith(WNDDownloadUpdateTexts::kDownloadTooLarge()))
            << alerts->shown[0].explanation.toStdString();
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        EXPECT_TRUE(Entries(temp.file(u"cache/Pagelark"_s)).isEmpty());
        EXPECT_GE(hostile.Sent(c.path), 0);
        EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateWindowsTest, UpdateReceivedInMemoryIsVerifiedBeforeItIsInstalled)
{
    const QString signature = ServeSignedUpdate();
    const QString garbage = temp.write(u"garbage.zip"_s, "signed, but no archive");
    HttpsServer::Route notAnArchive;
    notAnArchive.bodyFile = garbage;
    server.SetRoute(u"/garbage"_s, notAnArchive);
    const auto before = Tree(temp.file(u"apps"_s));
    struct Case
    {
        const char *name;
        QString path;
        QString signature;
        QStringList messages; // the alerts, in order
        QString reason; // the end of the first one's explanation
    };
    const QList<Case> cases = {
        { "unsigned",
          u"/get"_s,
          QString(),
          { CheckVersionStrings::kDownloadErrorMessage() },
          UpdateInstallerTexts::kSignatureMissing() },
        { "signed by someone else",
          u"/get"_s,
          key.Sign(garbage),
          { CheckVersionStrings::kDownloadErrorMessage() },
          UpdateInstallerTexts::kSignatureWrong() },
        { "signed, but no archive",
          u"/garbage"_s,
          key.Sign(garbage),
          { CheckVersionStrings::kDownloadErrorMessage(), UpdateTexts::The_update_could_not_be() },
          CheckVersionStrings::kDownloadErrorExplanation() + u"\n\n"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        alerts->answers = { AlertButton::Cancel };
        WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
        // An empty address starts nothing; the answer then comes from a request without a file.
        window->GetFile(QString(), u"https://example.com/p"_s, c.signature, u"1.1"_s);
        window->HTTPGetFile.Get(server.Url(c.path), FolderItem(), WNDDownloadUpdate::kConnectTimeOut);
        ASSERT_TRUE(WaitFor([&] { return alerts->shown.size() >= c.messages.size(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList messages;
        for (const AlertRequest &shown : alerts->shown)
            messages << shown.message;
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(alerts->shown[0].explanation.endsWith(c.reason)) << alerts->shown[0].explanation.toStdString();
        if (c.messages.size() > 1) {
            EXPECT_FALSE(alerts->shown[1].explanation.isEmpty()); // what the archive reader found
        }
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
        EXPECT_TRUE(updateFile.IsNil());
    }

    alerts->shown.clear();
    WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
    window->GetFile(QString(), u"https://example.com/p"_s, signature, u"1.1"_s);
    window->HTTPGetFile.Get(server.Url(u"/get"_s), FolderItem(), WNDDownloadUpdate::kConnectTimeOut);
    ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(updateFile, FolderItem(installation + u"/bin/pagelark"_s));
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
    EXPECT_EQ(window->TXTLabel->text(), u"Pagelark 1.1 is installed"_s);
    EXPECT_EQ(server.Requests().mid(server.Requests().size() - 3),
              (QStringList { u"GET /get"_s, u"GET /mirror"_s, u"GET /u/update.zip"_s }));
    // Held in memory: no download file was written.
    EXPECT_TRUE(Entries(temp.file(u"cache/Pagelark"_s)).isEmpty());
}

TEST_F(UpdateWindowsTest, InstalledUpdateWhoseOldCopyStaysOutsideTheTrashSaysWhereItIs)
{
    const QString signature = ServeSignedUpdate();
    temp.write(u"data/Trash/files"_s, "a file where the Trash keeps its items");
    WNDDownloadUpdate::Instance()->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature,
                                           u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 5000));
    EXPECT_EQ(updateFile, FolderItem(installation + u"/bin/pagelark"_s));
    const QStringList aside = QDir(temp.file(u"apps"_s)).entryList({ u"pagelark.old-*"_s }, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message,
              UpdateInstallerTexts::kOldVersionNotTrashed().replace(u"^0"_s, temp.file(u"apps/"_s + aside[0])));
    EXPECT_EQ(WNDDownloadUpdate::Existing()->PBMainButton->text(), u"Relaunch"_s);
}

TEST_F(UpdateWindowsTest, ShellExtractCompletedTrashesTheDownloadAndCloses)
{
    struct Case
    {
        const char *name;
        bool trashWorks;
    };
    for (const Case &c : { Case { "to the Trash", true }, Case { "Trash refused, renamed aside", false } }) {
        SCOPED_TRACE(c.name);
        if (!c.trashWorks) {
            QDir(temp.file(u"data/Trash"_s)).removeRecursively();
            temp.write(u"data/Trash/files"_s, "a file where the Trash keeps its items");
        }
        const QString download = temp.write(u"cache/Pagelark/Pagelark Download.zip"_s, "downloaded");
        WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
        EXPECT_EQ(window->ShellExtract.state(), QProcess::NotRunning);
        window->DownloadedFile = FolderItem(download);
        window->ShellExtract_DataAvailable();
        EXPECT_TRUE(QFileInfo::exists(download));
        window->ShellExtract_Completed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(download));
        const QStringList left = QDir(temp.file(u"cache/Pagelark"_s)).entryList(QDir::Files);
        if (c.trashWorks) {
            EXPECT_TRUE(left.isEmpty());
            EXPECT_EQ(temp.read(u"data/Trash/files/Pagelark Download.zip"_s), "downloaded");
        } else {
            // Renamed to its name and a number, then left where it was when the Trash refused it again.
            ASSERT_EQ(left.size(), 1);
            EXPECT_TRUE(QRegularExpression(u"^Pagelark Download\\.zip\\d+$"_s).match(left[0]).hasMatch())
                << left[0].toStdString();
        }
    }
}

TEST_F(UpdateWindowsTest, DownloadThatNeverConnectsTimesOut)
{
    alerts->shown.clear();
    WNDDownloadUpdate::Instance()->GetFile(u"https://127.0.0.1:%1/u.zip"_s.arg(server.SilentPort()),
                                           u"https://example.com/p"_s, u"sig"_s, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 15000));
    EXPECT_EQ(alerts->shown[0].message, u"The operation has timed out"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
}

// Ctrl+Q while the update is unpacked: the unpacking stops and neither the half unpacked folder
// beside the installation nor the download is left, at once and not only at the next start.
TEST_F(UpdateWindowsTest, QuitWhileUnpackingLeavesNothingBehind)
{
    const QString signature = ServeSignedUpdate(0, 400);
    HeldUnpacking held(50);
    WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
    window->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return held.Held() || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown[0].explanation.toStdString();
    ASSERT_EQ(Entries(temp.file(u"apps"_s)).filter(u".pagelark-update-"_s).size(), 1);
    ASSERT_EQ(Entries(temp.file(u"cache/Pagelark"_s)).size(), 1);
    EXPECT_EQ(window->TXTLabel->text(), CheckVersionStrings::kExtractingUpdate());

    // The program's own quit: File > Quit, then the end of the event loop.
    QAction *quit = MenuBar1::Existing()->FindItem(u"FileQuit"_s);
    ASSERT_NE(quit, nullptr);
    QTimer::singleShot(0, quit, [quit] { quit->trigger(); });
    QApplication::exec();
    EXPECT_EQ(Entries(temp.file(u"apps"_s)), QStringList { u"pagelark"_s });
    EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.0\n");
    EXPECT_TRUE(updateFile.IsNil());
    EXPECT_TRUE(alerts->shown.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
}

// The count has room for the widest it can show, whole: nothing of it is cut off.
TEST_F(UpdateWindowsTest, TheByteCountShowsWhole)
{
    WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
    QCoreApplication::processEvents();
    const QString widest = u"9999.99 MB "_s + CheckVersionStrings::kOf() + u" 9999.99 MB"_s;
    window->txtTransfer->setText(widest);
    QCoreApplication::processEvents();
    EXPECT_GE(window->txtTransfer->contentsRect().width(),
              window->txtTransfer->fontMetrics().horizontalAdvance(widest));
    EXPECT_GE(window->width(), 379);
    EXPECT_EQ(window->height(), 111);
    // The button stays whole beside it.
    EXPECT_GE(window->PBMainButton->width(), window->PBMainButton->minimumSizeHint().width());
    EXPECT_GE(window->PBMainButton->x(), window->txtTransfer->geometry().right());
}

// The compressed bytes of the archive's entries, which the unpacking goes through.
qint64 PackedBytes(const QString &archiveFile)
{
    ZipArchive archive;
    if (!archive.Open(FolderItem(archiveFile), false))
        return -1;
    qint64 sum = 0;
    for (int i = 1; i <= archive.EntryCount(); ++i)
        sum += archive.Entry(i)->CompressedSize();
    return sum;
}

// While the update is unpacked the window says one thing, and the bar and the count follow the
// unpacking, not the finished download.
TEST_F(UpdateWindowsTest, UnpackingShowsOneTextAndItsOwnProgress)
{
    const QString signature = ServeSignedUpdate(0, 400);
    const qint64 packed = PackedBytes(temp.file(u"new.zip"_s));
    ASSERT_GT(packed, 0);
    const QString downloaded = FileCommands::FormatFileSize(double(QFileInfo(temp.file(u"new.zip"_s)).size()));
    ASSERT_NE(FileCommands::FormatFileSize(double(packed)), downloaded);
    // The worker stops after its 200th file, then goes on a file at a time, 50 ms apart. It records
    // its progress at most every few milliseconds, the first time before any byte, and the window
    // shows the latest record only every so often: the bar may be at 0 at the stop, and move later.
    std::atomic<int> allowed { 200 };
    std::atomic<int> unpacked { 0 };
    UpdateInstaller::UnpackedFileForTests() = [&](const std::atomic<bool> &stopping) {
        const int count = ++unpacked;
        for (int i = 0; i < 20000 && count >= allowed && !stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    struct Unhook
    {
        ~Unhook() { UpdateInstaller::UnpackedFileForTests() = nullptr; }
    } unhook;
    WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
    window->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return unpacked == allowed || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown[0].explanation.toStdString();
    // Held part way: the worker's reports go on arriving.
    const QString ofPacked =
        u" "_s + CheckVersionStrings::kOf() + u" "_s + FileCommands::FormatFileSize(double(packed));
    QDeadlineTimer nextStep(50);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (window->txtTransfer->text().endsWith(ofPacked) && window->PBTransfer->value() > 0)
                return true;
            if (unpacked == allowed && nextStep.hasExpired()) {
                ++allowed;
                nextStep.setRemainingTime(50);
            }
            return false;
        },
        10000))
        << window->txtTransfer->text().toStdString() << ", the bar at " << window->PBTransfer->value();
    EXPECT_EQ(window->TXTLabel->text(), CheckVersionStrings::kExtractingUpdate());
    EXPECT_EQ(window->PBTransfer->maximum(), 1000);
    EXPECT_GT(window->PBTransfer->value(), 0);
    EXPECT_LT(window->PBTransfer->value(), 1000);
    EXPECT_FALSE(window->txtTransfer->text().startsWith(FileCommands::FormatFileSize(double(packed)) + u' '));
    window->PBMainButton->click();
    // The cancelled run ends and takes what it made.
    EXPECT_TRUE(WaitFor([&] { return Entries(temp.file(u"apps"_s)) == QStringList { u"pagelark"_s }; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return Entries(temp.file(u"cache/Pagelark"_s)).isEmpty(); }, 10000));
}

// The disk beside the installation fills up while the update is unpacked: the question says that
// there was not enough space and where, and nothing of the run is left.
TEST_F(UpdateWindowsTest, AFullDiskWhileUnpackingSaysSoAndLeavesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk";
    SmallDisk disk(temp.file(u"small"_s), "1m");
    ASSERT_TRUE(disk.Mounted());
    installation = MakeProgramFolder(temp, u"small/pagelark"_s, u"1.0"_s);
    // Two megabytes that pack into little: the download is small, the unpacked copy is not.
    temp.write(u"staging/new/pagelark-1.1/share/pagelark/resources/zeros.bin"_s, QByteArray(2 << 20, '\0'));
    const QString signature = ServeSignedUpdate();
    WNDDownloadUpdate *window = WNDDownloadUpdate::Instance();
    window->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_EQ(alerts->shown.size(), 1);
    const QString explanation = alerts->shown[0].explanation;
    EXPECT_TRUE(explanation.contains(UpdateTexts::An_error_occurred_while())) << explanation.toStdString();
    EXPECT_TRUE(explanation.contains(u"not enough space in the folder \""_s + temp.file(u"small"_s) + u'"'))
        << explanation.toStdString();
    EXPECT_TRUE(updateFile.IsNil());
    EXPECT_EQ(Entries(temp.file(u"small"_s)), QStringList { u"pagelark"_s });
    EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
    EXPECT_EQ(temp.read(u"small/pagelark/share/pagelark/version"_s), "1.0\n");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
}

// The disk of the cache folder fills up while the update downloads: the question names that folder
// as the one to make room in, and no part of the download is left.
TEST_F(UpdateWindowsTest, AFullDiskWhileDownloadingSaysSoAndLeavesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk";
    const QString cache = temp.file(u"cache/Pagelark"_s);
    SmallDisk disk(cache, "1m");
    ASSERT_TRUE(disk.Mounted());
    // Two megabytes that do not compress: the download does not fit.
    QByteArray bulk(2 << 20, 0);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(bulk.data()), bulk.size() / 4);
    temp.write(u"staging/new/pagelark-1.1/share/pagelark/resources/more.bin"_s, bulk);
    const QString signature = ServeSignedUpdate();
    alerts->answers = { AlertButton::Action };
    WNDDownloadUpdate::Instance()->GetFile(server.Url(u"/get"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, CheckVersionStrings::kDownloadErrorMessage());
    EXPECT_TRUE(alerts->shown[0].explanation.endsWith(u"There is not enough space in the folder \""_s + cache +
                                                      u"\" to download the update. Make room there and try again."_s))
        << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(opened, QStringList { u"https://example.com/p"_s });
    EXPECT_TRUE(updateFile.IsNil());
    EXPECT_EQ(Entries(cache), QStringList());
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.0\n");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);
}

// Takes every file that the disk of `folder` has left, in a folder "filler" of its own.
void TakeEveryFileLeft(const QString &folder)
{
    ASSERT_TRUE(QDir(folder).mkdir(u"filler"_s));
    int made = 0;
    while (made < 100000 && QFile(folder + u"/filler/"_s + QString::number(made)).open(QIODevice::WriteOnly))
        ++made;
    ASSERT_LT(made, 100000);
}

// A disk that has no file left when the update starts has no room for the run's own folder either:
// the download's (in the cache) or the unpacking's (beside the installation). Each says which
// folder to make room in, as when the disk fills later.
TEST_F(UpdateWindowsTest, ADiskWithNoFileLeftForTheRunsFolderSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk";
    for (const bool cacheFull : { true, false }) {
        SCOPED_TRACE(cacheFull ? "the cache's disk" : "the installation's disk");
        TempFolder place;
        temp.makeFolder(u"cache"_s);
        const QString full = cacheFull ? temp.file(u"cache/Pagelark"_s) : place.file(u"small"_s);
        SmallDisk disk(full, "4m,nr_inodes=64");
        ASSERT_TRUE(disk.Mounted());
        if (!cacheFull)
            installation = MakeProgramFolder(place, u"small/pagelark"_s, u"1.0"_s);
        TakeEveryFileLeft(full);
        const QString signature = ServeSignedUpdate();
        alerts->shown.clear();
        alerts->answers = { AlertButton::Cancel };
        WNDDownloadUpdate::Instance()->GetFile(server.Url(u"/get"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
        ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000));
        ASSERT_EQ(alerts->shown.size(), 1);
        const QString explanation = alerts->shown[0].explanation;
        if (cacheFull) {
            EXPECT_TRUE(explanation.endsWith(WNDDownloadUpdateTexts::kDownloadNoSpace().replace(u"^0"_s, full)))
                << explanation.toStdString();
        } else {
            EXPECT_TRUE(explanation.contains(UpdateTexts::An_error_occurred_while())) << explanation.toStdString();
            EXPECT_TRUE(explanation.contains(UpdateInstallerTexts::kNotEnoughSpace().replace(u"^0"_s, full)))
                << explanation.toStdString();
            EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
        }
        EXPECT_TRUE(updateFile.IsNil());
        QStringList expected { u"filler"_s };
        if (!cacheFull)
            expected << u"pagelark"_s;
        EXPECT_EQ(Entries(full), expected);
        delete WNDDownloadUpdate::Existing();
    }
}

// A download that cannot be written for another reason than a full disk says that reason, not a
// network error and not a full disk.
TEST_F(UpdateWindowsTest, ADownloadThatCannotBeWrittenSaysWhyAndLeavesNothing)
{
    const QString signature = ServeSignedUpdate();
    alerts->answers = { AlertButton::Cancel };
    {
        // The update is larger than a file of this process may now grow, on a disk with room.
        ScopedFileSizeLimit limit(100000);
        ASSERT_TRUE(limit.IsSet());
        WNDDownloadUpdate::Instance()->GetFile(server.Url(u"/get"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
        ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000));
    }
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].explanation,
              CheckVersionStrings::kDownloadErrorExplanation() + u"\n\n"_s +
                  WNDDownloadUpdateTexts::kDownloadNotSaved()
                      .replace(u"^0"_s, temp.file(u"cache/Pagelark"_s))
                      .replace(u"^1"_s, QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_TRUE(updateFile.IsNil());
    EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.0\n");
}

// The download folder cannot be made: a file stands where it goes, or where the cache folder that
// holds it goes. The file in the way is named.
TEST_F(UpdateWindowsTest, ADownloadFolderThatCannotBeMadeIsNamedBeforeThePageIsOffered)
{
    const QString folder = temp.file(u"cache/Pagelark"_s);
    struct Case
    {
        const char *name;
        QString file;
        QStringList before;
    };
    const QList<Case> cases = {
        // One alert, the one that names what is in the way, not the cache's own before it.
        { "a file where the folder goes", folder, {} },
        { "a file where the cache goes", temp.file(u"cache"_s), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(temp.file(u"cache"_s)).removeRecursively();
        QFile::remove(temp.file(u"cache"_s));
        if (c.file == folder)
            temp.makeFolder(u"cache"_s);
        ASSERT_TRUE(QFile(c.file).open(QIODevice::WriteOnly));
        ExpectTheFolderNamedBeforeThePageIsOffered(c.file, c.before);
        delete WNDCheckNew::Existing();
        QFile::remove(c.file);
    }
}

// A cache on a disk with no room left for the download folder: the alert says to make room.
TEST_F(UpdateWindowsTest, ADownloadFolderOnAFullDiskIsNamedWithTheRoomItNeeds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a full disk needs root";
    // One inode, the disk's own root: no folder can be made on it.
    SmallDisk disk(temp.file(u"cache"_s), "64k,nr_inodes=1");
    ASSERT_TRUE(disk.Mounted());
    ExpectTheFolderNamedBeforeThePageIsOffered(temp.file(u"cache/Pagelark"_s), {},
                                               WNDDownloadUpdateTexts::kDownloadNoSpace());
}

// A download folder of the user's that the user may not write (at 0500).
TEST_F(UpdateWindowsTest, ADownloadFolderThatCannotBeWrittenIsNamedBeforeThePageIsOffered)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes in any folder; run as another user to see the refusal";
    const QString folder = temp.makeFolder(u"cache/Pagelark"_s);
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    ExpectTheFolderNamedBeforeThePageIsOffered(folder, {});
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Entries(folder), QStringList());
}

// The download folder is missing and cannot be made, as the cache folder that would hold it cannot
// be written (at 0555, which binds root too when it is checked as nobody): that folder is named,
// with what to do there, and nothing is made.
TEST_F(UpdateWindowsTest, AMissingDownloadFolderNamesTheFolderThatWouldHoldIt)
{
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0711), 0);
    const QString cache = temp.makeFolder(u"cache"_s);
    ASSERT_EQ(::chmod(QFile::encodeName(cache).constData(), 0555), 0);
    clickAsNobody = true;
    ExpectTheFolderNamedBeforeThePageIsOffered(
        temp.file(u"cache/Pagelark"_s), {},
        WNDDownloadUpdateTexts::kDownloadParentNotWritable().replace(u"^1"_s, cache));
    clickAsNobody = false;
    ::chmod(QFile::encodeName(cache).constData(), 0755);
    EXPECT_EQ(Entries(cache), QStringList());
}

// The cache folder itself is missing and the disk has no room to make it: the alert says to make
// room, not that a folder cannot be written.
TEST_F(UpdateWindowsTest, ACacheFolderThatAFullDiskCannotHoldIsToldAsAFullDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a full disk needs root";
    // One inode, the disk's own root: no folder can be made on it.
    SmallDisk disk(temp.file(u"small"_s), "64k,nr_inodes=1");
    ASSERT_TRUE(disk.Mounted());
    ScopedEnv cacheOnTheDisk("XDG_CACHE_HOME", temp.file(u"small/cache"_s));
    ExpectTheFolderNamedBeforeThePageIsOffered(temp.file(u"small/cache/Pagelark"_s), {},
                                               WNDDownloadUpdateTexts::kDownloadNoSpace());
    EXPECT_EQ(Entries(temp.file(u"small"_s)), QStringList());
}

// Cancel during the unpacking and Install again at once: the cancelled run ends while the new one
// downloads, and removes only what it made itself.
TEST_F(UpdateWindowsTest, CancelWhileUnpackingThenInstallAgainAtOnce)
{
    const QString signature = ServeSignedUpdate(20, 200);
    std::atomic<bool> release { false };
    HeldUnpacking held(50, &release);
    WNDDownloadUpdate *first = WNDDownloadUpdate::Instance();
    first->GetFile(server.Url(u"/u/update.zip"_s), u"https://example.com/p"_s, signature, u"1.1"_s);
    ASSERT_TRUE(WaitFor([&] { return held.Held() || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown[0].explanation.toStdString();
    first->PBMainButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WNDDownloadUpdate::Existing(), nullptr);

    WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                        server.Url(u"/u/update.zip"_s), signature, false);
    WNDCheckNew::Existing()->PBGetUpdate->click();
    ASSERT_TRUE(WaitFor([] { return WNDDownloadUpdate::Existing() != nullptr; }, 20000));
    WNDDownloadUpdate *second = WNDDownloadUpdate::Existing();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(WaitFor([&] { return second->DownloadedFile.Exists(); }, 10000));
    release = true; // the cancelled run ends now, in the middle of the new download
    ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil() || !alerts->shown.isEmpty(); }, 20000));
    ASSERT_TRUE(alerts->shown.isEmpty()) << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
    EXPECT_EQ(second->TXTLabel->text(), u"Pagelark 1.1 is installed"_s);
    WaitFor([] { return false; }, 400); // the cancelled run's last messages change nothing
    EXPECT_EQ(Entries(temp.file(u"apps"_s)), QStringList { u"pagelark"_s });
    EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// A check while the update downloads says that it is under way; neither it nor an Install click
// starts the download again from zero.
TEST_F(UpdateWindowsTest, CheckDuringTheDownloadSaysItIsUnderWay)
{
    UpdateUI::Install();
    const QString signature = ServeSignedUpdate(150);
    HttpsServer::Route feed;
    feed.body = Feed(u"1.1"_s, server.Url(u"/u/update.zip"_s), signature);
    server.SetRoute(u"/pads/pagelark.plist"_s, feed);
    QString site = server.Url(u"/"_s);
    site.chop(1);
    Preferences::SetStringValue(u"Update_Feed_Site"_s, site);

    WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                        server.Url(u"/u/update.zip"_s), signature, false);
    WNDCheckNew::Existing()->PBGetUpdate->click();
    ASSERT_TRUE(WaitFor([] { return WNDDownloadUpdate::Existing() != nullptr; }, 20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WNDDownloadUpdate *window = WNDDownloadUpdate::Existing();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->txtTransfer->text() != u"0b of 0b"_s; }, 10000));
    const FolderItem download = window->DownloadedFile;

    const QString underWay =
        WNDDownloadUpdateTexts::kUnderWay().replace(u"^0"_s, u"Pagelark"_s).replace(u"^1"_s, u"1.1"_s);
    const struct
    {
        const char *name;
        std::function<void()> offer;
    } cases[] = {
        { "Check For Update", [] { UpdateUI::CheckNow(); } },
        { "Install Update in an offer made before",
          [&] {
              WNDCheckNew::Instance()->NewVersion(u"1.1"_s, u"notes"_s, u"https://example.com/p"_s,
                                                  server.Url(u"/u/update.zip"_s), signature, false);
              WNDCheckNew::Existing()->PBGetUpdate->click();
          } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        c.offer();
        ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alerts->shown[0].message, underWay);
        EXPECT_EQ(alerts->shown[0].explanation, WNDDownloadUpdateTexts::kUnderWayExpl());
        EXPECT_EQ(WNDCheckNew::Existing(), nullptr);
        EXPECT_EQ(WNDDownloadUpdate::Existing(), window);
        EXPECT_EQ(window->DownloadedFile, download);
        EXPECT_EQ(server.Requests().count(u"GET /u/update.zip"_s), 1);
    }
    // The one download goes on to its end and installs.
    ASSERT_TRUE(WaitFor([&] { return !updateFile.IsNil(); }, 30000));
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
    EXPECT_EQ(server.Requests().count(u"GET /u/update.zip"_s), 1);
}

TEST(AppShellRelaunch, QuitStartsTheInstalledProgram)
{
    TempFolder temp;
    const QString marker = temp.file(u"started"_s);
    const QString program = temp.write(u"bin/pagelark"_s, "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    Preferences::Reset(); // no settings to save
    AppShell shell;
    shell.ourUpdateFile = FolderItem(program);
    shell.Event_Close();
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(marker); }, 10000));
}

} // namespace
