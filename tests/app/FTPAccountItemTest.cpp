/*
 * Checks how FTP accounts travel through the XML settings form while their passwords live in a
 * credential store. A typical test builds an account, calls SavePassword to file the password
 * under a key made from the account's id, sends the account through TransportManager and compares
 * what comes back. An in-memory store takes the place of the desktop's, and its available,
 * readsLeft and writesFail switches bring about the failures. The store, the recorded alerts and
 * the session state of FTPAccountItem are shared by the accounts of a test, so the order of
 * saving, failing and reading decides each result. Older file forms are covered too: a password in
 * the file, one filed under server and login, and ids that are absent, malformed or already taken.
 */
#include "app/FTPAccountItem.h"
#include "app/FTPAccounts.h"
#include "app/MemoryCredentialStore.h"
#include "app/Preferences.h"
#include "app/TransportManager.h"
#include "framework/Alerts.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// GoogleTest builds a new fixture for each test, so the store starts empty and no alert is on
// record. Only the session state of FTPAccountItem outlives a fixture, which is why it is reset at
// both ends.
class FTPAccountItemTest : public ::testing::Test
{
protected:
    FTPAccountItemTest()
        : store(std::make_shared<MemoryCredentialStore>())
        , installed(store)
    {
        FTPAccountItem::ResetSession();
    }
    // The body runs before the members are destroyed, so the session is cleared while this test's
    // store is still installed.
    ~FTPAccountItemTest() override { FTPAccountItem::ResetSession(); }

    // Each call makes an account with a new accountId but the same server and login, so two
    // samples collide in everything except the id. The text fields hold non-ASCII characters to
    // make an encoding mistake visible.
    static FTPAccountItem sample()
    {
        FTPAccountItem account;
        account.Name = u"Mein Konto – ünï 日本"_s;
        account.server = u"ftp.exämple.com"_s;
        account.login = u"jürgen@example.com"_s;
        account.password = u"pä55 wörd"_s;
        account.secure = true;
        account.directory = u"/htdocs/sité"_s;
        return account;
    }

    // Decoding also asks the installed store for the password, so the state of the store at the
    // moment of this call matters. The result is null when the XML decodes to something other than
    // an account, hence the ASSERT_TRUE in many callers.
    static std::shared_ptr<FTPAccountItem> read(const QByteArray &xml)
    {
        const auto document = XmlNode::Parse(xml);
        EXPECT_TRUE(document.has_value()) << xml.constData();
        return std::dynamic_pointer_cast<FTPAccountItem>(TransportManager::DecodeTransportableItem(&*document));
    }

    // The XML never carries the password, so the one in the result comes from the store or, after
    // a failed save, from what the session kept in memory.
    static std::shared_ptr<FTPAccountItem> roundTrip(const FTPAccountItem &account)
    {
        return read(TransportManager::Save(account));
    }

    // The form of the text fields in the file: UTF-8, then Base64, so "bob" becomes "Ym9i". The
    // secure flag and the id are written plainly.
    static QByteArray b64(const QString &text) { return text.toUtf8().toBase64(); }
    // An account as the settings file holds it, without a password; without an id as older versions
    // wrote it.
    static QByteArray accountXml(const QString &server, const QString &login,
                                 const std::optional<QByteArray> &id = std::nullopt)
    {
        // The order of the children matters, because they are read by position; the optional id
        // comes last and leaves the other six where they are. The id is inserted as given, so a
        // caller must escape it for XML first.
        return "<AccountItem><directory/><login>" + b64(login) + "</login><name/><pass/><secure>0</secure><server>" +
            b64(server) + "</server>" + (id ? "<id>" + *id + "</id>" : QByteArray()) + "</AccountItem>";
    }

    // Leaves out accountId on purpose: AccountsList compares a decoded account with a newly made
    // one, and their ids differ.
    static void expectSameFields(const FTPAccountItem &a, const FTPAccountItem &b)
    {
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.server, b.server);
        EXPECT_EQ(a.login, b.login);
        EXPECT_EQ(a.password, b.password);
        EXPECT_EQ(a.secure, b.secure);
        EXPECT_EQ(a.directory, b.directory);
    }

    // Must stay declared before `installed`: members are initialized in declaration order, and
    // `installed` is given this pointer.
    std::shared_ptr<MemoryCredentialStore> store;
    ScopedCredentialStore installed;
    ScopedRecordingAlerts alerts;
};

} // namespace

TEST_F(FTPAccountItemTest, ElementLayoutHasNoPassword)
{
    const FTPAccountItem account = sample();
    const auto element = account.AsXMLElement();
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->Name(), u"AccountItem"_s);
    // The order is part of the format, since reading goes by position. With "id" at the end, the
    // first six have the same places as in a file written without ids.
    const QString names[] = { u"directory"_s, u"login"_s, u"name"_s, u"pass"_s, u"secure"_s, u"server"_s, u"id"_s };
    ASSERT_EQ(element->ChildCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(element->Child(i)->Name(), names[i]);
    EXPECT_EQ(element->Child(0)->FirstChild()->Value(), QString::fromLatin1(b64(account.directory)));
    // The password element is still written, though empty, because it holds the fourth place;
    // without it secure and server would move up by one and be misread.
    EXPECT_EQ(element->Child(3)->FirstChild()->Value(), QString());
    EXPECT_EQ(element->Child(4)->FirstChild()->Value(), u"1"_s);
    // Unlike the text fields, the id is not Base64.
    EXPECT_EQ(element->Child(6)->FirstChild()->Value(), account.accountId);
    EXPECT_FALSE(account.accountId.isEmpty());
    // Writing does not touch the credential store: only adding or editing an account does.
    EXPECT_EQ(store->writes, 0);
    EXPECT_FALSE(TransportManager::Save(account).contains(account.password.toUtf8()));
}

TEST_F(FTPAccountItemTest, NonAsciiFieldsAndPasswordSurviveARoundTrip)
{
    const FTPAccountItem account = sample();
    // Has to come before the round trip: the XML carries no password, so the reader can only find
    // it in the store.
    ASSERT_TRUE(account.SavePassword());
    const auto back = roundTrip(account);
    ASSERT_TRUE(back);
    expectSameFields(*back, account);
    // False because the password was found in the store, not in the "pass" element.
    EXPECT_FALSE(back->PasswordMovedFromFile());
    // Long texts are broken into Base64 lines and still read back.
    FTPAccountItem longOne;
    // 300 characters of two UTF-8 bytes each are 600 bytes, which make 800 Base64 characters.
    longOne.directory = QString(300, u'ü');
    EXPECT_EQ(roundTrip(longOne)->directory, longOne.directory);
}

TEST_F(FTPAccountItemTest, LegacyPasswordMovesIntoTheStore)
{
    // Six children, a filled "pass" and no id: the account has to be given an id while it is read,
    // and the password is filed under that.
    const QByteArray xml = "<AccountItem><directory>" + b64(u"/www"_s) + "</directory><login>" + b64(u"bob"_s) +
        "</login><name>" + b64(u"Old"_s) + "</name><pass>" + b64(u"sécret"_s) + "</pass><secure>0</secure><server>" +
        b64(u"ftp.example.com"_s) + "</server></AccountItem>";
    const auto account = read(xml);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->password, u"sécret"_s);
    // Reports a completed move, not merely that the file had a password: with the store down the
    // same kind of file gives false.
    EXPECT_TRUE(account->PasswordMovedFromFile());
    EXPECT_EQ(store->ReadPassword(CredentialStore::AccountKey(account->accountId)).password, u"sécret"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Written again, "pass" is empty, and reading gives the password from the store.
    const QByteArray again = TransportManager::Save(*account);
    EXPECT_FALSE(again.contains(b64(u"sécret"_s)));
    EXPECT_EQ(roundTrip(*account)->password, u"sécret"_s);
}

TEST_F(FTPAccountItemTest, UnreachableStoreKeepsPasswordForTheSessionAndTellsOnce)
{
    // Makes both reads and writes of the store fail, unlike readsLeft and writesFail, which each
    // affect one side.
    store->available = false;
    FTPAccountItem account = sample();
    EXPECT_FALSE(account.SavePassword());
    // A second account with its own id, to show that the alert appears once in a session and not
    // once for each account.
    FTPAccountItem other = sample();
    other.login = u"other"_s;
    EXPECT_FALSE(other.SavePassword());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(store->passwords.isEmpty());
    // The store's own words are details; the alert says in plain words what happened and what to do.
    const QString storeError = store->WritePassword(u"k"_s, u"p"_s).error;
    ASSERT_FALSE(storeError.isEmpty());
    const AlertRequest &told = alerts->shown.first();
    EXPECT_EQ(told.details, storeError);
    EXPECT_FALSE(told.message.contains(storeError));
    EXPECT_FALSE(told.explanation.contains(storeError));
    EXPECT_TRUE(told.message.contains(u"password could not be saved"_s)) << told.message.toStdString();
    EXPECT_TRUE(told.explanation.contains(u"not kept"_s)) << told.explanation.toStdString();
    EXPECT_TRUE(told.explanation.contains(u"running and unlocked"_s)) << told.explanation.toStdString();

    // The window's working copy still has the password, and the file never holds it.
    const QByteArray xml = TransportManager::Save(account);
    EXPECT_FALSE(xml.contains(b64(account.password)));
    // The file has no password and the store is still down, so this value can only come from what
    // the failed SavePassword left in session memory.
    EXPECT_EQ(read(xml)->password, account.password);

    // A legacy password read while the store is down stays in memory only.
    const QByteArray legacy = "<AccountItem><directory/><login>" + b64(u"eve"_s) + "</login><name/><pass>" +
        b64(u"pw"_s) + "</pass><secure>1</secure><server>" + b64(u"h"_s) + "</server></AccountItem>";
    const auto fromFile = read(legacy);
    EXPECT_EQ(fromFile->password, u"pw"_s);
    // The password is usable but was not moved, since the store did not take it. Claiming a move
    // here would suggest that the file's copy is no longer needed.
    EXPECT_FALSE(fromFile->PasswordMovedFromFile());
    // Still the one alert from above; reading the legacy account failed to store its password too,
    // but added no second one.
    EXPECT_EQ(alerts->shown.size(), 1);

    // Once the store works again, saving the password moves it there.
    store->available = true;
    // The failed save did not settle anything for good: the same object tries the store again and
    // now succeeds.
    EXPECT_TRUE(account.SavePassword());
    EXPECT_EQ(store->ReadPassword(CredentialStore::AccountKey(account.accountId)).password, account.password);
}

TEST_F(FTPAccountItemTest, ClearedPasswordLeavesNothingInTheStore)
{
    FTPAccountItem account = sample();
    ASSERT_TRUE(account.SavePassword());
    account.password.clear();
    // Saving an empty password removes the entry instead of storing an empty text, so the store
    // ends up with no entries at all.
    ASSERT_TRUE(account.SavePassword());
    EXPECT_TRUE(store->passwords.isEmpty());
    EXPECT_EQ(roundTrip(account)->password, QString());

    // A read failure gives an empty password and no alert.
    store->available = false;
    // This sample was never saved, so neither the store nor the session has its password; the text
    // set in the object is lost with the round trip.
    EXPECT_EQ(roundTrip(sample())->password, QString());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(FTPAccountItemTest, EachAccountKeepsItsOwnPassword)
{
    // The same server and login twice, and two logins that would meet in a "login@server" text.
    struct Case
    {
        const char *what;
        QString serverA, loginA, serverB, loginB;
    };
    // In the second case a joined key would be the same for both: "a@b" + "@" + "c" and "a" + "@"
    // + "b@c" each give "a@b@c". Keys made from the account id keep them apart.
    const Case cases[] = {
        { "same server and login", u"ftp.example.com"_s, u"anna"_s, u"ftp.example.com"_s, u"anna"_s },
        { "@ in login and server", u"c"_s, u"a@b"_s, u"b@c"_s, u"a"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case left, so that the count of two below speaks for this case
        // alone.
        store->passwords.clear();
        FTPAccountItem a = sample();
        a.server = c.serverA;
        a.login = c.loginA;
        a.password = u"one"_s;
        FTPAccountItem b = sample();
        b.server = c.serverB;
        b.login = c.loginB;
        b.password = u"two"_s;
        ASSERT_NE(a.accountId, b.accountId);
        ASSERT_TRUE(a.SavePassword());
        ASSERT_TRUE(b.SavePassword());
        EXPECT_EQ(store->passwords.size(), 2);
        EXPECT_EQ(roundTrip(a)->password, u"one"_s);
        EXPECT_EQ(roundTrip(b)->password, u"two"_s);
        EXPECT_EQ(roundTrip(a)->accountId, a.accountId);

        // A copy is the same account; changing its server, login or name keeps its password.
        FTPAccountItem renamed = a;
        // Only the id is left as it was, which proves that none of the changed fields takes part
        // in the key.
        renamed.Name = u"renamed"_s;
        renamed.server = u"elsewhere.example.com"_s;
        renamed.login = u"someone"_s;
        EXPECT_EQ(roundTrip(renamed)->password, u"one"_s);

        // Removes one entry only; the other account may have the same server and login and must
        // still find its password.
        a.ForgetPassword();
        EXPECT_EQ(roundTrip(a)->password, QString());
        EXPECT_EQ(roundTrip(b)->password, u"two"_s);
    }
}

TEST_F(FTPAccountItemTest, AccountsWithTheSameServerAndLoginSurviveARestartApart)
{
    // Declared before the environment overrides, so it is destroyed after them and the folders
    // exist for as long as the variables point there.
    TempFolder temp;
    ScopedEnv configEnv("XDG_CONFIG_HOME", temp.makeFolder(u"config"_s));
    ScopedEnv dataEnv("XDG_DATA_HOME", temp.makeFolder(u"data"_s));
    ScopedEnv idEnv("PAGELARK_APP_ID", u"org.pagelark.AccountTest"_s);
    Preferences::Reset();
    Preferences::TestSetup();
    auto first = std::make_shared<FTPAccountItem>(sample());
    first->Name = u"first"_s;
    first->password = u"first password"_s;
    auto second = std::make_shared<FTPAccountItem>(sample());
    second->Name = u"second"_s;
    second->password = u"second password"_s;
    // The settings file will not contain the passwords, so they have to be in the store before the
    // simulated restart.
    ASSERT_TRUE(first->SavePassword());
    ASSERT_TRUE(second->SavePassword());
    Preferences::SetObjectValue(u"FTP_Accounts"_s,
                                std::make_shared<FTPAccounts>(FTPAccounts::AccountList { first, second }));
    ASSERT_TRUE(Preferences::Save());

    // The next start: a fresh store of settings read from the file, nothing kept in memory.
    Preferences::Reset();
    // Without this, passwords remembered by the running process could hide a failure to get them
    // from the store.
    FTPAccountItem::ResetSession();
    Preferences::Load();
    const auto back = std::dynamic_pointer_cast<FTPAccounts>(Preferences::ObjectValue(u"FTP_Accounts"_s));
    // `back` shares ownership of the list, so the accounts stay valid after the settings are
    // dropped.
    Preferences::Reset();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Item(0)->Name, u"first"_s);
    EXPECT_EQ(back->Item(0)->password, u"first password"_s);
    EXPECT_EQ(back->Item(1)->Name, u"second"_s);
    EXPECT_EQ(back->Item(1)->password, u"second password"_s);
}

TEST_F(FTPAccountItemTest, APasswordUnderTheOlderSharedKeyIsCarriedToEveryAccountThatUsedIt)
{
    // An older file: no "id", and one password filed under server and login for both accounts.
    const QByteArray account = accountXml(u"ftp.example.com"_s, u"bob"_s);
    // The older key is made from server and login, so both accounts lead to the same entry.
    const QString shared = CredentialStore::ServerLoginKey(u"ftp.example.com"_s, u"bob"_s);
    store->passwords.insert(shared, u"old"_s);
    const auto document = XmlNode::Parse("<Accounts>" + account + account + "</Accounts>");
    const auto accounts = std::dynamic_pointer_cast<FTPAccounts>(TransportManager::DecodeTransportableItem(&*document));
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->Count(), 2);
    // The first account must copy the shared entry and not take it away, or the second would find
    // nothing. Afterwards each has "old" under its own key as well.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto item = accounts->Item(i);
        EXPECT_EQ(item->password, u"old"_s);
        EXPECT_EQ(item->SharedKeyCarriedOver(), shared);
        EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(item->accountId)), u"old"_s);
    }
    EXPECT_NE(accounts->Item(0)->accountId, accounts->Item(1)->accountId);

    // Once the old key is gone, each account still finds its own, and changing one leaves the other.
    store->passwords.remove(shared);
    accounts->Item(0)->password = u"changed"_s;
    ASSERT_TRUE(accounts->Item(0)->SavePassword());
    const auto again = XmlNode::Parse(TransportManager::Save(*accounts));
    const auto back = std::dynamic_pointer_cast<FTPAccounts>(TransportManager::DecodeTransportableItem(&*again));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Item(0)->password, u"changed"_s);
    EXPECT_EQ(back->Item(1)->password, u"old"_s);
    // The ids were written this time, so the second account was read through its own key and
    // nothing had to be carried over.
    EXPECT_TRUE(back->Item(1)->SharedKeyCarriedOver().isEmpty());
}

TEST_F(FTPAccountItemTest, AnOlderAccountReadWhileTheStoreIsDownLooksUnderTheOldKeyNextTime)
{
    const QByteArray xml = accountXml(u"h"_s, u"bob"_s);
    // Only the old key has an entry, so the password can be found later only if the account is
    // still looked up by server and login.
    store->passwords.insert(CredentialStore::ServerLoginKey(u"h"_s, u"bob"_s), u"old"_s);
    store->available = false;
    const auto down = read(xml);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->password, QString());
    // Written without an identifier, so the next start migrates it again.
    const QByteArray written = TransportManager::Save(*down);
    store->available = true;
    EXPECT_EQ(read(written)->password, u"old"_s);
}

TEST_F(FTPAccountItemTest, ChildrenAreReadByPosition)
{
    struct Case
    {
        QByteArray xml;
        QString directory, login, server;
        bool secure;
    };
    // Children stand for directory, login, name, pass, secure and server, whatever they are
    // called. The secure cases show a numeric reading that accepts one alone: "1" and "1.0" are
    // true, while "2" and "yes" are false.
    const Case cases[] = {
        // Other names and order: position decides.
        { "<AccountItem><server>" + b64(u"d"_s) + "</server><x>" + b64(u"l"_s) + "</x><n/><p/><s>1</s><y>" +
              b64(u"s"_s) + "</y></AccountItem>",
          u"d"_s, u"l"_s, u"s"_s, true },
        // Only four children: secure stays false, server empty.
        { "<AccountItem><a>" + b64(u"d"_s) + "</a><b>" + b64(u"l"_s) + "</b><c/><d/></AccountItem>", u"d"_s, u"l"_s,
          QString(), false },
        { "<AccountItem><a/><b/><c/><d/><secure>1.0</secure><f/></AccountItem>", QString(), QString(), QString(),
          true },
        { "<AccountItem><a/><b/><c/><d/><secure>2</secure><f/></AccountItem>", QString(), QString(), QString(), false },
        { "<AccountItem><a/><b/><c/><d/><secure>yes</secure><f/></AccountItem>", QString(), QString(), QString(),
          false },
        { "<AccountItem/>", QString(), QString(), QString(), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml.constData());
        const auto account = read(c.xml);
        // Even an element without children gives an account, with its fields empty, rather than a
        // null result.
        ASSERT_TRUE(account);
        EXPECT_EQ(account->directory, c.directory);
        EXPECT_EQ(account->login, c.login);
        EXPECT_EQ(account->server, c.server);
        EXPECT_EQ(account->secure, c.secure);
        EXPECT_EQ(account->password, QString());
    }
}

TEST_F(FTPAccountItemTest, AccountsList)
{
    // The null entry in the middle counts in memory, giving three, but is left out when the list
    // is written. The default account at index 2 therefore comes back at index 1.
    FTPAccounts::AccountList list { std::make_shared<FTPAccountItem>(sample()), nullptr,
                                    std::make_shared<FTPAccountItem>() };
    // Needed for the comparison of passwords below, as the written list holds none.
    list[0]->SavePassword();
    const FTPAccounts accounts(list);
    EXPECT_EQ(accounts.Count(), 3);
    EXPECT_EQ(accounts.Item(0), list[0]);
    // An index one past the end or below zero gives null, so callers can probe without checking
    // Count first.
    EXPECT_EQ(accounts.Item(3), nullptr);
    EXPECT_EQ(accounts.Item(-1), nullptr);

    const auto document = XmlNode::Parse(TransportManager::Save(accounts));
    const auto back = std::dynamic_pointer_cast<FTPAccounts>(TransportManager::DecodeTransportableItem(&*document));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 2);
    expectSameFields(*back->Item(0), *list[0]);
    expectSameFields(*back->Item(1), FTPAccountItem());

    const auto empty = XmlNode::Parse("<Accounts/>");
    const auto none = std::dynamic_pointer_cast<FTPAccounts>(TransportManager::DecodeTransportableItem(&*empty));
    // An empty list is a valid result and distinct from a failed decode, which would be null.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(none->Item(0), nullptr);
}

TEST_F(FTPAccountItemTest, APasswordThatCouldNotBeReadIsNeitherRemovedNorOverwritten)
{
    FTPAccountItem saved = sample();
    ASSERT_TRUE(saved.SavePassword());
    const QString key = CredentialStore::AccountKey(saved.accountId);
    const QByteArray xml = TransportManager::Save(saved);
    struct Case
    {
        const char *what;
        bool storeBackBeforeSave;
        QString typed; // what the user gave as the password before saving; none: left alone
        std::optional<QString> stored; // what the store holds after the save
    };
    // The key rule is in the first row: the password reads as empty only because the read failed,
    // so saving it untouched must not count as clearing it, even with the store back. Only a typed
    // password replaces the stored one.
    const Case cases[] = {
        { "left alone, store back", true, {}, saved.password },
        { "left alone, store still away", false, {}, saved.password },
        { "a new one typed", true, u"typed"_s, u"typed"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store->passwords.insert(key, saved.password);
        // No further read succeeds while this is 0; -1 lifts the limit. The store stays available
        // otherwise, so this is a failed read and not a missing entry.
        store->readsLeft = 0;
        const auto account = read(xml);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->password, QString());
        // This flag is what tells "could not be read" from "there is none"; the password is empty
        // in both cases.
        EXPECT_TRUE(account->PasswordUnread());
        if (c.storeBackBeforeSave)
            store->readsLeft = -1;
        if (!c.typed.isEmpty())
            account->password = c.typed;
        account->SavePassword();
        // Asks contains first because value gives an empty text for an absent key, which would
        // make a removed entry look like an empty password.
        EXPECT_EQ(store->passwords.contains(key) ? std::optional(store->passwords.value(key)) : std::nullopt, c.stored);
        // The file still names the account's own key, so the next read finds the password.
        store->readsLeft = -1;
        EXPECT_EQ(read(TransportManager::Save(*account))->password, *c.stored);
    }
}

TEST_F(FTPAccountItemTest, APasswordThatCouldNotBeReadIsFetchedWhenAskedAgain)
{
    FTPAccountItem saved = sample();
    ASSERT_TRUE(saved.SavePassword());
    store->readsLeft = 0;
    const auto account = read(TransportManager::Save(saved));
    ASSERT_TRUE(account);
    // A failed retry leaves the account marked as unread, so a later save still does not mistake
    // the empty password for a cleared one.
    EXPECT_FALSE(account->ReadPasswordAgain());
    EXPECT_TRUE(account->PasswordUnread());
    store->readsLeft = -1;
    EXPECT_TRUE(account->ReadPasswordAgain());
    EXPECT_FALSE(account->PasswordUnread());
    EXPECT_EQ(account->password, saved.password);
    // Read, it is what the store holds: saving it again writes nothing.
    const int writes = store->writes;
    // Compares with the password last read, so an unchanged one costs no write, yet the call still
    // answers true.
    EXPECT_TRUE(account->SavePassword());
    EXPECT_EQ(store->writes, writes);
    // Cleared, it goes.
    account->password.clear();
    // The same empty password that was left alone while unread now removes the entry, because the
    // account has since read its password and the user's clearing is known to be meant.
    EXPECT_TRUE(account->SavePassword());
    EXPECT_FALSE(store->passwords.contains(CredentialStore::AccountKey(saved.accountId)));
}

TEST_F(FTPAccountItemTest, AnOlderAccountKeepsTheOldKeyUntilAReadThroughItSucceeds)
{
    const QByteArray xml = accountXml(u"h"_s, u"bob"_s);
    const QString shared = CredentialStore::ServerLoginKey(u"h"_s, u"bob"_s);
    store->passwords.insert(shared, u"old"_s);
    store->readsLeft = 0;
    const auto account = read(xml);
    ASSERT_TRUE(account);
    // The old key stays pending until its password has been both read and copied to the account's
    // own key; either failure keeps it.
    EXPECT_EQ(account->SharedKeyPending(), shared);
    // The store is back when the account is saved: nothing is written under the account's new key,
    // and the file still sends the next read to the old key.
    store->readsLeft = -1;
    // Answers true although nothing is stored: the password was neither read nor changed, so there
    // is nothing to save. The single entry counted next is the one under the old key.
    EXPECT_TRUE(account->SavePassword());
    EXPECT_EQ(store->passwords.size(), 1);
    const QByteArray written = TransportManager::Save(*account);
    const auto next = read(written);
    EXPECT_EQ(next->password, u"old"_s);
    // This read succeeded and the copy was made, so the old key is no longer needed by this
    // account.
    EXPECT_TRUE(next->SharedKeyPending().isEmpty());
    EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(next->accountId)), u"old"_s);

    // Asked again in the same run, the account carries the password over itself.
    store->readsLeft = 0;
    const auto again = read(xml);
    store->readsLeft = -1;
    // Does the whole migration on the existing object: it reads through the pending key, copies
    // the password to the account's own key and moves the old key from pending to carried over.
    EXPECT_TRUE(again->ReadPasswordAgain());
    EXPECT_EQ(again->password, u"old"_s);
    EXPECT_EQ(again->SharedKeyCarriedOver(), shared);
    EXPECT_TRUE(again->SharedKeyPending().isEmpty());
    EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(again->accountId)), u"old"_s);

    // Read, but the copy to the account's own key failed: the file keeps sending reads to the old key.
    store->passwords.clear();
    store->passwords.insert(shared, u"old"_s);
    // Reads still work, which separates the second half of the migration, the copy, from the
    // first.
    store->writesFail = true;
    const auto uncopied = read(xml);
    EXPECT_EQ(uncopied->password, u"old"_s);
    EXPECT_EQ(uncopied->SharedKeyPending(), shared);
    EXPECT_TRUE(uncopied->SharedKeyCarriedOver().isEmpty());
    const QByteArray uncopiedFile = TransportManager::Save(*uncopied);
    store->writesFail = false;
    // Forgets what the session holds, so the final read has to find the password through the old
    // key in the store.
    FTPAccountItem::ResetSession();
    EXPECT_EQ(read(uncopiedFile)->password, u"old"_s);
}

TEST_F(FTPAccountItemTest, OnlyTheExactFormOfAnIdNamesAPassword)
{
    const QString id = u"1b4e28ba-2fa1-41d2-883f-0016d3cca427"_s;
    store->passwords.insert(CredentialStore::AccountKey(id), u"mine"_s);
    // Variants of one id: braces, upper case, surrounding blanks or newlines, extra characters, no
    // hyphens. Each must count as no valid id, or two different texts in the file could lead to
    // the same password.
    const QString forms[] = {
        u"{1b4e28ba-2fa1-41d2-883f-0016d3cca427}"_s, u"1B4E28BA-2FA1-41D2-883F-0016D3CCA427"_s,
        u" 1b4e28ba-2fa1-41d2-883f-0016d3cca427"_s,  u"1b4e28ba-2fa1-41d2-883f-0016d3cca427 "_s,
        u"1b4e28ba-2fa1-41d2-883f-0016d3cca427\n"_s, u"\n1b4e28ba-2fa1-41d2-883f-0016d3cca427\n"_s,
        u"1b4e28ba-2fa1-41d2-883f-0016d3cca427x"_s,  u"1b4e28ba-2fa1-41d2-883f-0016d3cca427-0000"_s,
        u"1b4e28ba2fa141d2883f0016d3cca427"_s,
    };
    const auto withId = [&](const QString &text) {
        QByteArray escaped = text.toUtf8();
        // Written as a character reference, so the newline reaches the id check as part of the
        // text.
        escaped.replace("\n", "&#10;");
        return accountXml(u"h"_s, u"bob"_s, escaped);
    };
    // The control: with the exact text the password is found, so the failures in the loop are due
    // to the form alone.
    const auto exact = read(withId(id));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->accountId, id);
    EXPECT_EQ(exact->password, u"mine"_s);
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        const auto account = read(withId(form));
        ASSERT_TRUE(account);
        EXPECT_EQ(account->password, QString());
        EXPECT_NE(account->accountId, id);
        // Parsing and printing the replacement id gives the same text, so it is in the exact form
        // that the next read accepts.
        EXPECT_EQ(QUuid::fromString(account->accountId).toString(QUuid::WithoutBraces), account->accountId);
        // Its password, given and then cleared, is its own.
        account->password = u"other"_s;
        ASSERT_TRUE(account->SavePassword());
        account->password.clear();
        ASSERT_TRUE(account->SavePassword());
        // The entry is already gone after the cleared save; forgetting once more must not fall
        // back to the entry of the similar id.
        account->ForgetPassword();
        EXPECT_EQ(store->passwords.value(CredentialStore::AccountKey(id)), u"mine"_s);
        EXPECT_EQ(store->passwords.size(), 1);
    }
}

TEST_F(FTPAccountItemTest, ASecondAccountWithAnIdAlreadyTakenGetsItsOwn)
{
    const QString id = u"1b4e28ba-2fa1-41d2-883f-0016d3cca427"_s;
    const QString key = CredentialStore::AccountKey(id);
    store->passwords.insert(key, u"first's"_s);
    const QByteArray item = accountXml(u"h"_s, u"bob"_s, id.toUtf8());
    // Three copies of one account, as when an entry of the file has been duplicated by hand.
    const auto document = XmlNode::Parse("<Accounts>" + item + item + item + "</Accounts>");
    const auto accounts = std::dynamic_pointer_cast<FTPAccounts>(TransportManager::DecodeTransportableItem(&*document));
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->Count(), 3);
    EXPECT_EQ(accounts->Item(0)->accountId, id);
    EXPECT_EQ(accounts->Item(0)->password, u"first's"_s);
    // The first in document order keeps the id. The later ones get new ids and read as having no
    // password, instead of sharing the first one's, where a change to one would alter the other.
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(accounts->Item(i)->accountId, id);
        EXPECT_EQ(accounts->Item(i)->password, QString());
    }
    EXPECT_NE(accounts->Item(1)->accountId, accounts->Item(2)->accountId);

    // Renamed, given a password, cleared and removed, the others leave the first's password alone.
    const auto second = accounts->Item(1);
    second->Name = u"renamed"_s;
    second->password = u"second's"_s;
    ASSERT_TRUE(second->SavePassword());
    second->password.clear();
    ASSERT_TRUE(second->SavePassword());
    // This account never had a password, so there is no entry to remove, and the first account's
    // must not be removed in its place.
    accounts->Item(2)->ForgetPassword();
    EXPECT_EQ(store->passwords.value(key), u"first's"_s);
    EXPECT_EQ(store->passwords.size(), 1);

    // Written again, each account names its own key.
    const auto again = XmlNode::Parse(TransportManager::Save(*accounts));
    const auto back = std::dynamic_pointer_cast<FTPAccounts>(TransportManager::DecodeTransportableItem(&*again));
    ASSERT_TRUE(back);
    // The new ids are kept across a write and a read. The accounts in `accounts` are still alive
    // here, so an id counts as taken only within the list being read, not because another object
    // has it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back->Item(i)->accountId, accounts->Item(i)->accountId) << i;
    EXPECT_EQ(back->Item(0)->password, u"first's"_s);
}
