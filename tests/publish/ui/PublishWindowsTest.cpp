#include "publish/ui/SessionSheets.h"
#include "publish/ui/SessionWin.h"
#include "publish/ui/WNDFTPUpload.h"
#include "publish/ui/WNDFinished.h"
#include "publish/ui/cPrefsToolbar.h"

#include "app/FTPAccountItem.h"
#include "app/FTPAccounts.h"
#include "app/KeychainCredentialStore.h"
#include "app/MemoryCredentialStore.h"
#include "app/Preferences.h"
#include "app/TransportManager.h"
#include "app/XmlNode.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/Resources.h"
#include "controls/AddRemoveButtons.h"
#include "controls/MegaListbox.h"
#include "framework/Alerts.h"
#include "framework/ui/MessageBoxAlerts.h"
#include "publish/CertificatePins.h"
#include "publish/FTPSync.h"
#include "publish/ui/MessageReceiver.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/ftp/PureFtpdServer.h"
#include "tests/ftp/ScriptedFtpServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/FtpPeer.h"
#include "tests/support/NoFileManager.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TabChain.h"
#include "tests/support/TempFolder.h"
#include "tests/windows/WindowTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// An account as older versions wrote it: no identifier, its password filed under server and login.
QByteArray olderAccount(const QByteArray &server, const QByteArray &login)
{
    return "<AccountItem><directory/><login>" + login.toBase64() + "</login><name/><pass/><secure>0</secure><server>" +
        server.toBase64() + "</server></AccountItem>";
}

// Accounts of this version on one server, each logging in with its name and its password
// ("<name> password") saved.
FTPAccounts::AccountList savedAccounts(const QStringList &names)
{
    FTPAccounts::AccountList saved;
    for (const QString &name : names) {
        auto account = std::make_shared<FTPAccountItem>();
        account->Name = name;
        account->server = u"ftp.example.com"_s;
        account->login = name;
        account->password = name + u" password"_s;
        EXPECT_TRUE(account->SavePassword()) << name.toStdString();
        saved.push_back(account);
    }
    return saved;
}

// Settings, passwords and alerts of one test, none of them the user's.
class PublishWindows : public testing::Test
{
protected:
    TempFolder temp;
    ScopedEnv configEnv { "XDG_CONFIG_HOME", temp.makeFolder(u"config"_s) };
    ScopedEnv dataEnv { "XDG_DATA_HOME", temp.makeFolder(u"data"_s) };
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    ScopedCredentialStore installedStore { store };
    ScopedRecordingAlerts alerts;

    void SetUp() override
    {
        Preferences::Reset();
        Preferences::TestSetup();
        FTPAccountItem::ResetSession();
        MenuBar1::Instance();
    }

    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(window))
                window->close();
        Settle();
        Preferences::Reset();
    }
    // Opens the upload window on `site` and starts a plain publish to the scripted server.
    static WNDFTPUpload *StartPlainPublish(const TempFolder &site, const ScriptedFtpServer &server, bool entireSite)
    {
        WNDFTPUpload *window = WNDFTPUpload::Instance();
        window->ShowMe(FolderItem(site.path()), nullptr);
        window->TXTServer->setText(u"127.0.0.1:"_s + QString::number(server.Port()));
        window->TXTName->setText(u"tester"_s);
        window->TXTPass->setText(u"secret"_s);
        window->TXTDir->setText(u"/"_s);
        window->chkSecure->setChecked(false);
        window->chkUploadAllFiles->setChecked(entireSite);
        window->BTNUpload->click();
        return window;
    }

    // Runs the posted events, deferred deletes of closed windows included.
    static void Settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void LoseFocus(QLineEdit *field)
    {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
    }

    // Stores one account, "Site", as the only saved one.
    static std::shared_ptr<FTPAccountItem> SaveOneAccount(const QString &server = {})
    {
        auto saved = std::make_shared<FTPAccountItem>();
        saved->Name = u"Site"_s;
        saved->server = server;
        Preferences::SetObjectValue(u"FTP_Accounts"_s,
                                    std::make_shared<FTPAccounts>(FTPAccounts::AccountList { saved }));
        return saved;
    }
};

} // namespace

TEST_F(PublishWindows, ToolbarSelectsByTitleAndByPressAndRelease)
{
    cPrefsToolbar bar;
    bar.resize(439, 70);
    bar.AddItem(u"Publish to FTP"_s, QImage());
    bar.AddItem(u"Publish to Folder"_s, QImage());
    QStringList events;
    bar.onItemSelected = [&](int index, const QString &title, bool user) {
        events << u"%1 %2 %3"_s.arg(index).arg(title).arg(user);
    };
    EXPECT_EQ(bar.SelectedIndex(), 0);
    const struct
    {
        QString title;
        int index;
    } byTitle[] = {
        { u"publish to folder"_s.left(13), 1 },
        { u"PUBLISH TO FOLDER"_s, 1 },
        { u"Publish to "_s, 0 },
        { u"64"_s, 0 },
        { u"publish to fo"_s, 1 },
        { u"x"_s, 0 },
    };
    for (const auto &c : byTitle) {
        bar.SelectItem(c.title);
        EXPECT_EQ(bar.SelectedIndex(), c.index) << c.title.toStdString();
    }
    EXPECT_EQ(events,
              (QStringList { u"1 Publish to Folder 0"_s, u"0 Publish to FTP 0"_s, u"1 Publish to Folder 0"_s,
                             u"0 Publish to FTP 0"_s }));
    events.clear();
    bar.SelectItem(5);
    bar.SelectItem(-1);
    bar.SelectItem(0);
    EXPECT_TRUE(events.isEmpty());

    // Edges belong to the item; the column between two items and the space left of the first do not.
    const int x1 = bar.ItemX(1);
    const int right0 = bar.ItemX(0) + bar.ItemWidth(0);
    EXPECT_EQ(bar.ItemX(0), 4);
    EXPECT_EQ(bar.ItemAtXY(4, 10), 0);
    EXPECT_EQ(bar.ItemAtXY(right0, 10), 0);
    EXPECT_EQ(bar.ItemAtXY(right0 + 1, 10), -1);
    EXPECT_EQ(bar.ItemAtXY(x1, 10), 1);
    EXPECT_EQ(bar.ItemAtXY(3, 10), -1);
    EXPECT_EQ(bar.ItemAtXY(10, 70), 0);
    EXPECT_EQ(bar.ItemAtXY(10, -1), -1);

    // A press on item 0 released on item 1 selects nothing; sliding off and back onto item 1 does.
    EXPECT_TRUE(bar.Press(10, 10));
    bar.Drag(x1 + 5, 10);
    EXPECT_FALSE(bar.ItemDown());
    bar.Release(x1 + 5, 10);
    EXPECT_EQ(bar.SelectedIndex(), 0);
    EXPECT_TRUE(bar.Press(x1 + 5, 10));
    bar.Drag(x1 + 5, 200);
    EXPECT_FALSE(bar.ItemDown());
    bar.Drag(x1 + 5, 10);
    EXPECT_TRUE(bar.ItemDown());
    bar.Release(x1 + 5, 10);
    EXPECT_EQ(bar.SelectedIndex(), 1);
    EXPECT_EQ(events, QStringList { u"1 Publish to Folder 1"_s });
    EXPECT_FALSE(bar.Press(right0 + 1, 10));
}

TEST_F(PublishWindows, PublishWindowChoosesBetweenServerAndFolder)
{
    const QString site = temp.makeFolder(u"site"_s);
    WNDFinished *window = WNDFinished::Instance();
    EXPECT_EQ(window->Toolbar()->Title(0), u"Publish to FTP"_s);
    EXPECT_EQ(window->Toolbar()->Title(1), u"Publish to Folder"_s);
    window->ShowMe(FolderItem(site), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Pages()->currentIndex(), 0);
    window->Toolbar()->SelectItem(1);
    EXPECT_EQ(window->Pages()->currentIndex(), 1);
    window->Toolbar()->SelectItem(0);
    EXPECT_EQ(window->Pages()->currentIndex(), 0);

    // Next on the server page opens the upload window with the folder and closes this one.
    window->NextButton()->click();
    Settle();
    EXPECT_FALSE(WNDFinished::Existing());
    ASSERT_TRUE(WNDFTPUpload::Existing());
    EXPECT_EQ(WNDFTPUpload::Existing()->SiteFolder().Path(), FolderItem(site).Path());

    // A folder that is gone closes the window without a word; the next one is fresh.
    WNDFinished::Instance()->ShowMe(FolderItem(temp.file(u"gone"_s)), nullptr);
    Settle();
    EXPECT_FALSE(WNDFinished::Existing());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// Publish to Folder speaks of the file manager, and when none can show the folder says so and names it.
TEST_F(PublishWindows, PublishToFolderSaysWhenTheFolderCannotBeShown)
{
    const QString site = temp.makeFolder(u"My Site"_s);
    WNDFinished *window = WNDFinished::Instance();
    window->ShowMe(FolderItem(site), nullptr);
    window->Toolbar()->SelectItem(1);
    const auto *text = window->Pages()->currentWidget()->findChild<QLabel *>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(u"in the file manager"_s)) << text->text().toStdString();
    EXPECT_FALSE(text->text().contains(u"Finder"_s)) << text->text().toStdString();

    NoFileManager desktop(NoFileManager::OpenerWithoutMethod);
    window->NextButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 15000));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"The folder could not be shown."_s);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(site)) << alerts->shown[0].explanation.toStdString();
    EXPECT_TRUE(alerts->shown[0].details.contains(u"no method available"_s)) << alerts->shown[0].details.toStdString();
}

TEST_F(PublishWindows, AccountsAreAddedEditedAndRemovedWithTheirPasswords)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    window->show();
    EXPECT_EQ(window->LSTAccounts->ListCount(), 0);
    EXPECT_FALSE(window->BTNUpload->isEnabled());
    EXPECT_FALSE(window->BTNStop->isEnabled());
    EXPECT_FALSE(window->AddRemoveButtons1->RemoveEnabled());
    EXPECT_FALSE(window->chkUploadAllFiles->isChecked());
    EXPECT_TRUE(window->LBLUnencrypted->isVisibleTo(window));

    // Upload follows the server text; blanks are trimmed when the field is left.
    window->TXTServer->setText(u"   "_s);
    EXPECT_TRUE(window->BTNUpload->isEnabled());
    LoseFocus(window->TXTServer);
    EXPECT_FALSE(window->BTNUpload->isEnabled());

    window->TXTServer->setText(u"ftp.example.com "_s);
    LoseFocus(window->TXTServer);
    window->TXTName->setText(u"anna"_s);
    window->TXTPass->setText(u" pass word "_s);
    LoseFocus(window->TXTPass);
    EXPECT_EQ(window->TXTPass->text(), u" pass word "_s);
    window->TXTDir->setText(u"/htdocs"_s);
    window->AddRemoveButtons1_Add();
    window->TXTServer->setText(u"other.example.com"_s);
    window->TXTName->setText(u"bob"_s);
    window->TXTPass->setText(u"bobs"_s);
    window->AddRemoveButtons1_Add();
    Settle();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    const auto anna = window->Account(0);
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->Name, u"New Account"_s);
    EXPECT_EQ(anna->server, u"ftp.example.com"_s);
    EXPECT_EQ(anna->password, u" pass word "_s);
    EXPECT_EQ(anna->directory, u"/htdocs"_s);

    // Selecting fills the fields; a field left writes all five into the selected account.
    window->LSTAccounts->SetListIndex(0);
    EXPECT_EQ(window->TXTName->text(), u"anna"_s);
    EXPECT_EQ(window->TXTPass->text(), u" pass word "_s);
    EXPECT_TRUE(window->AddRemoveButtons1->RemoveEnabled());
    window->TXTName->setText(u"anna2"_s);
    LoseFocus(window->TXTName);
    EXPECT_EQ(anna->login, u"anna2"_s);
    window->chkSecure->setChecked(true);
    EXPECT_TRUE(anna->secure);
    EXPECT_FALSE(window->LBLUnencrypted->isVisibleTo(window));
    window->LSTAccounts->SetCell(0, 0, QString());
    window->LSTAccounts->CellLostFocus(0, 0);
    EXPECT_EQ(window->LSTAccounts->Cell(0, 0), u"New Account"_s);
    window->LSTAccounts->SetCell(0, 0, u" Anna's site "_s);
    window->LSTAccounts->CellLostFocus(0, 0);
    EXPECT_EQ(anna->Name, u" Anna's site "_s);
    window->chkUploadAllFiles->setChecked(true);
    const auto bob = window->Account(1);

    // Escape closes the window as its close box does: the accounts are stored.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &escape);
    Settle();
    EXPECT_FALSE(WNDFTPUpload::Existing());
    const QString annaKey = CredentialStore::AccountKey(anna->accountId);
    const QString bobKey = CredentialStore::AccountKey(bob->accountId);
    EXPECT_EQ(store->passwords.value(annaKey), u" pass word "_s);
    EXPECT_EQ(store->passwords.value(bobKey), u"bobs"_s);
    // One password per account, whatever its server and login became.
    EXPECT_EQ(store->passwords.size(), 2);

    window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    EXPECT_EQ(window->LSTAccounts->Cell(0, 0), u" Anna's site "_s);
    EXPECT_EQ(window->Account(0)->password, u" pass word "_s);
    EXPECT_TRUE(window->Account(0)->secure);
    EXPECT_TRUE(window->chkUploadAllFiles->isChecked());

    // Removing an account takes its password out of the store at once.
    window->LSTAccounts->SetListIndex(1);
    window->AddRemoveButtons1_Remove();
    EXPECT_FALSE(store->passwords.contains(bobKey));
    EXPECT_TRUE(store->passwords.contains(annaKey));
    EXPECT_EQ(window->LSTAccounts->ListCount(), 1);
    EXPECT_EQ(window->LSTAccounts->ListIndex(), 0);
    window->AddRemoveButtons1_Remove();
    EXPECT_EQ(window->LSTAccounts->ListCount(), 0);
    EXPECT_FALSE(window->AddRemoveButtons1->RemoveEnabled());
    EXPECT_TRUE(store->passwords.isEmpty());
    window->close();
    Settle();
    EXPECT_EQ(WNDFTPUpload::Instance()->LSTAccounts->ListCount(), 0);
}

TEST_F(PublishWindows, TheBrowserHandsBackAFolderAndTheRunControlsFollow)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    EXPECT_TRUE(window->ReceiveMessage(u"directory_path"_s, u"/a/b"_s).isNull());
    EXPECT_EQ(window->TXTDir->text(), u"/a/b"_s);
    window->ReceiveMessage(u"Other"_s, u"/c"_s);
    EXPECT_EQ(window->TXTDir->text(), u"/a/b"_s);
    // Upload without a site folder only beeps.
    window->TXTServer->setText(u"example.com"_s);
    window->BTNUpload_Action();
    EXPECT_TRUE(window->BTNUpload->isEnabled());
    EXPECT_FALSE(window->BTNStop->isEnabled());
}

TEST_F(PublishWindows, ANewAccountStaysSelectedAndTakesWhatIsTypedNext)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    window->show();
    window->AddRemoveButtons1->PushAdd();
    QLineEdit *editor = window->LSTAccounts->ActiveCell();
    ASSERT_TRUE(editor);
    editor->setText(u"My site"_s);
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
    QApplication::sendEvent(editor, &returnKey);
    Settle();
    EXPECT_FALSE(window->LSTAccounts->ActiveCell());
    EXPECT_EQ(window->LSTAccounts->ListIndex(), 0);
    EXPECT_TRUE(window->AddRemoveButtons1->RemoveEnabled());

    const struct
    {
        QLineEdit *field;
        QString text;
    } typed[] = {
        { window->TXTServer, u"ftp.example.com"_s },
        { window->TXTName, u"anna"_s },
        { window->TXTPass, u"secret"_s },
        { window->TXTDir, u"/htdocs"_s },
    };
    for (const auto &t : typed) {
        t.field->setText(t.text);
        LoseFocus(t.field);
    }
    window->close();
    Settle();

    window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 1);
    const auto account = window->Account(0);
    EXPECT_EQ(account->Name, u"My site"_s);
    EXPECT_EQ(account->server, u"ftp.example.com"_s);
    EXPECT_EQ(account->login, u"anna"_s);
    EXPECT_EQ(account->password, u"secret"_s);
    EXPECT_EQ(account->directory, u"/htdocs"_s);
}

TEST_F(PublishWindows, AccountsWithTheSameServerAndLoginKeepTheirOwnPasswordsOverARestart)
{
    // Two accounts of an older file share the password filed under their server and login.
    const QString shared = CredentialStore::ServerLoginKey(u"ftp.example.com"_s, u"anna"_s);
    store->passwords.insert(shared, u"old"_s);
    const QByteArray older = olderAccount("ftp.example.com", "anna");
    const auto document = XmlNode::Parse("<Accounts>" + older + older + "</Accounts>");
    Preferences::SetObjectValue(u"FTP_Accounts"_s, TransportManager::DecodeTransportableItem(&*document));

    WNDFTPUpload *window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    const QString passwords[] = { u"first"_s, u"second"_s };
    for (int row = 0; row < 2; ++row) {
        window->LSTAccounts->SetListIndex(row);
        EXPECT_EQ(window->TXTPass->text(), u"old"_s);
        window->TXTPass->setText(passwords[row]);
        LoseFocus(window->TXTPass);
    }
    window->close();
    Settle();
    // Once the file names each account's own key, the shared one is gone.
    EXPECT_FALSE(store->passwords.contains(shared));

    // The next start reads the file again, with nothing kept in memory.
    Preferences::Reset();
    FTPAccountItem::ResetSession();
    Preferences::Load();
    window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    for (int row = 0; row < 2; ++row) {
        window->LSTAccounts->SetListIndex(row);
        EXPECT_EQ(window->TXTPass->text(), passwords[row]) << row;
    }

    // Removing one account leaves the other's password alone.
    window->LSTAccounts->SetListIndex(0);
    window->AddRemoveButtons1_Remove();
    EXPECT_EQ(store->passwords.size(), 1);
    EXPECT_EQ(window->Account(0)->password, u"second"_s);
    EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(window->Account(0)->accountId)), u"second"_s);
}

TEST_F(PublishWindows, TheFormIsLaidOutAndReachedByTab)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    window->show();
    // Nothing has run yet, so the status line says nothing.
    EXPECT_EQ(window->TXTResponse->text(), QString());

    // The note about plain FTP stands on the Secure box's line, after its caption.
    const QRect secure = window->chkSecure->geometry();
    const QRect note = window->LBLUnencrypted->geometry();
    EXPECT_EQ(note.top(), secure.top());
    EXPECT_GT(note.left(), secure.right());
    EXPECT_LE(note.right(), 458);
    EXPECT_GE(secure.width(), window->chkSecure->sizeHint().width());
    EXPECT_GE(note.width(), window->LBLUnencrypted->sizeHint().width());
    EXPECT_FALSE(note.intersects(window->chkUploadAllFiles->geometry()));

    // Tab goes round every control in reading order, Browse and the plus and minus pair included.
    window->activateWindow();
    window->TXTServer->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), window->TXTServer);
    window->TXTServer->setText(u"ftp.example.com"_s);
    window->chkSecure->setChecked(false);
    QList<QWidget *> chain { window->TXTServer };
    for (int i = 0; i < 20; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, u"\t"_s);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        Settle();
        if (QApplication::focusWidget() == window->TXTServer)
            break;
        chain << QApplication::focusWidget();
    }
    const QList<QWidget *> expected {
        window->TXTServer,    window->TXTName,   window->TXTPass,           window->TXTDir,
        window->BevelButton1, window->chkSecure, window->chkUploadAllFiles, window->AddRemoveButtons1,
        window->PushButton2,  window->BTNUpload, window->LSTAccounts
    };
    EXPECT_EQ(chain, expected);

    // On the pair, Space adds an account and minus removes the selected one.
    window->AddRemoveButtons1->setFocus();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
    QApplication::sendEvent(window->AddRemoveButtons1, &space);
    Settle();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 1);
    window->LSTAccounts->SetListIndex(0);
    window->AddRemoveButtons1->setFocus();
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, u"-"_s);
    QApplication::sendEvent(window->AddRemoveButtons1, &minus);
    EXPECT_EQ(window->LSTAccounts->ListCount(), 0);
}

namespace {

// Whether every line of a word-wrapped label fits its width and all lines its height.
void ExpectNotCut(const QLabel *label)
{
    const int width = label->contentsRect().width();
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        EXPECT_LE(line.naturalTextWidth(), width)
            << label->text().mid(line.textStart(), line.textLength()).toStdString();
        height += line.height();
    }
    layout.endLayout();
    EXPECT_LE(height, label->contentsRect().height());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_TRUE(label->window()->rect().contains(label->geometry()));
}

} // namespace

// The status line shows a server's whole answer: the certificate it could not verify with the
// fingerprint the user is asked to compare, a long path, or, past its room, the beginning with the
// whole text as its tool tip.
TEST_F(PublishWindows, TheStatusLineIsNotCutByTheWindow)
{
    const QString fingerprint =
        u"3F:A0:91:5C:7D:22:E4:18:B6:0A:CC:49:F3:11:8E:D2:57:6B:90:3C:A4:E7:05:BB:12:69:DF:40:8C:31:F6:7A"_s;
    const QString certificate = u"Login Failed: The server's certificate could not be verified (The certificate is "
                                "self-signed, and untrusted; The host name did not match any of the valid hosts for "
                                "this certificate). SHA-256 fingerprint: "_s +
        fingerprint;
    const QString path = u"Uploading file...:/"_s + u"folder/"_s.repeated(20) + u"page.html"_s;
    const QString endless = u"Protocol Error: "_s + u"the server said more than fits. "_s.repeated(40);
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    window->show();
    for (const QString &status : { certificate, path, endless, u"Stopped."_s }) {
        SCOPED_TRACE(status.toStdString());
        window->ShowStatus(status);
        ExpectNotCut(window->TXTResponse);
        QString shown = window->TXTResponse->text();
        shown.remove(u'\u200B');
        if (window->TXTResponse->toolTip().isEmpty())
            EXPECT_EQ(shown, status);
        else
            EXPECT_EQ(window->TXTResponse->toolTip(), status);
    }
    // The question the user answers is shown whole, fingerprint included.
    window->ShowStatus(certificate);
    EXPECT_TRUE(window->TXTResponse->toolTip().isEmpty());
}

// The browser's error sheet grows to show a server's whole message: a certificate it could not
// verify with the fingerprint broken at its colons, a long path; past what the screen holds, the
// beginning with the whole text as its tool tip. OK stays below the message.
TEST_F(PublishWindows, TheBrowsersErrorSheetIsNotCutByItsMessage)
{
    const QString fingerprint =
        u"3F:A0:91:5C:7D:22:E4:18:B6:0A:CC:49:F3:11:8E:D2:57:6B:90:3C:A4:E7:05:BB:12:69:DF:40:8C:31:F6:7A"_s;
    const struct
    {
        QString title, message;
        bool whole;
    } cases[] = {
        { u"Login Failure"_s,
          u"The server's certificate could not be verified (The certificate is self-signed, and untrusted). "
          "SHA-256 fingerprint: "_s +
              fingerprint,
          true },
        { u"Protocol Error"_s, u"550 /"_s + u"folder/"_s.repeated(20) + u"page.html: Permission denied"_s, true },
        { u"Connection Lost"_s, u"A TCP Error 102 was encountered."_s, true },
        { u"Protocol Error"_s, u"500 "_s + u"the server said more than fits. "_s.repeated(400), false },
        { u"The server closed the connection while the listing was still arriving"_s, u"421 Bye."_s, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.left(60).toStdString());
        ErrorWin sheet;
        sheet.Set(nullptr, c.title, c.message);
        for (QLabel *field : { sheet.TitleField, sheet.MessageField })
            ExpectNotCut(field);
        QString title = sheet.TitleField->text();
        EXPECT_EQ(title.remove(u'\u200B'), c.title);
        QString shown = sheet.MessageField->text();
        shown.remove(u'\u200B');
        if (c.whole) {
            EXPECT_EQ(shown, c.message);
            EXPECT_TRUE(sheet.MessageField->toolTip().isEmpty());
        } else {
            EXPECT_TRUE(shown.endsWith(u'\u2026'));
            EXPECT_EQ(sheet.MessageField->toolTip(), c.message);
        }
        EXPECT_GT(sheet.MessageField->y(), sheet.TitleField->geometry().bottom());
        EXPECT_GT(sheet.OKButton->y(), sheet.MessageField->geometry().bottom());
        EXPECT_TRUE(sheet.rect().contains(sheet.OKButton->geometry()));
        EXPECT_LE(sheet.height(), sheet.screen()->availableGeometry().height());
    }
}

// Tab reaches every control of the upload window and of the remote folder browser in reading order.
TEST_F(PublishWindows, TabReadsTheUploadWindowAndTheBrowserInOrder)
{
    WNDFTPUpload *upload = WNDFTPUpload::Instance();
    upload->show();
    upload->TXTServer->setText(u"ftp.example.com"_s);
    upload->chkSecure->setChecked(false);
    SessionWin *browser = SessionWin::Instance();
    browser->show();
    browser->btnSelect->setEnabled(true);
    QCoreApplication::processEvents();
    for (QWidget *window : { static_cast<QWidget *>(upload), static_cast<QWidget *>(browser) }) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        TabChain::ExpectReadingOrder(window, TabChain::Controls(window, TabChain::ProgramControls(window)));
    }
}

TEST_F(PublishWindows, AFolderFromTheBrowserClearsAnEarlierError)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    window->ShowStatus(u"TCP Error: Connection refused."_s);
    window->ReceiveMessage(u"Directory_Path"_s, u"/htdocs"_s);
    EXPECT_EQ(window->TXTDir->text(), u"/htdocs"_s);
    EXPECT_EQ(window->TXTResponse->text(), QString());
}

TEST_F(PublishWindows, ProgressSheetShowsTheByteCounts)
{
    ProgressWin sheet;
    const struct
    {
        double done, total;
        QString details;
        int maximum;
    } cases[] = {
        { 0, 0, u"0B of 0B"_s, 0 },
        { 3072, 0, u"3K transferred"_s, 0 },
        { 2048, 4096, u"2K of 4K"_s, 1000 },
        { 1000, 1000, u"1,000B of 1,000B"_s, 1000 },
    };
    for (const auto &c : cases) {
        sheet.Transfer(c.done, c.total, 0);
        EXPECT_EQ(sheet.TransferDetails->text(), c.details);
        EXPECT_EQ(sheet.TransferBar->maximum(), c.maximum) << c.details.toStdString();
        EXPECT_TRUE(sheet.isVisible());
    }
    EXPECT_EQ(sheet.TransferBar->value(), 1000);
    sheet.HideSheet();
    EXPECT_FALSE(sheet.isVisible());
    sheet.Update(u"Listing..."_s, u"LIST"_s);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.TaskField->text(), u"Listing..."_s);
    EXPECT_TRUE(sheet.TransferDetails->text().isEmpty());
}

namespace {

class PublishWindowsServer : public PublishWindows
{
protected:
    PureFtpdServer server;

    void SetUp() override
    {
        PublishWindows::SetUp();
        if (const QString missing = PureFtpdServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        const QString error = server.Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QDir().mkpath(server.Root() + u"/www/site"_s);
        server.GiveToServer(server.Root() + u"/www"_s);
        server.GiveToServer(server.Root() + u"/www/site"_s);
    }

    // The browser takes the port from its caller; the upload window always uses 21, so these
    // tests drive the browser directly and the upload window through its connection.
    SessionWin *Browse(bool secure, MessageReceiver *receiver)
    {
        SessionWin *browser = SessionWin::Instance();
        browser->Start(u"127.0.0.1"_s, server.Port(), server.User(), server.Password(), secure, receiver);
        return browser;
    }

    // Whether the browser shows that many rows before long.
    static bool Listed(SessionWin *browser, int rows = 1)
    {
        return WaitFor([&] { return browser->FileList->ListCount() == rows; }, 15000);
    }

    // The upload window with the site and this server's login filled in.
    WNDFTPUpload *OpenUpload(const TempFolder &site)
    {
        WNDFTPUpload *window = WNDFTPUpload::Instance();
        window->ShowMe(FolderItem(site.path()), nullptr);
        window->TXTServer->setText(u"127.0.0.1:"_s + QString::number(server.Port()));
        window->TXTName->setText(server.User());
        window->TXTPass->setText(server.Password());
        return window;
    }
};

} // namespace

TEST_F(PublishWindowsServer, BrowserListsFoldersAndReturnsTheChosenOne)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    SessionWin *browser = Browse(false, window);
    ASSERT_TRUE(Listed(browser));
    EXPECT_EQ(browser->CurrentPath(), u"/"_s);
    EXPECT_EQ(browser->windowTitle(), u"127.0.0.1/"_s);
    browser->TakeAction(browser->Entry(0));
    ASSERT_TRUE(WaitFor([&] { return browser->CurrentPath() == u"/www"_s; }, 15000));
    ASSERT_EQ(browser->FileList->ListCount(), 1);
    browser->FileList->SetListIndex(0);
    EXPECT_TRUE(browser->btnSelect->isEnabled());
    browser->btnSelect_Action();
    EXPECT_EQ(window->TXTDir->text(), u"/www/site"_s);
    Settle();
    EXPECT_FALSE(SessionWin::Existing());
}

TEST_F(PublishWindowsServer, BrowserHandsBackTheFolderShownWhenNoRowIsChosen)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    SessionWin *browser = Browse(false, window);
    ASSERT_TRUE(Listed(browser));
    browser->TakeAction(browser->Entry(0));
    ASSERT_TRUE(WaitFor([&] { return browser->CurrentPath() == u"/www"_s; }, 15000));
    // Nothing chosen in the list: the folder shown is the one handed back, even an empty one.
    ASSERT_EQ(browser->FileList->SelCount(), 0);
    EXPECT_TRUE(browser->btnSelect->isEnabled());
    browser->btnSelect_Action();
    EXPECT_EQ(window->TXTDir->text(), u"/www"_s);
    Settle();
    EXPECT_FALSE(SessionWin::Existing());
}

TEST_F(PublishWindowsServer, BrowserSetsTheTLSModeAtEveryStart)
{
    CertificatePins::SetPin(u"127.0.0.1"_s, server.Port(), server.Fingerprint());
    SessionWin *browser = Browse(true, nullptr);
    ASSERT_TRUE(Listed(browser));
    EXPECT_TRUE(browser->mySocket->IsEncrypted());
    browser->close();
    Settle();
    browser = Browse(false, nullptr);
    EXPECT_EQ(browser->mySocket->ConnectionType(), 0);
    ASSERT_TRUE(Listed(browser));
    EXPECT_FALSE(browser->mySocket->IsEncrypted());
    // Without a pin, and not trusted when asked, the refused certificate shows in the browser's own
    // error sheet.
    browser->close();
    Settle();
    CertificatePins::SetPin(u"127.0.0.1"_s, server.Port(), QString());
    alerts->answers = { AlertButton::Cancel };
    browser = Browse(true, nullptr);
    ASSERT_TRUE(WaitFor([&] { return browser->LastError() != nullptr; }, 15000));
    EXPECT_EQ(browser->LastError()->TitleField->text(), u"Login Failure"_s);
    EXPECT_TRUE(browser->LastError()->MessageField->text().remove(u'\u200B').contains(server.Fingerprint()));
}

TEST_F(PublishWindowsServer, UploadAsksToTrustTheCertificateThenPublishes)
{
    TempFolder site;
    site.write(u"index.html"_s, "<html>home</html>\n");
    site.write(u"img/a.png"_s, QByteArray(5000, 'p'));
    WNDFTPUpload *window = OpenUpload(site);
    window->TXTDir->setText(u"/www/site"_s);
    window->chkSecure->setChecked(true);
    QPointer<WNDFTPUpload> alive(window);
    QList<int> progress;
    QObject::connect(window->PBBytesSent, &QProgressBar::valueChanged, [&](int value) { progress << value; });
    alerts->answers = { AlertButton::Action, AlertButton::Action };
    window->BTNUpload->click();
    EXPECT_FALSE(window->BTNUpload->isEnabled());
    EXPECT_TRUE(window->BTNStop->isEnabled());
    EXPECT_FALSE(window->TXTServer->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !alive; }, 30000)) << window->TXTResponse->text().toStdString();
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown[0].message, u"Trust this certificate for 127.0.0.1?"_s);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(server.Fingerprint()));
    EXPECT_EQ(alerts->shown[1].message, u"Your website has been successfully published to your server."_s);
    EXPECT_EQ(CertificatePins::Pin(u"127.0.0.1"_s, server.Port()), server.Fingerprint());
    // The bar counts the files' own bytes: it ends full and never passes its end.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1000);
    EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 1000);
    QFile page(server.Root() + u"/www/site/index.html"_s);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), QByteArray("<html>home</html>\n"));
    EXPECT_EQ(QFileInfo(server.Root() + u"/www/site/img/a.png"_s).size(), 5000);
}

namespace {

// Answers as the recorder does, and notes the upload window's status when each alert opens.
class StatusAtEachAlert : public RecordingAlerts
{
public:
    explicit StatusAtEachAlert(WNDFTPUpload *window)
        : m_window(window)
    {
    }
    AlertButton Show(const AlertRequest &request) override
    {
        statuses << (m_window ? m_window->TXTResponse->text() : QString());
        return RecordingAlerts::Show(request);
    }
    QStringList statuses;

private:
    QPointer<WNDFTPUpload> m_window;
};

} // namespace

TEST_F(PublishWindowsServer, WhileTheTrustQuestionIsOpenTheStatusSaysWhatIsAsked)
{
    TempFolder site;
    site.write(u"index.html"_s, "<html>home</html>\n");
    const QString asked = u"Waiting for your answer: trust the certificate of 127.0.0.1?"_s;
    for (const AlertButton answer : { AlertButton::Cancel, AlertButton::Action }) {
        SCOPED_TRACE(answer == AlertButton::Cancel ? "Cancel" : "Trust");
        WNDFTPUpload *window = OpenUpload(site);
        window->TXTDir->setText(u"/www/site"_s);
        window->chkSecure->setChecked(true);
        QPointer<WNDFTPUpload> alive(window);
        auto recorder = std::make_shared<StatusAtEachAlert>(window);
        recorder->answers = { answer };
        Alerts::Install(recorder);
        QStringList shown;
        const auto showStatus = window->mySocket->onUpdateStatus;
        window->mySocket->onUpdateStatus = [&shown, showStatus](const QString &text) {
            showStatus(text);
            shown << text;
        };
        window->BTNUpload->click();
        if (answer == AlertButton::Cancel) {
            ASSERT_TRUE(WaitFor([&] { return !recorder->statuses.isEmpty() && window->BTNUpload->isEnabled(); },
                                30000));
            EXPECT_EQ(window->TXTResponse->text(), u"Nothing was sent: the certificate of 127.0.0.1 is not trusted."_s);
            EXPECT_FALSE(window->BTNStop->isEnabled());
            EXPECT_EQ(CertificatePins::Pin(u"127.0.0.1"_s, server.Port()), QString());
            EXPECT_FALSE(QFileInfo::exists(server.Root() + u"/www/site/index.html"_s));
        } else {
            ASSERT_TRUE(WaitFor([&] { return !alive; }, 30000));
            ASSERT_EQ(recorder->shown.size(), 2);
            EXPECT_EQ(recorder->shown[1].message, u"Your website has been successfully published to your server."_s);
            // After the answer the run starts over.
            EXPECT_TRUE(shown.contains(u"Connecting..."_s)) << shown.join(u'\n').toStdString();
            EXPECT_TRUE(QFileInfo::exists(server.Root() + u"/www/site/index.html"_s));
        }
        ASSERT_FALSE(recorder->statuses.isEmpty());
        EXPECT_EQ(recorder->statuses[0], asked);
        EXPECT_EQ(recorder->shown[0].message, u"Trust this certificate for 127.0.0.1?"_s);
        EXPECT_TRUE(recorder->shown[0].details.contains(u"self-signed"_s)) << recorder->shown[0].details.toStdString();
        // The fixture's recorder answers again.
        Alerts::Install(std::shared_ptr<Alerts>(&*alerts, [](Alerts *) {}));
        if (alive)
            window->close();
        Settle();
    }
}

TEST_F(PublishWindowsServer, AChangedCertificateIsRefusedAndNeverReplaced)
{
    TempFolder site;
    site.write(u"index.html"_s, "<html>home</html>\n");
    const QString wrong = QString(u"AB:"_s).repeated(31) + u"AB"_s;
    CertificatePins::SetPin(u"127.0.0.1"_s, server.Port(), wrong);
    WNDFTPUpload *window = OpenUpload(site);
    window->chkSecure->setChecked(true);
    window->BTNUpload->click();
    ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 30000));
    EXPECT_EQ(alerts->shown[0].message, u"The certificate of 127.0.0.1 has changed."_s);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(server.Fingerprint()));
    EXPECT_EQ(CertificatePins::Pin(u"127.0.0.1"_s, server.Port()), wrong);
    EXPECT_TRUE(window->BTNUpload->isEnabled());
    EXPECT_FALSE(window->BTNStop->isEnabled());
    EXPECT_TRUE(window->TXTResponse->text().startsWith(u"Login Failed: "_s));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + u"/index.html"_s));
}

// Names the server in the test's name and its messages; found by the type's own namespace.
static void PrintTo(FtpPeer::Kind kind, std::ostream *out)
{
    *out << FtpPeer::Name(kind).toStdString();
}

namespace {

// The browser on each real server the tests can start, with explicit TLS and the server's own
// self-signed certificate.
class BrowserOnTLSServer : public PublishWindows, public testing::WithParamInterface<FtpPeer::Kind>
{
protected:
    std::unique_ptr<FtpPeer> peer = FtpPeer::Make(GetParam());

    void SetUp() override
    {
        PublishWindows::SetUp();
        if (const QString missing = peer->Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        const QString error = peer->Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QDir().mkpath(peer->Root() + u"/www"_s);
        peer->GiveToServer(peer->Root() + u"/www"_s);
    }
};

} // namespace

// Browse on a server with a certificate of its own asks the upload window's question, fingerprint
// whole: Cancel pins nothing and ends in the browser's error sheet, which shows the fingerprint whole
// too; Trust pins it and lists the folder, and from then on the folder lists at once, and Upload sends
// without asking. A trusted certificate that changed is told as the upload window tells it, and kept.
TEST_P(BrowserOnTLSServer, AsksToTrustTheServersCertificateAndListsOnceTrusted)
{
    const QString fingerprint = peer->Fingerprint();
    const QString wrong = QString(u"AB:"_s).repeated(31) + u"AB"_s;
    enum class Asked { Nothing, Trust, Changed };
    const struct
    {
        const char *name;
        std::optional<QString> pinBefore; // none: the pin the row before left
        Asked asked;
        AlertButton answer;
        bool listed;
        QString pinAfter;
    } cases[] = {
        { "declined", QString(), Asked::Trust, AlertButton::Cancel, false, QString() },
        { "changed", wrong, Asked::Changed, AlertButton::Action, false, wrong },
        { "trusted", QString(), Asked::Trust, AlertButton::Action, true, fingerprint },
        { "pinned", std::nullopt, Asked::Nothing, AlertButton::Action, true, fingerprint },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pinBefore)
            CertificatePins::SetPin(u"127.0.0.1"_s, peer->Port(), *c.pinBefore);
        alerts->shown.clear();
        alerts->answers = { c.answer };
        QPointer<SessionWin> browser = SessionWin::Instance();
        browser->Start(u"127.0.0.1"_s, peer->Port(), peer->User(), peer->Password(), true, nullptr);
        ASSERT_TRUE(WaitFor([&] { return browser->FileList->ListCount() > 0 || browser->LastError(); }, 30000))
            << peer->Log().toStdString();
        if (c.asked == Asked::Nothing) {
            EXPECT_TRUE(alerts->shown.isEmpty());
        } else {
            ASSERT_EQ(alerts->shown.size(), 1);
            const AlertRequest &alert = alerts->shown[0];
            EXPECT_TRUE(alert.explanation.contains(fingerprint)) << alert.explanation.toStdString();
            EXPECT_EQ(alert.parent, browser.data());
            if (c.asked == Asked::Trust) {
                EXPECT_EQ(alert.message, u"Trust this certificate for 127.0.0.1?"_s);
                // Trust and Cancel, and nothing else.
                EXPECT_EQ(alert.actionCaption, u"Trust"_s);
                EXPECT_TRUE(alert.showCancel);
                EXPECT_TRUE(alert.cancelCaption.isEmpty());
                EXPECT_TRUE(alert.alternateCaption.isEmpty());
                EXPECT_TRUE(alert.details.contains(u"could not be verified"_s)) << alert.details.toStdString();
            } else {
                EXPECT_EQ(alert.message, u"The certificate of 127.0.0.1 has changed."_s);
                EXPECT_EQ(alert.icon, AlertIcon::Stop);
            }
        }
        EXPECT_EQ(CertificatePins::Pin(u"127.0.0.1"_s, peer->Port()), c.pinAfter);
        if (c.listed) {
            ASSERT_EQ(browser->FileList->ListCount(), 1);
            EXPECT_EQ(browser->Entry(0)->Name(), u"www"_s);
            EXPECT_TRUE(browser->mySocket->IsEncrypted());
            EXPECT_FALSE(browser->LastError());
        } else {
            EXPECT_EQ(browser->FileList->ListCount(), 0);
            ErrorWin *sheet = browser->LastError();
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->TitleField->text(), u"Login Failure"_s);
            QString shown = sheet->MessageField->text();
            EXPECT_TRUE(shown.remove(u'\u200B').contains(fingerprint)) << shown.toStdString();
            EXPECT_TRUE(sheet->MessageField->toolTip().isEmpty());
            ExpectNotCut(sheet->MessageField);
        }
        browser->close();
        Settle();
        ASSERT_TRUE(browser.isNull());
    }

    // The pin the browser made serves the upload window: it sends without asking.
    TempFolder site;
    site.write(u"index.html"_s, "<html>home</html>\n");
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    QPointer<WNDFTPUpload> alive(window);
    window->ShowMe(FolderItem(site.path()), nullptr);
    window->TXTServer->setText(u"127.0.0.1:"_s + QString::number(peer->Port()));
    window->TXTName->setText(peer->User());
    window->TXTPass->setText(peer->Password());
    window->TXTDir->setText(u"/www"_s);
    window->chkSecure->setChecked(true);
    alerts->shown.clear();
    alerts->answers = { AlertButton::Action };
    window->BTNUpload->click();
    ASSERT_TRUE(WaitFor([&] { return !alive; }, 60000)) << window->TXTResponse->text().toStdString();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Your website has been successfully published to your server."_s);
    EXPECT_TRUE(QFileInfo::exists(peer->Root() + u"/www/index.html"_s));
}

INSTANTIATE_TEST_SUITE_P(Servers, BrowserOnTLSServer,
                         testing::Values(FtpPeer::Kind::PureFtpd, FtpPeer::Kind::Pyftpdlib, FtpPeer::Kind::Proftpd),
                         [](const testing::TestParamInfo<FtpPeer::Kind> &info) {
                             return FtpPeer::Name(info.param).remove(u'-').toStdString();
                         });

TEST_F(PublishWindowsServer, AFailedListingGivesTheControlsBack)
{
    TempFolder site;
    site.write(u"index.html"_s, "x\n");
    WNDFTPUpload *window = OpenUpload(site);
    window->TXTDir->setText(u"/missing"_s);
    window->BTNUpload->click();
    ASSERT_TRUE(WaitFor([&] { return window->BTNUpload->isEnabled(); }, 30000));
    EXPECT_FALSE(window->BTNStop->isEnabled());
    EXPECT_TRUE(window->TXTResponse->text().startsWith(u"Protocol Error: "_s))
        << window->TXTResponse->text().toStdString();
}

TEST_F(PublishWindowsServer, StopEndsARunAndGivesTheControlsBack)
{
    TempFolder site;
    site.write(u"index.html"_s, "x\n");
    site.write(u"b.html"_s, "y\n");
    WNDFTPUpload *window = OpenUpload(site);
    bool frozen = false;
    window->mySocket->onUpdateStatus = [&](const QString &text) {
        window->ShowStatus(text);
        if (!frozen && text == u"Syncing files..."_s)
            frozen = server.Freeze() > 0;
    };
    window->BTNUpload->click();
    ASSERT_TRUE(WaitFor([&] { return frozen; }, 30000)) << window->TXTResponse->text().toStdString();
    EXPECT_TRUE(window->BTNStop->isEnabled());
    window->BTNStop->click();
    EXPECT_TRUE(window->BTNUpload->isEnabled());
    EXPECT_FALSE(window->BTNStop->isEnabled());
    EXPECT_TRUE(window->TXTServer->isEnabled());
    EXPECT_EQ(window->PBBytesSent->value(), 0);
    EXPECT_EQ(window->TXTResponse->text(), u"Stopped."_s);
    EXPECT_FALSE(window->mySocket->IsConnected());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

namespace {

// A receiver that is destroyed while the browser is open.
class GoneReceiver : public QObject, public MessageReceiver
{
public:
    QVariant ReceiveMessage(const QString &, const QVariant &value) override
    {
        received << value.toString();
        return {};
    }
    QStringList received;
};

} // namespace

TEST_F(PublishWindowsServer, TheBrowserClosesWithItsWindowAndNeverCallsAReceiverThatIsGone)
{
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    SessionWin *browser = Browse(false, window);
    ASSERT_TRUE(Listed(browser));
    window->close();
    Settle();
    EXPECT_FALSE(WNDFTPUpload::Existing());
    EXPECT_FALSE(SessionWin::Existing());

    auto *receiver = new GoneReceiver;
    browser = Browse(false, receiver);
    ASSERT_TRUE(Listed(browser));
    browser->FileList->SetListIndex(0);
    ASSERT_TRUE(browser->btnSelect->isEnabled());
    delete receiver;
    browser->btnSelect_Action();
    Settle();
    // Nothing to hand the folder to: the browser stays as it was.
    ASSERT_TRUE(SessionWin::Existing());
    EXPECT_EQ(browser->SelectedPath(), u"/www"_s);
}

TEST_F(PublishWindowsServer, TheStatusNamesTheFileBeingSentUntilItsTransferEnds)
{
    TempFolder site;
    site.write(u"a.html"_s, "a\n");
    site.write(u"big.bin"_s, QByteArray(6 * 1024 * 1024, 'b'));
    site.write(u"c.html"_s, "c\n");
    WNDFTPUpload *window = OpenUpload(site);
    window->TXTDir->setText(u"/www/site"_s);
    QPointer<WNDFTPUpload> alive(window);
    const auto showStatus = window->mySocket->onUpdateStatus;
    const auto addProgress = window->mySocket->onUpdateProgress;
    QStringList whileBig;
    int skipsShown = 0;
    window->mySocket->onUpdateProgress = [&](qint64 bytes) {
        addProgress(bytes);
        const QString shown = window->TXTResponse->text();
        if (!shown.contains(u"big.bin"_s))
            return;
        whileBig << shown;
        // A file skipped meanwhile does not take the line from the file being sent.
        if (skipsShown++ == 0)
            showStatus(u"Skipping file...:/www/site/later.html"_s);
        whileBig << window->TXTResponse->text();
    };
    QStringList statuses;
    window->mySocket->onUpdateStatus = [&](const QString &text) {
        showStatus(text);
        statuses << window->TXTResponse->text();
    };
    alerts->answers = { AlertButton::Action };
    window->BTNUpload->click();
    ASSERT_TRUE(WaitFor([&] { return !alive; }, 60000));
    ASSERT_GE(whileBig.size(), 2);
    for (const QString &shown : std::as_const(whileBig))
        EXPECT_EQ(shown, u"Uploading file...:/www/site/big.bin"_s);
    EXPECT_TRUE(statuses.contains(u"File uploaded:/www/site/big.bin"_s)) << statuses.join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo(server.Root() + u"/www/site/big.bin"_s).size(), 6 * 1024 * 1024);
}

// The dates of the "Modified" column show whole: long weekday and month names, with and without a time.
TEST_F(PublishWindowsServer, BrowserShowsTheLongestDateWhole)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime dates[] = {
        QDateTime(QDate(2026, 9, 30), QTime(23, 58)),
        QDateTime(QDate(2026, 12, 19), QTime(12, 25)),
        QDateTime(QDate(2025, 11, 26), QTime(10, 48)),
        QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(22, 58)).addMonths(-1),
    };
    for (const QDateTime &date : dates) {
        const QString path = server.Root() + u"/"_s + date.toString(u"yyyy-MM-dd"_s) + u".html"_s;
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("x\n");
        page.flush();
        ASSERT_TRUE(page.setFileTime(date, QFileDevice::FileModificationTime));
    }
    SessionWin *browser = Browse(false, nullptr);
    ASSERT_TRUE(Listed(browser, 1 + int(std::size(dates))));
    const QFontMetrics metrics(browser->FileList->font());
    const int column = browser->FileList->ColumnWidthActual(1);
    for (int row = 0; row < browser->FileList->ListCount(); ++row) {
        const QString shown = browser->FileList->Cell(row, 1);
        SCOPED_TRACE(shown.toStdString());
        // Room for the text and the list's margin on both sides of it.
        EXPECT_GE(column, metrics.horizontalAdvance(shown) + 8);
    }
    EXPECT_GE(browser->FileList->ColumnWidthActual(0), 100);
}

// Shrunk as far as it goes, the browser still shows the longest date of the language whole: every
// month, on each day of a week, late in the day.
TEST_F(PublishWindows, TheBrowserAtItsSmallestShowsTheLongestDateWhole)
{
    const QLocale locale;
    QString longest;
    const QFontMetrics metrics(SessionWin::Instance()->FileList->font());
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day) {
            const FTPListItem entry(u"%1-%2-28  10:58PM       <DIR>          folder"_s.arg(month, 2, 10, QChar(u'0')).arg(day),
                                    u"/"_s);
            ASSERT_TRUE(entry.LastModified().isValid());
            const QString shown = SessionWin::ModifiedText(entry, locale);
            if (metrics.horizontalAdvance(shown) > metrics.horizontalAdvance(longest))
                longest = shown;
        }
    SessionWin *browser = SessionWin::Instance();
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    browser->resize(browser->minimumSize());
    Settle();
    ASSERT_EQ(browser->size(), browser->minimumSize());
    SCOPED_TRACE(longest.toStdString());
    // Room for the text and the list's margin on both sides of it.
    EXPECT_GE(browser->FileList->ColumnWidthActual(1), metrics.horizontalAdvance(longest) + 8);
    EXPECT_GE(browser->FileList->ColumnWidthActual(0), 100);
    EXPECT_LE(browser->FileList->ColumnLeft(1) + browser->FileList->ColumnWidthActual(1),
              browser->FileList->viewport()->width());
}

TEST_F(PublishWindowsServer, BrowserMarksFoldersFilesAndLinksAndSelectsSeveralRows)
{
    QFile page(server.Root() + u"/index.html"_s);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("x\n");
    page.close();
    ASSERT_TRUE(QFile::link(server.Root() + u"/www"_s, server.Root() + u"/link"_s));
    SessionWin *browser = Browse(false, nullptr);
    ASSERT_TRUE(Listed(browser, 3));
    const QImage folder = Resources::GetPNGPicture(u"small-folder.png"_s);
    const QImage file = Resources::GetPNGPicture(u"file-small.png"_s);
    ASSERT_NE(folder, file);
    const struct
    {
        QString name;
        bool bold, italic;
        QImage picture;
    } rows[] = {
        { u"index.html"_s, false, false, file },
        { u"link"_s, false, true, folder },
        { u"www"_s, true, false, folder },
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        const int row = browser->FileList->IndexOf(r.name, 0, 0);
        ASSERT_GE(row, 0);
        EXPECT_EQ(browser->FileList->CellBold(row, 0), r.bold);
        EXPECT_EQ(browser->FileList->CellItalic(row, 0), r.italic);
        EXPECT_FALSE(browser->FileList->CellItalic(row, 1));
        EXPECT_EQ(browser->FileList->RowPicture(row), r.picture);
    }

    // Several rows at once; Select follows the first of them.
    const int link = browser->FileList->IndexOf(u"link"_s, 0, 0);
    const int index = browser->FileList->IndexOf(u"index.html"_s, 0, 0);
    browser->FileList->SetSelected(link, true);
    browser->FileList->SetSelected(index, true);
    EXPECT_EQ(browser->FileList->SelCount(), 2);
    EXPECT_EQ(browser->btnSelect->isEnabled(), link < index);
    EXPECT_TRUE(browser->FileList->EditSelectAll_Action());
    EXPECT_EQ(browser->FileList->SelCount(), 3);
}

// A run that could not compare the server's clock sends every file; the message at its end says
// why, where the status line showed it only for a moment.
TEST_F(PublishWindows, TheEndOfARunSaysWhenTheServersClockCouldNotBeCompared)
{
    const struct
    {
        const char *server;
        double clockOffset;
        bool told;
    } cases[] = { { "same clock", 0, false }, { "clock 27 hours ahead", 27 * 3600, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        ScriptedFtpServer server;
        const QString error = server.Start(QJsonObject { { u"clock_offset"_s, c.clockOffset } });
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        TempFolder site;
        site.write(u"index.html"_s, "<html>home</html>\n");
        alerts->shown.clear();
        WNDFTPUpload *window = StartPlainPublish(site, server, false);
        QPointer<WNDFTPUpload> alive(window);
        ASSERT_TRUE(WaitFor([&] { return !alive; }, 30000)) << window->TXTResponse->text().toStdString();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, u"Your website has been successfully published to your server."_s);
        EXPECT_EQ(alerts->shown[0].explanation.contains(FTPSync::kClockOffsetUnknown()), c.told)
            << alerts->shown[0].explanation.toStdString();
        Settle();
    }
}

TEST_F(PublishWindows, FilesThatWereNotSentAreListedInAnAlertAndTheWindowStays)
{
    ScriptedFtpServer server;
    const QString error = server.Start(QJsonObject {});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TempFolder site;
    site.write(u"index.html"_s, "<html>home</html>\n");
    // A link whose file is gone cannot be read, so it is passed over and named at the end.
    ASSERT_TRUE(QFile::link(site.file(u"nowhere.html"_s), site.file(u"gone.html"_s)));
    alerts->shown.clear();
    WNDFTPUpload *window = StartPlainPublish(site, server, true);
    QPointer<WNDFTPUpload> alive(window);
    ASSERT_TRUE(WaitFor([&] { return !alerts->shown.isEmpty(); }, 30000)) << window->TXTResponse->text().toStdString();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Some files were not sent."_s);
    EXPECT_TRUE(alerts->shown[0].explanation.contains(u"gone.html"_s)) << alerts->shown[0].explanation.toStdString();
    EXPECT_FALSE(alerts->shown[0].explanation.contains(u"index.html"_s));
    ASSERT_TRUE(alive);
    EXPECT_TRUE(window->BTNUpload->isEnabled());
    window->close();
    Settle();
}

TEST_F(PublishWindows, PasswordsThatCouldNotBeReadSurviveTheWindow)
{
    // Two accounts of this version and one of an older file, which filed its password under server and login.
    FTPAccounts::AccountList saved = savedAccounts({ u"left alone"_s, u"typed over"_s });
    const QString shared = CredentialStore::ServerLoginKey(u"old.example.com"_s, u"older"_s);
    store->passwords.insert(shared, u"older password"_s);
    const QByteArray older = olderAccount("old.example.com", "older");
    // Read while the keyring is away, it is written as it was found, without an identifier.
    const auto olderDocument = XmlNode::Parse(older);
    store->readsLeft = 0;
    saved.push_back(
        std::dynamic_pointer_cast<FTPAccountItem>(TransportManager::DecodeTransportableItem(&*olderDocument)));
    ASSERT_TRUE(saved.back());
    Preferences::SetObjectValue(u"FTP_Accounts"_s, std::make_shared<FTPAccounts>(saved));
    ASSERT_TRUE(Preferences::Save());

    // The next start reads the settings while the keyring is away, and it is still away when the window opens.
    const auto restart = [this] {
        Preferences::Reset();
        FTPAccountItem::ResetSession();
        Preferences::Load();
    };
    restart();
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 3);
    // Back before the window closes, after the user edited the accounts.
    store->readsLeft = -1;
    for (int row = 0; row < 3; ++row) {
        window->LSTAccounts->SetListIndex(row);
        EXPECT_EQ(window->TXTPass->text(), QString()) << row;
        window->TXTDir->setText(u"/edited"_s);
        LoseFocus(window->TXTDir);
    }
    window->LSTAccounts->SetListIndex(1);
    window->TXTPass->setText(u"new password"_s);
    LoseFocus(window->TXTPass);
    window->close();
    Settle();
    EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(saved[0]->accountId)), u"left alone password"_s);
    EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(saved[1]->accountId)), u"new password"_s);
    EXPECT_EQ(store->passwords.value(shared), u"older password"_s);

    // With the keyring there at the next start, every account has its password.
    restart();
    window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 3);
    const QString expected[] = { u"left alone password"_s, u"new password"_s, u"older password"_s };
    for (int row = 0; row < 3; ++row) {
        window->LSTAccounts->SetListIndex(row);
        EXPECT_EQ(window->TXTPass->text(), expected[row]) << row;
        EXPECT_EQ(window->TXTDir->text(), u"/edited"_s) << row;
    }
}

TEST_F(PublishWindows, AKeyringBackWhenTheWindowOpensGivesThePasswords)
{
    auto account = std::make_shared<FTPAccountItem>();
    account->Name = u"Site"_s;
    account->password = u"secret"_s;
    ASSERT_TRUE(account->SavePassword());
    Preferences::SetObjectValue(u"FTP_Accounts"_s, std::make_shared<FTPAccounts>(FTPAccounts::AccountList { account }));
    ASSERT_TRUE(Preferences::Save());
    Preferences::Reset();
    FTPAccountItem::ResetSession();
    store->readsLeft = 0;
    Preferences::Load();
    store->readsLeft = -1;
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 1);
    window->LSTAccounts->SetListIndex(0);
    EXPECT_EQ(window->TXTPass->text(), u"secret"_s);
}

// A password the keyring would not give is told whenever its account is chosen, with the keyring's
// own words behind Show Details; an account with no password stored is not.
TEST_F(PublishWindows, APasswordThatCouldNotBeReadIsToldWhenItsAccountIsChosen)
{
    auto none = std::make_shared<FTPAccountItem>();
    none->Name = u"No password"_s;
    FTPAccounts::AccountList saved { none };
    for (const auto &account : savedAccounts({ u"Kept"_s }))
        saved.push_back(account);
    Preferences::SetObjectValue(u"FTP_Accounts"_s, std::make_shared<FTPAccounts>(saved));
    ASSERT_TRUE(Preferences::Save());
    // The next start finds nothing stored for the first account, then the keyring goes away.
    Preferences::Reset();
    FTPAccountItem::ResetSession();
    store->readsLeft = 1;
    Preferences::Load();
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    const QString storeError = store->ReadPassword(u"k"_s).error;
    ASSERT_FALSE(storeError.isEmpty());

    const struct
    {
        int row;
        int alerts; // shown in all once the row is chosen
    } picks[] = { { 0, 0 }, { 1, 1 }, { 1, 1 }, { 0, 1 }, { 1, 2 } };
    for (const auto &pick : picks) {
        SCOPED_TRACE(pick.row);
        window->LSTAccounts->SetListIndex(pick.row);
        Settle();
        EXPECT_EQ(window->TXTPass->text(), QString());
        ASSERT_EQ(alerts->shown.size(), pick.alerts);
    }
    const AlertRequest &told = alerts->shown.last();
    EXPECT_EQ(told.parent, window);
    EXPECT_TRUE(told.message.contains(u"“Kept”"_s)) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains(u"password"_s) && told.message.contains(u"could not be read"_s))
        << told.message.toStdString();
    EXPECT_EQ(told.details, storeError);
    EXPECT_FALSE(told.message.contains(storeError));
    EXPECT_FALSE(told.explanation.contains(storeError));

    // Once a password is typed for it, the account is not told again.
    window->TXTPass->setText(u"typed"_s);
    LoseFocus(window->TXTPass);
    window->LSTAccounts->SetListIndex(0);
    window->LSTAccounts->SetListIndex(1);
    Settle();
    EXPECT_EQ(window->TXTPass->text(), u"typed"_s);
    EXPECT_EQ(alerts->shown.size(), 2);
}

TEST_F(PublishWindows, AnOlderKeyStaysWhileAnAccountStillWaitsToReadThroughIt)
{
    // Two accounts of an older file with one password under their server and login: the first is
    // read, then the keyring goes away before the second.
    const QString shared = CredentialStore::ServerLoginKey(u"ftp.example.com"_s, u"anna"_s);
    store->passwords.insert(shared, u"old"_s);
    const QByteArray older = olderAccount("ftp.example.com", "anna");
    const auto document = XmlNode::Parse("<Accounts>" + older + older + "</Accounts>");
    store->readsLeft = 1;
    Preferences::SetObjectValue(u"FTP_Accounts"_s, TransportManager::DecodeTransportableItem(&*document));
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    EXPECT_EQ(window->Account(0)->password, u"old"_s);
    EXPECT_EQ(window->Account(1)->password, QString());
    store->readsLeft = -1;
    window->close();
    Settle();
    EXPECT_EQ(store->passwords.value(shared), u"old"_s);

    // The next start finds the second account's password through the old key, which then goes.
    Preferences::Reset();
    FTPAccountItem::ResetSession();
    Preferences::Load();
    window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(window->Account(row)->password, u"old"_s) << row;
    window->close();
    Settle();
    EXPECT_FALSE(store->passwords.contains(shared));
}

TEST_F(PublishWindows, APasswordSurvivesAWindowOpenedWhileTheKeyringWasAway)
{
    if (!PrivateKeyring::Installed())
        GTEST_SKIP() << "needs dbus-run-session, dbus-send and gnome-keyring-daemon";
    // One run saves the accounts; the next starts while the keyring is away, as at a login whose
    // keyring comes up late, and it comes only after the window has opened.
    TempFolder home;
    const QProcessEnvironment env = PrivateKeyring::Environment(home);
    for (const char *phase : { "saved", "away" }) {
        SCOPED_TRACE(phase);
        const auto [code, output] = PrivateKeyring::RunChild(u"PublishWindows.InsidePrivateKeyring"_s, phase, env);
        if (output.contains(u"[  SKIPPED ] 1 test"_s))
            GTEST_SKIP() << output.toStdString();
        ASSERT_EQ(code, 0) << output.toStdString();
        ASSERT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
    }
}

TEST_F(PublishWindows, InsidePrivateKeyring)
{
    const bool saving = PrivateKeyring::IsChild("saved");
    if (!saving && !PrivateKeyring::IsChild("away"))
        GTEST_SKIP() << "runs only inside APasswordSurvivesAWindowOpenedWhileTheKeyringWasAway";
    // The settings of both runs are in the child's home.
    ScopedEnv config("XDG_CONFIG_HOME", qEnvironmentVariable("HOME") + u"/config"_s);
    ScopedEnv data("XDG_DATA_HOME", qEnvironmentVariable("HOME") + u"/data"_s);
    const QString service = u"Pagelark FTP test"_s;
    ScopedCredentialStore keyring(std::make_shared<KeychainCredentialStore>(service));
    PrivateKeyring::Daemon daemon;
    const auto restart = [] {
        Preferences::Reset();
        FTPAccountItem::ResetSession();
        Preferences::Load();
    };
    const QStringList names = { u"left alone"_s, u"typed over"_s };
    if (saving) {
        if (!daemon.Start())
            GTEST_SKIP() << "the Secret Service did not start here";
        const FTPAccounts::AccountList saved = savedAccounts(names);
        Preferences::Reset();
        Preferences::TestSetup();
        Preferences::SetObjectValue(u"FTP_Accounts"_s, std::make_shared<FTPAccounts>(saved));
        ASSERT_TRUE(Preferences::Save());
        EXPECT_TRUE(alerts->shown.isEmpty());
        return;
    }

    restart();
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    EXPECT_EQ(window->Account(0)->password, QString());
    const QString ids[] = { window->Account(0)->accountId, window->Account(1)->accountId };
    ASSERT_TRUE(daemon.Start());
    window->LSTAccounts->SetListIndex(1);
    window->TXTPass->setText(u"new password"_s);
    LoseFocus(window->TXTPass);
    window->close();
    Settle();
    KeychainCredentialStore store(service);
    EXPECT_EQ(store.ReadPassword(CredentialStore::AccountKey(ids[0])).password, u"left alone password"_s);
    EXPECT_EQ(store.ReadPassword(CredentialStore::AccountKey(ids[1])).password, u"new password"_s);

    restart();
    window = WNDFTPUpload::Instance();
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);
    EXPECT_EQ(window->Account(0)->password, u"left alone password"_s);
    EXPECT_EQ(window->Account(1)->password, u"new password"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// Escape and the title bar's close button close the window while the field typed in still has the
// focus: what was typed there is kept all the same.
TEST_F(PublishWindows, TheFieldTypedInLastIsKeptHoweverTheWindowCloses)
{
    enum class Close { Escape, TitleBar };
    for (const Close how : { Close::Escape, Close::TitleBar }) {
        SCOPED_TRACE(how == Close::Escape ? "Escape" : "title bar");
        const std::shared_ptr<FTPAccountItem> saved = SaveOneAccount(u"ftp.example.com"_s);
        WNDFTPUpload *window = WNDFTPUpload::Instance();
        window->show();
        window->activateWindow();
        Settle();
        window->LSTAccounts->SetListIndex(0);
        Settle();
        window->TXTPass->setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), window->TXTPass);
        window->TXTPass->setText(u"typed last"_s);
        if (how == Close::Escape) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(window->TXTPass, &event);
        } else {
            window->close();
        }
        Settle();
        ASSERT_FALSE(WNDFTPUpload::Existing());
        EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(saved->accountId)), u"typed last"_s);
        store->passwords.clear();
        FTPAccountItem::ResetSession();
    }
}

// Upload pressed while another window is the active one: the field typed in last still has the
// window's focus but never loses it, and what was typed there is what the account keeps and the run uses.
TEST_F(PublishWindows, UploadTakesTheFieldTypedInLastWhenTheWindowIsNotActive)
{
    enum class Field { Server, Login, Password, Folder };
    for (const Field field : { Field::Server, Field::Login, Field::Password, Field::Folder }) {
        SCOPED_TRACE(int(field));
        ScriptedFtpServer server;
        const QString error = server.Start(QJsonObject {});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QDir().mkpath(server.Root() + u"/site"_s);
        const QString address = u"127.0.0.1:"_s + QString::number(server.Port());
        TempFolder site;
        site.write(u"index.html"_s, "<html>home</html>\n");
        auto saved = std::make_shared<FTPAccountItem>();
        saved->Name = u"Site"_s;
        saved->server = field == Field::Server ? u"ftp.invalid"_s : address;
        saved->login = field == Field::Login ? u"old"_s : u"tester"_s;
        saved->password = field == Field::Password ? u"old"_s : u"secret"_s;
        saved->directory = field == Field::Folder ? u"/old"_s : u"/site"_s;
        Preferences::SetObjectValue(u"FTP_Accounts"_s,
                                    std::make_shared<FTPAccounts>(FTPAccounts::AccountList { saved }));
        alerts->shown.clear();

        WNDFTPUpload *window = WNDFTPUpload::Instance();
        window->ShowMe(FolderItem(site.path()), nullptr);
        window->chkSecure->setChecked(false);
        window->LSTAccounts->SetListIndex(0);
        Settle();
        QWidget other;
        other.show();
        other.activateWindow();
        Settle();
        ASSERT_EQ(QApplication::activeWindow(), &other);
        QLineEdit *typedIn = field == Field::Server ? window->TXTServer
            : field == Field::Login                 ? window->TXTName
            : field == Field::Password              ? window->TXTPass
                                                    : window->TXTDir;
        typedIn->setFocus();
        ASSERT_EQ(window->focusWidget(), typedIn);
        // Blanks around the text, as a paste brings them; a password keeps its own.
        const QString typed = field == Field::Server ? u" "_s + address + u" "_s
            : field == Field::Login                  ? u"tester "_s
            : field == Field::Password               ? u" secret"_s
                                                     : u" /site "_s;
        typedIn->setText(typed);
        window->BTNUpload->click();

        const auto account = window->Account(0);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->server, address);
        EXPECT_EQ(account->login, u"tester"_s);
        EXPECT_EQ(account->password, field == Field::Password ? u" secret"_s : u"secret"_s);
        EXPECT_EQ(account->directory, u"/site"_s);
        QPointer<WNDFTPUpload> alive(window);
        ASSERT_TRUE(WaitFor([&] { return !alive; }, 30000)) << window->TXTResponse->text().toStdString();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, u"Your website has been successfully published to your server."_s);
        const QStringList commands = server.Commands();
        EXPECT_TRUE(commands.contains(u"USER tester"_s)) << commands.join(u" | "_s).toStdString();
        EXPECT_TRUE(commands.contains(field == Field::Password ? u"PASS  secret"_s : u"PASS secret"_s));
        EXPECT_TRUE(QFileInfo::exists(server.Root() + u"/site/index.html"_s));
        Settle();
        FTPAccountItem::ResetSession();
    }
}

// The same for an account's name still being typed in the list when Upload is pressed or the window
// closes while another window is the active one.
TEST_F(PublishWindows, ANameBeingTypedIsKeptWhenTheWindowIsNotActive)
{
    enum class Then { Upload, Close };
    for (const Then then : { Then::Upload, Then::Close }) {
        SCOPED_TRACE(then == Then::Upload ? "Upload" : "close");
        SaveOneAccount(u"ftp.example.com"_s);
        WNDFTPUpload *window = WNDFTPUpload::Instance();
        // No site folder: Upload stops with a beep once it has taken the fields.
        window->show();
        window->LSTAccounts->SetListIndex(0);
        Settle();
        QWidget other;
        other.show();
        other.activateWindow();
        Settle();
        ASSERT_EQ(QApplication::activeWindow(), &other);
        window->LSTAccounts->EditCell(0, 0);
        ASSERT_TRUE(window->LSTAccounts->ActiveCell());
        window->LSTAccounts->ActiveCell()->setText(u"Renamed"_s);
        if (then == Then::Upload) {
            ASSERT_TRUE(window->BTNUpload->isEnabled());
            window->BTNUpload->click();
            EXPECT_FALSE(window->LSTAccounts->ActiveCell());
            EXPECT_EQ(window->LSTAccounts->Cell(0, 0), u"Renamed"_s);
            EXPECT_EQ(window->Account(0)->Name, u"Renamed"_s);
        }
        window->close();
        Settle();
        ASSERT_FALSE(WNDFTPUpload::Existing());
        window = WNDFTPUpload::Instance();
        ASSERT_EQ(window->LSTAccounts->ListCount(), 1);
        EXPECT_EQ(window->Account(0)->Name, u"Renamed"_s);
        window->close();
        Settle();
    }
}

TEST_F(PublishWindows, EscapeClosesTheWindowFromTheAccountsList)
{
    SaveOneAccount();
    enum class State { NoRowSelected, RowSelected, NameEdited, NameBeingEdited };
    for (const State state : { State::NoRowSelected, State::RowSelected, State::NameEdited, State::NameBeingEdited }) {
        SCOPED_TRACE(int(state));
        WNDFTPUpload *window = WNDFTPUpload::Instance();
        window->show();
        window->activateWindow();
        Settle();
        window->LSTAccounts->setFocus();
        if (state != State::NoRowSelected)
            window->LSTAccounts->SetListIndex(0);
        if (state == State::NameEdited || state == State::NameBeingEdited) {
            window->LSTAccounts->EditCell(0, 0);
            ASSERT_TRUE(window->LSTAccounts->ActiveCell());
            window->LSTAccounts->ActiveCell()->setText(u"Renamed"_s);
        }
        const auto press = [](int key) {
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(focused, &event);
            Settle();
        };
        if (state == State::NameEdited)
            press(Qt::Key_Return);
        Settle();
        if (state == State::NameBeingEdited) {
            // The first Escape ends the edit of the name, and the list has the focus again.
            ASSERT_EQ(QApplication::focusWidget(), window->LSTAccounts->ActiveCell());
            press(Qt::Key_Escape);
            ASSERT_TRUE(WNDFTPUpload::Existing());
            EXPECT_FALSE(window->LSTAccounts->ActiveCell());
        }
        ASSERT_EQ(QApplication::focusWidget(), window->LSTAccounts);
        press(Qt::Key_Escape);
        EXPECT_FALSE(WNDFTPUpload::Existing());
    }
}

namespace {

// The alerts shown as real message boxes while the object lives; recorded ones after it.
class ScopedMessageBoxes
{
public:
    ScopedMessageBoxes() { Alerts::Install(std::make_shared<MessageBoxAlerts>()); }
    ~ScopedMessageBoxes() { Alerts::Install(std::make_shared<RecordingAlerts>()); }
    Q_DISABLE_COPY(ScopedMessageBoxes)
};

QMessageBox *ShownBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// The middle of an account's row, in the upload window's coordinates.
QPoint RowPoint(WNDFTPUpload *window, int row)
{
    const MegaListbox *list = window->LSTAccounts;
    for (int y = 0; y < list->viewport()->height(); ++y)
        if (list->RowFromXY(30, y) == row)
            return list->viewport()->mapTo(window, QPoint(30, y + 8));
    ADD_FAILURE() << "no row " << row;
    return {};
}

// Whether `window` becomes the one that has the keys.
bool GetsTheKeys(const QWidget *window)
{
    return QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 2000);
}

// A click at `point` of `held`, and the activation that window managers give a window clicked;
// whether the window was activated.
bool ClickAndActivate(QWidget *held, QPoint point)
{
    bool activated = false;
    const auto watch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                        [&](const QWindow *focused) { activated |= focused == held->windowHandle(); });
    QTest::mouseClick(held->windowHandle(), Qt::LeftButton, {}, point);
    held->activateWindow();
    const bool done = QTest::qWaitFor([&] { return activated; }, 2000);
    QObject::disconnect(watch);
    return done;
}

} // namespace

// The alert that a chosen account's password could not be read holds the upload window as every
// alert does: a click on the window reaches nothing there and leaves the keys with the alert, which
// Return and Escape answer, and publishing again brings the alert forward instead of a second
// Publish window or another site.
TEST_F(PublishWindows, AnUnreadPasswordsAlertHoldsTheWindowUntilItIsAnswered)
{
    Preferences::SetObjectValue(u"FTP_Accounts"_s,
                                std::make_shared<FTPAccounts>(savedAccounts({ u"Farm"_s, u"Shop"_s })));
    ASSERT_TRUE(Preferences::Save());
    Preferences::Reset();
    FTPAccountItem::ResetSession();
    store->readsLeft = 0;
    Preferences::Load();
    TempFolder site;
    site.write(u"index.html"_s, "<html>farm</html>\n");
    TempFolder other;
    other.write(u"index.html"_s, "<html>other</html>\n");
    ScopedMessageBoxes boxes;
    WNDFTPUpload *window = WNDFTPUpload::Instance();
    window->ShowMe(FolderItem(site.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->LSTAccounts->ListCount(), 2);

    const struct
    {
        const char *key;
        int row;
        Qt::Key code;
    } cases[] = { { "Return", 0, Qt::Key_Return }, { "Escape", 1, Qt::Key_Escape } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        bool reached = false;
        bool modal = false;
        bool hadTheKeys = false;
        bool activated = false;
        bool heldAfterClick = false;
        int selectedAfterClick = -1;
        bool publishWindowShown = true;
        QString siteAfterPublish;
        bool heldAfterPublish = false;
        bool answered = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QMessageBox *box = ShownBox();
            if (!box || reached)
                return;
            reached = true;
            driver.stop();
            modal = QApplication::activeModalWidget() == box && box->windowModality() == Qt::WindowModal &&
                box->windowHandle()->transientParent() == window->windowHandle();
            hadTheKeys = GetsTheKeys(box);
            // A click on the other account.
            activated = ClickAndActivate(window, RowPoint(window, 1 - c.row));
            heldAfterClick = GetsTheKeys(box);
            selectedAfterClick = window->LSTAccounts->ListIndex();
            // Publish in the main window, and Next in a Publish window opened before the alert.
            WNDFinished::Instance()->ShowMe(FolderItem(other.path()), nullptr);
            publishWindowShown = WNDFinished::Existing() && WNDFinished::Existing()->isVisible();
            window->ShowMe(FolderItem(other.path()), nullptr);
            siteAfterPublish = window->SiteFolder().Path();
            heldAfterPublish = GetsTheKeys(box);
            if (QWindow *keys = QGuiApplication::focusWindow())
                QTest::keyClick(keys, c.code);
            answered = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
            // Unanswered, the alert would wait for ever.
            if (!answered)
                box->done(0);
        });
        driver.start(10);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, RowPoint(window, c.row));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached && !ShownBox(); }, 10000));
        if (WNDFinished *publish = WNDFinished::Existing())
            publish->close();
        Settle();
        EXPECT_TRUE(modal);
        EXPECT_TRUE(hadTheKeys);
        EXPECT_TRUE(activated);
        EXPECT_TRUE(heldAfterClick);
        EXPECT_EQ(selectedAfterClick, c.row);
        EXPECT_FALSE(publishWindowShown);
        EXPECT_EQ(siteAfterPublish, site.path());
        EXPECT_TRUE(heldAfterPublish);
        EXPECT_TRUE(answered);
        // Return answered the alert, not the window's default button.
        EXPECT_EQ(window->LSTAccounts->ListIndex(), c.row);
        EXPECT_TRUE(window->BTNUpload->isEnabled());
        EXPECT_FALSE(window->mySocket->IsConnected());
        EXPECT_EQ(window->TXTResponse->text(), QString());
    }
}

// Browse and Upload put the same question, as a real alert over their own window: the fingerprint
// shown whole, Trust and Cancel; Cancel pins nothing.
TEST_F(PublishWindowsServer, TheTrustQuestionShowsTheWholeFingerprintOverEitherWindow)
{
    TempFolder site;
    site.write(u"index.html"_s, "<html>home</html>\n");
    ScopedMessageBoxes boxes;
    for (const bool browse : { true, false }) {
        SCOPED_TRACE(browse ? "Browse" : "Upload");
        WNDFTPUpload *window = OpenUpload(site);
        window->chkSecure->setChecked(true);
        QWidget *over = nullptr;
        QString message;
        QString explanation;
        QStringList captions;
        bool whole = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QMessageBox *box = ShownBox();
            if (!box || !box->isVisible())
                return;
            driver.stop();
            over = box->parentWidget();
            message = box->text();
            explanation = box->informativeText();
            // The answers; Show Details only opens the reason the TLS library gave.
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) != QMessageBox::ActionRole)
                    captions << button->text().remove(u'&');
            for (const QLabel *label : box->findChildren<QLabel *>())
                if (label->isVisible() && label->text().contains(server.Fingerprint())) {
                    SCOPED_TRACE("the label of the fingerprint");
                    ExpectNotCut(label);
                    whole = true;
                }
            box->button(QMessageBox::Cancel)->click();
        });
        driver.start(10);
        if (browse)
            window->BevelButton1->click();
        else
            window->BTNUpload->click();
        QWidget *expected = browse ? static_cast<QWidget *>(SessionWin::Existing()) : window;
        ASSERT_TRUE(WaitFor([&] { return !message.isEmpty() && !ShownBox(); }, 30000));
        EXPECT_EQ(over, expected);
        EXPECT_EQ(message, u"Trust this certificate for 127.0.0.1?"_s);
        EXPECT_TRUE(explanation.contains(server.Fingerprint())) << explanation.toStdString();
        EXPECT_TRUE(whole);
        captions.sort();
        EXPECT_EQ(captions, (QStringList { u"Cancel"_s, u"Trust"_s }));
        EXPECT_EQ(CertificatePins::Pin(u"127.0.0.1"_s, server.Port()), QString());
        window->close();
        Settle();
    }
}

// The remote folder browser's own sheets hold it the same way.
TEST_F(PublishWindows, TheBrowsersSheetsKeepTheKeysWhenTheBrowserIsClicked)
{
    SessionWin *browser = SessionWin::Instance();
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    const struct
    {
        const char *sheet;
        Qt::Key key;
    } cases[] = { { "error", Qt::Key_Return }, { "error", Qt::Key_Escape }, { "progress", Qt::Key_Escape } };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + (c.key == Qt::Key_Return ? "Return" : "Escape"));
        // Raised as the browser's connection raises them.
        QPointer<QDialog> sheet;
        if (c.sheet == std::string("error")) {
            browser->mySocket->onTCPError(1);
            sheet = browser->LastError();
        } else {
            browser->mySocket->onProgressChange(u"Listing..."_s, u"LIST"_s);
            sheet = browser->Progress();
        }
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        ASSERT_TRUE(GetsTheKeys(sheet));
        bool rootPressed = false;
        const auto pressed = QObject::connect(browser->RootButton, &QToolButton::clicked, [&] { rootPressed = true; });
        EXPECT_TRUE(ClickAndActivate(browser, browser->RootButton->geometry().center()));
        EXPECT_TRUE(GetsTheKeys(sheet));
        EXPECT_FALSE(rootPressed);
        QObject::disconnect(pressed);
        if (QWindow *keys = QGuiApplication::focusWindow())
            QTest::keyClick(keys, c.key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 2000));
        if (sheet)
            sheet->close();
        Settle();
    }
}

// Return, Enter and Space on the progress sheet's focused Abort ask the browser to stop as a click
// does; not logged in, the browser drops its connection and puts the sheet away.
TEST_F(PublishWindows, KeysOnTheFocusedAbortStopTheBrowser)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QPointer<SessionWin> browser = SessionWin::Instance();
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
        browser->mySocket->onProgressChange(u"Listing..."_s, u"LIST"_s);
        ProgressWin *sheet = browser->Progress();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        ASSERT_TRUE(TabTo(sheet, sheet->AbortButton, sheet->AbortButton));
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(sheet->TaskField->text().isEmpty());
        // A browser and a sheet of their own for each key: on the offscreen platform a sheet shown
        // again does not become the active window.
        browser->close();
        Settle();
        ASSERT_TRUE(browser.isNull());
    }
}

// The "Modified" column shows as much of a date as the listing line gave: the day alone for an
// older file, hours and minutes for the others, never seconds that no line gives.
TEST(SessionWinDates, ShowOnlyWhatTheListingGave)
{
    const QDateTime now(QDate(2024, 11, 20), QTime(15, 42, 37));
    const QLocale plain = QLocale::c();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale canada(QLocale::French, QLocale::Canada);
    const struct
    {
        const char *form;
        QString line;
        QString inC, inUS, inCanada;
    } cases[] = {
        { "Unix, year", u"-rw-r--r-- 1 u g 77 Mar  5  2024 old.html"_s, u"Tuesday, 5 March 2024"_s,
          u"Tuesday, March 5, 2024"_s, u"mardi 5 mars 2024"_s },
        { "Unix, time", u"-rw-r--r-- 1 u g 10 Nov  5 09:07 recent.html"_s, u"Tuesday, 5 November 2024 09:07"_s,
          u"Tuesday, November 5, 2024 9:07 AM"_s, u"mardi 5 novembre 2024 09 h 07"_s },
        { "Unix, time at midnight", u"drwxr-xr-x 2 u g 4096 Nov  5 00:00 www"_s,
          u"Tuesday, 5 November 2024 00:00"_s, u"Tuesday, November 5, 2024 12:00 AM"_s,
          u"mardi 5 novembre 2024 00 h 00"_s },
        { "DOS", u"03-05-24  02:30PM                   12 dos.html"_s, u"Tuesday, 5 March 2024 14:30"_s,
          u"Tuesday, March 5, 2024 2:30 PM"_s, u"mardi 5 mars 2024 14 h 30"_s },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.form);
        const FTPListItem item(k.line, u"/"_s, now);
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(SessionWin::ModifiedText(item, plain), k.inC);
        EXPECT_EQ(SessionWin::ModifiedText(item, us), k.inUS);
        EXPECT_EQ(SessionWin::ModifiedText(item, canada), k.inCanada);
    }
}

namespace {

// The default language for the lifetime of the object.
class ScopedLocale
{
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }
    Q_DISABLE_COPY(ScopedLocale)

private:
    QLocale m_previous;
};

} // namespace

// A real server lists a file older than six months with its year and no time.
TEST_F(PublishWindowsServer, BrowserShowsTheDateAloneWhereTheListingGivesNoTime)
{
    ScopedLocale language(QLocale::c());
    const QDateTime recent = QDateTime::currentDateTime().addDays(-3);
    const struct
    {
        QString name;
        QDateTime modified;
        QString shown;
    } files[] = {
        { u"old.html"_s, QDateTime(QDate(2024, 3, 5), QTime(14, 37, 12)), u"Tuesday, 5 March 2024"_s },
        { u"recent.html"_s, QDateTime(recent.date(), QTime(14, 37, 12)),
          QLocale::c().toString(recent.date(), QLocale::LongFormat) + u" 14:37"_s },
    };
    for (const auto &f : files) {
        QFile page(server.Root() + u"/"_s + f.name);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("x\n");
        page.flush();
        ASSERT_TRUE(page.setFileTime(f.modified, QFileDevice::FileModificationTime));
    }
    SessionWin *browser = Browse(false, nullptr);
    ASSERT_TRUE(Listed(browser, 1 + int(std::size(files))));
    for (const auto &f : files) {
        SCOPED_TRACE(f.name.toStdString());
        const int row = browser->FileList->IndexOf(f.name, 0, 0);
        ASSERT_GE(row, 0);
        EXPECT_EQ(browser->FileList->Cell(row, 1), f.shown);
    }
}
