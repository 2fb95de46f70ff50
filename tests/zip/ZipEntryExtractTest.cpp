/*
 * Extracts archives to disk and to memory and checks the bytes, modes, links and error texts that
 * come out. An archive is made in a temporary folder by ZipBuilder, by the zip command or by
 * Python, then opened; an entry gets its place from MakeDestination and is written by Extract, and
 * the tree is read back from disk. Where unzip serves as the peer, its tree must match. Failing
 * cases also look for leftovers, since a refused or broken entry must leave nothing behind. The
 * tests need sh, zip, unzip and python3 and set process-wide state such as the umask.
 */
#include "tests/support/TempFolder.h"
#include "tests/zip/ZipBuilder.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipProgressNotifier.h"
#include "zip/entries/ZipEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ZipTestSupport;

namespace {

// The same seed gives the same bytes in each run, so a failure can be repeated. Deflate cannot
// shrink such data.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// A source tree with what update archives hold: empty and tiny files, compressible and
// incompressible data, nested folders, a UTF-8 name, modes and a relative symbolic link.
void makeSourceTree(const TempFolder &folder)
{
    folder.write(u"src/empty.txt"_s, {});
    folder.write(u"src/one.txt"_s, "1");
    folder.write(u"src/random.bin"_s, randomBytes(100000, 7));
    // Comes to 208,890 bytes: 20000 lines with 6 fixed characters each, plus 88,890 digits. The
    // repeated words make it shrink well, unlike random.bin.
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    folder.write(u"src/sub/deeper/text.txt"_s, text);
    folder.write(u"src/café ünï.txt"_s, "accented");
    ::chmod(QFile::encodeName(folder.write(u"src/run.sh"_s, "#!/bin/sh\necho hi\n")).constData(), 0755);
    ::chmod(QFile::encodeName(folder.write(u"src/private.txt"_s, "secret")).constData(), 0600);
    ::chmod(QFile::encodeName(folder.file(u"src/sub"_s)).constData(), 0750);
    ::symlink("sub/deeper/text.txt", QFile::encodeName(folder.file(u"src/link.txt"_s)).constData());
}

struct ZipCommand
{
    // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char *label;
    QString command; // run with sh -c in the test folder; makes a.zip
};

class AgreesWithUnzip : public ::testing::TestWithParam<ZipCommand>
{
};

} // namespace

TEST_P(AgreesWithUnzip, ExtractsByteExactLikeUnzip)
{
    TempFolder folder;
    makeSourceTree(folder);
    QByteArray output;
    ASSERT_EQ(run(u"sh"_s, { u"-c"_s, GetParam().command }, folder.path(), &output), 0) << output.constData();

    ASSERT_EQ(run(u"unzip"_s, { u"-q"_s, u"a.zip"_s, u"-d"_s, u"peer"_s }, folder.path(), &output), 0)
        << output.constData();
    ZipArchive archive;
    ASSERT_TRUE(open(archive, folder.file(u"a.zip"_s))) << archive.ErrorMessage().toStdString();
    EXPECT_FALSE(archive.IsCorrupted());
    ASSERT_EQ(extractAll(archive, folder.file(u"ours"_s)), QString());

    const auto ours = listing(folder.file(u"ours"_s));
    const auto peer = listing(folder.file(u"peer"_s));
    // The loop below walks the peer's items only, so this comparison of names is what catches an
    // extra item on our side.
    EXPECT_EQ(ours.keys(), peer.keys());
    for (auto it = peer.cbegin(); it != peer.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values whole, up to 200
        // KB of file content; 40 bytes are enough to show the kind and mode.
        EXPECT_TRUE(ours.value(it.key()) == it.value())
            << ours.value(it.key()).left(40).constData() << " vs " << it.value().left(40).constData();
        const QFileInfo mine(folder.file(u"ours/"_s + it.key()));
        const QFileInfo theirs(folder.file(u"peer/"_s + it.key()));
        // A link is left out because QFileInfo gives the time of its target, and a folder because
        // its time moves whenever something is created in it.
        if (!theirs.isSymLink() && !theirs.isDir()) { // DOS times count in two seconds
            EXPECT_LE(qAbs(mine.lastModified().secsTo(theirs.lastModified())), 2);
        }
    }
}

// Without -y, zip stores what a link points at; with -y it stores the link itself. Writing to a
// pipe keeps zip from going back to fill in sizes and CRC, so it puts them in a descriptor after
// the data. In the last case the input is a pipe too, and its length is unknown at the start.
INSTANTIATE_TEST_SUITE_P(
    ZipEntry, AgreesWithUnzip,
    ::testing::Values(ZipCommand { "Stored", u"zip -q -r -0 a.zip src"_s },
                      ZipCommand { "Deflated", u"zip -q -r -9 a.zip src"_s },
                      ZipCommand { "Symlinks", u"zip -q -r -y a.zip src"_s },
                      ZipCommand { "DataDescriptors", u"zip -q -r - src | cat > a.zip"_s },
                      ZipCommand { "StreamedInput", u"cat src/sub/deeper/text.txt | zip -q -fz- - - | cat > a.zip"_s }),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ZipEntry, DamagedEntriesFailWithTheirTextAndLeaveNoFile)
{
    // 45 + 3000 = 3045 bytes, so the sizes 5000 and 100 set below lie on either side of the true
    // one.
    const QByteArray data = "The quick brown fox jumps over the lazy dog. " + QByteArray(3000, 'x');
    struct Case
    {
        const char *label;
        std::function<void(ZipBuilder::Entry &)> damage;
        bool deflate;
        QString error;
    };
    // A wrong `crc` goes into both headers, which then agree, and only the unpacked data can show
    // the damage; `localCrc` makes the headers differ, which gives another text. Deflated data
    // that yields more than the 100 bytes stated is "File corrupted", and too little of it is
    // "Damaged", while stored data that ends early is "Incomplete".
    const std::vector<Case> cases = {
        { "stored, wrong CRC in both headers", [](auto &e) { e.crc = 0x12345678; }, false, u"Damaged"_s },
        { "deflated, wrong CRC in both headers", [](auto &e) { e.crc = 0x12345678; }, true, u"Damaged"_s },
        { "local CRC differs", [](auto &e) { e.localCrc = 1; }, true, u"File Headers mismatch"_s },
        { "deflated, size too large", [](auto &e) { e.uncompressedSize = 5000; }, true, u"Damaged"_s },
        { "deflated, size too small", [](auto &e) { e.uncompressedSize = 100; }, true, u"File corrupted"_s },
        { "stored, size beyond the data", [](auto &e) { e.uncompressedSize = 5000; }, false, u"Incomplete"_s },
        { "encrypted bit", [](auto &e) { e.flags = 1; }, false, u"Unsupported format (encrypted)"_s },
        { "method 12",
          [](auto &e) {
              e.deflate = true;
              e.crc = 0;
          },
          true, QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        ZipBuilder builder;
        builder.add("keep.txt", "fine");
        ZipBuilder::Entry &entry = builder.add("bad.txt", data, c.deflate);
        c.damage(entry);
        QByteArray bytes = builder.build();
        QString expected = c.error;
        // No text in the table marks the one case that ZipBuilder's fields cannot express; its
        // bytes are patched here and its text is filled in.
        if (expected.isEmpty()) {
            // Patch the method of the second entry to 12 in both headers.
            const qsizetype local = bytes.indexOf("PK\x03\x04", 4);
            // The search starts at 4 to pass the signature of keep.txt at offset 0. The method
            // lies at offset 8 of a local header but at 10 of a central one, which has a 2-byte
            // "made by" field before it. Both must change, or the headers would disagree.
            bytes[local + 8] = 12;
            const qsizetype central = bytes.lastIndexOf("PK\x01\x02");
            bytes[central + 10] = 12;
            expected = u"Unsupported compression method (12)"_s;
        }
        QFile file(folder.file(u"a.zip"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        ZipArchive archive;
        ASSERT_TRUE(open(archive, file.fileName())) << archive.ErrorMessage().toStdString();
        const QString out = folder.makeFolder(u"out"_s);
        EXPECT_EQ(extractAll(archive, out), u"bad.txt: "_s + expected);
        EXPECT_EQ(allItems(out), QStringList { u"keep.txt"_s }); // no partial file, no temporary copy
    }
}

TEST(ZipEntry, ReplacesAFileAndRefusesToReplaceAFolder)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.add("a.txt", "new");
    builder.add("d", "file where a folder is");
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    folder.write(u"out/a.txt"_s, "old content");
    // The folder is not empty, so the last check can show that the refusal came before anything in
    // it was removed.
    folder.makeFolder(u"out/d/inside"_s);
    const FolderItem root(folder.file(u"out"_s));
    EXPECT_TRUE(archive.Entry(1)->Extract(archive.Entry(1)->MakeDestination(root, false)));
    EXPECT_EQ(folder.read(u"out/a.txt"_s), "new");
    EXPECT_FALSE(archive.Entry(2)->Extract(archive.Entry(2)->MakeDestination(root, false)));
    EXPECT_EQ(archive.Entry(2)->ErrorMessage(),
              u"Archive entry is a file but a folder exists at the destination already. Won't replace that."_s);
    EXPECT_TRUE(QFileInfo(folder.file(u"out/d/inside"_s)).isDir());
}

TEST(ZipEntry, HostileNamesNeverWriteOutsideTheFolder)
{
    TempFolder folder;
    // The process id keeps runs at the same time from seeing each other's file.
    const QString outside = u"/tmp/pagelark-zip-hostile-"_s + QString::number(::getpid());
    ZipBuilder builder;
    builder.add("../x", "up");
    builder.add("a/../../y", "up two");
    builder.add(QFile::encodeName(outside), "absolute");
    // Would end inside the folder, as plain "b", but is refused all the same: the rule goes by the
    // spelling.
    builder.add("a/../b", "inside but spelled with ..");
    builder.add("fine/z.txt", "fine");
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    // The destination lies one level down, so that "../x" and "a/../../y", if written, would land
    // in the sandbox, where the listing finds them.
    const QString sandbox = folder.makeFolder(u"sandbox"_s);
    const FolderItem root(folder.makeFolder(u"sandbox/out"_s));
    for (int i = 1; i <= archive.EntryCount(); ++i) {
        auto entry = archive.Entry(i);
        const bool expected = entry->RawPath() == u"fine/z.txt";
        EXPECT_EQ(entry->Extract(entry->MakeDestination(root, false), true, true, false, false), expected)
            << entry->RawPath().toStdString();
    }
    EXPECT_EQ(allItems(sandbox), (QStringList { u"out"_s, u"out/fine"_s, u"out/fine/z.txt"_s }));
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST(ZipEntry, LinksMayNotLeadOutsideNorBeWrittenThrough)
{
    TempFolder folder;
    const QString sandbox = folder.makeFolder(u"sandbox"_s);
    const QString out = folder.makeFolder(u"sandbox/out"_s);
    const QString victim = folder.makeFolder(u"victim"_s);
    ZipBuilder builder;
    // The order matters: the link comes first, so a link wrongly made would carry the next entry,
    // "tmplink/x", into the victim folder.
    builder.addLink("tmplink", QFile::encodeName(victim));
    builder.add("tmplink/x", "through the link");
    // Seen from out/a, "../../victim" climbs past out into the sandbox and is refused. "../b.txt"
    // ends at out/b.txt and is allowed, even though that file is extracted only later.
    builder.addLink("a/up", "../../victim");
    builder.addLink("a/ok", "../b.txt");
    builder.add("b.txt", "target");
    // A link that was there before (not from the archive) is not followed either.
    ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(out + u"/old"_s).constData());
    builder.add("old/x", "through an old link");
    // A file entry replaces a link at its place instead of writing through it.
    folder.write(u"victim/secret.txt"_s, "untouched");
    ::symlink(QFile::encodeName(victim + u"/secret.txt"_s).constData(),
              QFile::encodeName(out + u"/replace.txt"_s).constData());
    builder.add("replace.txt", "replaced");
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    const FolderItem root(out);
    QStringList failed;
    for (int i = 1; i <= archive.EntryCount(); ++i) {
        auto entry = archive.Entry(i);
        if (!entry->Extract(entry->MakeDestination(root, false), true, true, false, false))
            failed << entry->RawPath() + u": "_s + entry->ErrorMessage();
    }
    EXPECT_EQ(
        failed,
        (QStringList { u"tmplink: Link target leads outside the destination folder"_s,
                       u"a/up: Link target leads outside the destination folder"_s,
                       u"old/x: Refused the name \"old/x\": \"old\" on its way is a link or a file where a folder must "
                       u"be (links are never followed)"_s }));
    EXPECT_EQ(allItems(victim), QStringList { u"secret.txt"_s });
    // The refused link left a plain folder in its place.
    EXPECT_EQ(folder.read(u"sandbox/out/tmplink/x"_s), "through the link");
    EXPECT_EQ(folder.read(u"victim/secret.txt"_s), "untouched");
    // symLinkTarget gives an absolute path, so the stored "../b.txt" shows up here as out/b.txt.
    EXPECT_EQ(QFileInfo(out + u"/a/ok"_s).symLinkTarget(), out + u"/b.txt"_s);
    EXPECT_FALSE(QFileInfo(out + u"/replace.txt"_s).isSymLink());
    EXPECT_EQ(folder.read(u"sandbox/out/replace.txt"_s), "replaced");
}

TEST(ZipEntry, PermissionsAreMaskedAndDefaultedAsTheHostSays)
{
    TempFolder folder;
    ZipBuilder builder;
    // The high half holds a Unix mode: 0100000 is a regular file, 04000 setuid and 02000 setgid.
    // Extraction drops the special bits and keeps the rest, so 04755 becomes 755 and 02640 becomes
    // 640.
    builder.add("setuid", "x").externalAttributes = 0104755u << 16;
    builder.add("setgid", "x").externalAttributes = 0102640u << 16;
    builder.addFolder("sticky/").externalAttributes = 01777u << 16 | 040000u << 16;
    // The reference points into the builder's vector, so the entry is finished before the next
    // add, which may move it.
    auto &dosBinary = builder.add("dos.exe", "MZ");
    dosBinary.hostSystem = 0;
    dosBinary.externalAttributes = 0x20;
    auto &dosText = builder.add("dos.txt", "text");
    dosText.hostSystem = 0;
    dosText.externalAttributes = 0x20;
    dosText.internalAttributes = 1;
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    ::umask(022);
    ASSERT_EQ(extractAll(archive, folder.file(u"out"_s)), QString());
    const auto modes = listing(folder.file(u"out"_s));
    EXPECT_EQ(modes.value(u"setuid"_s), "f 755 x");
    EXPECT_EQ(modes.value(u"setgid"_s), "f 640 x");
    // The sticky bit is gone, but 777 stays whole: a umask of 022 would have made it 755, so a
    // Unix mode is set as stored.
    EXPECT_EQ(modes.value(u"sticky"_s), "d 777");
    // Execute bits come only from a Unix mode, as unzip gives them.
    EXPECT_EQ(modes.value(u"dos.exe"_s), "f 644 MZ");
    EXPECT_EQ(modes.value(u"dos.txt"_s), "f 644 text");
}

// Archives made on DOS or Windows (host 0), as Python writes them with create_system 0: "\\"
// separates a name's parts, a name that ends in a separator is a folder, files are 0666 less the
// umask without execute bits (a mode in the high half from such a host is not taken), and the
// read-only attribute takes the write bits away. unzip, the peer, makes the same tree.
TEST(ZipEntry, DosMadeEntriesGetTheirFoldersAndModes)
{
    // The raw string passes both backslashes on to Python, which reads them as one. Attribute 0x10
    // marks a folder, 0x20 is the archive bit and 0x21 adds read-only. The last entry alone is
    // from host 3.
    const char script[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    def add(name, data, attributes, system=0):
        info = zipfile.ZipInfo(name, (2020, 5, 17, 12, 0, 0))
        info.create_system = system
        info.external_attr = attributes
        z.writestr(info, data)
    add('site\\', b'', 0x10)
    add('site\\index.html', b'<p>home</p>', 0x20)
    add('site\\empty\\', b'', 0x10)
    add('site\\css\\style.css', b'p {}', 0x20)
    add('site\\setup.exe', b'MZ', 0x20)
    add('site\\locked.txt', b'read only', 0x21)
    add('site\\unix.sh', b'#!/bin/sh', (0o100755 << 16) | 0x20)
    add('unix\\name.txt', b'a Unix name may hold a backslash', 0o100644 << 16, 3)
)";
    TempFolder folder;
    const QString zipPath = folder.file(u"dos.zip"_s);
    QByteArray output;
    ASSERT_EQ(run(u"python3"_s, { u"-c"_s, QString::fromLatin1(script), zipPath }, folder.path(), &output), 0)
        << output.toStdString();
    ::umask(022);
    ZipArchive archive;
    ASSERT_TRUE(open(archive, zipPath));
    EXPECT_TRUE(archive.Entry(3)->IsDirectory());
    EXPECT_EQ(archive.Entry(2)->RawPath(), u"site/index.html"_s);
    const QString ours = folder.file(u"ours"_s);
    ASSERT_EQ(extractAll(archive, ours), QString());
    // Files get 0666 less 022, which is 644, and the read-only one loses its write bits, giving
    // 444. unix.sh stays at 644 because its mode of 0755 comes with host 0. "unix\\name.txt" is
    // one file whose name holds a backslash, as host 3 allows.
    const QMap<QString, QByteArray> expected = {
        { u"site"_s, "d 755" },
        { u"site/index.html"_s, "f 644 <p>home</p>" },
        { u"site/empty"_s, "d 755" },
        { u"site/css"_s, "d 755" },
        { u"site/css/style.css"_s, "f 644 p {}" },
        { u"site/setup.exe"_s, "f 644 MZ" },
        { u"site/locked.txt"_s, "f 444 read only" },
        { u"site/unix.sh"_s, "f 644 #!/bin/sh" },
        { u"unix\\name.txt"_s, "f 644 a Unix name may hold a backslash" },
    };
    EXPECT_EQ(listing(ours), expected);
    const QString theirs = folder.makeFolder(u"theirs"_s);
    run(u"unzip"_s, { u"-q"_s, zipPath, u"-d"_s, theirs }, folder.path(), &output);
    // The tree decides here and not unzip's exit status; its output is shown when the two differ.
    EXPECT_EQ(listing(theirs), expected) << output.toStdString();
}

// With "\\" read as a separator on host 0, a climbing name meets the usual checks.
TEST(ZipEntry, DosSeparatorsCannotClimbOut)
{
    TempFolder folder;
    const QString out = folder.makeFolder(u"sandbox/out"_s);
    ZipBuilder builder;
    // The second name goes down one folder and up two, ending above the destination, so looking at
    // the first part alone would not catch it.
    for (const QByteArray &name : { QByteArray("..\\..\\evil.txt"), QByteArray("a\\..\\..\\evil.txt") }) {
        auto &entry = builder.add(name, "x");
        entry.hostSystem = 0;
        entry.externalAttributes = 0x20;
    }
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"climb.zip"_s))));
    ASSERT_EQ(archive.EntryCount(), 2);
    for (int i = 1; i <= 2; ++i) {
        auto entry = archive.Entry(i);
        SCOPED_TRACE(entry->RawPath().toStdString());
        EXPECT_TRUE(entry->RawPath().startsWith(u"..") || entry->RawPath().startsWith(u"a/.."));
        EXPECT_FALSE(entry->Extract(entry->MakeDestination(FolderItem(out), false), true, true, false, false));
        EXPECT_TRUE(entry->ErrorMessage().contains(u"would lead outside the destination folder"_s))
            << entry->ErrorMessage().toStdString();
    }
    EXPECT_EQ(allItems(folder.file(u"sandbox"_s)), QStringList { u"out"_s });
}

TEST(ZipEntry, AFullDiskFailsTheEntryAndLeavesNoFile)
{
    TempFolder folder;
    ZipBuilder builder;
    // 1 MiB of random data stays far above the 64 KiB limit. The archive is written before the
    // fork, since the child could not write a file this large.
    builder.add("big.bin", randomBytes(1 << 20, 3), true);
    const QString path = builder.write(folder.file(u"a.zip"_s));
    const QString out = folder.makeFolder(u"out"_s);
    // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
    // privileges, so a child takes it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit makes every write past 64 KiB fail as a full disk would.
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 65,536 bytes returns an error; by default the signal
        // would end the child.
        struct rlimit limit = { 64 * 1024, 64 * 1024 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ZipArchive archive;
        // GoogleTest failures in the child would not reach the parent, so each step has its own
        // exit code. _exit also skips destructors, which leaves the temporary folder to the
        // parent.
        if (!open(archive, path))
            ::_exit(2);
        auto entry = archive.Entry(1);
        const bool extracted = entry->Extract(entry->MakeDestination(FolderItem(out), false));
        if (extracted)
            ::_exit(3);
        if (entry->ErrorMessage() != u"File write error (disk full?)")
            ::_exit(4);
        ::_exit(allItems(out).isEmpty() ? 0 : 5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code has meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ZipEntry, MemoryFormAndVerify)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.add("empty", {});
    builder.add("text", "hello hello hello", true);
    builder.add("bad", "data").crc = 1;
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    const QByteArray empty = archive.Entry(1)->Extract(false);
    // A null array means failure, so an entry without data must give an empty array that is not
    // null.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(archive.Entry(2)->Extract(false), "hello hello hello");
    EXPECT_TRUE(archive.Entry(2)->Verify());
    EXPECT_FALSE(archive.Entry(3)->Verify());
    EXPECT_TRUE(archive.Entry(3)->Extract(false).isNull());
    EXPECT_EQ(archive.Entry(3)->ErrorMessage(), u"Damaged"_s);
    // Entry 2 is sound, so only the empty destination can fail it. The same call with its fourth
    // argument true succeeds without one.
    EXPECT_FALSE(archive.Entry(2)->Extract(FolderItem(), false, false, false, false));
    EXPECT_EQ(archive.Entry(2)->ErrorMessage(), u"No destination given"_s);
    EXPECT_TRUE(archive.Entry(2)->Extract(FolderItem(), false, false, true, false));
}

TEST(ZipEntry, AnAbortFromTheMonitorLeavesNoFile)
{
    class AbortingMonitor : public ZipProgressNotifier
    {
    public:
        void ZipFileError(const FolderItem &, int, const QString &, bool &) override { }
        void ZipFileStarting(const FolderItem &, bool &) override { }
        // Asks to stop at the very first report, before any progress has been counted.
        void ZipProgress(ZipEntry *, qint64 total, qint64 done, bool &abort) override
        {
            reports.push_back({ total, done });
            abort = true;
        }
        std::vector<std::pair<qint64, qint64>> reports;
    };
    TempFolder folder;
    ZipBuilder builder;
    builder.add("big.bin", randomBytes(100000, 5), true);
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    AbortingMonitor monitor;
    archive.SetProgressMonitor(&monitor);
    auto entry = archive.Entry(1);
    const QString out = folder.makeFolder(u"out"_s);
    // Even a caller that keeps partial files gets none after an abort.
    EXPECT_FALSE(entry->Extract(entry->MakeDestination(FolderItem(out), false), true, true, true, false));
    EXPECT_EQ(entry->ErrorMessage(), u"Aborted"_s);
    EXPECT_TRUE(allItems(out).isEmpty());
    const qint64 total = entry->CompressedSize();
    // The total is the compressed size, not the 100,000 bytes of the file. Just two reports come:
    // one at 0 and a closing one at the full total, which is sent although the extraction was
    // aborted.
    EXPECT_EQ(monitor.reports, (std::vector<std::pair<qint64, qint64>> { { total, 0 }, { total, total } }));
}
