/*
 * Checks where the settings file lives, what becomes of a file that cannot be used, and that a
 * failed save leaves the old file alone. Preferences keeps its settings in static state, so the
 * fixture resets it around each test and points the XDG folders at temporary ones. A typical test
 * plants a file by hand, calls Load, then looks at the dictionary, the recorded alerts and the
 * folder. Reset followed by Load stands for a restart of the program. Permission tests change file
 * modes and give up privileges just around the call being tested, since root is not held back by
 * modes.
 */
#include "app/Preferences.h"
#include "app/FTPAccounts.h"
#include "app/FileFilter.h"
#include "app/MemoryCredentialStore.h"
#include "app/TransportableArray.h"
#include "app/TransportableBoolean.h"
#include "framework/Alerts.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedUnprivileged.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    PreferencesTest()
        : config(temp.makeFolder(u"config"_s))
        , data(temp.makeFolder(u"data"_s))
        , configEnv("XDG_CONFIG_HOME", config)
        , dataEnv("XDG_DATA_HOME", data)
        , idEnv("PAGELARK_APP_ID", u"org.pagelark.Test"_s)
        , store(std::make_shared<MemoryCredentialStore>())
        , installedStore(store)
    {
        // "nobody" must reach the test's folders when the test checks permissions.
        ::chmod(QFile::encodeName(temp.path()).constData(), 0777);
        // The settings and the account session are shared by the whole process, so values from an
        // earlier test would otherwise show up in this one.
        Preferences::Reset();
        FTPAccountItem::ResetSession();
    }
    ~PreferencesTest() override
    {
        // The destructor body runs before the members are destroyed, so the temporary folders,
        // variables and store are still in place during these calls.
        Preferences::Reset();
        FTPAccountItem::ResetSession();
    }

    // The two places differ in shape: under the data folder the file sits in a "Pagelark"
    // subfolder, under the configuration folder it lies directly.
    QString dataFile() const { return data + u"/Pagelark/org.pagelark.Test.xml"_s; }
    QString configFile() const { return config + u"/org.pagelark.Test.xml"_s; }

    // Gives empty bytes for a file that cannot be opened as well as for an empty one, so tests
    // that care about the difference ask QFile::exists.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Makes the parent folder first, because tests plant files before Preferences has made any. It
    // must return void, since ASSERT_TRUE leaves the function with a bare return. The content is
    // flushed when the QFile goes out of scope, so it is on disk once the call returns.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Returns bare names, which callers join to the folder again before reading.
    static QStringList setAside(const QString &folder)
    {
        // System: a FIFO or a link to a device set aside counts too.
        return QDir(folder).entryList({ u"*.unreadable-*"_s }, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // The order of the members matters: they are built from top to bottom, so the folders exist
    // before the variables that name them, and they are destroyed in reverse, so the variables go
    // before the folders.
    TempFolder temp;
    QString config, data;
    ScopedEnv configEnv, dataEnv, idEnv;
    std::shared_ptr<MemoryCredentialStore> store;
    ScopedCredentialStore installedStore;
    ScopedRecordingAlerts alerts;
};

} // namespace

TEST_F(PreferencesTest, FilePlace)
{
    EXPECT_EQ(Preferences::FileName(), u"org.pagelark.Test.xml"_s);
    // A new installation keeps its file under the data folder, which is made.
    EXPECT_EQ(Preferences::GetPreferencesFile().Path(), dataFile());
    EXPECT_TRUE(QFileInfo(data + u"/Pagelark"_s).isDir());
    // A file left in the configuration folder keeps being used, even beside another one.
    writeFile(dataFile(), "x");
    writeFile(configFile(), "y");
    EXPECT_EQ(Preferences::GetPreferencesFile().Path(), configFile());

    Preferences::TestSetup();
    Preferences::SetIntegerValue(u"Main_Left"_s, 5);
    ASSERT_TRUE(Preferences::Save());
    EXPECT_TRUE(readFile(configFile()).contains("Main_Left"));
    // The other file is untouched, so the save went to one place and not to both.
    EXPECT_EQ(readFile(dataFile()), "x");
}

TEST_F(PreferencesTest, UnreadableConfigFileIsReplacedWhereItWas)
{
    writeFile(configFile(), "<not a settings file");
    Preferences::Load();
    ASSERT_EQ(alerts->shown.size(), 1); // read error, set aside
    EXPECT_EQ(setAside(config).size(), 1);
    // With the bad file moved away, the configuration folder no longer holds a settings file, and
    // a fresh search would pick the data folder as on a new installation. The place found by Load
    // therefore has to be remembered until Save.
    Preferences::TestSetup();
    Preferences::SetIntegerValue(u"Main_Left"_s, 7);
    ASSERT_TRUE(Preferences::Save());
    // The new file takes the old one's place, not a second place under the data folder.
    EXPECT_TRUE(readFile(configFile()).contains("Main_Left"));
    EXPECT_FALSE(QFile::exists(dataFile()));
}

TEST_F(PreferencesTest, MissingDataFolderRaisesWithItsTrail)
{
    // A file where the data folder should be: the "Pagelark" folder cannot be made.
    writeFile(temp.file(u"blocked"_s), "x");
    // Overrides the fixture's own value until the end of this test.
    ScopedEnv blocked("XDG_DATA_HOME", temp.file(u"blocked"_s));
    try {
        Preferences::Load();
        FAIL() << "Load did not raise";
    } catch (const IOException &error) {
        // The trail lists the methods the exception came through, and Load has to be the last one
        // added.
        EXPECT_TRUE(error.Trail().endsWith(u"Preferences.Load"_s)) << error.Trail().toStdString();
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(PreferencesTest, ApplicationIdentifier)
{
    {
        ScopedEnv unset("PAGELARK_APP_ID", QString());
        EXPECT_EQ(Preferences::ApplicationIdentifier(), u"org.pagelark.Pagelark"_s);
        Preferences::SetApplicationIdentifier(u"org.example.Other"_s);
        EXPECT_EQ(Preferences::FileName(), u"org.example.Other.xml"_s);
        // The identifier becomes part of a file name, so one holding a slash is refused. The
        // result is the built-in name and not the "org.example.Other" set just before.
        Preferences::SetApplicationIdentifier(u"../escape"_s);
        EXPECT_EQ(Preferences::ApplicationIdentifier(), u"org.pagelark.Pagelark"_s);
    }
    // A value from the environment is held to the same rule.
    ScopedEnv bad("PAGELARK_APP_ID", u"a/b"_s);
    EXPECT_EQ(Preferences::ApplicationIdentifier(), u"org.pagelark.Pagelark"_s);
}

TEST_F(PreferencesTest, FirstStartSaveAndLoad)
{
    Preferences::Load();
    EXPECT_TRUE(alerts->shown.isEmpty());
    // A null dictionary means nothing was read or set yet, which is why the Save below succeeds
    // without making a file.
    EXPECT_EQ(Preferences::MyDict(), nullptr);
    // Nothing to write before anything was read or set.
    EXPECT_TRUE(Preferences::Save());
    EXPECT_FALSE(QFile::exists(dataFile()));

    EXPECT_TRUE(Preferences::BooleanValue(u"Check_Version"_s, true));
    EXPECT_EQ(Preferences::StringValue(u"HTML_Extensions"_s, u".html;.htm;"_s), u".html;.htm;"_s);
    auto rules = std::make_shared<TransportableArray>();
    rules->Append(FileFilter::DefaultRule());
    Preferences::SetObjectValue(u"FileFilters"_s, rules);
    Preferences::SetIntegerValue(u"Main_Width"_s, 800);
    // This value is beyond a signed 32-bit integer, whose largest value is 2147483647, so a
    // narrowing on the way to the file would show.
    Preferences::SetDoubleValue(u"Last_Update_Check"_s, 3.85e9);
    Preferences::SetBooleanValue(u"Asked_For_Email"_s, true);
    // An XML parser turns a literal CR LF into LF, so the carriage return survives just when it is
    // written in escaped form.
    Preferences::SetStringValue(u"Note"_s, u"ünï\r\n"_s);
    ASSERT_TRUE(Preferences::Save());
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(dataFile()).constData(), &st), 0);
    // The file may be read and written by its owner alone. The mask drops the file-type bits that
    // stat puts in the same field.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    Preferences::Reset();
    Preferences::Load();
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Set as "Main_Width" and read as "main_width": the case of a key does not matter, after a
    // reload either.
    EXPECT_EQ(Preferences::IntegerValue(u"main_width"_s, 0), 800);
    EXPECT_EQ(Preferences::DoubleValue(u"Last_Update_Check"_s, 0), 3.85e9);
    EXPECT_TRUE(Preferences::BooleanValue(u"Asked_For_Email"_s, false));
    EXPECT_EQ(Preferences::StringValue(u"Note"_s, {}), u"ünï\r\n"_s);
    const auto loaded = FileFilter::Rules(Preferences::ObjectValue(u"FileFilters"_s));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetDisplayString(), u"File Name contains 'widget'"_s);
}

TEST_F(PreferencesTest, TypedGettersAndSetters)
{
    Preferences::SetBooleanValue(u"k"_s, true);
    // Another type gives the default and leaves the key alone.
    EXPECT_EQ(Preferences::IntegerValue(u"k"_s, 9), 9);
    EXPECT_EQ(Preferences::StringValue(u"k"_s, u"d"_s), u"d"_s);
    EXPECT_EQ(Preferences::DoubleValue(u"k"_s, 1.5), 1.5);
    EXPECT_TRUE(Preferences::BooleanValue(u"k"_s, false));
    // A setter replaces the value whatever its type.
    Preferences::SetIntegerValue(u"k"_s, 4);
    EXPECT_EQ(Preferences::IntegerValue(u"k"_s, 9), 4);
    EXPECT_FALSE(Preferences::BooleanValue(u"k"_s, false));
    // The boolean and then the integer used the same key, so a single entry remains.
    EXPECT_EQ(Preferences::MyDict()->Count(), 1);

    EXPECT_EQ(Preferences::ObjectValue(u"absent"_s), nullptr);
    auto object = std::make_shared<TransportableBoolean>(false);
    Preferences::SetObjectValue(u"obj"_s, object);
    EXPECT_EQ(Preferences::ObjectValue(u"OBJ"_s), object);
    // The dictionary holds the very object that was passed in, so a change made afterwards is seen
    // through the getter without another set.
    object->Value = true;
    EXPECT_TRUE(Preferences::BooleanValue(u"obj"_s, false));
}

// For a count of 2 this gives a dictionary element with a0="" and a1="". The names differ and the
// XML is well formed, so the sheer number of attributes is the one thing left to object to.
static QByteArray manyAttributes(int count)
{
    QByteArray text = "<TransportableItem><dictionary";
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=\"\"";
    return text + "/></TransportableItem>";
}

TEST_F(PreferencesTest, UnusableFilesAreSetAsideAndStartGoesOnWithDefaults)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        bool alert;
    };
    // The alert column says whether the user is told: a well-formed file with an unknown root
    // element is set aside quietly, the others with one alert. The binary junk passes its length,
    // 4, because it starts with a zero byte that would end a C string at once.
    const Case cases[] = {
        { "truncated", "<?xml version=\"1.0\"?><TransportableItem><dictionary><item><key>a</key><int", true },
        { "empty", "", true },
        { "wrong root value", "<TransportableItem><array><integer>1</integer></array></TransportableItem>", true },
        { "binary junk", QByteArray("\x00\xff\xfe<", 4), true },
        { "unknown root element", "<TransportableItem><future>1</future></TransportableItem>", false },
        // Qt's reader would take many seconds over this one element.
        { "80,000 attributes", manyAttributes(80000), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has to start like a new installation. A copy set aside by the previous case
        // would break the count of one below, and so would an alert left in the list.
        Preferences::Reset();
        alerts->shown.clear();
        QDir(data + u"/Pagelark"_s).removeRecursively();
        writeFile(dataFile(), c.content);

        Preferences::Load();
        EXPECT_EQ(Preferences::MyDict(), nullptr);
        ASSERT_EQ(alerts->shown.size(), c.alert ? 1 : 0);
        if (c.alert) {
            EXPECT_EQ(alerts->shown[0].message, u"Error: Could not read preferences file."_s);
        }
        // The old file is kept beside, whole, and nothing saves over it.
        EXPECT_FALSE(QFile::exists(dataFile()));
        const QStringList aside = setAside(data + u"/Pagelark"_s);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(data + u"/Pagelark/"_s + aside[0]), c.content);
        EXPECT_EQ(Preferences::IntegerValue(u"Main_Top"_s, 50), 50);
        // In FirstStartSaveAndLoad a Save straight after Load makes no file; here a getter has run
        // in between, and a file is expected.
        EXPECT_TRUE(Preferences::Save());
        EXPECT_TRUE(QFile::exists(dataFile()));
    }
}

TEST_F(PreferencesTest, SetAsideNeverReplacesAnEarlierCopy)
{
    writeFile(dataFile(), "<first");
    Preferences::Load();
    // The second load follows the first at once, so a suffix taken from a coarse clock could come
    // out the same for both copies.
    writeFile(dataFile(), "<second");
    Preferences::Reset();
    Preferences::Load();
    const QStringList aside = setAside(data + u"/Pagelark"_s);
    ASSERT_EQ(aside.size(), 2);
    QList<QByteArray> contents;
    for (const QString &name : aside)
        contents << readFile(data + u"/Pagelark/"_s + name);
    EXPECT_TRUE(contents.contains("<first"));
    EXPECT_TRUE(contents.contains("<second"));
}

TEST_F(PreferencesTest, UnreadableFileIsReportedAndSetAside)
{
    writeFile(dataFile(), "<TransportableItem><dictionary/></TransportableItem>");
    ::chmod(QFile::encodeName(data + u"/Pagelark"_s).constData(), 0777);
    ::chmod(QFile::encodeName(dataFile()).constData(), 0);
    {
        // Mode 0 does not stop root, so the load has to run as an ordinary user. The folder's mode
        // 0777 still lets that user rename the file, because renaming needs write permission on
        // the folder and not on the file. The block ends before the checks, which need the test's
        // own rights again.
        ScopedUnprivileged nobody;
        Preferences::Load();
    }
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Error: Could not read preferences file."_s);
    EXPECT_TRUE(alerts->shown[0].explanation.startsWith(u"You do not have permission"_s))
        << alerts->shown[0].explanation.toStdString();
    EXPECT_EQ(setAside(data + u"/Pagelark"_s).size(), 1);
    EXPECT_FALSE(QFile::exists(dataFile()));
}

TEST_F(PreferencesTest, FileThatCannotBeSetAsideIsNeverSavedOver)
{
    const QByteArray junk = "<TransportableItem><dictionary>";
    writeFile(dataFile(), junk);
    ::chmod(QFile::encodeName(data + u"/Pagelark"_s).constData(), 0555);
    {
        ScopedUnprivileged nobody;
        // The folder is now read-only, so the file can be found but not renamed.
        Preferences::Load();
    }
    ::chmod(QFile::encodeName(data + u"/Pagelark"_s).constData(), 0755);
    ASSERT_EQ(alerts->shown.size(), 1);
    Preferences::SetIntegerValue(u"Main_Left"_s, 1);
    EXPECT_FALSE(Preferences::Save());
    // The folder's mode was put back before both saves, so the refusal comes from what Load
    // remembered and not from the disk.
    EXPECT_FALSE(Preferences::Save());
    EXPECT_EQ(readFile(dataFile()), junk);
    // One alert came from Load and one from the first refused Save; the second refusal adds none,
    // so repeated saves do not pile up messages.
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown[1].message, u"Error: Could not save preferences file."_s);
}

TEST_F(PreferencesTest, FailedSaveLeavesTheOldFileAndIsReported)
{
    Preferences::SetIntegerValue(u"Main_Left"_s, 1);
    ASSERT_TRUE(Preferences::Save());
    const QByteArray before = readFile(dataFile());
    // A different value, so that a save that got through would change the bytes compared below.
    Preferences::SetIntegerValue(u"Main_Left"_s, 2);
    ::chmod(QFile::encodeName(data + u"/Pagelark"_s).constData(), 0555);
    // Starts as true so that the check below can pass only if Save itself returned false.
    bool saved = true;
    {
        ScopedUnprivileged nobody;
        saved = Preferences::Save();
    }
    ::chmod(QFile::encodeName(data + u"/Pagelark"_s).constData(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(dataFile()), before);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Error: Could not save preferences file."_s);
}

TEST_F(PreferencesTest, LegacyPasswordLeavesTheFileAtLoad)
{
    // The older record layout keeps the password in the file as Base64 of its UTF-8 bytes, so this
    // encoded form is what must be gone afterwards.
    const QByteArray pass = u"sëcret"_s.toUtf8().toBase64();
    const QByteArray file = "<TransportableItem><dictionary><item><key>FTP_Accounts</key><Accounts><AccountItem>"
                            "<directory/><login>" +
        QByteArray("bob").toBase64() + "</login><name/><pass>" + pass + "</pass><secure>0</secure><server>" +
        QByteArray("host").toBase64() + "</server></AccountItem></Accounts></item></dictionary></TransportableItem>";
    writeFile(dataFile(), file);
    Preferences::Load();
    // No Save is called in this test: Load itself has to rewrite the file once the password is in
    // the store.
    EXPECT_FALSE(readFile(dataFile()).contains(pass));
    const auto accounts = std::dynamic_pointer_cast<FTPAccounts>(Preferences::ObjectValue(u"FTP_Accounts"_s));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->Item(0)->password, u"sëcret"_s);
    // The planted record carries no identifier, so the accountId used for this key was given
    // during loading.
    EXPECT_EQ(store->ReadPassword(CredentialStore::AccountKey(accounts->Item(0)->accountId)).password, u"sëcret"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(PreferencesTest, LegacyPasswordWithTheStoreDownStaysInMemoryOnly)
{
    // With the store unavailable the password cannot be moved there when the file is loaded.
    store->available = false;
    const QByteArray pass = QByteArray("pw").toBase64();
    const QByteArray file = "<TransportableItem><dictionary><item><key>FTP_Accounts</key><Accounts><AccountItem>"
                            "<directory/><login/><name/><pass>" +
        pass + "</pass><secure>0</secure><server/></AccountItem></Accounts></item></dictionary></TransportableItem>";
    writeFile(dataFile(), file);
    Preferences::Load();
    EXPECT_EQ(alerts->shown.size(), 1);
    const auto accounts = std::dynamic_pointer_cast<FTPAccounts>(Preferences::ObjectValue(u"FTP_Accounts"_s));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->Item(0)->password, u"pw"_s);
    // The password stays usable for this session, but even an explicit Save must leave it out of
    // the file.
    ASSERT_TRUE(Preferences::Save());
    EXPECT_FALSE(readFile(dataFile()).contains(pass));
}

TEST_F(PreferencesTest, OnlyARegularFileIsRead)
{
    // A FIFO would block open() for ever; a device reports a size of 0 and never ends.
    struct Case
    {
        const char *what;
        bool fifo;
    };
    for (const Case &c : { Case { "FIFO", true }, Case { "link to /dev/zero", false } }) {
        SCOPED_TRACE(c.what);
        QDir(data + u"/Pagelark"_s).removeRecursively();
        QDir().mkpath(data + u"/Pagelark"_s);
        const QByteArray file = QFile::encodeName(dataFile());
        ASSERT_EQ(c.fifo ? ::mkfifo(file.constData(), 0600) : ::symlink("/dev/zero", file.constData()), 0);
        // Load runs in a child limited to 30 seconds, so a hang becomes a failed check and not a
        // stuck test run. Settings and alerts changed in the child are not seen here, so the
        // lambda checks them itself and reports through its code: 0 when nothing was loaded and
        // one alert was shown, otherwise 1.
        const auto code = RunInBoundedChild(
            [&] {
                Preferences::Reset();
                alerts->shown.clear();
                Preferences::Load();
                return Preferences::MyDict() == nullptr && alerts->shown.size() == 1 ? 0 : 1;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value()) << "Load did not end";
        EXPECT_EQ(*code, 0);
        // Set aside, so that the next Save writes a real file.
        EXPECT_FALSE(QFileInfo(dataFile()).exists() || QFileInfo(dataFile()).isSymLink());
        EXPECT_EQ(setAside(data + u"/Pagelark"_s).size(), 1);
    }
}

TEST_F(PreferencesTest, WhatSaveWritesAlwaysLoads)
{
    // Many items: written compactly, since indentation made a loadable store unloadable.
    for (int i = 0; i < 20000; ++i)
        Preferences::SetIntegerValue(u"Key"_s + QString::number(i), i);
    ASSERT_TRUE(Preferences::Save());
    const QByteArray written = readFile(dataFile());
    // A line break followed by a space is the mark that indented output would leave.
    EXPECT_FALSE(written.contains("\n ")) << "the settings file is indented";
    Preferences::Reset();
    Preferences::Load();
    EXPECT_EQ(Preferences::IntegerValue(u"Key19999"_s, -1), 19999);
    EXPECT_TRUE(alerts->shown.isEmpty());

    // Settings over the limit are not written, and the file that loads stays.
    Preferences::SetStringValue(u"Big"_s, QString(int(Preferences::kMaxFileSize), u'x'));
    // The value alone is as long as the limit, so the elements around it and the 20,000 other keys
    // push the file over.
    EXPECT_FALSE(Preferences::Save());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, u"Error: Could not save preferences file."_s);
    EXPECT_EQ(readFile(dataFile()), written);

    // Settings just under the limit are written and load again.
    const int bigSize = int(Preferences::kMaxFileSize) - int(written.size()) - 4096;
    // The size is what the limit leaves after the file already written, less 4096 bytes for the
    // new entry's own key and tags. Each "x" takes one byte in the file, so characters can be
    // counted as bytes.
    Preferences::SetStringValue(u"Big"_s, QString(bigSize, u'x'));
    ASSERT_TRUE(Preferences::Save());
    EXPECT_LE(QFileInfo(dataFile()).size(), Preferences::kMaxFileSize);
    Preferences::Reset();
    Preferences::Load();
    EXPECT_EQ(Preferences::StringValue(u"Big"_s, {}).size(), bigSize);
    EXPECT_EQ(Preferences::IntegerValue(u"Key0"_s, -1), 0);
    // Still the one alert from the refused save: neither the later save nor the reload added
    // another.
    EXPECT_EQ(alerts->shown.size(), 1);
}
