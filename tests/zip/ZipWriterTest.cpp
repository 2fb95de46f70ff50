/*
 * Writes, edits and reads back real archives in temporary folders, and holds the results against
 * unzip, zipinfo, bsdtar and Python's zipfile as well as the project's own reader. The usual path
 * is to build a source tree or a small archive, open it through one helper, change it, require
 * Close to succeed, and only then hand the finished file to the other programs. Their answers are
 * reduced to rows of name, mode and SHA-256, which the tests compare with rows built from the
 * original bytes. Refusals are checked by return code and message, followed by a look at what was
 * left on disk. The programs python3, unzip, zipinfo, bsdtar, zip and diff must be on the path.
 */
#include "framework/RuntimeException.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"
#include "tests/zip/ZipBuilder.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipProgressNotifier.h"
#include "zip/entries/ExtendedAttributes.h"
#include "zip/entries/StringReader.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"
#include "zip/entries/ZipFolderItem.h"
#include "zip/entries/ZipSeqOutputStream.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ZipTestSupport;

namespace {

// Python's zipfile: testzip(), then one line per member: name, flag bits, mode and SHA-256 of its bytes.
const char kPythonReader[] = R"(
import hashlib, io, sys, zipfile
data = sys.stdin.buffer.read() if sys.argv[1] == '-' else open(sys.argv[1], 'rb').read()
z = zipfile.ZipFile(io.BytesIO(data))
bad = z.testzip()
print('testzip', bad)
for info in z.infolist():
    print(info.filename, info.flag_bits, oct(info.external_attr >> 16), hashlib.sha256(z.read(info)).hexdigest(), sep='\t')
print('comment', z.comment.decode())
)";

// The same size and seed give the same bytes again, so a test can rebuild a member's expected
// content instead of keeping it: zipOfThree stores randomBytes(30000, 3) as b.bin, and the replace
// test hashes a second call with the same arguments.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    // The upper bound of bounded is exclusive, so the values run from 0 to 255 and deflate finds
    // nothing to shorten.
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// toHex gives lower-case digits, as Python's hexdigest does, so the two texts can be compared
// directly.
QString sha(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What the other readers must report of each member: "name\tmode\tsha256" (flag bits apart).
QStringList pythonMembers(const QByteArray &output)
{
    QStringList members;
    for (const QString &line : QString::fromUtf8(output).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        // Only member rows have three tabs. The testzip and comment lines are printed with spaces,
        // give a single field and are dropped here, as is the flag field, which callers look at
        // separately.
        if (fields.size() == 4)
            members << fields[0] + u'\t' + fields[2] + u'\t' + fields[3];
    }
    return members;
}

// The path goes to the script as its argument, and a path of "-" would make it read stdinBytes
// instead. A failing exit is recorded without ending the test, and whatever was printed is still
// returned.
QByteArray runPython(const QString &zipPath, const QByteArray &stdinBytes = {})
{
    QByteArray output;
    EXPECT_EQ(run(u"python3"_s, { u"-c"_s, QString::fromLatin1(kPythonReader), zipPath }, QDir::tempPath(), &output,
                  stdinBytes),
              0)
        << output.toStdString();
    return output;
}

// Checks an archive with unzip -t, zipinfo, bsdtar -tvf and Python; Python's member list.
QStringList checkWithOtherReaders(const QString &zipPath)
{
    QByteArray output;
    // The checks here are EXPECTs, so one reader's refusal does not keep the next from being
    // asked, and the caller still gets a list to compare.
    EXPECT_EQ(run(u"unzip"_s, { u"-t"_s, zipPath }, QDir::tempPath(), &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("No errors detected")) << output.toStdString();
    EXPECT_EQ(run(u"zipinfo"_s, { zipPath }, QDir::tempPath(), &output), 0) << output.toStdString();
    EXPECT_EQ(run(u"bsdtar"_s, { u"-tvf"_s, zipPath }, QDir::tempPath(), &output), 0) << output.toStdString();
    const QByteArray python = runPython(zipPath);
    EXPECT_TRUE(python.startsWith("testzip None")) << python.toStdString();
    return pythonMembers(python);
}

// Builds the row that pythonMembers returns. Python's oct() writes a 0o prefix, so 0100644 becomes
// "0o100644" and a mode of 0 becomes "0o0". Folders are passed with empty bytes, because that is
// what Python reads for them.
QString member(const QString &name, int mode, const QByteArray &bytes)
{
    return name + u"\t0o"_s + QString::number(mode, 8) + u'\t' + sha(bytes);
}

// A tree with what archives carry: empty and incompressible files, an empty folder, a UTF-8 name,
// permissions, a relative link and a folder below a folder.
QString makeSourceTree(const TempFolder &folder)
{
    const QString src = folder.makeFolder(u"src"_s);
    folder.write(u"src/empty.txt"_s, {});
    // 31 bytes repeated 2000 times make 62000 bytes that deflate shrinks greatly, the opposite of
    // random.bin below. Together they make the writer use both of its methods.
    folder.write(u"src/text.txt"_s, QByteArray("The same line again and again.\n").repeated(2000));
    folder.write(u"src/random.bin"_s, randomBytes(20000, 7));
    folder.write(u"src/Grüße.txt"_s, "UTF-8");
    folder.write(u"src/run.sh"_s, "#!/bin/sh\necho hi\n");
    folder.write(u"src/private.txt"_s, "mine");
    folder.write(u"src/sub/deeper/note.txt"_s, "note");
    folder.makeFolder(u"src/emptyfolder"_s);
    ::chmod(QFile::encodeName(src + u"/run.sh"_s).constData(), 0755);
    ::chmod(QFile::encodeName(src + u"/private.txt"_s).constData(), 0600);
    // The modes are set explicitly so that the umask has no say in them. The empty string stands
    // for src itself, whose mode expectedMembers states as the constant 040755.
    for (const QString &dir : { u""_s, u"/emptyfolder"_s, u"/sub"_s, u"/sub/deeper"_s })
        ::chmod(QFile::encodeName(src + dir).constData(), 0755);
    ::symlink("sub/deeper/note.txt", QFile::encodeName(src + u"/link"_s).constData());
    return src;
}

// Reads the expectation from the tree on disk, so it must run while src still is as it was when
// packed. The rows come in the order of the walk, not of the archive, so callers sort both lists
// before comparing.
QStringList expectedMembers(const TempFolder &folder)
{
    QStringList members;
    for (const QString &relative : allItems(folder.file(u"src"_s))) {
        const QString path = folder.file(u"src/"_s + relative);
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray bytes;
        // lstat above reports the link itself rather than its target, which is what makes this
        // branch reachable. An archive keeps a link as a member whose bytes are the target path.
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink adds no terminating null, so the length must be passed on. It returns -1 on
            // failure, and a negative length would make QByteArray look for a terminator in an
            // unfilled buffer; qMax turns that into an empty array.
            bytes = QByteArray(target, qMax<ssize_t>(0, ::readlink(QFile::encodeName(path).constData(), target, 4096)));
        } else if (!S_ISDIR(st.st_mode))
            bytes = folder.read(u"src/"_s + relative);
        members << member(u"src/"_s + relative + (S_ISDIR(st.st_mode) ? u"/"_s : QString()), st.st_mode, bytes);
    }
    // The walk gives paths below src, so the row for src itself is added by hand.
    members << member(u"src/"_s, 040755, {});
    return members;
}

// The failure texts left anywhere in a branch of the folder view.
QString branchErrors(const ZipFolderItem &node)
{
    // Walks the branch depth first, each node's text before those of its children, and joins them
    // without a separator. The result is only printed when an extraction fails, to show which node
    // caused it.
    QString errors = node.LastErrorMessage().isEmpty() ? QString() : node.RawPath() + u": "_s + node.LastErrorMessage();
    for (const auto &child : node.Children())
        errors += branchErrors(*child);
    return errors;
}

// Serves both uses in these tests: a path where no file exists yet, which starts an empty archive,
// and an existing archive to be edited. Callers print ErrorMessage themselves when it returns
// false.
bool openForWriting(ZipArchive &archive, const QString &path)
{
    return archive.Open(FolderItem(path), true, ZipArchive::EncodedAsUnicode(), false, false);
}

// Adds a folder as the packing task does: its own entry, then its contents below it.
void addTree(ZipArchive &archive, const QString &src)
{
    // An index of 1 or more is the new entry's place, since entries count from 1. The ASSERTs
    // leave only this helper, not the calling test, which carries on and then fails on its member
    // list.
    const int index = archive.AddItemToRoot(FolderItem(src), 0, true);
    ASSERT_GE(index, 1) << archive.ErrorMessage().toStdString();
    // The contents are placed below the raw path of the entry just added, so the folder's own
    // entry has to exist first.
    ASSERT_TRUE(archive.AddFolderContents(FolderItem(src), archive.Entry(index)->RawPath(), 0,
                                          ZipArchive::MacAliasHandling::StoreAlias, true))
        << archive.ErrorMessage().toStdString();
}

} // namespace

// Takes one archive through the whole round: packed from a tree and a stream, listed by the other
// programs, unpacked by unzip and by our reader, and each unpacked tree compared with the source.
TEST(ZipWriter, ArchivesAreAcceptedByOtherReadersAndOurs)
{
    TempFolder folder;
    const QString src = makeSourceTree(folder);
    const QString zipPath = folder.file(u"out.zip"_s);
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath)) << archive.ErrorMessage().toStdString();
        addTree(archive, src);
        StringReader streamed("streamed bytes");
        // 14 is the exact length of "streamed bytes"; a source that ends before its stated length
        // is an error. The null stream with length 0 and the empty header mean a plain item
        // without a resource fork.
        EXPECT_GE(archive.AddItemByStreams(&streamed, 14, nullptr, 0, {}, u"streamed.txt"_s, nullptr, {}), 1);
        EXPECT_TRUE(archive.SetComment("made by the tests"));
        // Nothing is there until the archive is complete.
        EXPECT_FALSE(QFileInfo::exists(zipPath));
        ASSERT_TRUE(archive.Close()) << archive.ErrorMessage().toStdString();
    }
    // The streamed item has no file behind it to take permissions from, so its row is expected
    // with mode 0.
    QStringList expected = expectedMembers(folder);
    expected << member(u"streamed.txt"_s, 0, "streamed bytes");
    QStringList members = checkWithOtherReaders(zipPath);
    expected.sort();
    members.sort();
    EXPECT_EQ(members, expected);
    QByteArray output;
    run(u"zipinfo"_s, { zipPath }, QDir::tempPath(), &output);
    EXPECT_TRUE(output.contains("lrwxrwxrwx")) << output.toStdString();
    // The bits of run.sh, set to 0755 by makeSourceTree. The two checks after it look for
    // zipinfo's words for a deflated and a stored member, so both methods must occur in this
    // archive.
    EXPECT_TRUE(output.contains("-rwxr-xr-x")) << output.toStdString();
    EXPECT_TRUE(output.contains("defN")) << output.toStdString();
    EXPECT_TRUE(output.contains("stor")) << output.toStdString();
    const QByteArray python = runPython(zipPath);
    EXPECT_TRUE(python.contains("comment made by the tests"));
    EXPECT_TRUE(python.contains("src/Grüße.txt\t2048\t")) << python.toStdString(); // the UTF-8 flag

    // Unzip's tree and ours are the source tree.
    const QString theirs = folder.makeFolder(u"unzipped"_s);
    // This is an ASSERT because the listing compared next means nothing if unzip did not finish.
    ASSERT_EQ(run(u"unzip"_s, { u"-q"_s, zipPath, u"-d"_s, theirs }, QDir::tempPath(), &output), 0);
    EXPECT_EQ(listing(theirs + u"/src"_s), listing(src));
    ZipArchive reader;
    ASSERT_TRUE(open(reader, zipPath));
    EXPECT_EQ(reader.Comment(), "made by the tests");
    // Data that does not compress is stored, like Info-ZIP's zip does; the rest is deflated.
    EXPECT_EQ(reader.Entry(reader.EntryIdxByRawPath(u"src/random.bin"_s, 1))->CompressionMethod(), 0);
    // Method 8 is deflate and method 0, checked above for the random bytes, is stored.
    EXPECT_EQ(reader.Entry(reader.EntryIdxByRawPath(u"src/text.txt"_s, 1))->CompressionMethod(), 8);
    const QString ours = folder.makeFolder(u"ours"_s);
    // extractAll is compared with the empty text, so when it fails the test output shows what it
    // returned.
    EXPECT_EQ(extractAll(reader, ours), QString());
    EXPECT_EQ(listing(ours + u"/src"_s), listing(src));
    EXPECT_EQ(folder.read(u"ours/streamed.txt"_s), "streamed bytes");
}

// Written in one pass to a pipe: every entry says its sizes follow (flag bit 3) and a data
// descriptor follows each one.
TEST(ZipWriter, SequentialOutputThroughAPipe)
{
    TempFolder folder;
    const QString src = makeSourceTree(folder);
    QProcess python;
    // The "-" argument makes the script read the archive from its standard input up to the end of
    // the stream.
    python.start(u"python3"_s, { u"-c"_s, QString::fromLatin1(kPythonReader), u"-"_s });
    ASSERT_TRUE(python.waitForStarted(10000));
    QByteArray sent;
    auto stream = std::make_shared<ZipSeqOutputStream>();
    // Keeps a copy of what goes down the pipe, so the same bytes can be written to a file later,
    // and reports an error if the process takes fewer bytes than it was given.
    stream->onWrite = [&](const QByteArray &bytes, bool &error) {
        sent += bytes;
        error = python.write(bytes) != bytes.size();
    };
    bool closed = false;
    stream->onClose = [&] { closed = true; };
    {
        ZipArchive archive;
        ASSERT_TRUE(archive.OpenForSequentialWriting(stream, std::nullopt));
        // Opening an archive that is already open is refused, and the refusal does no harm to the
        // first opening: the tree is added to it right after.
        EXPECT_FALSE(archive.OpenForSequentialWriting(stream, std::nullopt));
        EXPECT_EQ(archive.ErrorMessage(), u"Unexpected error (exception)"_s);
        addTree(archive, src);
        StringReader streamed("streamed bytes");
        EXPECT_GE(archive.AddItemByStreams(&streamed, 14, nullptr, 0, {}, u"streamed.txt"_s, nullptr, {}), 1);
        // A mark is set first, so Rollback is refused for the kind of output and not for want of a
        // mark. Neither refusal damages the archive, as Close still succeeds.
        archive.Mark();
        EXPECT_FALSE(archive.Rollback()); // what was sent cannot be taken back
        EXPECT_FALSE(archive.Compact());
        ASSERT_TRUE(archive.Close()) << archive.ErrorMessage().toStdString();
    }
    EXPECT_TRUE(closed);
    // The stream's own count has to agree with the bytes that arrived at the callback, because the
    // offsets in the central directory depend on where each item began.
    EXPECT_EQ(stream->SeqStreamLength(), uint64_t(sent.size()));
    // The script reads until end of input, so without closing the channel it would never finish
    // and the wait below would run into its limit.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QByteArray output = python.readAll();
    EXPECT_TRUE(output.startsWith("testzip None"))
        << output.toStdString() << python.readAllStandardError().toStdString();
    for (const QString &line : QString::fromUtf8(output).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 4) {
            // The flags are printed in decimal, and 8 is 1 << 3. The check runs over each member
            // row, folders and empty files included.
            EXPECT_TRUE(fields[1].toInt() & 8) << line.toStdString();
        }
    }
    QStringList expected = expectedMembers(folder);
    expected << member(u"streamed.txt"_s, 0, "streamed bytes");
    QStringList members = pythonMembers(output);
    expected.sort();
    members.sort();
    EXPECT_EQ(members, expected);
    // The same bytes as a file, for the other readers and ours.
    const QString zipPath = folder.write(u"seq.zip"_s, sent);
    // Python's rows were already compared in full above, so here the number of members is enough,
    // along with the checks of the other programs inside the helper.
    EXPECT_EQ(checkWithOtherReaders(zipPath).size(), expected.size());
    ZipArchive reader;
    ASSERT_TRUE(open(reader, zipPath));
    const QString ours = folder.makeFolder(u"ours"_s);
    EXPECT_EQ(extractAll(reader, ours), QString());
    EXPECT_EQ(listing(ours + u"/src"_s), listing(src));
}

// The length of a sequential stream is the count of bytes that were passed on without an error.
// Positions, reading back and the like make no sense for it and throw.
TEST(ZipWriter, SequentialStreamCountsAndRefusesMoving)
{
    ZipSeqOutputStream stream;
    QByteArray got;
    // The callback simulates a failure for a write of exactly 3 bytes, so the test can choose
    // which write fails by its length alone.
    stream.onWrite = [&](const QByteArray &bytes, bool &error) {
        got += bytes;
        error = bytes.size() == 3;
    };
    stream.WriteUInt32(0x04034B50);
    stream.WriteUInt16(0x0014);
    // Both numbers go out low byte first: 0x04034B50 as 50 4B 03 04 and 0x0014 as 14 00. The
    // explicit length of 6 keeps the final zero byte in the expected array.
    EXPECT_EQ(got, QByteArray("\x50\x4B\x03\x04\x14\x00", 6));
    stream.Write(QByteArray(100, 'x'));
    // 4 + 2 + 100 bytes. The failing "abc" below leaves the count at 106, and "abcd" after it
    // raises it to 110, so an error does not stop later writes from being passed on and counted.
    EXPECT_EQ(stream.SeqStreamLength(), 106u);
    EXPECT_FALSE(stream.SeqStreamHadError());
    stream.Write("abc");
    EXPECT_EQ(stream.SeqStreamLength(), 106u);
    EXPECT_TRUE(stream.SeqStreamHadError());
    stream.Write("abcd");
    EXPECT_EQ(stream.SeqStreamLength(), 110u);
    EXPECT_THROW(stream.SetPosition(0), RuntimeException);
    EXPECT_THROW(stream.Read(4), RuntimeException);
    // Setting the length to what has already been sent changes nothing, and is accepted.
    EXPECT_TRUE(stream.SetLength(110));
}

// Each item's sizes and the archive's offsets and count fit their 32- and 16-bit fields, or
// the item is refused before a byte of it is written.
TEST(ZipWriter, FormatLimitsAreRefusedBeforeWriting)
{
    // A source that would deliver bytes without end and remembers whether it was opened, so the
    // test can tell a refusal made from the stated length from one made while copying.
    class Endless : public SeqDataInputStream
    {
    public:
        void ClearError() override { }
        void Close() override { }
        bool EndOfFile() const override { return false; }
        void GetErrorDescription(int &code, QString &text) const override { code = 0, text.clear(); }
        bool HadError() const override { return false; }
        bool Open() override { return opened = true; }
        QByteArray Read(int32_t count) override { return QByteArray(count, 'e'); }
        bool Skip(uint64_t) override { return true; }
        bool opened = false;
    };
    TempFolder folder;
    const QString zipPath = folder.file(u"big.zip"_s);
    ZipArchive archive;
    ASSERT_TRUE(openForWriting(archive, zipPath));
    Endless endless;
    StringReader small("x");
    EXPECT_GE(archive.AddItemByStreams(&small, 1, nullptr, 0, {}, u"first.txt"_s, nullptr, {}), 1);
    // 5 GiB is 5368709120 bytes, beyond the 4294967296 that a 32-bit field can count. The cast
    // comes before the shift because 5 << 30 does not fit an int.
    EXPECT_EQ(archive.AddItemByStreams(&endless, int64_t(5) << 30, nullptr, 0, {}, u"huge.bin"_s, nullptr, {}), -2);
    EXPECT_EQ(archive.ErrorMessage(),
              u"The item would make the archive larger than the 4 GiB a Zip archive can hold"_s);
    // The source was not touched and the count below is still 1, so the refusal happened before
    // any work on the item.
    EXPECT_FALSE(endless.opened);
    EXPECT_EQ(archive.EntryCount(), 1);
    // The names that must not get in: one that climbs at once, one that climbs after a step down
    // ("a/../../b" goes to a, back to the root, then above it), one with two leading slashes and
    // one with a backslash.
    for (const QString &name : { u"../up.txt"_s, u"a/../../b"_s, u"//abs"_s, u"back\\slash"_s }) {
        StringReader data("x");
        EXPECT_EQ(archive.AddItemByStreams(&data, 1, nullptr, 0, {}, name, nullptr, {}), -50) << name.toStdString();
    }
    ASSERT_TRUE(archive.Close());
    // The single member shows that the five refused items left neither an entry nor stray bytes
    // that would upset another reader.
    EXPECT_EQ(checkWithOtherReaders(zipPath), QStringList { member(u"first.txt"_s, 0, "x") });
}

// The count of entries is a 16-bit field, so 65535 is the last number it can hold, and the entry
// after that must be refused.
TEST(ZipWriter, TheEntryCountLimitIsRefused)
{
    TempFolder folder;
    ZipArchive archive;
    ASSERT_TRUE(openForWriting(archive, folder.file(u"many.zip"_s)));
    int result = 1;
    // Adds f0 to f65534. The loop ends at the first failure, so result then holds that failure and
    // not the answer to a later call. A null source with length 0 makes an empty entry.
    for (int i = 0; i < 65535 && result >= 1; ++i)
        result = archive.AddItemByStreams(nullptr, 0, nullptr, 0, {}, u"f"_s + QString::number(i), nullptr, {});
    ASSERT_GE(result, 1);
    EXPECT_EQ(archive.AddItemByStreams(nullptr, 0, nullptr, 0, {}, u"one.more"_s, nullptr, {}), -2);
    EXPECT_EQ(archive.ErrorMessage(), u"The archive already holds 65,535 entries, the most a Zip archive can hold"_s);
    ASSERT_TRUE(archive.Close());
    ZipArchive reader;
    ASSERT_TRUE(open(reader, folder.file(u"many.zip"_s)));
    // The full archive must still close and open again with its count intact, so the refused entry
    // has done no damage.
    EXPECT_EQ(reader.EntryCount(), 65535);
}

// A link's target is stored whole, however long.
TEST(ZipWriter, LongLinkTargetsAreStoredWhole)
{
    TempFolder folder;
    const QString src = folder.makeFolder(u"src"_s);
    // 1500 times "d/" and "end" make 3003 bytes. The target does not exist, which does not matter,
    // because the link is stored as text and not followed.
    const QByteArray target = QByteArray("d/").repeated(1500) + "end";
    ::symlink(target.constData(), QFile::encodeName(src + u"/long"_s).constData());
    const QString zipPath = folder.file(u"link.zip"_s);
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        EXPECT_GE(archive.AddItemToRoot(FolderItem(src + u"/long"_s), 0, true), 1)
            << archive.ErrorMessage().toStdString();
        ASSERT_TRUE(archive.Close());
    }
    // 0120777 is the type bits of a symbolic link with all permissions, and the hash covers the
    // whole target, so a shortened one would not match.
    EXPECT_EQ(checkWithOtherReaders(zipPath), QStringList { member(u"long"_s, 0120777, target) });
}

// The sizes are those of the data before compression, which a caller can add up before any packing
// starts. They depend on the mode that is also passed when the item is added.
TEST(ZipWriter, CountingTellsTheSizesBeforeCompression)
{
    TempFolder folder;
    folder.write(u"f/three"_s, "abc");
    folder.write(u"f/five"_s, "abcde");
    folder.write(u"f/sub/seven"_s, "abcdefg");
    folder.write(u"one"_s, "1");
    ZipArchive archive; // counting needs no open archive
    const FolderItem f(folder.file(u"f"_s));
    // 3 + 5 + 7 bytes, the last from the subfolder, so the count goes down the whole tree and adds
    // nothing for the folders themselves.
    EXPECT_EQ(archive.CalcFolderSize(f, 0, ZipArchive::MacAliasHandling::StoreAlias, true), 15);
    EXPECT_EQ(archive.CalcFolderSize(FolderItem(folder.makeFolder(u"empty"_s)), 0,
                                     ZipArchive::MacAliasHandling::StoreAlias, true),
              0);
    const FolderItem one(folder.file(u"one"_s));
    EXPECT_EQ(archive.CalcItemSize(one, 0), 1);
    EXPECT_EQ(archive.CalcItemSize(one, 1), 1);
    // In mode 2 the item is always wrapped as MacBinary: a 128-byte header and one byte of data
    // filled up to 128, together 256. Mode 1 leaves this plain file at 1 byte, while the file with
    // Finder data and a resource fork in AMacFileRoundTrips gets 512.
    EXPECT_EQ(archive.CalcItemSize(one, 2), 256);
    EXPECT_EQ(archive.CalcItemSize(f, 0), 0);
    // A folder has no data, so in mode 2 just the 128-byte header remains.
    EXPECT_EQ(archive.CalcItemSize(f, 2), 128);
    // An archive that was never opened gives the same answer as one opened for reading only: 0,
    // and the read-only message.
    EXPECT_EQ(archive.AddItemToRoot(one, 0, true), 0);
    EXPECT_EQ(archive.ErrorMessage(), u"Archive was opened read-only"_s);
}

namespace {

// a.txt, b.bin (incompressible, the one removed), c.txt, made by Info-ZIP's zip.
QString zipOfThree(const TempFolder &folder, const QString &name)
{
    // The sources stay behind in the folder "three" beside the archive, which matters to a test
    // that lists the whole temporary folder.
    folder.write(u"three/a.txt"_s, QByteArray("alpha ").repeated(100));
    folder.write(u"three/b.bin"_s, randomBytes(30000, 3));
    folder.write(u"three/c.txt"_s, QByteArray("gamma ").repeated(100));
    const QString zipPath = folder.file(name);
    // The order of the arguments fixes the entry numbers the tests use: a.txt is 1, b.bin is 2,
    // c.txt is 3. Running inside "three" keeps the folder out of the names, and -X leaves out
    // extra file attributes.
    EXPECT_EQ(run(u"zip"_s, { u"-q"_s, u"-X"_s, zipPath, u"a.txt"_s, u"b.bin"_s, u"c.txt"_s }, folder.file(u"three"_s)),
              0);
    return zipPath;
}

} // namespace

// Removing an entry renumbers those after it; Compact then moves the remaining data down over the
// gap.
TEST(ZipEditing, RemoveAndCompactShrinkTheArchive)
{
    TempFolder folder;
    const QString zipPath = zipOfThree(folder, u"three.zip"_s);
    const qint64 before = QFileInfo(zipPath).size();
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        // Offset 42 of a central header holds the position of the entry's local header. Entry 2 is
        // b.bin here; after the removal it is c.txt, which must have moved to exactly this
        // position.
        const uint32_t removedAt = ZipBytes::le32(archive.Entry(2)->z_Header(), 42);
        ASSERT_TRUE(archive.RemoveEntry(2));
        ASSERT_TRUE(archive.Compact()) << archive.ErrorMessage().toStdString();
        EXPECT_EQ(ZipBytes::le32(archive.Entry(2)->z_Header(), 42), removedAt);
        ASSERT_TRUE(archive.Close()) << archive.ErrorMessage().toStdString();
    }
    // The file loses the 30000 data bytes, stored as they are because they do not compress, and
    // the local and central headers of b.bin on top, hence less and not equal.
    EXPECT_LT(QFileInfo(zipPath).size(), before - 30000);
    EXPECT_EQ(checkWithOtherReaders(zipPath),
              (QStringList { member(u"a.txt"_s, 0100644, QByteArray("alpha ").repeated(100)),
                             member(u"c.txt"_s, 0100644, QByteArray("gamma ").repeated(100)) }));
}

// Entries written with data descriptors lose them when compacted; the local headers then carry
// the sizes.
TEST(ZipEditing, CompactTurnsDescriptorsIntoLocalSizes)
{
    TempFolder folder;
    ZipBuilder builder;
    // The flag is set on the entry that add returns, before the next add is made, so no reference
    // is kept while the builder grows.
    builder.add("one.txt", QByteArray(5000, '1'), true).dataDescriptor = true;
    builder.add("two.txt", "two").dataDescriptor = true;
    const QString zipPath = builder.write(folder.file(u"desc.zip"_s));
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        ASSERT_TRUE(archive.Compact());
        // With nothing between the entries, the second begins after the first one's fixed 30-byte
        // header, its 7-byte name "one.txt" and its compressed data, whose length is at offset 20
        // of the central header. A descriptor left in place would push it further.
        EXPECT_EQ(ZipBytes::le32(archive.Entry(2)->z_Header(), 42),
                  ZipBytes::le32(archive.Entry(1)->z_Header(), 42) + 30 + 7 +
                      ZipBytes::le32(archive.Entry(1)->z_Header(), 20));
        ASSERT_TRUE(archive.Close());
    }
    const QByteArray bytes = folder.read(u"desc.zip"_s);
    // The flags are the two bytes at offset 6 of the local header; reading four does no harm,
    // since only bit 3 is looked at. Offset 22 below is the uncompressed size, which is zero there
    // while a descriptor carries it.
    EXPECT_EQ(ZipBytes::le32(bytes, 6) & 8, 0u);
    EXPECT_EQ(ZipBytes::le32(bytes, 22), 5000u);
    EXPECT_EQ(
        checkWithOtherReaders(zipPath),
        (QStringList { member(u"one.txt"_s, 0100644, QByteArray(5000, '1')), member(u"two.txt"_s, 0100644, "two") }));
}

// A compaction that stops half-way (a damaged local header) leaves the file as it was.
TEST(ZipEditing, AFailedCompactLeavesTheFileAsItWas)
{
    TempFolder folder;
    const QString zipPath = zipOfThree(folder, u"three.zip"_s);
    QByteArray bytes = folder.read(u"three.zip"_s);
    ZipArchive probe;
    ASSERT_TRUE(open(probe, zipPath));
    // Taken from a separate reader, which is closed before the file is overwritten below.
    const uint32_t thirdAt = ZipBytes::le32(probe.Entry(3)->z_Header(), 42);
    probe.Close();
    // Offset 14 of a local header is the first byte of its CRC. Inverting all eight bits is
    // certain to change it, whatever it was.
    bytes[thirdAt + 14] = char(bytes[thirdAt + 14] ^ 0xFF); // the local CRC no longer matches
    folder.write(u"three.zip"_s, bytes);
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        // The order of events is the point: b.bin has already been moved when the check of c.txt
        // fails, so the failure comes in the middle of the work and not before it.
        ASSERT_TRUE(archive.RemoveEntry(1)); // b.bin must move, then c.txt fails
        EXPECT_FALSE(archive.Compact());
        EXPECT_EQ(archive.ErrorMessage(), u"File Headers mismatch (archive appears to be severely corrupted)"_s);
        // After a failed write, Close must not put the half-changed copy in place of the archive.
        // It reports that with a message of its own, which replaces the one from Compact.
        EXPECT_FALSE(archive.Close());
        EXPECT_EQ(archive.ErrorMessage(), u"A write into the archive failed, so the archive file was left as it was"_s);
    }
    EXPECT_EQ(folder.read(u"three.zip"_s), bytes);
    // Hidden files are listed too, and the filter keeps names that merely contain "three.zip", so
    // a leftover whose name is built on the archive's would show up.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(u"three.zip"_s),
              QStringList { u"three.zip"_s }); // no working copy left behind
}

// Rollback drops the entries added since the mark and lets the next item be written where they
// began. The mark survives a rollback but not a change to the entries before it.
TEST(ZipEditing, MarkAndRollbackGiveTheSpaceBack)
{
    TempFolder folder;
    const QString zipPath = folder.file(u"marked.zip"_s);
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        StringReader x("kept");
        ASSERT_EQ(archive.AddItemByStreams(&x, 4, nullptr, 0, {}, u"x.txt"_s, nullptr, {}), 1);
        archive.Mark();
        StringReader y(randomBytes(50000, 1));
        StringReader z("dropped");
        ASSERT_EQ(archive.AddItemByStreams(&y, 50000, nullptr, 0, {}, u"y.bin"_s, nullptr, {}), 2);
        // Remembered before the rollback, because entry 2 is a different one afterwards: w.txt
        // must take over this position.
        const uint32_t yAt = ZipBytes::le32(archive.Entry(2)->z_Header(), 42);
        ASSERT_EQ(archive.AddItemByStreams(&z, 7, nullptr, 0, {}, u"z.txt"_s, nullptr, {}), 3);
        EXPECT_TRUE(archive.Rollback());
        EXPECT_EQ(archive.EntryCount(), 1);
        EXPECT_TRUE(archive.Rollback()); // the mark stays
        StringReader w("after");
        ASSERT_EQ(archive.AddItemByStreams(&w, 5, nullptr, 0, {}, u"w.txt"_s, nullptr, {}), 2);
        EXPECT_EQ(ZipBytes::le32(archive.Entry(2)->z_Header(), 42), yAt);
        // Removes x.txt, which was there before the mark. Without this entry the marked state can
        // no longer be restored.
        ASSERT_TRUE(archive.RemoveEntry(1));
        EXPECT_FALSE(archive.Rollback()); // removing cleared the mark
        ASSERT_TRUE(archive.Close());
    }
    // y.bin alone would have taken 50000 bytes, so a file below 1000 shows that its space was
    // really given back and not just its entry dropped.
    EXPECT_LT(QFileInfo(zipPath).size(), 1000);
    EXPECT_EQ(checkWithOtherReaders(zipPath), QStringList { member(u"w.txt"_s, 0, "after") });
}

// The first half asks a read-only archive for each kind of change and expects a refusal and an
// untouched file. The second swaps one entry for another in a writable one.
TEST(ZipEditing, ReplaceAndReadOnlyRefusals)
{
    TempFolder folder;
    const QString zipPath = zipOfThree(folder, u"three.zip"_s);
    const QByteArray original = folder.read(u"three.zip"_s);
    {
        ZipArchive readOnly;
        ASSERT_TRUE(open(readOnly, zipPath));
        EXPECT_FALSE(readOnly.RemoveEntry(1));
        EXPECT_EQ(readOnly.ErrorMessage(), u"Archive was opened read-only"_s);
        EXPECT_EQ(readOnly.ReplaceEntry(1, readOnly.Entry(2)), nullptr);
        EXPECT_FALSE(readOnly.SetComment("x"));
        EXPECT_FALSE(readOnly.Compact());
        EXPECT_FALSE(readOnly.Flush());
        // Closing succeeds in spite of the refusals before it, since none of them left anything to
        // be written.
        EXPECT_TRUE(readOnly.Close());
    }
    EXPECT_EQ(folder.read(u"three.zip"_s), original);
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        const auto third = archive.Entry(3);
        // Returns the entry that was pushed out, here a.txt. Entry 3 is now in the list twice, at
        // 1 and at 3, so the last one is removed before closing to keep c.txt from being listed
        // twice.
        const auto old = archive.ReplaceEntry(1, third);
        EXPECT_EQ(old->RawPath(), u"a.txt"_s);
        EXPECT_EQ(archive.Entry(1), third);
        ASSERT_TRUE(archive.RemoveEntry(3));
        ASSERT_TRUE(archive.Close());
    }
    // The list is not sorted first, so it also proves the new order: c.txt took the place of a.txt
    // and stands before b.bin.
    EXPECT_EQ(checkWithOtherReaders(zipPath),
              (QStringList { member(u"c.txt"_s, 0100644, QByteArray("gamma ").repeated(100)),
                             member(u"b.bin"_s, 0100644, randomBytes(30000, 3)) }));
}

// The tree is a view with folders as nodes, built from the flat list of entry names.
TEST(ZipTree, BuiltFromAnArchiveMadeByZip)
{
    TempFolder folder;
    folder.write(u"site/index.html"_s, "<html>");
    folder.write(u"site/Docs/a.txt"_s, "aaaa");
    folder.write(u"site/Docs/deep/b.txt"_s, "bb");
    const QString zipPath = folder.file(u"site.zip"_s);
    ASSERT_EQ(run(u"zip"_s, { u"-q"_s, u"-r"_s, zipPath, u"site"_s }, folder.path()), 0);
    ZipArchive archive;
    ASSERT_TRUE(open(archive, zipPath));
    // The view is kept and handed out again until a rebuild is asked for with true. Holding on to
    // root keeps the old view alive, so the new one cannot happen to get the same address.
    const auto root = archive.Tree(false);
    EXPECT_EQ(archive.Tree(false), root);
    EXPECT_NE(archive.Tree(true), root);
    const auto tree = archive.Tree(false);
    // Lookup ignores case, while the names stay as stored: "SITE" and "docs" find the nodes that
    // call themselves "site" and "Docs" below.
    ZipFolderItem *docs = tree->Child(u"SITE"_s) ? tree->Child(u"site"_s)->Child(u"docs"_s) : nullptr;
    ASSERT_NE(docs, nullptr);
    EXPECT_TRUE(docs->Directory());
    EXPECT_EQ(docs->RawPath(), u"site/Docs"_s);
    EXPECT_EQ(docs->Path(), (QStringList { u"site"_s, u"Docs"_s }));
    EXPECT_EQ(docs->Parent()->Name(), u"site"_s);
    // 4 bytes in a.txt and 2 in deep/b.txt. For site the 6 bytes of index.html come on top, which
    // makes the 12 below.
    EXPECT_EQ(docs->TotalItemLength(), 6);
    EXPECT_EQ(tree->TotalItemCount(), 7); // root, site, index.html, Docs, a.txt, deep, b.txt
    EXPECT_EQ(tree->Child(u"site"_s)->TotalItemLength(), 12);
    ZipFolderItem *b = docs->Child(u"deep"_s)->Child(u"b.txt"_s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Length(), 2);
    EXPECT_TRUE(b->ModificationDate().isValid());
    QByteArray data;
    EXPECT_TRUE(b->ExtractFileAsString(data));
    EXPECT_EQ(data, "bb");
    EXPECT_FALSE(docs->ExtractFileAsString(data));
    // Children are numbered from 0 to Count() - 1, unlike the entries of an archive, which start
    // at 1. Outside that range the answer is a null pointer.
    EXPECT_EQ(docs->Item(-1), nullptr);
    EXPECT_EQ(docs->Item(docs->Count()), nullptr);
    // The child does not exist, so the text is left on the folder that was asked. When a child is
    // found but cannot be removed, the text is on the child instead, as
    // ANodeThatOutlivesItsArchiveFindsItGone shows.
    EXPECT_FALSE(docs->DeleteChild(u"missing"_s));
    EXPECT_EQ(docs->LastErrorMessage(), u"item not found: missing"_s);
}

// A folder stored below a node comes back the same, and a branch removed leaves the archive.
TEST(ZipTree, StoreExtractAndRemoveABranch)
{
    TempFolder folder;
    const QString src = makeSourceTree(folder);
    const QString zipPath = folder.file(u"tree.zip"_s);
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        const auto root = archive.Tree(false);
        // The node returned belongs to the view that root holds, so it is used only while root is
        // alive.
        ZipFolderItem *stored = root->StoreFolderItem(FolderItem(src), true, 0, 0);
        ASSERT_NE(stored, nullptr) << root->LastErrorMessage().toStdString();
        ASSERT_NE(root->StoreStringAsFile("hello", u"notes/hello.txt"_s, {}), nullptr);
        // A name given here is one name, not a path: the slash in "notes/hello.txt" becomes a
        // dash, and the file lies directly below the root.
        EXPECT_TRUE(root->HasChild(u"notes-hello.txt"_s));
        ASSERT_NE(root->CreateEmptyFolder(u"empty"_s), nullptr);
        const QString out = folder.file(u"out/src"_s);
        // Extraction reads back from the archive while it is still open for writing, before
        // anything has been put in its final place.
        ASSERT_TRUE(stored->ExtractInto(FolderItem(out))) << branchErrors(*stored).toStdString();
        QByteArray diff;
        // With --no-dereference the links are compared by their targets. Otherwise diff would
        // follow them and a link unpacked as a plain copy would pass.
        EXPECT_EQ(run(u"diff"_s, { u"-r"_s, u"--no-dereference"_s, src, out }, folder.path(), &diff), 0)
            << diff.toStdString();
        EXPECT_EQ(listing(out), listing(src));
        const int before = archive.EntryCount();
        ASSERT_TRUE(stored->DeleteChild(u"sub"_s));
        // Three entries go at once: sub/, sub/deeper/ and the note inside it.
        EXPECT_EQ(archive.EntryCount(), before - 3);
        EXPECT_FALSE(stored->HasChild(u"sub"_s));
        // Storing under an existing name replaces it.
        ASSERT_NE(root->StoreStringAsFile("again", u"notes-hello.txt"_s, {}), nullptr);
        // src, notes-hello.txt and empty. The second store took the place of the first, so the
        // count has not grown to 4.
        EXPECT_EQ(root->Count(), 3);
        ASSERT_TRUE(archive.Close());
    }
    QByteArray names;
    ASSERT_EQ(run(u"unzip"_s, { u"-Z1"_s, zipPath }, folder.path(), &names), 0);
    EXPECT_FALSE(names.contains("src/sub/")) << names.toStdString();
    EXPECT_TRUE(names.contains("src/run.sh")) << names.toStdString();
    EXPECT_FALSE(checkWithOtherReaders(zipPath).isEmpty());
    // The hash of the new content must be among the rows, which shows that the replacement reached
    // the file and not just the view.
    EXPECT_TRUE(runPython(zipPath).contains(sha("again").toLatin1()));
}

// Cases of the MacBinary header maker; every header it makes is one our reader takes as MacBinary III.
TEST(ZipMacBinaryHeader, MakerCases)
{
    const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6));
    // One header to make and what to expect of it; dates says whether valid times are passed or
    // invalid ones, which must be written as zero.
    struct Case
    {
        const char *what;
        uint64_t dataLength;
        int32_t rsrcLength;
        QString name;
        bool dates;
    };
    const Case cases[] = {
        { "plain", 200, 10, u"file.txt"_s, true },
        { "long name cut to 63 bytes", 1, 0, QString(80, u'n'), false },
        { "4 GiB data fork keeps its low 32 bits", (uint64_t(1) << 32) + 5, 0, u"big"_s, true },
    };
    ZipArchive archive;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No archive is opened first, since the header is made from the arguments alone.
        const QByteArray h = archive.MakeMacBinaryHeader(c.dataLength, c.rsrcLength, c.name, "TYPE", "CRTR",
                                                         c.dates ? when : QDateTime(), c.dates ? when : QDateTime());
        ASSERT_EQ(h.size(), 128);
        // The name is cut by bytes after the conversion to UTF-8, so 80 letters n leave 63, the
        // number also kept in the length byte at offset 1.
        const QByteArray name = c.name.toUtf8().left(63);
        EXPECT_EQ(ZipBytes::u8(h, 1), name.size());
        EXPECT_EQ(h.mid(2, name.size()), name);
        EXPECT_EQ(h.mid(65, 8), "TYPECRTR");
        for (int at : { 0, 73, 81, 82, 101, 106, 126, 127 })
            EXPECT_EQ(ZipBytes::u8(h, at), 0) << at;
        // The field has 32 bits, so (1 << 32) + 5 must come out as 5. The cast cuts the expected
        // value the same way.
        EXPECT_EQ(ZipBytes::be32(h, 83), uint32_t(c.dataLength));
        EXPECT_EQ(ZipBytes::be32(h, 87), uint32_t(c.rsrcLength));
        EXPECT_EQ(ZipBytes::be32(h, 91) != 0, c.dates);
        EXPECT_EQ(ZipBytes::be32(h, 95) != 0, c.dates);
        EXPECT_EQ(h.mid(102, 4), "mBIN");
        EXPECT_EQ(ZipBytes::u8(h, 122), 130);
        EXPECT_EQ(ZipBytes::u8(h, 123), 129);
        // The checksum covers the 124 bytes before it, so it has to be computed after the other
        // fields up to there are filled in.
        EXPECT_EQ(ZipBytes::be16(h, 124), ZipEntryBase::z_CRC(h, 124));
    }
    // A header without a name is not made at all; an empty name throws.
    EXPECT_THROW(archive.MakeMacBinaryHeader(1, 0, QString(), "TYPE", "CRTR", {}, {}), RuntimeException);
    // The conversion wraps around at 2 to the power of 32: 4294967296 becomes 0 and 2147483648
    // becomes the smallest 32-bit integer. That number is written as a subtraction because its
    // positive counterpart does not fit an int.
    EXPECT_EQ(ZipArchiveBase::z_dblToLong(4294967296.0), 0);
    EXPECT_EQ(ZipArchiveBase::z_dblToLong(2147483648.0), int32_t(-2147483647 - 1));
    EXPECT_EQ(ZipArchiveBase::z_dblToLong(-1.0), -1);

    // Stored as a MacBinary item, our reader finds the header again and unpacks the forks.
    TempFolder folder;
    const QString zipPath = folder.file(u"mac.zip"_s);
    const QByteArray h = archive.MakeMacBinaryHeader(200, 10, u"file.txt"_s, "TEXT", "ttxt", when, when);
    {
        ZipArchive writer;
        ASSERT_TRUE(openForWriting(writer, zipPath));
        StringReader data(QByteArray(200, 'd'));
        StringReader rsrc(QByteArray(10, 'r'));
        EXPECT_EQ(writer.AddItemByStreams(&data, 200, &rsrc, 10, h, u"file.txt"_s,
                                          writer.MakeZipExtraField("TEXT", "ttxt", u"file.txt"_s), when),
                  1);
        // Each part is filled up to a multiple of 128: the header is 128, 200 data bytes take 256,
        // and 10 resource bytes take 128, so the entry holds 512.
        EXPECT_EQ(writer.Entry(1)->Size(), 128u + 256 + 128);
        ASSERT_TRUE(writer.Close());
    }
    ZipArchive reader;
    ASSERT_TRUE(open(reader, zipPath));
    QByteArray found;
    ASSERT_TRUE(reader.Entry(1)->GetMacBinaryHeader(found));
    EXPECT_EQ(found, h);
    // Only the data fork comes back, without the header, the filling or the resource fork, though
    // the entry itself is 512 bytes long.
    EXPECT_EQ(reader.Entry(1)->Extract(true), QByteArray(200, 'd'));
    EXPECT_EQ(checkWithOtherReaders(zipPath).size(), 1);
}

TEST(ZipExtraField, MacFieldLayout)
{
    ZipArchive archive;
    // The field starts with its id and length, low byte first: id 0x2705, then 12 for "ZPIT", the
    // type and the creator of 4 bytes each. With the 4 leading bytes that makes 16. An empty name
    // selects this form.
    EXPECT_EQ(archive.MakeZipExtraField("TYPE", "CRTR", QString())->AsData(),
              QByteArray("\x05\x27\x0C\x00ZPITTYPECRTR", 16));
    // With a name the id is 0x2605 and the length 14, two more for a length byte and the letter a.
    // The literal is split after \x01 because a is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(archive.MakeZipExtraField("TYPE", "CRTR", u"a"_s)->AsData(),
              QByteArray("\x05\x26\x0E\x00ZPIT\x01"
                         "aTYPECRTR",
                         18));
    TempFolder folder;
    const FolderItem f(folder.makeFolder(u"folder"_s));
    // For a folder, an explicitly empty name gives no field at all, while leaving the name out
    // gives one.
    EXPECT_EQ(archive.MakeZipExtraField(f, QString()), nullptr);
    EXPECT_NE(archive.MakeZipExtraField(f), nullptr);
}

// A second name for an entry's data; compacting keeps both names on the one moved local header.
TEST(ZipEditing, FakeDuplicatesShareTheirDataThroughACompaction)
{
    TempFolder folder;
    const QString zipPath = zipOfThree(folder, u"three.zip"_s);
    ZipArchive archive;
    ASSERT_TRUE(openForWriting(archive, zipPath));
    const qint64 before = archive.ArchiveSize();
    ASSERT_EQ(archive.AddFakeDuplicate(archive.Entry(3).get(), u"copy.txt"_s, {}, nullptr), 4);
    EXPECT_EQ(archive.ArchiveSize(), before); // no data is written
    const QByteArray &copy = archive.Entry(4)->z_Header();
    // Offset 8 of a central header holds the flags. The copy has bit 3 set and, as the next line
    // checks, the same local header position as entry 3, so both names lead to one set of data.
    EXPECT_EQ(ZipBytes::le16(copy, 8) & 8, 8);
    EXPECT_EQ(ZipBytes::le32(copy, 42), ZipBytes::le32(archive.Entry(3)->z_Header(), 42));
    ASSERT_TRUE(archive.RemoveEntry(1));
    ASSERT_TRUE(archive.Compact()) << archive.ErrorMessage().toStdString();
    // After removing entry 1 the original is entry 2 and the copy entry 3. Both offsets must have
    // been changed by the move; if only one were, the other name would point into unrelated bytes.
    EXPECT_EQ(ZipBytes::le32(archive.Entry(3)->z_Header(), 42), ZipBytes::le32(archive.Entry(2)->z_Header(), 42));
    EXPECT_EQ(archive.Entry(2)->Extract(false), QByteArray("gamma ").repeated(100));
    // The duplicate's data belongs to another name: our reader does not unpack it twice.
    EXPECT_TRUE(archive.Entry(3)->Extract(false).isNull());
    ASSERT_TRUE(archive.Close());
}

// A read-only archive is never written, even when an entry's text changed in memory.
TEST(ZipEditing, ClosingAReadOnlyArchiveWritesNothing)
{
    TempFolder folder;
    const QString zipPath = zipOfThree(folder, u"three.zip"_s);
    const QByteArray original = folder.read(u"three.zip"_s);
    ZipArchive archive;
    ASSERT_TRUE(open(archive, zipPath));
    // Changing an entry is possible here, because it touches only the object in memory. What
    // counts is that Close neither writes it nor reports an error.
    archive.Entry(1)->SetComment(u"changed"_s);
    EXPECT_TRUE(archive.Close());
    EXPECT_EQ(folder.read(u"three.zip"_s), original);
}

TEST(ZipWriter, DatesBecomeDosWords)
{
    // The time word is hours * 2048 + minutes * 32 + seconds / 2, the date word is day + month *
    // 32 + (year - 1980) * 512. So 2026-12-17 23:59:59 gives 49021 and 23953, and 1975 is written
    // with year 0 because the field has no room for less. An invalid time gives two zeros.
    struct Case
    {
        QDateTime when;
        uint16_t time;
        uint16_t date;
    };
    const Case cases[] = {
        { QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)), 0, 33 }, // seconds are halved, rounding down
        { QDateTime(QDate(1975, 6, 15), QTime(10, 0, 0)), 10 * 2048, 15 + 6 * 32 }, // before 1980: year 0
        { QDateTime(QDate(2026, 12, 17), QTime(23, 59, 59)), 23 * 2048 + 59 * 32 + 29, 17 + 12 * 32 + 46 * 512 },
        { QDateTime(), 0, 0 },
    };
    TempFolder folder;
    ZipArchive archive;
    ASSERT_TRUE(openForWriting(archive, folder.file(u"dates.zip"_s)));
    for (const Case &c : cases) {
        StringReader data("x");
        // The current number of entries goes into the name, so each case gets a name of its own.
        const int index = archive.AddItemByStreams(&data, 1, nullptr, 0, {},
                                                   u"f"_s + QString::number(archive.EntryCount()), nullptr, c.when);
        ASSERT_GE(index, 1);
        // Offsets 12 and 14 of the central header are the time and date words.
        EXPECT_EQ(ZipBytes::le16(archive.Entry(index)->z_Header(), 12), c.time) << c.when.toString().toStdString();
        EXPECT_EQ(ZipBytes::le16(archive.Entry(index)->z_Header(), 14), c.date) << c.when.toString().toStdString();
    }
    EXPECT_TRUE(archive.Close());
}

// A monitor that stops the first item: nothing of it is read, the entry is not added, and the next
// item takes its place.
TEST(ZipWriter, AnAbortFromTheMonitorAddsNothing)
{
    // Writes down each report as done/total and then answers with stop, so the same monitor can
    // first refuse and later let an item through.
    class Stopper : public ZipProgressNotifier
    {
    public:
        void ZipFileError(const FolderItem &, int, const QString &, bool &) override { }
        void ZipFileStarting(const FolderItem &, bool &) override { }
        void ZipProgress(ZipEntry *, qint64 total, qint64 done, bool &abort) override
        {
            calls << QString::number(done) + u'/' + QString::number(total);
            abort = stop;
        }
        QStringList calls;
        bool stop = true;
    };
    TempFolder folder;
    const QString zipPath = folder.file(u"stopped.zip"_s);
    Stopper stopper;
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        archive.SetProgressMonitor(&stopper);
        StringReader data(QByteArray(40000, 'a'));
        // An abort returns 0, apart from the negative codes for errors and from the indexes, which
        // start at 1.
        EXPECT_EQ(archive.AddItemByStreams(&data, 40000, nullptr, 0, {}, u"first.txt"_s, nullptr, {}), 0);
        EXPECT_EQ(archive.ErrorMessage(), u"Aborted"_s);
        // The first report comes before any byte is read and already carries the abort. The second
        // reports the full length as done, so a display can finish; no step in between appears.
        EXPECT_EQ(stopper.calls, (QStringList { u"0/40000"_s, u"40000/40000"_s }));
        EXPECT_EQ(archive.EntryCount(), 0);
        stopper.stop = false;
        StringReader second("second");
        EXPECT_EQ(archive.AddItemByStreams(&second, 6, nullptr, 0, {}, u"second.txt"_s, nullptr, {}), 1);
        // The second item's local header is at the very start of the file, so nothing of the
        // stopped item was left in front of it.
        EXPECT_EQ(ZipBytes::le32(archive.Entry(1)->z_Header(), 42), 0u);
        ASSERT_TRUE(archive.Close());
    }
    EXPECT_EQ(checkWithOtherReaders(zipPath), QStringList { member(u"second.txt"_s, 0, "second") });
}

// A file with a resource fork and Finder information (as extended attributes) goes in as a
// MacBinary item whose header carries its type, creator and Finder flags, and comes out whole.
TEST(ZipMacBinaryHeader, AMacFileRoundTrips)
{
    TempFolder folder;
    const QString path = folder.write(u"src/Letter"_s, QByteArray(200, 'd'));
    // The Finder information is 32 bytes: 4 of type, 4 of creator, then two bytes of flags, set
    // below. The rest stays zero.
    QByteArray info(32, '\0');
    info.replace(0, 8, "TEXTttxt");
    info[8] = char(0x41); // invisible, and "has been inited", which is never stored
    info[9] = char(0x02);
    ASSERT_EQ(ExtendedAttributes::SetAt(path, ExtendedAttributes::kFinderInfo, info),
              ExtendedAttributes::Outcome::Stored);
    ASSERT_EQ(ExtendedAttributes::SetAt(path, ExtendedAttributes::kResourceFork, QByteArray(10, 'r')),
              ExtendedAttributes::Outcome::Stored);
    ZipArchive archive;
    EXPECT_EQ(archive.CalcItemSize(FolderItem(path), 0), 200);
    // The file has a resource fork and Finder information, so mode 1 counts it as MacBinary: the
    // header, 200 bytes filled up to 256 and 10 filled up to 128.
    EXPECT_EQ(archive.CalcItemSize(FolderItem(path), 1), 128 + 256 + 128);
    const QByteArray h = archive.MakeMacBinaryHeader(FolderItem(path));
    EXPECT_EQ(h.mid(65, 8), "TEXTttxt");
    // The two flag bytes are kept apart in the header. The high one is at 73, where 0x41 has lost
    // its lowest bit and become 0x40; the low one is at 101 and unchanged.
    EXPECT_EQ(ZipBytes::u8(h, 73), 0x40);
    EXPECT_EQ(ZipBytes::u8(h, 101), 0x02);
    EXPECT_EQ(ZipBytes::be32(h, 83), 200u);
    EXPECT_EQ(ZipBytes::be32(h, 87), 10u);

    const QString zipPath = folder.file(u"mac.zip"_s);
    ASSERT_TRUE(openForWriting(archive, zipPath));
    ASSERT_EQ(archive.AddItemToRoot(FolderItem(path), 1, true), 1) << archive.ErrorMessage().toStdString();
    QByteArray type, creator, name;
    EXPECT_TRUE(archive.Entry(1)->ExtraFieldInCentralDir()->GetTypeCreatorName(type, creator, name));
    // The field beside the entry repeats what the MacBinary header holds, so type, creator and
    // name can be told without unpacking.
    EXPECT_EQ(type + creator + name, "TEXTttxtLetter");
    ASSERT_TRUE(archive.Close());
    QByteArray output;
    EXPECT_EQ(run(u"unzip"_s, { u"-t"_s, zipPath }, folder.path(), &output), 0) << output.toStdString();

    ZipArchive reader;
    ASSERT_TRUE(open(reader, zipPath));
    EXPECT_EQ(extractAll(reader, folder.file(u"out"_s)), QString());
    const QString out = folder.file(u"out/Letter"_s);
    EXPECT_EQ(folder.read(u"out/Letter"_s), QByteArray(200, 'd'));
    EXPECT_EQ(ExtendedAttributes::GetAt(out, ExtendedAttributes::kResourceFork), QByteArray(10, 'r'));
    // If the attribute is missing, the empty array makes the comparison fail instead of throwing.
    // Only the first 8 bytes, type and creator, are compared.
    EXPECT_EQ(ExtendedAttributes::GetAt(out, ExtendedAttributes::kFinderInfo).value_or(QByteArray()).left(8),
              "TEXTttxt");
}

// One compressor is reset for each item of an archive: items that compress, items that do not
// (stored after the trial), tiny and empty ones, in turn, each come out as they went in.
TEST(ZipWriter, OneCompressorServesEveryItemInTurn)
{
    // An input and the method expected for it; the order of the items matters, since each one
    // meets the compressor as the one before left it.
    struct Item
    {
        QString name;
        QByteArray bytes;
        int method; // in a file archive; a sequential output deflates whatever is not empty
    };
    const QByteArray text = QByteArray("A line of text that repeats itself.\n").repeated(3000);
    // Large and small, compressible and random items follow each other, so state left behind by
    // one would spoil the next. "abc" is stored because deflate would make it longer, while
    // longer.txt is deflated in spite of its 5000 random bytes at the end.
    const std::vector<Item> items = {
        { u"text.txt"_s, text, 8 },
        { u"random.bin"_s, randomBytes(20000, 1), 0 },
        { u"tiny.txt"_s, "abc", 0 },
        { u"longer.txt"_s, text.repeated(3) + randomBytes(5000, 2), 8 },
        { u"empty.txt"_s, {}, 0 },
        { u"random2.bin"_s, randomBytes(70000, 3), 0 },
        { u"last.txt"_s, text.left(40000), 8 },
    };
    for (const bool sequential : { false, true }) {
        SCOPED_TRACE(sequential ? "sequential" : "file");
        TempFolder folder;
        const QString zipPath = folder.file(u"turns.zip"_s);
        QByteArray sent;
        {
            ZipArchive archive;
            if (sequential) {
                auto stream = std::make_shared<ZipSeqOutputStream>();
                // The error argument is left as it came, so each write counts as successful.
                stream->onWrite = [&](const QByteArray &bytes, bool &) { sent += bytes; };
                ASSERT_TRUE(archive.OpenForSequentialWriting(stream, std::nullopt));
            } else {
                ASSERT_TRUE(openForWriting(archive, zipPath));
            }
            for (const Item &item : items) {
                StringReader data(item.bytes);
                EXPECT_GE(archive.AddItemByStreams(&data, item.bytes.size(), nullptr, 0, {}, item.name, nullptr, {}),
                          1);
            }
            ASSERT_TRUE(archive.Close()) << archive.ErrorMessage().toStdString();
        }
        if (sequential)
            folder.write(u"turns.zip"_s, sent);
        QStringList expected;
        for (const Item &item : items)
            expected << member(item.name, 0, item.bytes);
        // Compared without sorting, so the members must also stand in the order in which they were
        // added.
        EXPECT_EQ(checkWithOtherReaders(zipPath), expected);
        ZipArchive reader;
        ASSERT_TRUE(open(reader, zipPath));
        ASSERT_EQ(reader.EntryCount(), int(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            // In a sequential output the method has gone out with the local header before the data
            // is compressed, so there is no way back to storing. Random bytes and "abc" are
            // therefore deflated, and just the empty item has method 0.
            const int method = sequential ? (items[i].bytes.isEmpty() ? 0 : 8) : items[i].method;
            EXPECT_EQ(reader.Entry(int(i) + 1)->CompressionMethod(), method) << items[i].name.toStdString();
        }
    }
}

// A sequential output cannot take back what it was sent: once an item fails after its first bytes
// are out, no later item is written and Close reports the failure. An item refused before any of
// its bytes leaves the output sound.
TEST(ZipWriter, SequentialOutputDamagedByAFailedItemIsReported)
{
    // Fails at the earliest point a source can fail, when it is opened, so none of its text is
    // handed out.
    class Refusing : public StringReader
    {
    public:
        Refusing()
            : StringReader("never read")
        {
        }
        bool Open() override { return false; }
    };
    // Waits for a report with done above 0, so the abort comes when data has already moved. The
    // Stopper of the earlier test aborts at 0, before anything is read. It stays quiet until
    // armed, as the items before and after must get through.
    class StopAfterFirstChunk : public ZipProgressNotifier
    {
    public:
        void ZipFileError(const FolderItem &, int, const QString &, bool &) override { }
        void ZipFileStarting(const FolderItem &, bool &) override { }
        void ZipProgress(ZipEntry *, qint64, qint64 done, bool &abort) override { abort = armed && done > 0; }
        bool armed = false;
    };
    // Selects the source, the length and the name in the loop below; a case differs from a good
    // item in one of these only, or in the armed monitor.
    enum Kind { Unopened, Aborted, Short, BadName };
    struct Case
    {
        const char *what;
        Kind kind;
        int result;
        QString message;
        bool damaging;
    };
    // damaging says whether part of the item had gone out when it failed. The source that will not
    // open counts as damaging too, though no data of it was read. The case without a message skips
    // that check.
    const Case cases[] = {
        { "a source that will not open", Unopened, -38, u"Opening the source data stream failed"_s, true },
        { "an abort after the first chunk", Aborted, 0, u"Aborted"_s, true },
        { "a short read", Short, -2, u"Read error, the archived item may be corrupted"_s, true },
        { "a name refused before writing", BadName, -50, {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray sent;
        auto stream = std::make_shared<ZipSeqOutputStream>();
        stream->onWrite = [&](const QByteArray &bytes, bool &) { sent += bytes; };
        StopAfterFirstChunk monitor;
        ZipArchive archive;
        ASSERT_TRUE(archive.OpenForSequentialWriting(stream, std::nullopt));
        archive.SetProgressMonitor(&monitor);
        StringReader first("first item");
        ASSERT_EQ(archive.AddItemByStreams(&first, 10, nullptr, 0, {}, u"first.txt"_s, nullptr, {}), 1);

        Refusing refusing;
        StringReader big(randomBytes(50000, 9));
        StringReader shortSource("short");
        monitor.armed = c.kind == Aborted;
        SeqDataInputStream *source = c.kind == Unopened ? &refusing : c.kind == Aborted ? &big : &shortSource;
        // Only the short read states a wrong length, 100 for the 5 bytes of "short". With the
        // refused name the length is right, so that the name is the sole reason for the refusal.
        const int64_t length = c.kind == Aborted ? 50000 : c.kind == Short ? 100 : 5;
        const int result = archive.AddItemByStreams(
            source, length, nullptr, 0, {}, c.kind == BadName ? u"../failed.txt"_s : u"failed.bin"_s, nullptr, {});
        // Disarmed again, or the monitor would abort the later item too and hide whether the
        // archive itself refuses it.
        monitor.armed = false;
        EXPECT_EQ(result, c.result);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(archive.ErrorMessage(), c.message);
        }

        StringReader after("after");
        const int later = archive.AddItemByStreams(&after, 5, nullptr, 0, {}, u"after.txt"_s, nullptr, {});
        const bool closed = archive.Close();
        const QString damaged = u"An item failed after part of it was sent, so the archive is damaged and cannot be "
                                u"completed"_s;
        // The later item is a good one, so its result depends only on the state of the output:
        // refused with -2 after damage, otherwise added as entry 2, with the refused name having
        // taken no number.
        if (c.damaging) {
            EXPECT_EQ(later, -2);
            EXPECT_FALSE(closed);
            EXPECT_EQ(archive.ErrorMessage(), damaged);
        } else {
            EXPECT_EQ(later, 2);
            EXPECT_TRUE(closed) << archive.ErrorMessage().toStdString();
            TempFolder folder;
            EXPECT_EQ(checkWithOtherReaders(folder.write(u"sound.zip"_s, sent)),
                      (QStringList { member(u"first.txt"_s, 0, "first item"), member(u"after.txt"_s, 0, "after") }));
        }
    }
}

// A node of the folder view kept after its archive is gone finds no archive: what needs one is
// refused with a text, and nothing reaches the freed archive.
TEST(ZipTree, ANodeThatOutlivesItsArchiveFindsItGone)
{
    TempFolder folder;
    const QString zipPath = zipOfThree(folder, u"three.zip"_s);
    // Declared outside the block, so the shared pointer keeps the nodes alive while the archive is
    // closed and destroyed at the end of it.
    std::shared_ptr<ZipFolderItem> root;
    {
        auto archive = std::make_unique<ZipArchive>();
        ASSERT_TRUE(openForWriting(*archive, zipPath));
        root = archive->Tree(false);
        ASSERT_EQ(root->Count(), 3);
        ASSERT_TRUE(archive->Close());
    }
    const QString gone = u"The archive of this folder view is closed"_s;
    // Looking up and counting need only the nodes, so they still work. The calls after this one
    // would have to change the archive.
    EXPECT_NE(root->Child(u"a.txt"_s), nullptr);
    EXPECT_EQ(root->StoreStringAsFile("late", u"late.txt"_s, {}), nullptr);
    EXPECT_EQ(root->LastErrorMessage(), gone);
    EXPECT_EQ(root->CreateEmptyFolder(u"late"_s), nullptr);
    EXPECT_EQ(root->LastErrorMessage(), gone);
    TempFolder source;
    source.write(u"f.txt"_s, "f");
    EXPECT_FALSE(root->StoreFolderContents(FolderItem(source.path()), true, 0, 0));
    EXPECT_EQ(root->LastErrorMessage(), gone);
    // The child is found, so it is the child that tries to leave the archive and keeps the text,
    // and it stays in the view: the count below is still 3.
    EXPECT_FALSE(root->DeleteChild(u"a.txt"_s));
    EXPECT_EQ(root->Child(u"a.txt"_s)->LastErrorMessage(), gone);
    EXPECT_EQ(root->Count(), 3);
}

// A file the user may not write is not opened for writing (the working copy would replace it),
// as the safe save refuses such a page; one the user may write is.
TEST(ZipEditing, AnArchiveTheUserMayNotWriteIsRefused)
{
    TempFolder folder;
    // "nobody" may write the folder, so only the file's own permissions stand in the way.
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    const QString locked = zipOfThree(folder, u"locked.zip"_s);
    // Within this test the name open means this path and hides the helper function of that name,
    // so archives are opened through openForWriting.
    const QString open = zipOfThree(folder, u"open.zip"_s);
    ::chmod(QFile::encodeName(locked).constData(), 0444);
    ::chmod(QFile::encodeName(open).constData(), 0666);
    const QByteArray original = folder.read(u"locked.zip"_s);

    // Root may write any file: the refusal is checked as the unprivileged user "nobody".
    const std::optional<int> failures = RunInBoundedChild(
        [&] {
            // The group has to be given up first, since a process that is no longer root may not
            // change it. If either step fails, 10 is returned, which the sums below cannot reach.
            // A user other than root skips this and runs the checks as itself.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return 10;
            // The weights 1, 2 and 4 add up to a number that tells which checks failed: 3 would
            // mean the locked archive was opened and the message was not the expected one.
            int failed = 0;
            ZipArchive refused;
            failed += openForWriting(refused, locked) ? 1 : 0;
            failed += refused.ErrorMessage() == u"\""_s + locked + u"\" is read-only."_s ? 0 : 2;
            ZipArchive allowed;
            failed += openForWriting(allowed, open) && allowed.RemoveEntry(1) && allowed.Close() ? 0 : 4;
            return failed;
        },
        std::chrono::seconds(60));
    // An empty optional does not equal 0 either, so a child that gave no result fails the test as
    // well.
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(folder.read(u"locked.zip"_s), original);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(locked).constData(), &st), 0);
    // The file must not only have the same bytes but also the same mode; a replacement by a
    // working copy could have changed it.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
    EXPECT_FALSE(folder.read(u"open.zip"_s).isEmpty());
    QStringList items = allItems(folder.path());
    // Takes away the sources that zipOfThree leaves behind. What remains must be the two archives
    // alone, with no working copy next to them.
    items.removeIf([](const QString &item) { return item.startsWith(u"three"_s); });
    EXPECT_EQ(items, (QStringList { u"locked.zip"_s, u"open.zip"_s }));
}

// A second name for an entry's data meets the rule every other name does, and the archive that
// holds it is not edited again.
TEST(ZipEditing, AFakeDuplicateNameFollowsTheNameRule)
{
    TempFolder folder;
    const QString zipPath = zipOfThree(folder, u"three.zip"_s);
    ZipArchive archive;
    ASSERT_TRUE(openForWriting(archive, zipPath));
    // The empty name has to stay last, because the message checked after the loop is the one left
    // by the last refusal.
    for (const QString &name : { u"../../evil.txt"_s, u"a/../../b"_s, u"//abs"_s, u"back\\slash"_s, QString() }) {
        SCOPED_TRACE(name.toStdString());
        // This call answers a refused name with 0 and a message, where AddItemByStreams returns
        // -50 for the same names.
        EXPECT_EQ(archive.AddFakeDuplicate(archive.Entry(1).get(), name, {}, nullptr), 0);
        EXPECT_FALSE(archive.ErrorMessage().isEmpty());
    }
    EXPECT_EQ(archive.ErrorMessage(), u"Name must not be empty"_s);
    EXPECT_EQ(archive.EntryCount(), 3);
    // One leading slash is dropped and the rest accepted, so "/copy.txt" is stored as "copy.txt";
    // two of them are refused above. The index 4 shows that the refused names took no place.
    EXPECT_EQ(archive.AddFakeDuplicate(archive.Entry(1).get(), u"/copy.txt"_s, {}, nullptr), 4);
    EXPECT_EQ(archive.Entry(4)->RawPath(), u"copy.txt"_s);
    EXPECT_TRUE(archive.Close());
    // The duplicate's data is another entry's: the archive is not edited again.
    ZipArchive again;
    // The first archive could be closed with the duplicate in it, and the refusal comes only when
    // the file is opened for writing again. The message must name the entry concerned.
    EXPECT_FALSE(openForWriting(again, zipPath));
    EXPECT_TRUE(again.ErrorMessage().startsWith(u"The archive cannot be changed: the data of "_s))
        << again.ErrorMessage().toStdString();
    EXPECT_TRUE(again.ErrorMessage().contains(u"\"copy.txt\""_s)) << again.ErrorMessage().toStdString();
}

// A name in a folder being added that is not UTF-8 cannot be stored as text: the add tells it by
// name (to the monitor, which may go on, or as the failure) and never leaves it out unsaid.
TEST(ZipWriter, NamesThatAreNotUtf8AreToldByName)
{
    // Collects the messages and leaves the last argument as it came, which lets the add go on to
    // the next name.
    class Recorder : public ZipProgressNotifier
    {
    public:
        void ZipFileError(const FolderItem &, int, const QString &message, bool &) override { errors << message; }
        void ZipFileStarting(const FolderItem &, bool &) override { }
        void ZipProgress(ZipEntry *, qint64, qint64, bool &) override { }
        QStringList errors;
    };
    TempFolder folder;
    const QString src = folder.makeFolder(u"src"_s);
    folder.write(u"src/good.txt"_s, "good");
    folder.write(u"src/sub/ok.txt"_s, "ok");
    ::chmod(QFile::encodeName(src + u"/good.txt"_s).constData(), 0644);
    ::chmod(QFile::encodeName(src + u"/sub"_s).constData(), 0755);
    ::chmod(QFile::encodeName(src + u"/sub/ok.txt"_s).constData(), 0644);
    // A lone 0xE9 or 0xEF followed by a plain letter or dot is not valid UTF-8. The files are made
    // with fopen on raw bytes, since a path that goes through QString could not carry them.
    for (const char *name : { "/caf\xE9.txt", "/sub/na\xEFve.txt" }) {
        const QByteArray path = QFile::encodeName(src) + name;
        FILE *f = ::fopen(path.constData(), "wb");
        ASSERT_NE(f, nullptr);
        ::fputs("latin-1 name", f);
        ::fclose(f);
    }
    // The message shows the offending byte as the text \xE9, so the user can find the file
    // although its name cannot be printed as it is.
    const QString told = u"\""_s + src + u"/caf\\xE9.txt\" was not stored: its name is not UTF-8 text"_s;
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, folder.file(u"stop.zip"_s)));
        // With no monitor to ask, the first such name ends the add, and its message becomes the
        // archive's error.
        EXPECT_FALSE(
            archive.AddFolderContents(FolderItem(src), u"src"_s, 0, ZipArchive::MacAliasHandling::StoreAlias, true));
        EXPECT_EQ(archive.ErrorMessage(), told);
    }
    Recorder recorder;
    const QString zipPath = folder.file(u"go-on.zip"_s);
    {
        ZipArchive archive;
        ASSERT_TRUE(openForWriting(archive, zipPath));
        archive.SetProgressMonitor(&recorder);
        EXPECT_TRUE(
            archive.AddFolderContents(FolderItem(src), u"src"_s, 0, ZipArchive::MacAliasHandling::StoreAlias, true));
        ASSERT_TRUE(archive.Close());
    }
    EXPECT_EQ(
        recorder.errors,
        (QStringList { told, u"\""_s + src + u"/sub/na\\xEFve.txt\" was not stored: its name is not UTF-8 text"_s }));
    // The good files are there in spite of the two that were reported. There is no row for src/
    // itself, because only its contents were added, without the entry that addTree makes first.
    EXPECT_EQ(checkWithOtherReaders(zipPath),
              (QStringList { member(u"src/good.txt"_s, 0100644, "good"), member(u"src/sub/"_s, 040755, {}),
                             member(u"src/sub/ok.txt"_s, 0100644, "ok") }));
}
