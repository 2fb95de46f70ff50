#include "update/UpdateInstaller.h"

#include "app/FileCommands.h"
#include "app/UpdateTexts.h"

#include "tests/ftp/WaitFor.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/update/UpdateTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace UpdateTestSupport;

namespace {

class UpdateInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp.makeFolder(u"data"_s);
        ASSERT_TRUE(key.IsValid());
        installation = MakeProgramFolder(temp, u"apps/pagelark"_s, u"1.0"_s);
        before = Tree(temp.file(u"apps"_s));
        UpdateInstaller::SetInstalledForTests({});
    }
    void TearDown() override
    {
        UpdateInstaller::RenameForTests() = nullptr;
        UpdateInstaller::SetInstalledForTests({});
    }

    QString Sign(const QString &archive) { return key.Sign(archive); }

    // Runs an installation to its end.
    bool Install(const QString &archive, const QString &signature, const QString &feedVersion, QString &reason)
    {
        UpdateInstaller installer { FolderItem(installation) };
        bool ended = false;
        bool ok = false;
        int calls = 0;
        installer.onFinished = [&](bool success, const QString &why, const FolderItem &) {
            ok = success;
            reason = why;
            ended = true;
            ++calls;
        };
        installer.Install(FolderItem(archive), signature, feedVersion, u"1.0"_s);
        EXPECT_TRUE(WaitFor([&] { return ended; }, 20000));
        WaitFor([] { return false; }, 400); // the worker's later messages change nothing
        EXPECT_EQ(calls, 1);
        return ok;
    }

    TempFolder temp;
    SigningKey key { temp };
    ScopedEnv dataHome { "XDG_DATA_HOME", temp.file(u"data"_s) };
    QString installation;
    QMap<QString, QString> before;
};

TEST_F(UpdateInstallerTest, SignedNewerUpdateIsSwappedInAndTheOldCopyTrashed)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString archive = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    QString reason;
    ASSERT_TRUE(Install(archive, Sign(archive), u"1.1"_s, reason)) << reason.toStdString();
    QByteArray output;
    ASSERT_TRUE(RunTool(installation + u"/bin/pagelark"_s, {}, {}, &output));
    EXPECT_EQ(output, "Pagelark 1.1\n");
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/resources/readme.txt"_s), "resources of 1.1");
    // Nothing is left beside the installation; the old copy is in the Trash.
    EXPECT_EQ(QDir(temp.file(u"apps"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList { u"pagelark"_s });
    const QStringList trashed = QDir(temp.file(u"data/Trash/files"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(temp.read(u"data/Trash/files/"_s + trashed[0] + u"/share/pagelark/version"_s), "1.0\n");
}

// After a swap the running program is the old copy in the Trash: a second update in the same run
// would be installed beside a program that is no longer there, so none is until the relaunch.
TEST_F(UpdateInstallerTest, NothingMoreIsInstalledInTheRunThatInstalledAnUpdate)
{
    QCoreApplication::setApplicationName(u"Pagelark"_s);
    MakeProgramFolder(temp, u"staging/first/pagelark-1.1"_s, u"1.1"_s);
    const QString first = MakeUpdate(temp, u"first"_s, { u"pagelark-1.1"_s });
    MakeProgramFolder(temp, u"staging/second/pagelark-1.2"_s, u"1.2"_s);
    const QString second = MakeUpdate(temp, u"second"_s, { u"pagelark-1.2"_s });
    EXPECT_EQ(UpdateInstaller::InstalledThisRun(), QString());
    QString reason;
    ASSERT_TRUE(Install(first, Sign(first), u"1.1"_s, reason)) << reason.toStdString();
    EXPECT_EQ(UpdateInstaller::InstalledThisRun(), u"1.1"_s);
    const auto installed = Tree(temp.file(u"apps"_s));
    const auto trash = Tree(temp.file(u"data/Trash"_s));

    EXPECT_FALSE(Install(second, Sign(second), u"1.2"_s, reason));
    EXPECT_EQ(reason,
              u"Pagelark 1.1 was installed a moment ago and starts when you relaunch Pagelark; no other update is "
              "installed until then."_s);
    EXPECT_EQ(Tree(temp.file(u"apps"_s)), installed);
    EXPECT_EQ(Tree(temp.file(u"data/Trash"_s)), trash);
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
}

TEST_F(UpdateInstallerTest, EveryRefusalLeavesTheInstallationByteIdentical)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString good = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    MakeProgramFolder(temp, u"staging/older/pagelark-0.9"_s, u"0.9"_s);
    const QString older = MakeUpdate(temp, u"older"_s, { u"pagelark-0.9"_s });
    MakeProgramFolder(temp, u"staging/two/pagelark-1.1"_s, u"1.1"_s);
    temp.write(u"staging/two/extra/file.txt"_s, "second folder");
    const QString two = MakeUpdate(temp, u"two"_s, { u"pagelark-1.1"_s, u"extra"_s });
    // An entry that climbs out, written with Python's zipfile since zip refuses to.
    const QString climbing = temp.file(u"climbing.zip"_s);
    ASSERT_TRUE(RunTool(u"python3"_s,
                        { u"-c"_s,
                          u"import zipfile,sys\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr('pagelark-1.1/share/pagelark/version', '1.1\\n')\n"
                          "    z.writestr('pagelark-1.1/bin/pagelark', '#!/bin/sh\\n')\n"
                          "    z.writestr('pagelark-1.1/../../evil.txt', 'out')\n"_s,
                          climbing }));
    // Signed after the damage, so only the unpacking finds it: a stored entry whose CRC no longer fits.
    const QString damaged = temp.file(u"damaged.zip"_s);
    ASSERT_TRUE(RunTool(u"python3"_s,
                        { u"-c"_s,
                          u"import zipfile,sys\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr('pagelark-1.1/share/pagelark/version', '1.1\\n')\n"
                          "    z.writestr('pagelark-1.1/bin/pagelark', '#!/bin/sh\\necho Pagelark 1.1\\n')\n"
                          "data = open(sys.argv[1], 'rb').read().replace(b'echo Pagelark 1.1', b'echo Pagelark 6.6')\n"
                          "open(sys.argv[1], 'wb').write(data)\n"_s,
                          damaged }));
    QFile tampered(temp.file(u"tampered.zip"_s));
    QFile::copy(good, tampered.fileName());
    tampered.open(QIODevice::Append);
    tampered.write("x");
    tampered.close();

    struct Case
    {
        const char *name;
        QString archive;
        QString signature;
        QString feedVersion;
        QString reason;
    };
    const QString wrongVersion = UpdateInstallerTexts::kWrongVersion();
    const QList<Case> cases = {
        { "missing signature", good, QString(), u"1.1"_s, UpdateInstallerTexts::kSignatureMissing() },
        { "signature of another file", good, Sign(older), u"1.1"_s, UpdateInstallerTexts::kSignatureWrong() },
        { "altered file", tampered.fileName(), Sign(good), u"1.1"_s, UpdateInstallerTexts::kSignatureWrong() },
        { "not base64", good, u"!!!"_s, u"1.1"_s, UpdateInstallerTexts::kSignatureWrong() },
        { "older inner version", older, Sign(older), u"0.9"_s, wrongVersion },
        { "inner version other than the feed's", good, Sign(good), u"1.2"_s, wrongVersion },
        { "two top-level folders", two, Sign(two), u"1.1"_s, UpdateInstallerTexts::kNotOneFolder() },
        { "entry that climbs out", climbing, Sign(climbing), u"1.1"_s, UpdateInstallerTexts::kNotOneFolder() },
        { "entry that fails to unpack", damaged, Sign(damaged), u"1.1"_s,
          UpdateTexts::An_error_occurred_while() + u' ' },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_FALSE(Install(c.archive, c.signature, c.feedVersion, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
        EXPECT_FALSE(QFileInfo::exists(temp.file(u"evil.txt"_s)));
    }

    // A failure after the running copy was renamed aside puts it back.
    UpdateInstaller::RenameForTests() = [this](const QString &from, const QString &to) {
        return to == installation && from.contains(u"/.pagelark-update-"_s) ? EACCES : 0;
    };
    QString reason;
    EXPECT_FALSE(Install(good, Sign(good), u"1.1"_s, reason));
    EXPECT_EQ(reason, u"Could not move new version to folder."_s);
    EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
    EXPECT_FALSE(QDir(temp.file(u"data/Trash/files"_s)).exists());
}

TEST_F(UpdateInstallerTest, FailedSwapsDeleteNothingUntilTheInstallationIsWholeAndSayWhereEachCopyIs)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString good = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    const auto newCopy = Tree(temp.file(u"staging/good/pagelark-1.1"_s));
    const auto oldCopy = Tree(installation);
    const QString apps = temp.file(u"apps"_s);
    struct Case
    {
        const char *name;
        std::function<bool(const QString &from, const QString &to)> fails;
        QString reasonStart;
        bool installed;
    };
    const QString pathOfInstallation = installation;
    const QList<Case> cases = {
        { "running copy cannot be moved aside",
          [=](const QString &from, const QString &) { return from == pathOfInstallation; },
          UpdateInstallerTexts::kCouldNotMoveOldVersionAside() +
              FileCommands::GetFileSystemErrorMsg(FolderItem::ErrorCodeFromErrno(EACCES)),
          false },
        { "new copy cannot be moved in, old one put back",
          [=](const QString &from, const QString &to) {
              return to == pathOfInstallation && from.contains(u"/.pagelark-update-"_s);
          },
          WNDDownloadUpdateTexts::kCouldNotMoveNewVersionToFolder(), false },
        { "neither can be moved in", [=](const QString &, const QString &to) { return to == pathOfInstallation; },
          WNDDownloadUpdateTexts::kCouldNotMoveNewVersionToFolder() + u' ', false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateInstaller::RenameForTests() = [&](const QString &from, const QString &to) {
            return c.fails(from, to) ? EACCES : 0;
        };
        QString reason;
        EXPECT_FALSE(Install(good, Sign(good), u"1.1"_s, reason));
        UpdateInstaller::RenameForTests() = nullptr;
        EXPECT_TRUE(reason.startsWith(c.reasonStart)) << reason.toStdString();
        EXPECT_FALSE(reason.startsWith(WNDDownloadUpdateTexts::kCouldNotMoveOldVersionToTrash()));
        EXPECT_FALSE(QDir(temp.file(u"data/Trash/files"_s)).exists());
        if (QFileInfo::exists(installation)) {
            // Whole again: the copy that ran is back and nothing else is left beside it.
            EXPECT_EQ(Tree(apps), before);
            continue;
        }
        // Split: both copies are kept, whole, where the message says, and it says how to repair.
        const QStringList beside = QDir(apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        ASSERT_EQ(beside.size(), 2);
        const QString aside = beside.filter(u"pagelark.old-"_s).value(0);
        const QString staging = beside.filter(u".pagelark-update-"_s).value(0);
        ASSERT_FALSE(aside.isEmpty());
        ASSERT_FALSE(staging.isEmpty());
        EXPECT_EQ(Tree(apps + u'/' + aside), oldCopy);
        const QString unpacked = apps + u'/' + staging + u"/pagelark-1.1"_s;
        EXPECT_EQ(Tree(unpacked), newCopy);
        EXPECT_EQ(reason,
                  c.reasonStart +
                      UpdateInstallerTexts::kInstallationSplit()
                          .replace(u"^0"_s, installation)
                          .replace(u"^1"_s, apps + u'/' + aside)
                          .replace(u"^2"_s, unpacked));
        // Following the message repairs the installation.
        ASSERT_TRUE(QDir().rename(apps + u'/' + aside, installation));
        QDir(apps + u'/' + staging).removeRecursively();
        EXPECT_EQ(Tree(apps), before);
    }
}

TEST_F(UpdateInstallerTest, AnOldCopyThatCannotGoToTheTrashIsNamed)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString good = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    const auto oldCopy = Tree(installation);
    // A Trash that refuses everything, even root: a file stands where its folder of items would be.
    temp.write(u"data/Trash/files"_s, "not a folder");
    QString reason;
    ASSERT_TRUE(Install(good, Sign(good), u"1.1"_s, reason));
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
    const QStringList aside = QDir(temp.file(u"apps"_s)).entryList({ u"pagelark.old-*"_s }, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    const QString old = temp.file(u"apps/"_s + aside[0]);
    EXPECT_EQ(Tree(old), oldCopy);
    EXPECT_EQ(reason, UpdateInstallerTexts::kOldVersionNotTrashed().replace(u"^0"_s, old));
}

TEST_F(UpdateInstallerTest, OnlyAFolderOfItsOwnIsUpdatedInPlace)
{
    QString reason;
    EXPECT_TRUE(UpdateInstaller::InstallsInPlace(FolderItem(installation), reason));
    // A shared prefix (another program beside ours in bin/) is the system's.
    temp.write(u"apps/pagelark/bin/other"_s, "another program");
    EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(installation), reason));
    EXPECT_EQ(reason, UpdateInstallerTexts::kSystemPackage());
    EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(temp.file(u"nowhere"_s)), reason));
}

} // namespace
