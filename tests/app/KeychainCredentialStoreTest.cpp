/*
 * Exercises KeychainCredentialStore once with a Secret Service running and once with no reachable
 * bus. Each outer test starts this same program as a child with a prepared environment and a
 * filter naming one inner test. A marker variable tells the child its mode, and an inner test
 * without its marker skips itself, so the store calls stay inside the prepared environment. The
 * outer test then judges the exit code and the printed gtest summary. The halves are tied by test
 * names inside strings, so renaming an inner test means changing its outer one too.
 */
#include "app/KeychainCredentialStore.h"
#include "app/FTPAccountItem.h"
#include "app/TransportManager.h"
#include "framework/Alerts.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs one test of this program in a child process without a private bus; returns its exit code and output.
std::pair<int, QString> runChild(const QString &test, const char *mode, QProcessEnvironment env)
{
    // Without this marker the inner test would skip itself, and the child would still exit with 0
    // though nothing was tested.
    env.insert(QString::fromLatin1(PrivateKeyring::kChildMarker), QString::fromLatin1(mode));
    QProcess child;
    child.setProcessEnvironment(env);
    // Merged, so that the text quoted in a failure shows error output together with the gtest
    // lines.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { u"--gtest_filter=KeychainCredentialStore."_s + test });
    // The limit is in milliseconds, so a child stuck on the bus is given 90 seconds. The second
    // wait lets the killed process end before the QProcess object is destroyed.
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        return { -1, u"timed out"_s };
    }
    return { child.exitCode(), QString::fromLocal8Bit(child.readAll()) };
}

} // namespace

TEST(KeychainCredentialStore, StoresReadsAndRemovesThroughTheSecretService)
{
    if (!PrivateKeyring::Installed())
        GTEST_SKIP() << "needs dbus-run-session, dbus-send and gnome-keyring-daemon";
    TempFolder home;
    const auto [code, output] = PrivateKeyring::RunChild(u"KeychainCredentialStore.InsideSecretService"_s,
                                                         "secret-service", PrivateKeyring::Environment(home));
    // A skipped test also exits with 0, so the skip has to be read from the summary first and
    // passed on as a skip.
    if (output.contains(u"[  SKIPPED ] 1 test"_s))
        GTEST_SKIP() << "the Secret Service did not start here: " << output.toStdString();
    EXPECT_EQ(code, 0) << output.toStdString();
    // An exit code of 0 can also come from a filter that matches no test; the summary line shows
    // that one test really ran and passed.
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
}

TEST(KeychainCredentialStore, InsideSecretService)
{
    if (!PrivateKeyring::IsChild("secret-service"))
        GTEST_SKIP() << "runs only inside StoresReadsAndRemovesThroughTheSecretService";
    // Declared before the stores, so it is destroyed after them.
    PrivateKeyring::Daemon daemon;
    if (!daemon.Start())
        GTEST_SKIP() << "the Secret Service did not start";
    KeychainCredentialStore store(u"Pagelark FTP test"_s);
    const QString server = u"ftp.example.com"_s;
    // The non-ASCII letters in the login and the password check that both come through the service
    // unchanged.
    const QString login = u"jürgen@example.com"_s;
    const QString key = CredentialStore::ServerLoginKey(server, login);

    EXPECT_EQ(store.ReadPassword(key).status, CredentialStore::Status::NotFound);
    auto written = store.WritePassword(key, u"pä55"_s);
    ASSERT_EQ(written.status, CredentialStore::Status::Ok) << written.error.toStdString();
    EXPECT_EQ(store.ReadPassword(key).password, u"pä55"_s);
    ASSERT_TRUE(store.WritePassword(key, u"replaced"_s).ok());
    EXPECT_EQ(store.ReadPassword(key).password, u"replaced"_s);
    // Another key is another item.
    EXPECT_EQ(store.ReadPassword(CredentialStore::ServerLoginKey(server, u"jürgen"_s)).status,
              CredentialStore::Status::NotFound);
    ASSERT_EQ(store.RemovePassword(key).status, CredentialStore::Status::Ok);
    EXPECT_EQ(store.ReadPassword(key).status, CredentialStore::Status::NotFound);

    // The account records go through the installed store.
    ScopedCredentialStore installed(std::make_shared<KeychainCredentialStore>(u"Pagelark FTP test"_s));
    ScopedRecordingAlerts alerts;
    FTPAccountItem account;
    account.server = server;
    account.login = login;
    account.password = u"through the account"_s;
    ASSERT_TRUE(account.SavePassword());
    // The decoded copy is a new object, so its password must come from the saved record or the
    // store and not from memory shared with the first account.
    const auto document = XmlNode::Parse(TransportManager::Save(account));
    const auto back = std::dynamic_pointer_cast<FTPAccountItem>(TransportManager::DecodeTransportableItem(&*document));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->password, account.password);
    EXPECT_EQ(store.ReadPassword(CredentialStore::AccountKey(account.accountId)).password, account.password);
    account.ForgetPassword();
    EXPECT_EQ(store.ReadPassword(CredentialStore::AccountKey(account.accountId)).status,
              CredentialStore::Status::NotFound);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST(KeychainCredentialStore, UnreachableServiceIsReportedNotFallenBackFrom)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    TempFolder home;
    env.insert(u"HOME"_s, home.path());
    // No socket exists at this path, so the child cannot connect to the session bus of the machine
    // running the tests.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.file(u"no-bus"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, home.file(u"config"_s));
    env.remove(u"XDG_CURRENT_DESKTOP"_s);
    const auto [code, output] = runChild(u"InsideNoService"_s, "no-service", env);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
    // No plain-text fallback wrote the password anywhere.
    QProcess grep;
    // HOME and the configuration folder both lie under this folder, so a fallback file written
    // there would be found. With -l grep prints the names of matching files, and empty output
    // means no match. The literal must stay the same as the password written in InsideNoService.
    grep.start(u"grep"_s, { u"-r"_s, u"-l"_s, u"secret-in-the-clear"_s, home.path() });
    ASSERT_TRUE(grep.waitForFinished());
    EXPECT_EQ(grep.readAll(), QByteArray());
}

TEST(KeychainCredentialStore, InsideNoService)
{
    if (!PrivateKeyring::IsChild("no-service"))
        GTEST_SKIP() << "runs only inside UnreachableServiceIsReportedNotFallenBackFrom";
    KeychainCredentialStore store(u"Pagelark FTP test"_s);
    const auto written = store.WritePassword(u"h"_s, u"secret-in-the-clear"_s);
    // Writing and reading must both say Unavailable and not NotFound, so that a caller can tell
    // "could not ask" from "no such password".
    EXPECT_EQ(written.status, CredentialStore::Status::Unavailable);
    EXPECT_FALSE(written.error.isEmpty());
    EXPECT_EQ(store.ReadPassword(u"h"_s).status, CredentialStore::Status::Unavailable);
}
