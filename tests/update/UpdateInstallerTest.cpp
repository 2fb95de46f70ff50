#include "update/UpdateInstaller.h"

#include "app/FileCommands.h"
#include "app/UpdateTexts.h"

#include "tests/ftp/WaitFor.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedUnprivileged.h"
#include "tests/support/TempFolder.h"
#include "tests/update/UpdateTestSupport.h"
#include "update/Ed25519.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace UpdateTestSupport;

namespace {

// Gives the tree at `path`, links themselves included, to "nobody" (as root).
void GiveToNobody(const QString &path)
{
    QStringList paths { path };
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString &each : paths)
        [[maybe_unused]] const int changed = ::lchown(QFile::encodeName(each).constData(), 65534, 65534);
}

class UpdateInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(u"Pagelark"_s);
        temp.makeFolder(u"data"_s);
        ASSERT_TRUE(key.IsValid());
        installation = MakeProgramFolder(temp, u"apps/pagelark"_s, u"1.0"_s);
        before = Tree(temp.file(u"apps"_s));
        UpdateInstaller::SetInstalledForTests({});
    }
    void TearDown() override
    {
        UpdateInstaller::RenameForTests() = nullptr;
        UpdateInstaller::TrashingForTests() = nullptr;
        UpdateInstaller::SetInstalledForTests({});
    }

    QString Sign(const QString &archive) { return key.Sign(archive); }

    // An update of many small files, so that its unpacking can be caught half-way.
    QString MakeLargeUpdate(int files)
    {
        MakeProgramFolder(temp, u"staging/large/pagelark-1.1"_s, u"1.1"_s);
        for (int i = 0; i < files; ++i)
            temp.write(u"staging/large/pagelark-1.1/share/pagelark/resources/%1/file%2.txt"_s.arg(i % 10).arg(i),
                       QByteArray::number(i));
        return MakeUpdate(temp, u"large"_s, { u"pagelark-1.1"_s });
    }

    // The download as the window leaves it to the installer: in a run folder of its own.
    UpdateRunFolder Download(const QString &archive, QString &copy)
    {
        UpdateRunFolder run =
            UpdateRunFolder::Make(temp.makeFolder(u"cache/Pagelark"_s), UpdateInstaller::DownloadPrefix());
        copy = run.Folder().Child(u"Pagelark Download.zip"_s).Path();
        QFile::copy(archive, copy);
        return run;
    }

    // Runs an installation to its end; the run folder of a download given is the installer's to remove.
    bool Install(const QString &archive, const QString &signature, const QString &feedVersion, QString &reason,
                 std::optional<UpdateRunFolder> download = std::nullopt)
    {
        UpdateInstaller installer { FolderItem(installation) };
        if (download)
            installer.RemoveWhenDone(std::move(*download));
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
              u"Pagelark 1.1 was installed a moment ago and starts by itself when you quit Pagelark; no other "
              "update is installed until then."_s);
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
    // A program folder with a file its list does not name: a later update could not replace it.
    MakeProgramFolder(temp, u"staging/unlisted/pagelark-1.1"_s, u"1.1"_s);
    temp.write(u"staging/unlisted/pagelark-1.1/share/pagelark/resources/extra.txt"_s, "not listed");
    const QString unlisted = temp.file(u"unlisted.zip"_s);
    ASSERT_TRUE(RunTool(u"zip"_s, { u"-qr"_s, unlisted, u"pagelark-1.1"_s }, temp.file(u"staging/unlisted"_s)));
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
        { "a file its list does not name", unlisted, Sign(unlisted), u"1.1"_s,
          UpdateInstallerTexts::kUpdateNotOwnFolder() },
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

// Only the whole file its maker signed passes; what is not a plain file of an update's size is
// refused before it is read, a pipe included, which would otherwise hold the program up.
TEST_F(UpdateInstallerTest, TheFileCheckPassesOnlyTheWholeFileItsMakerSigned)
{
    QByteArray bytes(300000, '\0');
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString good = temp.write(u"checks/good.bin"_s, bytes);
    const QString signature = Sign(good);
    const QByteArray signatureBytes = QByteArray::fromBase64(signature.toLatin1());
    QByteArray flipped = bytes;
    flipped[150000] = char(flipped[150000] ^ 0x01);
    // Sparse: larger than an update may be, and no room taken on the disk.
    const QString oversized = temp.file(u"checks/oversized.bin"_s);
    {
        QFile file(oversized);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(UpdateInstaller::kLargestUpdate + 1));
    }
    const QString pipe = temp.file(u"checks/pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString wrong = UpdateInstallerTexts::kSignatureWrong();
    const QString missing = UpdateInstallerTexts::kSignatureMissing();
    struct Case
    {
        const char *name;
        QString file;
        QString signature;
        QString reason; // "" when it passes
    };
    const QList<Case> cases = {
        { "signed file", good, signature, QString() },
        { "one byte changed", temp.write(u"checks/flipped.bin"_s, flipped), signature, wrong },
        { "one byte more", temp.write(u"checks/longer.bin"_s, bytes + 'x'), signature, wrong },
        { "one byte less", temp.write(u"checks/shorter.bin"_s, bytes.chopped(1)), signature, wrong },
        { "empty", temp.write(u"checks/empty.bin"_s, {}), signature, wrong },
        { "another file's signature", good, Sign(temp.write(u"checks/other.bin"_s, "other")), wrong },
        { "signature cut short", good, QString::fromLatin1(signatureBytes.left(63).toBase64()), wrong },
        { "signature not base64", good, u"!!!"_s, wrong },
        { "no signature", good, u" "_s, missing },
        { "larger than an update", oversized, signature, wrong },
        { "a folder", temp.file(u"checks"_s), signature, wrong },
        { "no file", temp.file(u"checks/none.bin"_s), signature, wrong },
        { "no file and no signature", temp.file(u"checks/none.bin"_s), QString(), missing },
        { "a pipe", pipe, signature, wrong },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason = u"not set"_s;
        EXPECT_EQ(UpdateInstaller::VerifySignature(FolderItem(c.file), c.signature, reason), c.reason.isEmpty());
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(reason, c.reason);
        }
    }
}

// Where no sealed copy can be made (here: the process may write no file that large, which holds
// for memory files too), the update is refused with the reason, not checked on the file itself.
TEST_F(UpdateInstallerTest, AnUpdateThatCannotBeCopiedSealedIsRefusedSayingWhy)
{
    QByteArray bytes(300000, '\0');
    QRandomGenerator(17).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString file = temp.write(u"checks/signed.bin"_s, bytes);
    const QString signature = Sign(file);
    QString reason;
    bool accepted = true;
    {
        ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        accepted = UpdateInstaller::VerifySignature(FolderItem(file), signature, reason);
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(reason,
              UpdateInstallerTexts::kNoSealedCopy().replace(u"^0"_s, QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_TRUE(UpdateInstaller::VerifySignature(FolderItem(file), signature, reason)) << reason.toStdString();
}

// The check maps the file instead of reading it into memory: with room for 32 MB more of the
// program's own memory, a signed file of 128 MB still passes and a changed one is still refused.
TEST_F(UpdateInstallerTest, CheckingAFileTakesNoMemoryOfItsSize)
{
    constexpr qint64 kMB = 1024 * 1024;
    // Mostly a hole, read as zeros: no room taken on the disk.
    const auto makeLarge = [&](const QString &name, const QByteArray &further) {
        QFile file(temp.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the start of a large update");
        EXPECT_TRUE(file.resize(128 * kMB));
        file.seek(100 * kMB);
        file.write(further);
        return file.fileName();
    };
    const QString big = makeLarge(u"big.bin"_s, "and something further on");
    const QString changed = makeLarge(u"changed.bin"_s, "And something further on");
    const QString signature = Sign(big);
    ASSERT_FALSE(signature.isEmpty());
    QString reason;
    QString changedReason;
    bool accepted = false;
    bool changedAccepted = true;
    {
        ScopedDataLimit limit(32 * kMB);
        ASSERT_TRUE(limit.IsSet());
        accepted = UpdateInstaller::VerifySignature(FolderItem(big), signature, reason);
        changedAccepted = UpdateInstaller::VerifySignature(FolderItem(changed), signature, changedReason);
    }
    EXPECT_TRUE(accepted) << reason.toStdString();
    EXPECT_FALSE(changedAccepted);
    EXPECT_EQ(changedReason, UpdateInstallerTexts::kSignatureWrong());
}

// A file cut short while it is checked loses pages under the check's mapping: the check fails and
// the program goes on, with the bus-error handling it had before, and checks the next file as ever.
// The installer checks a sealed copy, which cannot shrink; the file check itself is what is met here.
TEST_F(UpdateInstallerTest, AFileCutShortWhileItIsCheckedIsRefusedAndTheProgramGoesOn)
{
    QByteArray bytes(4 * 1024 * 1024, '\0');
    QRandomGenerator(13).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString file = temp.write(u"cut.bin"_s, bytes);
    const QByteArray signature = QByteArray::fromBase64(Sign(file).toLatin1());
    const auto check = [&] {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const bool verified = Ed25519::VerifyFile(fd, bytes.size(), signature, UpdateInstaller::PublicKey());
        ::close(fd);
        return verified;
    };
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
    int cuts = 0;
    Ed25519::FileMappedForTests() = [&](int, qint64) {
        if (cuts++ == 0) {
            ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 100), 0);
        }
    };
    EXPECT_FALSE(check());
    EXPECT_EQ(cuts, 1);
    struct sigaction after = {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    temp.write(u"cut.bin"_s, bytes);
    EXPECT_TRUE(check());
    EXPECT_EQ(cuts, 2);
    Ed25519::FileMappedForTests() = nullptr;
}

// Another archive put in the download's place once it is being checked is not what is unpacked:
// the installer reads the very file whose signature it checked.
TEST_F(UpdateInstallerTest, WhatIsUnpackedIsTheFileThatWasChecked)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString good = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    MakeProgramFolder(temp, u"staging/other/pagelark-1.1"_s, u"1.1"_s);
    temp.write(u"staging/other/pagelark-1.1/share/pagelark/resources/readme.txt"_s, "not what was signed");
    const QString other = MakeUpdate(temp, u"other"_s, { u"pagelark-1.1"_s });
    QString copy;
    UpdateRunFolder download = Download(good, copy);
    int checks = 0;
    Ed25519::FileMappedForTests() = [&](int, qint64) {
        ++checks;
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(copy).constData()), 0);
    };
    QString reason;
    const bool ok = Install(copy, Sign(good), u"1.1"_s, reason, std::move(download));
    Ed25519::FileMappedForTests() = nullptr;
    EXPECT_EQ(checks, 1);
    ASSERT_TRUE(ok) << reason.toStdString();
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/resources/readme.txt"_s), "resources of 1.1");
}

// CRC-32 as Zip records it.
quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `bytes` with the four bytes at `at` chosen so that its CRC-32 is `crc`. The CRC is affine in
// those 32 bits: each bit's effect is found alone and the system solved by elimination.
QByteArray WithCrc32(QByteArray bytes, qsizetype at, quint32 crc)
{
    const auto withBits = [&](quint32 bits) {
        QByteArray changed = bytes;
        for (int i = 0; i < 4; ++i)
            changed[at + i] = char(bits >> (8 * i));
        return changed;
    };
    const quint32 base = Crc32(withBits(0));
    // Rows: the effect of one bit, beside the bits that make it up.
    QList<std::pair<quint32, quint32>> rows;
    for (int bit = 0; bit < 32; ++bit)
        rows.append({ Crc32(withBits(1u << bit)) ^ base, 1u << bit });
    quint32 want = crc ^ base;
    quint32 bits = 0;
    for (int pivot = 31; pivot >= 0 && want; --pivot) {
        const quint32 mask = 1u << pivot;
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto &row) { return row.first & mask; });
        if (found == rows.end())
            continue;
        const auto row = *found;
        rows.erase(found);
        for (auto &other : rows) {
            if (other.first & mask)
                other = { other.first ^ row.first, other.second ^ row.second };
        }
        if (want & mask) {
            want ^= row.first;
            bits ^= row.second;
        }
    }
    return withBits(bits);
}

// The download written over in place (same file, same layout and CRC-32s, another program) while
// the package manager is asked, after the check and before the unpacking: what is installed is
// still the program that was signed.
TEST_F(UpdateInstallerTest, ADownloadWrittenOverAfterItsCheckIsNotWhatIsInstalled)
{
    const QByteArray signedProgram = "#!/bin/sh\necho Pagelark 1.1\n#abcd\n";
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    temp.write(u"staging/good/pagelark-1.1/bin/pagelark"_s, signedProgram);
    WriteFileList(temp.file(u"staging/good/pagelark-1.1"_s));
    // Stored, so that the other program can be put in its place byte for byte.
    ASSERT_TRUE(
        RunTool(u"zip"_s, { u"-q0r"_s, temp.file(u"good.zip"_s), u"pagelark-1.1"_s }, temp.file(u"staging/good"_s)));
    const QByteArray good = temp.read(u"good.zip"_s);
    const qsizetype at = good.indexOf(signedProgram);
    ASSERT_GT(at, 0);
    QByteArray unsignedProgram = "#!/bin/sh\necho Unsigned 1.1\n#abcd\n";
    unsignedProgram = WithCrc32(unsignedProgram, unsignedProgram.indexOf("abcd"), Crc32(signedProgram));
    ASSERT_EQ(Crc32(unsignedProgram), Crc32(signedProgram));
    ASSERT_EQ(unsignedProgram.size(), signedProgram.size());
    const QString other =
        temp.write(u"other.zip"_s, QByteArray(good).replace(at, signedProgram.size(), unsignedProgram));

    QString copy;
    UpdateRunFolder download = Download(temp.file(u"good.zip"_s), copy);
    // It also keeps what the download holds once written over, for the test to look at.
    const QByteArray seen = QFile::encodeName(temp.file(u"seen.zip"_s));
    StandInPackageTool dpkg(temp, u"dpkg-query"_s,
                            "dd if='" + QFile::encodeName(other) + "' of='" + QFile::encodeName(copy) +
                                "' conv=notrunc status=none\ncp '" + QFile::encodeName(copy) + "' '" + seen +
                                "'\nprintf 'dpkg-query: no path found matching pattern %s\\n' \"$path\" >&2\n"
                                "exit 1\n");
    QString reason;
    const bool ok = Install(copy, Sign(temp.file(u"good.zip"_s)), u"1.1"_s, reason, std::move(download));
    EXPECT_EQ(dpkg.Asked(), QStringList { installation + u"/bin/pagelark"_s });
    EXPECT_EQ(temp.read(u"seen.zip"_s), temp.read(u"other.zip"_s));
    ASSERT_TRUE(ok) << reason.toStdString();
    EXPECT_EQ(temp.read(u"apps/pagelark/bin/pagelark"_s), signedProgram);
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
          UpdateInstallerTexts::kCouldNotMoveOldVersionAside() + FileCommands::GetErrnoMsg(EACCES), false },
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

// Where the user's Trash lies inside the program folder (its data folder set there), the old copy
// would be trashed into the new one, and go with it at the next update: it stays beside, named.
TEST_F(UpdateInstallerTest, TheOldCopyNeverGoesToATrashInsideTheNewOne)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString good = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    const auto newCopy = Tree(temp.file(u"staging/good/pagelark-1.1"_s));
    const auto oldCopy = Tree(installation);
    const QString link = temp.file(u"linked"_s);
    QFile::link(installation, link);
    for (const QString &dataHome : { installation + u"/share"_s, link + u"/share"_s }) {
        SCOPED_TRACE(dataHome.toStdString());
        ScopedEnv inside("XDG_DATA_HOME", dataHome);
        UpdateInstaller::SetInstalledForTests({});
        QString reason;
        ASSERT_TRUE(Install(good, Sign(good), u"1.1"_s, reason)) << reason.toStdString();
        EXPECT_EQ(Tree(installation), newCopy);
        const QStringList aside =
            QDir(temp.file(u"apps"_s)).entryList({ u"pagelark.old-*"_s }, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        const QString old = temp.file(u"apps/"_s + aside[0]);
        EXPECT_EQ(Tree(old), oldCopy);
        EXPECT_EQ(reason,
                  UpdateInstallerTexts::kOldVersionKeptBeside()
                      .replace(u"^0"_s, old)
                      .replace(u"^1"_s, QDir::cleanPath(dataHome + u"/Trash"_s)));
        // Back to 1.0 for the next round.
        QDir(installation).removeRecursively();
        ASSERT_TRUE(QDir().rename(old, installation));
    }
    EXPECT_FALSE(QFileInfo::exists(temp.file(u"data/Trash"_s)));
}

TEST_F(UpdateInstallerTest, OnlyAFolderOfItsOwnIsUpdatedInPlace)
{
    QString reason;
    EXPECT_TRUE(UpdateInstaller::InstallsInPlace(FolderItem(installation), reason));
    // A shared prefix (another program beside ours in bin/, its library in lib/) is the system's.
    temp.write(u"apps/pagelark/bin/other"_s, "another program");
    temp.write(u"apps/pagelark/lib/libother.so"_s, "another program's library");
    EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(installation), reason));
    EXPECT_EQ(reason,
              UpdateInstallerTexts::kSharedFolder()
                  .replace(u"^0"_s, u"Pagelark"_s)
                  .replace(u"^2"_s, installation + u"/bin/other"_s)
                  .replace(u"^1"_s, installation));
    EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(temp.file(u"nowhere"_s)), reason));
}

// In the very folders the advice to install into a folder of its own names, a file anywhere in it is
// the user's: the advice is to move it out, not to install there.
TEST_F(UpdateInstallerTest, InTheAdvisedFolderAnItemAnywhereIsToMoveOut)
{
    ScopedEnv home("HOME", temp.file(u"home"_s));
    const QString advised = MakeProgramFolder(temp, u"home/.local/opt/pagelark"_s, u"1.0"_s);
    for (const QString &item : { u"bin/notes.txt"_s, u"share/other"_s }) {
        SCOPED_TRACE(item.toStdString());
        temp.write(u"home/.local/opt/pagelark/"_s + item, "the user's");
        QString reason;
        EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(advised), reason));
        EXPECT_EQ(reason,
                  UpdateInstallerTexts::kOwnFolderHoldsItem()
                      .replace(u"^0"_s, u"Pagelark"_s)
                      .replace(u"^2"_s, u'"' + advised + u'/' + item + u'"')
                      .replace(u"^1"_s, advised));
        QFile::remove(advised + u'/' + item);
    }
}

// Installed or refused, the download has served its purpose and goes; the cache keeps no 300 MB
// copy of what is installed.
TEST_F(UpdateInstallerTest, TheDownloadIsRemovedWhenTheRunEnds)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString good = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    const struct
    {
        const char *name;
        QString feedVersion;
        bool installed;
    } cases[] = { { "refused", u"1.2"_s, false }, { "installed", u"1.1"_s, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString copy;
        UpdateRunFolder download = Download(good, copy);
        const QString folder = download.Folder().Path();
        UpdateInstaller installer { FolderItem(installation) };
        installer.RemoveWhenDone(std::move(download));
        bool ended = false;
        bool ok = false;
        installer.onFinished = [&](bool success, const QString &, const FolderItem &) {
            ok = success;
            ended = true;
        };
        installer.Install(FolderItem(copy), Sign(good), c.feedVersion, u"1.0"_s);
        ASSERT_TRUE(WaitFor([&] { return ended; }, 20000));
        EXPECT_EQ(ok, c.installed);
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
        EXPECT_EQ(Entries(temp.file(u"apps"_s)), QStringList { u"pagelark"_s });
    }
    EXPECT_EQ(temp.read(u"apps/pagelark/share/pagelark/version"_s), "1.1\n");
}

// Cancel and quit stop the unpacking where it is and take away what the run made: the half
// unpacked folder beside the installation and the download.
TEST_F(UpdateInstallerTest, CancelOrQuitWhileUnpackingStopsItAndRemovesWhatTheRunMade)
{
    const QString large = MakeLargeUpdate(400);
    const QString signature = Sign(large);
    const struct
    {
        const char *name;
        bool quit;
    } cases[] = { { "Cancel", false }, { "the program quits", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeldUnpacking held(50);
        QString copy;
        UpdateRunFolder download = Download(large, copy);
        auto *installer = new UpdateInstaller(FolderItem(installation));
        installer->RemoveWhenDone(std::move(download));
        int calls = 0;
        bool ok = true;
        installer->onFinished = [&](bool success, const QString &, const FolderItem &) {
            ok = success;
            ++calls;
        };
        installer->Install(FolderItem(copy), signature, u"1.1"_s, u"1.0"_s);
        ASSERT_TRUE(WaitFor([&] { return held.Held(); }, 20000));
        const QStringList staging = Entries(temp.file(u"apps"_s)).filter(u".pagelark-update-"_s);
        ASSERT_EQ(staging.size(), 1);
        EXPECT_FALSE(Entries(temp.file(u"apps/"_s + staging[0] + u"/pagelark-1.1"_s)).isEmpty());
        if (c.quit) {
            // The event loop ends (Ctrl+Q, a quit signal): nothing can wait for the worker's report.
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
            EXPECT_EQ(calls, 0);
        } else {
            installer->Cancel();
            ASSERT_TRUE(WaitFor([&] { return calls > 0; }, 20000));
            EXPECT_FALSE(ok);
        }
        EXPECT_EQ(Entries(temp.file(u"apps"_s)), QStringList { u"pagelark"_s });
        EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
        EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
        WaitFor([] { return false; }, 400); // the worker's last messages change nothing
        EXPECT_LE(calls, 1);
        EXPECT_EQ(Entries(temp.file(u"apps"_s)), QStringList { u"pagelark"_s });
        delete installer;
    }
    EXPECT_EQ(UpdateInstaller::InstalledThisRun(), QString());
}

// What an earlier run left when it was killed goes at the next start, and only that: no name that
// merely looks like ours, no link (nor what it leads to), nothing held by a running update, nothing
// the user was told to use, nothing of another user.
TEST_F(UpdateInstallerTest, LeftoversOfEarlierRunsAreRemovedAndNothingElse)
{
    const QString apps = temp.file(u"apps"_s);
    const QString cache = temp.makeFolder(u"cache/Pagelark"_s);
    const QString outside = temp.makeFolder(u"outside"_s);
    temp.write(u"outside/precious.txt"_s, "not the program's");
    // Left by killed runs: a half unpacked update with a read-only folder and a link in it, an
    // empty one, a cut download, and the one name earlier versions used for every download.
    temp.write(u"apps/.pagelark-update-a1B2c3/pagelark-1.1/share/pagelark/version"_s, "1.1\n");
    temp.write(u"apps/.pagelark-update-a1B2c3/pagelark-1.1/locked/file.txt"_s, "read-only folder");
    ::chmod(QFile::encodeName(temp.file(u"apps/.pagelark-update-a1B2c3/pagelark-1.1/locked"_s)).constData(), 0555);
    QFile::link(outside, temp.file(u"apps/.pagelark-update-a1B2c3/pagelark-1.1/out"_s));
    temp.makeFolder(u"apps/.pagelark-update-ZZZZZZ"_s);
    temp.write(u"cache/Pagelark/download-q9W8e7/Pagelark Download.zip"_s, "cut short");
    for (const QString &run :
         { u"apps/.pagelark-update-a1B2c3"_s, u"apps/.pagelark-update-ZZZZZZ"_s, u"cache/Pagelark/download-q9W8e7"_s })
        temp.write(run + u'/' + UpdateRunFolder::RunMarker(), "");
    temp.write(u"cache/Pagelark/Pagelark Download.zip"_s, "kept by an earlier version");
    const QStringList gone = { u"apps/.pagelark-update-a1B2c3"_s, u"apps/.pagelark-update-ZZZZZZ"_s,
                               u"cache/Pagelark/download-q9W8e7"_s, u"cache/Pagelark/Pagelark Download.zip"_s };

    // Not ours, or not to be removed.
    QStringList kept;
    for (const QString &name :
         { u".pagelark-update-a1B2c"_s, u".pagelark-update-a1B2c34"_s, u".pagelark-update-a1-2c3"_s,
           u".Pagelark-update-a1B2c3"_s, u"pagelark-update-a1B2c3"_s, u".pagelark-update-a1B2c3.bak"_s,
           u".pagelark-update-\u00e41B2c3"_s, u"pagelark.old-123456"_s }) {
        temp.write(u"apps/"_s + name + u"/file.txt"_s, "near miss");
        // Marked as a run's, so that only the name keeps it.
        temp.write(u"apps/"_s + name + u'/' + UpdateRunFolder::RunMarker(), "");
        kept << u"apps/"_s + name;
    }
    for (const QString &name : { u"download-q9W8e"_s, u"Download-q9W8e7"_s, u"other.zip"_s }) {
        temp.write(u"cache/Pagelark/"_s + name + u"/file.txt"_s, "near miss");
        temp.write(u"cache/Pagelark/"_s + name + u'/' + UpdateRunFolder::RunMarker(), "");
        kept << u"cache/Pagelark/"_s + name;
    }
    // Folders of the user's that bear a run's name but no run made; a marker that is no file.
    temp.write(u"apps/.pagelark-update-photos/holiday.jpg"_s, "the user's");
    temp.write(u"cache/Pagelark/download-backup/notes.txt"_s, "the user's");
    temp.write(u"apps/.pagelark-update-Link02/file.txt"_s, "the user's");
    QFile::link(outside + u"/precious.txt"_s,
                temp.file(u"apps/.pagelark-update-Link02/"_s + UpdateRunFolder::RunMarker()));
    kept << u"apps/.pagelark-update-photos"_s << u"cache/Pagelark/download-backup"_s
         << u"apps/.pagelark-update-Link02"_s;
    temp.write(u"apps/.pagelark-update-file01"_s, "a file, not a staging folder");
    QFile::link(outside, temp.file(u"apps/.pagelark-update-link01"_s));
    QFile::link(outside, temp.file(u"cache/Pagelark/download-link01"_s));
    temp.write(u"cache/Pagelark/Pagelark Download.zip.part"_s, "near miss");
    kept << u"apps/.pagelark-update-file01"_s << u"apps/.pagelark-update-link01"_s
         << u"cache/Pagelark/download-link01"_s << u"cache/Pagelark/Pagelark Download.zip.part"_s;
    // A swap that failed half-way, whose copy the user was told to use.
    UpdateRunFolder split = UpdateInstaller::MakeStagingFolder(FolderItem(installation));
    temp.write(u"apps/"_s + split.Folder().Name() + u"/pagelark-1.1/share/pagelark/version"_s, "1.1\n");
    kept << u"apps/"_s + split.Folder().Name();
    split.Keep();
    // Held by updates that run now.
    UpdateRunFolder unpacking = UpdateInstaller::MakeStagingFolder(FolderItem(installation));
    UpdateRunFolder downloading = UpdateRunFolder::Make(cache, UpdateInstaller::DownloadPrefix());
    const QString unpackingPath = unpacking.Folder().Path();
    const QString downloadingPath = downloading.Folder().Path();
    kept << u"apps/"_s + unpacking.Folder().Name() << u"cache/Pagelark/"_s + downloading.Folder().Name();
    if (::geteuid() == 0) {
        // Another user's, in a folder both may write.
        const QString theirs = temp.makeFolder(u"apps/.pagelark-update-N0body"_s);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        kept << u"apps/.pagelark-update-N0body"_s;
    }
    const auto outsideBefore = Tree(outside);
    const auto installed = Tree(installation);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        UpdateInstaller::RemoveLeftovers(FolderItem(installation), cache);
        for (const QString &path : gone)
            EXPECT_FALSE(QFileInfo::exists(temp.file(path)) || QFileInfo(temp.file(path)).isSymLink())
                << path.toStdString();
        for (const QString &path : kept)
            EXPECT_TRUE(QFileInfo::exists(temp.file(path)) || QFileInfo(temp.file(path)).isSymLink())
                << path.toStdString();
        EXPECT_EQ(Tree(outside), outsideBefore);
        EXPECT_EQ(Tree(installation), installed);
    }
    // Once the running updates let their folders go, the next start takes them.
    unpacking = UpdateRunFolder();
    downloading = UpdateRunFolder();
    UpdateInstaller::RemoveLeftovers(FolderItem(installation), cache);
    EXPECT_FALSE(QFileInfo::exists(unpackingPath));
    EXPECT_FALSE(QFileInfo::exists(downloadingPath));
    EXPECT_EQ(Tree(outside), outsideBefore);

    // A link standing in for the cache folder is not followed.
    const QString linkedCache = temp.file(u"linked"_s);
    temp.write(u"elsewhere/download-a1B2c3/file.txt"_s, "not in our own folder");
    QFile::link(temp.file(u"elsewhere"_s), linkedCache);
    UpdateInstaller::RemoveLeftovers(FolderItem(), linkedCache);
    EXPECT_TRUE(QFileInfo::exists(temp.file(u"elsewhere/download-a1B2c3/file.txt"_s)));
}

// The rows apart by whose copy it is: a copy of another user's needs root to make.
class CannotBeReplacedTest : public UpdateInstallerTest, public ::testing::WithParamInterface<bool>
{
};

// The message says what is true: which folder cannot be changed and what the user can do; a
// package manager only where one owns the copy.
TEST_P(CannotBeReplacedTest, ACopyThatCannotBeReplacedIsToldWhyAndWhatToDo)
{
    const bool anotherUsers = GetParam();
    const bool root = ::geteuid() == 0;
    if (anotherUsers && !root)
        GTEST_SKIP() << "needs root to make a copy that belongs to another user";
    QCoreApplication::setApplicationName(u"Pagelark"_s);
    // "nobody" must reach the test's folders when the test checks permissions.
    ::chmod(QFile::encodeName(temp.path()).constData(), 0755);
    // As root the test's copies are given to "nobody", who checks them.
    const auto giveAway = [root](const QString &path) {
        if (root)
            GiveToNobody(path);
    };
    const auto text = [](QString message, const QString &folder) {
        return message.replace(u"^0"_s, u"Pagelark"_s).replace(u"^1"_s, folder);
    };
    struct Case
    {
        const char *name;
        std::function<QString()> prepare; // the installation
        QString reason;
        bool needsRoot = false;
    };
    const QList<Case> cases = {
        { "a folder of its own that the user may change",
          [&] {
              const QString copy = MakeProgramFolder(temp, u"own/pagelark"_s, u"1.0"_s);
              giveAway(temp.file(u"own"_s));
              return copy;
          },
          QString() },
        { "a read-only parent folder",
          [&] {
              const QString copy = MakeProgramFolder(temp, u"readonly/pagelark"_s, u"1.0"_s);
              giveAway(temp.file(u"readonly"_s));
              ::chmod(QFile::encodeName(temp.file(u"readonly"_s)).constData(), 0555);
              return copy;
          },
          text(UpdateInstallerTexts::kFolderNotWritable(), temp.file(u"readonly"_s)) },
        { "a read-only program folder",
          [&] {
              const QString copy = MakeProgramFolder(temp, u"fixed/pagelark"_s, u"1.0"_s);
              giveAway(temp.file(u"fixed"_s));
              ::chmod(QFile::encodeName(copy).constData(), 0555);
              return copy;
          },
          text(UpdateInstallerTexts::kFolderNotWritable(), temp.file(u"fixed/pagelark"_s)) },
        { "another user's copy in a shared folder such as /tmp",
          [&] {
              const QString copy = MakeProgramFolder(temp, u"sticky/pagelark"_s, u"1.0"_s);
              ::chmod(QFile::encodeName(temp.file(u"sticky"_s)).constData(), 01777);
              return copy;
          },
          text(UpdateInstallerTexts::kFolderNotWritable(), temp.file(u"sticky/pagelark"_s)), true },
        { "another user's copy that anyone may write, in a shared folder",
          [&] {
              const QString copy = MakeProgramFolder(temp, u"sticky2/pagelark"_s, u"1.0"_s);
              ::chmod(QFile::encodeName(temp.file(u"sticky2"_s)).constData(), 01777);
              ::chmod(QFile::encodeName(copy).constData(), 0777);
              return copy;
          },
          text(UpdateInstallerTexts::kFolderNotMovable(), temp.file(u"sticky2/pagelark"_s)), true },
        { "a folder shared with other programs",
          [&] {
              const QString copy = MakeProgramFolder(temp, u"prefix/usr"_s, u"1.0"_s);
              temp.write(u"prefix/usr/bin/other"_s, "another program");
              giveAway(temp.file(u"prefix"_s));
              return copy;
          },
          text(UpdateInstallerTexts::kSharedFolder().replace(u"^2"_s, temp.file(u"prefix/usr/bin/other"_s)),
               temp.file(u"prefix/usr"_s)) },
        { "no program where an installation keeps it", [&] { return temp.makeFolder(u"nowhere/pagelark"_s); },
          text(UpdateInstallerTexts::kNotAnInstallation(), temp.file(u"nowhere/pagelark/bin/pagelark"_s)) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot != anotherUsers)
            continue;
        const QString copy = c.prepare();
        QString reason = u"unchanged"_s;
        bool replaceable;
        {
            ScopedUnprivileged asUser;
            replaceable = UpdateInstaller::InstallsInPlace(FolderItem(copy), reason);
        }
        EXPECT_EQ(replaceable, c.reason.isEmpty());
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(reason.contains(u"package"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, CannotBeReplacedTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "AnotherUsersCopy" : "TheUsersOwnCopy";
                         });

// A copy that a package manager installed is its to update, also where root (who runs these tests
// here) or the copy's owner may write every folder of it; a package manager that does not answer in
// time refuses it too. The question is asked through the event loop, before anything is unpacked.
TEST_F(UpdateInstallerTest, APackageManagersCopyIsNeverReplacedWhoeverMayWriteIt)
{
    MakeProgramFolder(temp, u"staging/good/pagelark-1.1"_s, u"1.1"_s);
    const QString good = MakeUpdate(temp, u"good"_s, { u"pagelark-1.1"_s });
    const QString signature = Sign(good);
    struct Case
    {
        const char *name;
        StandInDpkgQuery::Behaviour behaviour;
        QString reason;
    };
    const QList<Case> cases = {
        { "a copy the package manager installed", StandInDpkgQuery::Behaviour::Owns,
          UpdateInstallerTexts::kSystemPackage()
              .replace(u"^0"_s, u"Pagelark"_s)
              .replace(u"^1"_s, u"pagelark-site"_s)
              .replace(u"^2"_s, installation) },
        { "a package manager that does not answer", StandInDpkgQuery::Behaviour::Hangs,
          UpdateInstallerTexts::kPackageManagerSilent()
              .replace(u"^0"_s, u"Pagelark"_s)
              .replace(u"^1"_s, installation)
              .replace(u"^2"_s, u"dpkg-query"_s)
              .replace(u"^3"_s, u"5"_s) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInDpkgQuery dpkg(temp, c.behaviour, installation, u"pagelark-site"_s);
        QString folders;
        ASSERT_TRUE(UpdateInstaller::InstallsInPlace(FolderItem(installation), folders)) << folders.toStdString();
        QString copy;
        UpdateRunFolder download = Download(good, copy);
        UpdateInstaller installer { FolderItem(installation) };
        installer.RemoveWhenDone(std::move(download));
        bool ended = false;
        bool ok = true;
        QString reason;
        installer.onFinished = [&](bool success, const QString &why, const FolderItem &) {
            ok = success;
            reason = why;
            ended = true;
        };
        // Turns of the event loop while the package manager has the question.
        int turnsWhileAsked = 0;
        QTimer turns;
        turns.setInterval(10);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            if (!ended && !dpkg.Asked().isEmpty())
                ++turnsWhileAsked;
        });
        turns.start();
        installer.Install(FolderItem(copy), signature, u"1.1"_s, u"1.0"_s);
        EXPECT_FALSE(ended); // asked, not waited for
        ASSERT_TRUE(WaitFor([&] { return ended; }, 20000));
        EXPECT_FALSE(ok);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(dpkg.Asked(), QStringList { installation + u"/bin/pagelark"_s });
        if (c.behaviour == StandInDpkgQuery::Behaviour::Hangs) {
            EXPECT_GT(turnsWhileAsked, 1);
        }
        // Nothing replaced, nothing in the Trash, no run folder left.
        EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
        EXPECT_EQ(Entries(temp.file(u"data/Trash/files"_s)), QStringList());
        EXPECT_EQ(Entries(temp.file(u"cache/Pagelark"_s)), QStringList());
    }
    EXPECT_EQ(UpdateInstaller::InstalledThisRun(), QString());
}

// The reason AskReplaceable gives for a copy, once it has answered through the event loop.
QString ReasonFor(const QString &installation)
{
    QObject context;
    std::optional<QString> answer;
    UpdateInstaller::AskReplaceable(FolderItem(installation), &context,
                                    [&](const QString &reason) { answer = reason; });
    EXPECT_FALSE(answer.has_value()); // always later
    EXPECT_TRUE(WaitFor([&] { return answer.has_value(); }, 20000));
    return answer.value_or(u"no answer"_s);
}

// Only an answer that names the path asked, with package names, makes a package's copy; an answer
// that does not say whether it is one refuses the copy, also one that never ends (read only as far
// as an answer goes, so that it cannot fill the memory), and a clear "not found" lets it be replaced.
TEST_F(UpdateInstallerTest, OnlyAClearAnswerAboutThePathAskedDecides)
{
    const QString program = installation + u"/bin/pagelark"_s;
    const auto owned = [&](const QString &package) {
        return UpdateInstallerTexts::kSystemPackage()
            .replace(u"^0"_s, u"Pagelark"_s)
            .replace(u"^1"_s, package)
            .replace(u"^2"_s, installation);
    };
    const auto unclear = [&](const QString &tool) {
        return UpdateInstallerTexts::kPackageManagerUnclear()
            .replace(u"^0"_s, u"Pagelark"_s)
            .replace(u"^1"_s, installation)
            .replace(u"^2"_s, tool);
    };
    const QString dpkg = u"dpkg-query"_s;
    const QString rpm = u"rpm"_s;
    const QByteArray notFound = "printf 'dpkg-query: no path found matching pattern %s\\n' \"$path\" >&2\nexit 1\n";
    struct Case
    {
        const char *name;
        QString tool;
        QByteArray script;
        QString reason;
    };
    const QList<Case> cases = {
        { "an answer without end", dpkg, "exec yes\n", unclear(dpkg) },
        { "an error output without end", dpkg, "exec yes >&2\n", unclear(dpkg) },
        { "garbage", dpkg, "echo '<html>Service unavailable</html>'\n", unclear(dpkg) },
        { "garbage for the package", dpkg, "printf 'Not A Package!: %s\\n' \"$path\"\n", unclear(dpkg) },
        { "the owner of another path", dpkg, "echo 'coreutils: /usr/bin/ls'\n", unclear(dpkg) },
        { "the owner of the path and of another", dpkg,
          "printf 'pagelark-site: %s\\ncoreutils: /usr/bin/ls\\n' \"$path\"\n", unclear(dpkg) },
        { "success without a word", dpkg, "exit 0\n", unclear(dpkg) },
        { "diversions alone", dpkg,
          "printf 'diversion by other from: %s\\ndiversion by other to: %s.real\\n' \"$path\" \"$path\"\n",
          unclear(dpkg) },
        { "a failure", dpkg, "echo 'dpkg-query: error: cannot read the database' >&2\nexit 2\n", unclear(dpkg) },
        { "a crash", dpkg, "kill -SEGV $$\n", unclear(dpkg) },
        { "not found, yet an owner named", dpkg, "printf 'pagelark-site: %s\\n' \"$path\"\n" + notFound,
          unclear(dpkg) },
        { "not found", dpkg, notFound, QString() },
        { "the owner beside a diversion", dpkg,
          "printf 'diversion by other from: %s\\ndiversion by other to: %s.real\\npagelark-site: %s\\n' \"$path\" "
          "\"$path\" \"$path\"\n",
          owned(u"pagelark-site"_s) },
        { "two owners, one with its architecture", dpkg,
          "printf 'pagelark-site, pagelark-data:amd64: %s\\n' \"$path\"\n",
          owned(u"pagelark-site, pagelark-data:amd64"_s) },
        { "rpm's owner", rpm, "echo Pagelark-site\n", owned(u"Pagelark-site"_s) },
        { "rpm: not owned", rpm, "printf 'file %s is not owned by any package\\n' \"$path\"\nexit 1\n", QString() },
        { "rpm: not owned, of another path", rpm, "echo 'file /usr/bin/ls is not owned by any package'\nexit 1\n",
          unclear(rpm) },
        { "rpm: garbage", rpm, "echo 'error: cannot open Packages database'\nexit 1\n", unclear(rpm) },
        { "rpm: garbage for the package", rpm, "echo 'pagelark site (the web one)'\n", unclear(rpm) },
        { "rpm: success without a word", rpm, "exit 0\n", unclear(rpm) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInPackageTool tool(temp, c.tool, c.script);
        EXPECT_EQ(ReasonFor(installation), c.reason);
        EXPECT_EQ(tool.Asked(), QStringList { program });
    }
    EXPECT_EQ(Tree(temp.file(u"apps"_s)), before);
}

// The package that holds a file, once the package manager has answered through the event loop.
UpdateInstaller::PackageOwner OwnerOf(const QString &path)
{
    QObject context;
    std::optional<UpdateInstaller::PackageOwner> answer;
    UpdateInstaller::AskOwningPackage(path, &context,
                                      [&](const UpdateInstaller::PackageOwner &owner) { answer = owner; });
    EXPECT_FALSE(answer.has_value()); // always later
    EXPECT_TRUE(WaitFor([&] { return answer.has_value(); }, 20000));
    return answer.value_or(UpdateInstaller::PackageOwner {});
}

// The process that a stand-in package manager leaves running, which notes its id in
// stand-in/child.pid; whatever is still running of it is killed when the test ends.
class LeftBehind
{
public:
    explicit LeftBehind(const TempFolder &temp)
        : m_file(temp.file(u"stand-in/child.pid"_s))
    {
        QFile::remove(m_file);
    }
    ~LeftBehind()
    {
        if (Running())
            ::kill(m_pid, SIGKILL);
        QFile::remove(m_file);
    }
    LeftBehind(const LeftBehind &) = delete;
    LeftBehind &operator=(const LeftBehind &) = delete;

    // Waits until it has noted its id.
    bool Started()
    {
        WaitFor([&] { return QFileInfo(m_file).size() > 0; }, 10000);
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly))
            m_pid = pid_t(file.readAll().trimmed().toInt());
        return m_pid > 0;
    }
    // Whether it runs (one that has ended and waits to be reaped does not).
    bool Running() const
    {
        QFile stat(u"/proc/%1/stat"_s.arg(m_pid));
        if (m_pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype name = line.lastIndexOf(')');
        return name >= 0 && line.size() > name + 2 && line[name + 2] != 'Z' && line[name + 2] != 'X';
    }
    // Waits for it to have ended, as long as a killed process may take.
    bool Ended()
    {
        return WaitFor([&] { return !Running(); }, 5000);
    }

private:
    QString m_file;
    pid_t m_pid = 0;
};

// What a package manager starts ends with its question: when it takes too long, when it writes
// too much, and when it has answered but left something running in the background.
TEST_F(UpdateInstallerTest, NothingThatAPackageManagerStartedOutlivesTheQuestion)
{
    using Kind = UpdateInstaller::PackageOwner::Kind;
    const QString program = installation + u"/bin/pagelark"_s;
    const QByteArray pidFile = "'" + QFile::encodeName(temp.file(u"stand-in/child.pid"_s)) + "'";
    const QByteArray child = "sleep 60 & echo $! > " + pidFile + "\n";
    const QByteArray notFound = "printf 'dpkg-query: no path found matching pattern %s\\n' \"$path\" >&2\nexit 1\n";
    struct Case
    {
        const char *name;
        QString tool;
        QByteArray script;
        Kind kind;
    };
    const QList<Case> cases = {
        { "waits for its child", u"dpkg-query"_s, child + "wait\n", Kind::NoAnswer },
        { "answers and leaves its child", u"dpkg-query"_s, child + notFound, Kind::None },
        // A child that starts its own and ends at once, as a daemon does.
        { "answers and leaves a grandchild", u"dpkg-query"_s, "(" + child + ")\n" + notFound, Kind::None },
        { "writes without end beside its child", u"dpkg-query"_s, child + "exec yes\n", Kind::Unclear },
        { "rpm answers and leaves its child", u"rpm"_s,
          child + "printf 'file %s is not owned by any package\\n' \"$path\"\nexit 1\n", Kind::None },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LeftBehind left(temp);
        StandInPackageTool tool(temp, c.tool, c.script);
        EXPECT_EQ(OwnerOf(program).kind, c.kind);
        ASSERT_TRUE(left.Started());
        EXPECT_TRUE(left.Ended());
        EXPECT_EQ(tool.Asked(), QStringList { program });
    }
}

// The question stops, and with it all that the package manager started, when the asking object
// goes and when the program quits.
TEST_F(UpdateInstallerTest, APackageManagerStopsWithTheAskingObjectAndWithTheProgram)
{
    const QString program = installation + u"/bin/pagelark"_s;
    const QByteArray pidFile = "'" + QFile::encodeName(temp.file(u"stand-in/child.pid"_s)) + "'";
    for (const bool quit : { false, true }) {
        SCOPED_TRACE(quit ? "the program quits" : "the asking object goes");
        LeftBehind left(temp);
        StandInPackageTool tool(temp, u"dpkg-query"_s, "sleep 60 & echo $! > " + pidFile + "\nwait\n");
        auto context = std::make_unique<QObject>();
        bool answered = false;
        UpdateInstaller::AskOwningPackage(program, context.get(),
                                          [&](const UpdateInstaller::PackageOwner &) { answered = true; });
        ASSERT_TRUE(left.Started());
        if (quit) {
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
        } else {
            context.reset();
        }
        EXPECT_TRUE(left.Ended());
        // Nor is anything answered later, past the limit.
        WaitFor([] { return false; }, UpdateInstaller::kPackageQueryLimitMs + 500);
        EXPECT_FALSE(answered);
        EXPECT_FALSE(left.Running());
    }
}

TEST(UpdateInstallerPackages, ThePackageThatOwnsAFileIsFoundAndNoneForOthers)
{
    TempFolder temp;
    const UpdateInstaller::PackageOwner none = OwnerOf(temp.write(u"bin/pagelark"_s, "#!/bin/sh\n"));
    EXPECT_EQ(none.kind, UpdateInstaller::PackageOwner::Kind::None);
    EXPECT_EQ(none.name, QString());
    const QString dpkgQuery = QStandardPaths::findExecutable(u"dpkg-query"_s);
    if (dpkgQuery.isEmpty())
        GTEST_SKIP() << "no dpkg here to own a file";
    const UpdateInstaller::PackageOwner dpkg = OwnerOf(u"/usr/bin/dpkg-query"_s);
    EXPECT_EQ(dpkg.kind, UpdateInstaller::PackageOwner::Kind::Package);
    EXPECT_EQ(dpkg.name, u"dpkg"_s);
    // A path is asked about as it is written, never as a pattern that matches other files.
    for (const QString &pattern : { u"/usr/bin/dpkg-quer?"_s, u"/usr/bin/dpkg-q*"_s, u"/usr/bin/dpkg-quer[xy]"_s }) {
        SCOPED_TRACE(pattern.toStdString());
        EXPECT_EQ(OwnerOf(pattern).kind, UpdateInstaller::PackageOwner::Kind::None);
    }
    // Without a package manager to ask, nothing is owned.
    ScopedEnv noTools("PATH", temp.makeFolder(u"empty"_s));
    EXPECT_EQ(OwnerOf(u"/usr/bin/dpkg-query"_s).kind, UpdateInstaller::PackageOwner::Kind::None);
}

// Where / links into /usr, a package lists its file under either spelling (dpkg knows /bin/ls, not
// /usr/bin/ls): both are asked, whichever the program's path has.
TEST(UpdateInstallerPackages, BothSpellingsOfAMergedUsrAreAsked)
{
    if (QFileInfo(u"/bin"_s).canonicalFilePath() != u"/usr/bin"_s || !QFileInfo(u"/usr/bin/env"_s).isFile())
        GTEST_SKIP() << "no /bin here that links to /usr/bin";
    TempFolder temp;
    struct Case
    {
        const char *name;
        QString asked;
        QString listed;
        QStringList questions;
    };
    const QList<Case> cases = {
        { "listed without /usr", u"/usr/bin/env"_s, u"/bin/env"_s, { u"/usr/bin/env"_s, u"/bin/env"_s } },
        { "listed with /usr", u"/bin/env"_s, u"/usr/bin/env"_s, { u"/bin/env"_s, u"/usr/bin/env"_s } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInPackageTool dpkg(temp, u"dpkg-query"_s,
                                "if [ \"$path\" = '" + c.listed.toUtf8() +
                                    "' ]; then echo 'coreutils: " + c.listed.toUtf8() +
                                    "'; exit 0; fi\nprintf 'dpkg-query: no path found matching pattern %s\\n' "
                                    "\"$path\" >&2\nexit 1\n");
        const UpdateInstaller::PackageOwner owner = OwnerOf(c.asked);
        EXPECT_EQ(owner.kind, UpdateInstaller::PackageOwner::Kind::Package);
        EXPECT_EQ(owner.name, u"coreutils"_s);
        EXPECT_EQ(dpkg.Asked(), c.questions);
    }
    // The real dpkg, where it lists ls under one spelling only.
    if (QStandardPaths::findExecutable(u"dpkg-query"_s).isEmpty() || !QFileInfo(u"/usr/bin/ls"_s).isFile())
        return;
    const UpdateInstaller::PackageOwner ls = OwnerOf(u"/usr/bin/ls"_s);
    EXPECT_EQ(ls.kind, UpdateInstaller::PackageOwner::Kind::Package);
    EXPECT_EQ(ls.name, u"coreutils"_s);
}

} // namespace

namespace {

// This build's own install rules run into `prefix`, as `cmake --install` runs them; only the record
// of installed files that cmake keeps in the build folder is written into `temp` instead, so that a
// test never changes what a real install of this build recorded there.
bool InstallThisBuild(const TempFolder &temp, const QString &prefix)
{
    const QString build = QStringLiteral(PAGELARK_BUILD_DIR);
    QFile rules(build + u"/cmake_install.cmake"_s);
    if (!rules.open(QIODevice::ReadOnly))
        return false;
    QString script = QString::fromUtf8(rules.readAll());
    const QString record = u"\""_s + build + u"/${CMAKE_INSTALL_MANIFEST}\""_s;
    if (script.count(record) != 1)
        return false;
    script.replace(record, u"\""_s + temp.makeFolder(u"install-record"_s) + u"/${CMAKE_INSTALL_MANIFEST}\""_s);
    const QString patched = temp.write(u"install-record/install.cmake"_s, script.toUtf8());
    QByteArray output;
    const bool ok = RunTool(QStringLiteral(PAGELARK_CMAKE), { u"-DCMAKE_INSTALL_PREFIX="_s + prefix, u"-P"_s, patched },
                            {}, &output);
    return ok && QFileInfo(prefix + u"/bin/pagelark"_s).isFile();
}

// What is in `tree` outside `folder` (a path relative to the tree's root).
QMap<QString, QString> Outside(QMap<QString, QString> tree, const QString &folder)
{
    tree.removeIf([&](const auto &item) { return item.key() == folder || item.key().startsWith(folder + u'/'); });
    return tree;
}

class UpdateInstallerRealInstallTest : public UpdateInstallerTest
{
protected:
    void SetUp() override
    {
        UpdateInstallerTest::SetUp();
        if (!QFileInfo(QStringLiteral(PAGELARK_BUILD_DIR "/bin/pagelark")).isFile())
            GTEST_SKIP() << "this build has no program to install";
    }

    // An update 1.1 made as the maker makes one: this build installed into a folder of its own,
    // with a small program in place of the real one so that the archive stays small.
    QString MakeRealUpdate()
    {
        const QString copy = temp.file(u"staging/real/pagelark-1.1"_s);
        EXPECT_TRUE(InstallThisBuild(temp, copy));
        temp.write(u"staging/real/pagelark-1.1/bin/pagelark"_s, "#!/bin/sh\necho Pagelark 1.1\n");
        temp.write(u"staging/real/pagelark-1.1/share/pagelark/version"_s, "1.1\n");
        const QString archive = temp.file(u"real.zip"_s);
        EXPECT_TRUE(RunTool(u"zip"_s, { u"-qry"_s, archive, u"pagelark-1.1"_s }, temp.file(u"staging/real"_s)));
        return archive;
    }
};

// Only a folder that holds nothing but what this build's install put there is replaced; a shared
// prefix, a user's data folder, a build tree are refused, and nothing that is not the program's
// moves: not renamed, not trashed, not changed by a byte.
TEST_F(UpdateInstallerRealInstallTest, AnUpdateReplacesOnlyAFolderOfItsOwnAndNothingElseMoves)
{
    const QString update = MakeRealUpdate();
    const QString signature = Sign(update);
    const auto newCopy = Tree(temp.file(u"staging/real/pagelark-1.1"_s));
    const auto shared = [](const QString &folder, const QString &foreign) {
        return UpdateInstallerTexts::kSharedFolder()
            .replace(u"^0"_s, u"Pagelark"_s)
            .replace(u"^2"_s, folder + u'/' + foreign)
            .replace(u"^1"_s, folder);
    };
    struct Case
    {
        const char *name;
        QString world; // the folder that holds the case, compared before and after
        QString installation; // the folder holding bin/pagelark, inside `world`
        std::function<void()> plant; // what else is there, after the install
        QString dataHome; // XDG_DATA_HOME, where the user's Trash is
        QString reason; // "" when the update goes ahead
    };
    const QString home = temp.file(u"home"_s);
    const QString local = home + u"/.local"_s;
    const QString usrLocal = temp.file(u"root/usr/local"_s);
    const QString beside = temp.file(u"beside/usr/local"_s);
    const QString build = temp.file(u"tree/build"_s);
    const QString own = temp.file(u"own/opt/pagelark"_s);
    const QString ownWithNotes = temp.file(u"notes/.local/opt/pagelark"_s);
    const QString ownWithMore = temp.file(u"more/.local/opt/pagelark"_s);
    const auto ownFolder = [](QString text, const QString &folder, const QStringList &items) {
        QStringList named;
        for (const QString &item : items)
            named << u'"' + folder + u'/' + item + u'"';
        return text.replace(u"^0"_s, u"Pagelark"_s).replace(u"^2"_s, named.join(u", "_s)).replace(u"^1"_s, folder);
    };
    const QList<Case> cases = {
        { "~/.local with the settings, the database, keyrings and other programs' files", home, local,
          [&] {
              temp.write(u"home/.local/share/Pagelark/Preferences.xml"_s, "<settings>Update_Feed_Site</settings>");
              temp.write(u"home/.local/share/Pagelark/Pagelark.db"_s, QByteArray("SQLite format 3\0", 16));
              temp.write(u"home/.local/share/keyrings/login.keyring"_s, "GnomeKeyring\n");
              temp.write(u"home/.local/share/otherapp/notes.txt"_s, "another program's");
              temp.write(u"home/.local/lib/python3.11/site-packages/other.py"_s, "print('other')\n");
              temp.write(u"home/.local/share/Trash/files/kept.txt"_s, "the user's Trash");
              temp.write(u"home/.local/share/Trash/info/kept.txt.trashinfo"_s, "[Trash Info]\n");
          },
          local + u"/share"_s, shared(local, u"lib"_s) },
        { "a /usr/local stand-in whose bin holds only the program", temp.file(u"root"_s), usrLocal,
          [&] {
              temp.write(u"root/usr/local/etc/other.conf"_s, "setting=1\n");
              temp.write(u"root/usr/local/include/other.h"_s, "int other();\n");
              temp.write(u"root/usr/local/lib/python3.11/dist-packages/other.py"_s, "print('other')\n");
              temp.write(u"root/usr/local/share/man/man1/other.1"_s, ".TH OTHER 1\n");
          },
          temp.file(u"data"_s), shared(usrLocal, u"etc"_s) },
        { "a prefix whose only other file lies beside the program's own", temp.file(u"beside"_s), beside,
          [&] { temp.write(u"beside/usr/local/share/applications/otherapp.desktop"_s, "[Desktop Entry]\n"); },
          temp.file(u"data"_s), shared(beside, u"share/applications/otherapp.desktop"_s) },
        { "a build tree, run from where it was built", temp.file(u"tree"_s), build,
          [&] {
              // Its shape where the program runs from it: bin/ holds only the program.
              const QString program = temp.write(u"tree/build/bin/pagelark"_s, "#!/bin/sh\necho Pagelark 1.0\n");
              QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
              temp.write(u"tree/build/share/pagelark/version"_s, "1.0\n");
              QFile::link(QStringLiteral(PAGELARK_BUILD_DIR "/share/pagelark/resources"),
                          build + u"/share/pagelark/resources"_s);
              temp.write(u"tree/build/CMakeCache.txt"_s, "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n");
              temp.write(u"tree/build/build.ninja"_s, "ninja_required_version = 1.5\n");
              temp.write(u"tree/build/app/libpagelark_app.a"_s, "!<arch>\n");
          },
          temp.file(u"data"_s),
          UpdateInstallerTexts::kNoFileList().replace(u"^0"_s, u"Pagelark"_s).replace(u"^1"_s, build) },
        // The user's own files beside the program in its folder: they are to move, not the copy.
        { "a folder of its own that holds the user's notes", temp.file(u"notes"_s), ownWithNotes,
          [&] { temp.write(u"notes/.local/opt/pagelark/notes.txt"_s, "the user's notes"); }, temp.file(u"data"_s),
          ownFolder(UpdateInstallerTexts::kOwnFolderHoldsItem(), ownWithNotes, { u"notes.txt"_s }) },
        { "a folder of its own that holds the user's notes and a folder", temp.file(u"more"_s), ownWithMore,
          [&] {
              temp.write(u"more/.local/opt/pagelark/notes.txt"_s, "the user's notes");
              temp.write(u"more/.local/opt/pagelark/old/notes.txt"_s, "older notes");
          },
          temp.file(u"data"_s),
          ownFolder(UpdateInstallerTexts::kOwnFolderHoldsItems(), ownWithMore, { u"notes.txt"_s, u"old"_s }) },
        { "a folder of its own", temp.file(u"own"_s), own,
          [&] { temp.write(u"own/opt/otherapp/file.txt"_s, "another program's own folder"); }, temp.file(u"data"_s),
          QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.installation != build) {
            ASSERT_TRUE(InstallThisBuild(temp, c.installation));
            // A small program in place of the real one keeps the comparisons quick; it is still the
            // file the install listed.
            temp.write(QDir(temp.path()).relativeFilePath(c.installation) + u"/bin/pagelark"_s,
                       "#!/bin/sh\necho Pagelark 1.0\n");
        }
        c.plant();
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        QDir(temp.file(u"data"_s)).removeRecursively();
        temp.makeFolder(u"data"_s);
        const auto before = Tree(c.world);
        const auto oldCopy = Tree(c.installation);
        installation = c.installation;
        QString reason;
        const bool installed = Install(update, signature, u"1.1"_s, reason);
        EXPECT_EQ(installed, c.reason.isEmpty());
        EXPECT_EQ(reason, c.reason);
        const QString relative = QDir(c.world).relativeFilePath(c.installation);
        EXPECT_EQ(Outside(Tree(c.world), relative), Outside(before, relative));
        if (!installed) {
            EXPECT_EQ(Tree(c.world), before);
            EXPECT_EQ(Entries(temp.file(u"data"_s)), QStringList());
            continue;
        }
        EXPECT_EQ(Tree(c.installation), newCopy);
        const QStringList trashed = Entries(temp.file(u"data/Trash/files"_s));
        ASSERT_EQ(trashed.size(), 1);
        EXPECT_EQ(Tree(temp.file(u"data/Trash/files/"_s + trashed[0])), oldCopy);
        // The copy it put in place is one the next update replaces in turn.
        EXPECT_TRUE(UpdateInstaller::InstallsInPlace(FolderItem(c.installation), reason)) << reason.toStdString();
    }
    // And the real build tree is never one to replace.
    QString why;
    EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(QStringLiteral(PAGELARK_BUILD_DIR)), why));
    EXPECT_EQ(why,
              UpdateInstallerTexts::kNoFileList()
                  .replace(u"^0"_s, u"Pagelark"_s)
                  .replace(u"^1"_s, QStringLiteral(PAGELARK_BUILD_DIR)));
}

// Whatever the user puts into a folder of the program's own is named with the advice to move it out,
// at any depth and under any name, shown as it is; a copy in a prefix that other programs share,
// told by its place or by the folders its install found there, is told that it shares the folder.
TEST_F(UpdateInstallerRealInstallTest, EveryItemInAFolderOfItsOwnIsToMoveOutAndAPrefixIsShared)
{
    ScopedEnv home("HOME", temp.file(u"home"_s));
    struct Case
    {
        const char *name;
        QString installation; // relative to the test's folder
        QByteArray planted; // after the install, by its bytes
        QString named; // the item the refusal names, relative to the installation
        bool shared;
        std::function<void()> before = nullptr; // what is there before the install
    };
    const QList<Case> cases = {
        { "a file at the top of a folder of its own", u"top/opt/pagelark-stage"_s, "notes.txt", u"notes.txt"_s, false },
        { "a file in its share/", u"share/opt/pagelark-stage"_s, "share/notes.txt", u"share/notes.txt"_s, false },
        { "a file in its share/pagelark/", u"deep/opt/pagelark-stage"_s, "share/pagelark/notes.txt",
          u"share/pagelark/notes.txt"_s, false },
        { "a name that is not UTF-8 in its share/", u"bytes/opt/pagelark-stage"_s,
          "share/a\xff"
          "b",
          u"share/a\\xFFb"_s, false },
        { "a name that holds placeholders", u"marks/opt/pagelark-stage"_s, "share/a^1^0^2.txt", u"share/a^1^0^2.txt"_s,
          false },
        { "a prefix whose bin/ and share/ were there before the install", u"tools"_s, QByteArray(), u"bin/other"_s,
          true,
          [&] {
              temp.write(u"tools/bin/other"_s, "#!/bin/sh\n");
              temp.write(u"tools/share/applications/other.desktop"_s, "[Desktop Entry]\n");
          } },
        { "~/.local, made by the install, with another program's folder in share/", u"home/.local"_s,
          "share/otherapp/notes.txt", u"share/otherapp"_s, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        const QString folder = temp.file(c.installation);
        ASSERT_TRUE(InstallThisBuild(temp, folder));
        if (!c.planted.isEmpty()) {
            const QByteArray path = QFile::encodeName(folder) + '/' + c.planted;
            QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        const auto world = Tree(temp.file(c.installation.section(u'/', 0, 0)));
        QString reason;
        EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(folder), reason));
        // The name goes in last, so that nothing in it is read for a placeholder.
        QString expected =
            c.shared ? UpdateInstallerTexts::kSharedFolder() : UpdateInstallerTexts::kOwnFolderHoldsItem();
        expected.replace(u"^0"_s, u"Pagelark"_s).replace(u"^1"_s, folder);
        expected.replace(u"^2"_s, c.shared ? folder + u'/' + c.named : u'"' + folder + u'/' + c.named + u'"');
        EXPECT_EQ(reason, expected);
        EXPECT_TRUE(reason.contains(folder + u'/' + c.named)) << reason.toStdString();
        EXPECT_EQ(Tree(temp.file(c.installation.section(u'/', 0, 0))), world);
    }
}

// What an install into a folder of its own lists, one line each: its files, or (`name`) another list
// beside that one.
QByteArray ListOf(const QString &installation, const QString &name = {})
{
    QString path = installation + u'/' + UpdateInstaller::FileListPath();
    if (!name.isEmpty())
        path = QFileInfo(path).path() + u'/' + name;
    QFile list(path);
    return list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
}

// The README's command that removes an install from a shared prefix, for `prefix`.
QString ReadmeRemoval(const QString &prefix)
{
    QFile readme(QStringLiteral(PAGELARK_UPDATE_TEST_DIR "/../../README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(readme.readAll());
    for (qsizetype at = text.indexOf(u"```sh\n"_s); at >= 0; at = text.indexOf(u"```sh\n"_s, at + 1)) {
        const qsizetype start = at + 6;
        const QString block = text.mid(start, text.indexOf(u"```"_s, start) - start);
        if (block.contains(u"installed-folders"_s) && block.contains(u"rmdir"_s))
            return QString(block).replace(u"~/.local"_s, u'\'' + prefix + u'\'');
    }
    return QString();
}

// A package or a tarball is made by a staged install: it lists the files by their places under the
// prefix, as an install straight into that prefix does, and its copy is one an update replaces.
TEST_F(UpdateInstallerRealInstallTest, AStagedInstallListsWhatAnInstallIntoItsPrefixLists)
{
    const QString prefix = temp.file(u"direct/opt/pagelark"_s);
    ASSERT_TRUE(InstallThisBuild(temp, prefix));
    const QString stage = temp.file(u"stage"_s);
    {
        ScopedEnv destdir("DESTDIR", stage);
        InstallThisBuild(temp, prefix);
    }
    const QString staged = stage + prefix;
    ASSERT_TRUE(QFileInfo(staged + u"/bin/pagelark"_s).isFile());
    EXPECT_TRUE(ListOf(prefix).contains("bin/pagelark\n"));
    EXPECT_EQ(ListOf(staged), ListOf(prefix));
    // Made in an empty staging folder, as straight into a prefix that was not there: every folder.
    const QByteArray folders = ListOf(staged, u"installed-folders"_s);
    EXPECT_TRUE(folders.contains("\nbin\n") && folders.endsWith("\n.\n")) << folders.toStdString();
    EXPECT_EQ(folders, ListOf(prefix, u"installed-folders"_s));
    QString foreign = u"unchanged"_s;
    EXPECT_TRUE(UpdateInstaller::FindForeignItem(staged, foreign));
    EXPECT_EQ(foreign, QString());
}

// An install into a shared prefix records the folders it made, those that were not there before,
// deepest first and the prefix itself last; the README's removal then leaves the prefix as it was:
// every folder that was there stays, empty or not, and every one the install made goes.
TEST_F(UpdateInstallerRealInstallTest, AnInstallRecordsTheFoldersItMadeAndItsRemovalLeavesThePrefixAsItWas)
{
    const QString removal = ReadmeRemoval(u"PREFIX"_s);
    ASSERT_TRUE(removal.contains(u"'PREFIX'"_s)) << "no removal command for ~/.local in the README";
    struct Case
    {
        const char *name;
        QString world; // compared before the install and after the removal
        QString prefix;
        std::function<void()> plant;
        int installs = 1;
    };
    const QString debian = temp.file(u"debian/usr/local"_s);
    const QString home = temp.file(u"home"_s);
    const QList<Case> cases = {
        { "a fresh Debian /usr/local, its folders there and empty", temp.file(u"debian"_s), debian,
          [&] {
              for (const QString &folder : { u"bin"_s, u"etc"_s, u"games"_s, u"include"_s, u"lib"_s, u"sbin"_s,
                                             u"src"_s, u"share/fonts"_s, u"share/man"_s })
                  temp.makeFolder(u"debian/usr/local/"_s + folder);
              temp.write(u"debian/usr/local/share/ca-certificates/local.crt"_s, "-----BEGIN CERTIFICATE-----\n");
              QFile::link(u"share/man"_s, debian + u"/man"_s);
          } },
        { "~/.local with other programs' files and an empty icons folder", home, home + u"/.local"_s,
          [&] {
              temp.write(u"home/.local/bin/other"_s, "#!/bin/sh\n");
              temp.write(u"home/.local/share/applications/other.desktop"_s, "[Desktop Entry]\n");
              temp.makeFolder(u"home/.local/share/icons"_s);
              temp.write(u"home/.local/share/Pagelark/Preferences.xml"_s, "<settings/>");
          } },
        { "a prefix that is not there yet", temp.file(u"fresh"_s), temp.file(u"fresh/.local"_s),
          [&] { temp.makeFolder(u"fresh"_s); } },
        { "an empty prefix that is there", temp.file(u"empty"_s), temp.file(u"empty/.local"_s),
          [&] { temp.makeFolder(u"empty/.local"_s); } },
        { "a prefix not there yet, installed into twice", temp.file(u"twice"_s), temp.file(u"twice/.local"_s),
          [&] { temp.makeFolder(u"twice"_s); }, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        const auto before = Tree(c.world);
        for (int i = 0; i < c.installs; ++i)
            ASSERT_TRUE(InstallThisBuild(temp, c.prefix));
        const auto installed = Tree(c.world);
        // The folders there now that were not there before, relative to the prefix.
        const QString inWorld = QDir(c.world).relativeFilePath(c.prefix);
        QStringList made;
        for (auto item = installed.begin(); item != installed.end(); ++item) {
            if (item.value().endsWith(u" folder"_s) && !before.contains(item.key()) &&
                item.key().startsWith(inWorld + u'/'))
                made << item.key().mid(inWorld.size() + 1);
        }
        std::sort(made.begin(), made.end(), std::greater<QString>());
        if (!before.contains(inWorld))
            made << u"."_s;
        EXPECT_EQ(QString::fromUtf8(ListOf(c.prefix, u"installed-folders"_s)), made.join(u'\n') + u'\n');
        EXPECT_TRUE(ListOf(c.prefix).contains("\nshare/pagelark/installed-folders\n"));
        QByteArray output;
        EXPECT_TRUE(RunTool(u"sh"_s, { u"-c"_s, ReadmeRemoval(c.prefix) }, temp.path(), &output))
            << output.toStdString();
        EXPECT_EQ(Tree(c.world), before);
    }
}

// What cannot be looked at is not known to be the program's own: a folder that cannot be read, or a
// list that cannot be read or is not a plain file, refuses the update at once, saying which and why.
TEST_F(UpdateInstallerRealInstallTest, WhatCannotBeLookedAtIsRefusedSayingWhichAndWhy)
{
    const bool root = ::geteuid() == 0;
    // "nobody" must reach the copies when the test checks permissions, and the copies be its own.
    ::chmod(QFile::encodeName(temp.path()).constData(), 0755);
    const auto giveAway = [root](const QString &path) {
        if (root)
            GiveToNobody(path);
    };
    const QString denied = FileCommands::GetFileSystemErrorMsg(FolderItem::AccessDenied);
    const auto unreadableFolder = [](const QString &copy, const QString &folder, const QString &why) {
        return UpdateInstallerTexts::kFolderNotReadable()
            .replace(u"^2"_s, folder)
            .replace(u"^3"_s, why)
            .replace(u"^0"_s, u"Pagelark"_s)
            .replace(u"^1"_s, copy);
    };
    const auto unreadableList = [](const QString &copy, const QString &why) {
        return UpdateInstallerTexts::kFileListUnreadable()
            .replace(u"^2"_s, copy + u'/' + UpdateInstaller::FileListPath())
            .replace(u"^3"_s, why)
            .replace(u"^0"_s, u"Pagelark"_s)
            .replace(u"^1"_s, copy);
    };
    const auto chmodTo = [](const QString &path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); };
    struct Case
    {
        const char *name;
        std::function<void(const QString &copy)> spoil; // after the copy is given away
        std::function<QString(const QString &copy)> reason;
        bool feedsThePipe = false;
    };
    const QString list = UpdateInstaller::FileListPath();
    const QList<Case> cases = {
        { "a program folder that may be entered but not read", [&](const QString &copy) { chmodTo(copy, 0311); },
          [&](const QString &copy) { return unreadableFolder(copy, copy, denied); } },
        { "a folder in it that may be entered but not read",
          [&](const QString &copy) { chmodTo(copy + u"/share/pagelark/resources"_s, 0311); },
          [&](const QString &copy) { return unreadableFolder(copy, copy + u"/share/pagelark/resources"_s, denied); } },
        { "a list that may not be read", [&](const QString &copy) { chmodTo(copy + u'/' + list, 0); },
          [&](const QString &copy) { return unreadableList(copy, denied); } },
        { "a named pipe in the list's place, fed with the list",
          [&](const QString &copy) {
              const QByteArray path = QFile::encodeName(copy + u'/' + list);
              ::unlink(path.constData());
              ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
              giveAway(copy + u'/' + list);
          },
          [&](const QString &copy) { return unreadableList(copy, UpdateInstallerTexts::kNotAPlainFile()); }, true },
        { "a link in the list's place, to the list",
          [&](const QString &copy) {
              const QString path = copy + u'/' + list;
              QFile::rename(path, copy + u"/../list"_s);
              ASSERT_TRUE(QFile::link(copy + u"/../list"_s, path));
          },
          [&](const QString &copy) { return unreadableList(copy, UpdateInstallerTexts::kNotAPlainFile()); } },
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = temp.file(u"row%1/pagelark"_s.arg(++row));
        ASSERT_TRUE(InstallThisBuild(temp, copy));
        const QByteArray content = ListOf(copy);
        giveAway(temp.file(u"row%1"_s.arg(row)));
        c.spoil(copy);
        // A writer that hands the whole list to whoever opens the pipe, so that taking the pipe for
        // the list is seen, not waited on.
        std::thread writer;
        if (c.feedsThePipe) {
            writer = std::thread([path = QFile::encodeName(copy + u'/' + list), content] {
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
                const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t written = ::write(fd, content.constData(), content.size());
                    ::close(fd);
                }
            });
        }
        QString reason = u"unchanged"_s;
        bool replaceable;
        {
            ScopedUnprivileged asUser;
            replaceable = UpdateInstaller::InstallsInPlace(FolderItem(copy), reason);
        }
        if (writer.joinable()) {
            // A reader for the writer, should the check not have been one.
            const int reader = ::open(QFile::encodeName(copy + u'/' + list).constData(), O_RDONLY | O_NONBLOCK);
            writer.join();
            ::close(reader);
        }
        EXPECT_FALSE(replaceable);
        EXPECT_EQ(reason, c.reason(copy));
    }
}

// Something that appears in the program folder after its last check, while the copies are swapped,
// does not go to the Trash with the old copy: it is kept at its place in the new copy or, where the
// new copy holds that place itself, the old copy is put back with it. What comes into the old copy
// after it was looked at for the last time goes to the Trash with it, and is named with its place
// there. The result says which.
TEST_F(UpdateInstallerRealInstallTest, WhatAppearsInTheFolderDuringTheSwapIsKeptAndSaid)
{
    const QString update = MakeRealUpdate();
    const QString signature = Sign(update);
    const auto newCopy = Tree(temp.file(u"staging/real/pagelark-1.1"_s));
    // A file that the new version has and the old one is made without.
    QString resource;
    for (const QByteArray &line : ListOf(temp.file(u"staging/real/pagelark-1.1"_s)).split('\n')) {
        if (resource.isEmpty() && line.startsWith("share/pagelark/resources/"))
            resource = QString::fromUtf8(line);
    }
    ASSERT_FALSE(resource.isEmpty());
    struct Case
    {
        const char *name;
        QString planted; // the file made during the swap
        QString item; // the item that is not the program's: the file, or the folder it made
        bool installed;
        bool intoTheOldCopy = false; // made in the old copy just before it goes to the Trash
    };
    const QList<Case> cases = {
        { "a file of the user's in bin/", u"bin/notes.txt"_s, u"bin/notes.txt"_s, true },
        { "a folder of the user's beside bin/", u"mine/notes.txt"_s, u"mine"_s, true },
        { "a file where the new version has one of its own", resource, resource, false },
        { "a file of the user's in the old copy's share/ at its last moment", u"share/notes.txt"_s,
          u"share/notes.txt"_s, true, true },
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        installation = temp.file(u"late%1/opt/pagelark"_s.arg(++row));
        ASSERT_TRUE(InstallThisBuild(temp, installation));
        const QString relative = QDir(temp.path()).relativeFilePath(installation);
        temp.write(relative + u"/bin/pagelark"_s, "#!/bin/sh\necho Pagelark 1.0\n");
        if (!c.installed) {
            QFile::remove(installation + u'/' + c.planted);
            QByteArray list = ListOf(installation);
            list.replace(c.planted.toUtf8() + '\n', "");
            temp.write(relative + u'/' + UpdateInstaller::FileListPath(), list);
        }
        QDir(temp.file(u"data"_s)).removeRecursively();
        temp.makeFolder(u"data"_s);
        UpdateInstaller::SetInstalledForTests({});
        const auto oldCopy = Tree(installation);
        // Made just before the old copy is moved aside, after every check of it.
        const QString place = FolderItem(installation).Path();
        bool planted = false;
        UpdateInstaller::RenameForTests() = [&](const QString &from, const QString &) {
            if (!planted && from == place && !c.intoTheOldCopy) {
                planted = true;
                temp.write(relative + u'/' + c.planted, "the user's own");
            }
            return 0;
        };
        UpdateInstaller::TrashingForTests() = [&](const QString &oldCopy) {
            if (!planted && c.intoTheOldCopy) {
                planted = true;
                temp.write(QDir(temp.path()).relativeFilePath(oldCopy) + u'/' + c.planted, "the user's own");
            }
        };
        QString reason;
        const bool installed = Install(update, signature, u"1.1"_s, reason);
        UpdateInstaller::RenameForTests() = nullptr;
        UpdateInstaller::TrashingForTests() = nullptr;
        ASSERT_TRUE(planted);
        EXPECT_EQ(installed, c.installed);
        if (c.intoTheOldCopy) {
            const QStringList trashed = Entries(temp.file(u"data/Trash/files"_s));
            ASSERT_EQ(trashed.size(), 1);
            const QString inTrash = temp.file(u"data/Trash/files/"_s + trashed[0] + u'/' + c.planted);
            EXPECT_EQ(reason,
                      UpdateInstallerTexts::kLateItemTrashed().replace(u"^1"_s, inTrash).replace(u"^0"_s, c.item));
            EXPECT_EQ(temp.read(QDir(temp.path()).relativeFilePath(inTrash)), "the user's own");
            EXPECT_EQ(Outside(Tree(temp.file(u"data/Trash/files/"_s + trashed[0])), c.planted), oldCopy);
            EXPECT_EQ(Tree(installation), newCopy);
            continue;
        }
        const QString named = u'"' + installation + u'/' + c.item + u'"';
        QFile kept(installation + u'/' + c.planted);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "the user's own");
        if (installed) {
            EXPECT_EQ(reason, UpdateInstallerTexts::kLateItemsKept().replace(u"^0"_s, named));
            EXPECT_EQ(Outside(Tree(installation), c.item), newCopy);
            const QStringList trashed = Entries(temp.file(u"data/Trash/files"_s));
            ASSERT_EQ(trashed.size(), 1);
            EXPECT_EQ(Tree(temp.file(u"data/Trash/files/"_s + trashed[0])), oldCopy);
        } else {
            EXPECT_EQ(
                reason,
                UpdateInstallerTexts::kLateItemsNotKept()
                        .replace(u"^0"_s, named)
                        .replace(u"^1"_s,
                                 UpdateInstallerTexts::kNameTaken().replace(u"^0"_s, installation + u'/' + c.planted)) +
                    u' ' + UpdateInstallerTexts::kPreviousVersionBack());
            EXPECT_EQ(Outside(Tree(installation), c.item), oldCopy);
            EXPECT_EQ(Entries(temp.file(u"data"_s)), QStringList());
            EXPECT_EQ(Entries(temp.file(u"late%1/opt"_s.arg(row))), QStringList { u"pagelark"_s });
        }
    }
}

} // namespace
