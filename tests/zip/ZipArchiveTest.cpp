/*
 * Drives ZipArchive with archives made for one purpose each and checks what it lists, finds,
 * extracts or refuses. ZipBuilder assembles most of them, with chosen header fields overridden,
 * while one test runs external programs to get Zip64 archives written by other tools. The bytes go
 * through a temporary folder or an in-memory stream into Open, which reads either the central
 * directory or, when its scan argument is true, the local headers. Entry indexes start at 1 and a
 * lookup that finds nothing gives 0. References returned by ZipBuilder's add must be used before
 * the next add, because the entries live in a vector.
 */
#include "zip/archive/ZipArchive.h"
#include "framework/RuntimeException.h"
#include "tests/support/TempFolder.h"
#include "tests/zip/ZipBuilder.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/archive/ZipBytes.h"
#include "zip/entries/StringReader.h"
#include "zip/entries/ZipEntry.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ZipTestSupport;

namespace {

// The name is fixed, so two calls with the same folder aim at the same a.zip; tests that need
// separate files use a folder of their own.
QString writeBytes(const TempFolder &folder, const QByteArray &bytes)
{
    return folder.write(u"a.zip"_s, bytes);
}

ZipBuilder twoFiles()
{
    ZipBuilder builder;
    builder.add("a.txt", "alpha");
    builder.add("b.txt", "bravo", true).comment = "a comment";
    return builder;
}

} // namespace

// Pairs each kind of damage with its exact error text and with the corrupted flag. The flag is
// expected only where the file starts like a zip but its directory is missing or contradictory; a
// file that is no zip at all, or one part of a set, is refused without it.
TEST(ZipArchive, OpenRefusesDamagedArchivesWithTheirText)
{
    const QByteArray sound = twoFiles().build();
    struct Case
    {
        const char *label;
        QByteArray bytes;
        QString error;
        bool corrupted;
    };
    using ZipBytes::putLe16;
    using ZipBytes::putLe32;
    // The edits receive the 22-byte end record alone, so offsets count from its start: 4 is the
    // disk number, 10 the total count, 12 the directory size, 16 its offset. A size of 50 cannot
    // hold two entries of at least 46 bytes each. An offset of 0x7FFFFFF0 plus the 111 bytes of
    // directory passes the signed 32-bit limit, so a signed sum would wrap. Offset 0 lands on a
    // local header instead of the directory. In the last case the first end record is intact, so
    // only a reader that takes the later one fails.
    const std::vector<Case> cases = {
        { "not a zip", QByteArray("hello world, this is no archive at all"),
          u"File does not appear to be a Zip file ('PK' header missing)"_s, false },
        { "empty file", QByteArray(), u"File does not appear to be a Zip file ('PK' header missing)"_s, false },
        { "truncated", sound.left(sound.size() - 10), u"Central Directory not found; probably a damaged Zip file"_s,
          true },
        { "short", QByteArray("PK\x03\x04xxxx"), u"Central Directory not found; probably a damaged Zip file"_s, true },
        { "multi-disk", twoFiles().build([](QByteArray &end) { putLe16(end, 4, 1); }),
          u"This is part of a multi-segment archive, which is not supported by the ZipArchive class"_s, false },
        { "counts differ", twoFiles().build([](QByteArray &end) { putLe16(end, 10, 3); }),
          u"This is part of a multi-segment archive, which is not supported by the ZipArchive class"_s, false },
        { "size below the count", twoFiles().build([](QByteArray &end) { putLe32(end, 12, 50); }),
          u"Central Directory is corrupted."_s, true },
        { "directory beyond the file", twoFiles().build([](QByteArray &end) { putLe32(end, 16, 0x7FFFFFF0); }),
          u"Central Directory is corrupted"_s, true },
        { "directory offset wrong", twoFiles().build([](QByteArray &end) { putLe32(end, 16, 0); }),
          u"Central Directory is corrupted"_s, true },
        { "last end record wins", sound + twoFiles().build([](QByteArray &end) { putLe32(end, 16, 1); }).right(22),
          u"Central Directory is corrupted"_s, true },
    };
    for (const Case &c : cases) {
        // Names the failing case in the output, since all cases share the same expectations.
        SCOPED_TRACE(c.label);
        TempFolder folder;
        ZipArchive archive;
        EXPECT_FALSE(archive.Open(FolderItem(writeBytes(folder, c.bytes)), false));
        EXPECT_EQ(archive.ErrorMessage(), c.error);
        EXPECT_EQ(archive.IsCorrupted(), c.corrupted);
        EXPECT_FALSE(archive.IsOpen());
    }
}

TEST(ZipArchive, OpenChecksEveryOffsetAndVersion)
{
    TempFolder folder;
    ZipBuilder newer = twoFiles();
    // Overrides the second entry only, so the refusal shows that the check does not stop after the
    // first one.
    newer.entries[1].versionNeeded = 63; // 4.5 is told apart: it means Zip64
    ZipArchive archive;
    EXPECT_FALSE(archive.Open(FolderItem(writeBytes(folder, newer.build())), false));
    EXPECT_EQ(archive.ErrorMessage(),
              u"Archive was written in a newer format than what this software supports "
              u"(it supports up to v2.0 archives)"_s);
    EXPECT_FALSE(archive.IsCorrupted());

    // A compressed size that runs past the directory.
    ZipBuilder tooLong = twoFiles();
    // The builder writes this number in the headers but still stores the five bytes of "alpha", so
    // the entry claims to reach far past the start of the directory.
    tooLong.entries[0].compressedSize = 1000000;
    ZipArchive second;
    EXPECT_FALSE(second.Open(FolderItem(writeBytes(folder, tooLong.build())), false));
    EXPECT_EQ(second.ErrorMessage(), u"Central Directory is corrupted"_s);
}

TEST(ZipArchive, OpensSoundArchivesAndAnswersQueries)
{
    TempFolder folder;
    const QByteArray bytes = twoFiles().build();
    // Two copies of the end record: the later one is used and both describe the same directory.
    const QString path = writeBytes(folder, bytes + bytes.right(22));
    ZipArchive archive;
    ASSERT_TRUE(open(archive, path)) << archive.ErrorMessage().toStdString();
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_FALSE(archive.IsWritable());
    EXPECT_EQ(archive.EntryCount(), 2);
    EXPECT_EQ(archive.AllEntriesAsRawPaths(), (QStringList { u"a.txt"_s, u"b.txt"_s }));
    EXPECT_EQ(archive.Entry(1)->Comment(), QString());
    EXPECT_EQ(archive.Entry(2)->Comment(), u"a comment"_s);
    // A leading slash and the case of ASCII letters do not matter to a lookup. The second argument
    // is the index to start from.
    EXPECT_EQ(archive.EntryIdxByRawPath(u"/B.TXT"_s, 1), 2);
    EXPECT_EQ(archive.EntryIdxByRawPath(u"a.txt"_s, 2), 0);
    // Starting one past the last entry is allowed and finds nothing, so a loop can continue from
    // the last hit plus one without a special case. With two entries, 3 gives 0 and 4 throws.
    EXPECT_EQ(archive.EntryIdxByRawPath(u"a.txt"_s, 3), 0);
    EXPECT_THROW(archive.EntryIdxByRawPath(u"a.txt"_s, 4), OutOfBoundsException);
    EXPECT_THROW(archive.Entry(0), OutOfBoundsException);
    EXPECT_THROW(archive.Entry(3), OutOfBoundsException);
    // IndexOfEntry is the inverse of Entry and gives back the same 1-based number.
    EXPECT_EQ(archive.IndexOfEntry(archive.Entry(2).get()), 2);
    EXPECT_EQ(archive.GetZippedFileDestion(), FolderItem(folder.path()));
    EXPECT_FALSE(archive.Flush());
    EXPECT_EQ(archive.ErrorMessage(), u"Archive was opened read-only"_s);

    // A second Open fails and keeps the first stream.
    EXPECT_FALSE(archive.Open(FolderItem(path), false));
    EXPECT_EQ(archive.ErrorMessage(), u"Unexpected error (exception)"_s);
    EXPECT_TRUE(archive.IsOpen());

    EXPECT_TRUE(archive.Close());
    // Closing an archive that is already closed succeeds too, so callers need not track whether
    // they did it.
    EXPECT_TRUE(archive.Close());
    EXPECT_FALSE(archive.IsOpen());
    // Once closed, the count is an exception and not 0, which keeps a closed archive distinct from
    // an empty one.
    EXPECT_THROW(archive.EntryCount(), RuntimeException);
}

TEST(ZipArchive, EmptyArchivesAndStreams)
{
    TempFolder folder;
    ZipArchive onlyEndRecord;
    // With no entries the builder writes just the 22-byte end record, the smallest archive that
    // opens.
    ASSERT_TRUE(onlyEndRecord.Open(FolderItem(writeBytes(folder, ZipBuilder().build())), false));
    EXPECT_EQ(onlyEndRecord.EntryCount(), 0);
    EXPECT_FALSE(onlyEndRecord.IsCorrupted());
    EXPECT_TRUE(onlyEndRecord.AllEntriesAsRawPaths().isEmpty());

    ZipArchive newArchive;
    // An empty stream opened for writing is a new archive with no entries, whereas the empty file
    // opened read-only above is refused for its missing header.
    EXPECT_TRUE(newArchive.Open(BinaryStream::OverBytes({}), true, ZipArchive::EncodedAsUnicode(), false, true));
    EXPECT_TRUE(newArchive.IsWritable());
    EXPECT_EQ(newArchive.EntryCount(), 0);

    // The installer's in-memory path: a StringReader's stream handed to Open.
    StringReader reader(twoFiles().build());
    ZipArchive inMemory;
    ASSERT_TRUE(inMemory.Open(reader.bs, false, ZipArchive::EncodedAsUnicode(), false, true));
    EXPECT_EQ(inMemory.Entry(2)->Extract(false), "bravo");
    // This archive came from a stream and not from a FolderItem, and asking for its size throws
    // instead of returning 0.
    EXPECT_THROW(inMemory.ArchiveSize(), NilObjectException);
}

// An AppleDouble companion is listed under its owner instead of as an entry. It may sit beside the
// owner with a "._" prefix or at the same path below __MACOSX, and both forms are mixed here.
TEST(ZipArchive, MergesAppleDoubleCompanions)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.addFolder("Folder/");
    builder.add("Folder/file", "data");
    builder.add("a.txt", "a");
    builder.add("._a.txt", QByteArray(30, 'x'));
    builder.addFolder("__MACOSX/");
    builder.addFolder("__MACOSX/Folder/");
    builder.add("__MACOSX/Folder/._file", QByteArray(30, 'x'));
    // A companion can belong to a folder as well: this one joins "Folder/", although its own name
    // has no trailing slash.
    builder.add("._Folder", QByteArray(30, 'x'));
    // No entry is called "orphan", so this one has nothing to join and stays in the list.
    builder.add("._orphan", QByteArray(30, 'x'));
    builder.add("README", "r");
    // Differs from README in case. Joining compares case exactly, unlike EntryIdxByRawPath, so
    // both remain listed.
    builder.add("._readme", QByteArray(30, 'x'));
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    // Eleven entries went in and six are listed: three companions joined their owners and the two
    // __MACOSX folders with the companion below them are gone. Indexes count the merged list, so
    // README is entry 5 and not 10.
    EXPECT_EQ(archive.AllEntriesAsRawPaths(),
              (QStringList { u"Folder/"_s, u"Folder/file"_s, u"a.txt"_s, u"._orphan"_s, u"README"_s, u"._readme"_s }));
    EXPECT_TRUE(archive.UsesAppleDittoFormat());
    EXPECT_TRUE(archive.Entry(2)->AppleDoubleEntry());
    EXPECT_EQ(archive.Entry(2)->AppleDoubleEntry()->RawPath(), u"__MACOSX/Folder/._file"_s);
    EXPECT_TRUE(archive.Entry(1)->AppleDoubleEntry());
    EXPECT_FALSE(archive.Entry(5)->AppleDoubleEntry());
}

// With a data descriptor the local header holds zeros for CRC and sizes, so the scan has to learn
// where the entry ends from the data and the descriptor behind it.
TEST(ZipArchive, ScansLocalHeadersWithDataDescriptors)
{
    TempFolder folder;
    ZipBuilder builder;
    ZipBuilder::Entry &streamed = builder.add("streamed.txt", QByteArray(5000, 'z'), true);
    // Must be set before the next add, which may move the vector's elements and leave this
    // reference dangling.
    streamed.dataDescriptor = true;
    builder.add("plain.txt", "plain");
    ZipArchive archive;
    // Asks for write access together with a scan. The scan wins: the archive opens, but it counts
    // as corrupted and is read-only.
    ASSERT_TRUE(archive.Open(FolderItem(builder.write(folder.file(u"a.zip"_s))), true, ZipArchive::EncodedAsUnicode(),
                             true, false));
    EXPECT_TRUE(archive.IsCorrupted());
    EXPECT_FALSE(archive.IsWritable());
    ASSERT_EQ(archive.EntryCount(), 2);
    EXPECT_EQ(archive.Entry(1)->Size(), 5000u);
    EXPECT_EQ(archive.Entry(1)->Extract(false), QByteArray(5000, 'z'));
    EXPECT_EQ(archive.Entry(2)->Extract(false), "plain");
}

TEST(ZipArchive, DescriptorSearchGoesOnPastARejectedCandidate)
{
    TempFolder folder;
    // Stored data that holds a descriptor signature not followed by a header.
    QByteArray data = "abc" + QByteArray("PK\x07\x08", 4) + QByteArray(20, 'q') + "tail";
    ZipBuilder builder;
    // Stored and not deflated, so the data has no end marker of its own and only the descriptor
    // search can find its length.
    ZipBuilder::Entry &entry = builder.add("s.bin", data);
    entry.dataDescriptor = true;
    builder.add("next.txt", "next");
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(FolderItem(builder.write(folder.file(u"a.zip"_s))), false, ZipArchive::EncodedAsUnicode(),
                             true, false));
    ASSERT_EQ(archive.EntryCount(), 2);
    // Stopping at the false signature would give 3 here instead of 31.
    EXPECT_EQ(archive.Entry(1)->CompressedSize(), uint32_t(data.size()));
    EXPECT_EQ(archive.Entry(1)->Extract(false), data);
    EXPECT_EQ(archive.Entry(2)->Extract(false), "next");
}

// These helpers work on an archive that was never opened.
TEST(ZipArchive, NameRules)
{
    ZipArchive archive;
    EXPECT_EQ(archive.CleanName(u"a/b\\c"_s), u"a-b-c"_s);
    EXPECT_FALSE(archive.IsValidName(u"a/b"_s));
    EXPECT_FALSE(archive.IsValidName(u"a\\b"_s));
    EXPECT_TRUE(archive.IsValidName(u"a-b"_s));
    // Each part is cleaned before joining, so a slash inside a part becomes a hyphen and cannot
    // add a level to the path.
    EXPECT_EQ(archive.RawPath(QStringList { u"a"_s, u"b/c"_s }), u"a/b-c"_s);
    EXPECT_EQ(archive.RawPath(QStringList {}), QString());
    // Positions are 1-based, with 0 for no match: the last "/._" starts at the seventh character.
    // Matches may overlap, so "aa" in "aaa" is found at 2.
    EXPECT_EQ(ZipArchiveData::lastInStr(u"/a/._b/._c"_s, u"/._"_s), 7);
    EXPECT_EQ(ZipArchiveData::lastInStr(u"abc"_s, u"/._"_s), 0);
    EXPECT_EQ(ZipArchiveData::lastInStr(u"aaa"_s, u"aa"_s), 2);
    EXPECT_EQ(ZipArchiveData::shiftLeft16(0x81A4), int32_t(0x81A40000u));
    // Bits above the low 16 fall out of the shift: 0x141ED loses its leading 1 and gives the same
    // result as 0x41ED.
    EXPECT_EQ(ZipArchiveData::shiftLeft16(0x141ED), int32_t(0x41ED0000));
    // The input is negative as a signed number, so a plain arithmetic shift would fill in ones
    // from the left; the result has to be the bare 0x81A4.
    EXPECT_EQ(ZipArchiveData::shiftRight16(int32_t(0x81A40000u)), 0x81A4);

    TempFolder folder;
    const QString inner = folder.makeFolder(u"x/y"_s);
    // The file does not exist yet and the path comes back empty; after the write below the same
    // call gives the path relative to the first folder.
    EXPECT_EQ(archive.RawPath(FolderItem(folder.path()), FolderItem(inner + u"/f"_s)), QString());
    folder.write(u"x/y/f"_s, "f");
    EXPECT_EQ(archive.RawPath(FolderItem(folder.path()), FolderItem(inner + u"/f"_s)), u"x/y/f"_s);
    // An item that does not lie below the base folder has no relative path.
    EXPECT_EQ(archive.RawPath(FolderItem(inner), FolderItem(folder.path())), QString());
}

TEST(ZipArchive, NamesDecodeInTheArchiveEncoding)
{
    TempFolder folder;
    ZipBuilder builder;
    // The same byte is read under two encodings: 0x82 is é in the DOS table and Ç in the Mac one,
    // so the name depends wholly on the encoding given to Open.
    builder.add("caf\x82.txt", "cp437"); // é in code page 437
    const QString path = builder.write(folder.file(u"a.zip"_s));
    ZipArchive dos;
    ASSERT_TRUE(dos.Open(FolderItem(path), false, ZipArchive::EncodedAsDOSLatinUS(), false, true));
    EXPECT_EQ(dos.Entry(1)->RawPath(), u"café.txt"_s);
    EXPECT_EQ(dos.EntryIdxByRawPath(u"CAFÉ.TXT"_s, 1), 0); // the stored bytes compare ignoring ASCII case only
    EXPECT_EQ(dos.EntryIdxByRawPath(u"café.txt"_s, 1), 1);
    ZipArchive mac;
    ASSERT_TRUE(mac.Open(FolderItem(path), false, ZipArchive::EncodedAsMacDefault(), false, true));
    EXPECT_EQ(mac.Entry(1)->RawPath(), u"cafÇ.txt"_s);
    // Extraction has to use the decoded name for the file on disk, not the stored bytes.
    ASSERT_EQ(extractAll(dos, folder.file(u"out"_s)), QString());
    EXPECT_EQ(folder.read(u"out/café.txt"_s), "cp437");
}

// Zip64 keeps the real counts, sizes and offsets in records of its own; such archives are refused
// by name. Entries that need it are found by the scan of the local headers too.
TEST(ZipArchive, Zip64ArchivesAreRefusedByName)
{
    // Lowering zipfile's limit to one entry makes two small files enough to force Zip64 end
    // records, which would otherwise take more than 65535 entries. The entries themselves stay
    // ordinary.
    const char script[] = R"(
import sys, zipfile
zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.txt', 'alpha')
    z.writestr('b.txt', 'bravo')
)";
    struct Case
    {
        const char *label;
        QString program;
        QStringList arguments;
        // True when the entries' own headers need Zip64, so that the scan of local headers can
        // notice it. Where only the end records do, the scan has nothing to refuse and is skipped.
        bool inEntries;
    };
    const Case cases[] = {
        { "zip -fz", u"zip"_s, { u"-q"_s, u"-fz"_s, u"z.zip"_s, u"a.txt"_s }, true },
        { "Zip64 end records", u"python3"_s, { u"-c"_s, QString::fromLatin1(script), u"z.zip"_s }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        folder.write(u"a.txt"_s, "alpha");
        QByteArray output;
        ASSERT_EQ(run(c.program, c.arguments, folder.path(), &output), 0) << output.toStdString();
        for (const bool scan : { false, true }) {
            if (scan && !c.inEntries)
                continue;
            SCOPED_TRACE(scan ? "local headers" : "central directory");
            ZipArchive archive;
            EXPECT_FALSE(
                archive.Open(FolderItem(folder.file(u"z.zip"_s)), false, ZipArchive::EncodedAsUnicode(), scan, false));
            EXPECT_EQ(archive.ErrorMessage(), u"Zip64 archives are not supported"_s);
            EXPECT_FALSE(archive.IsOpen());
        }
    }
}

// An entry needs Zip64 when a header it is read by leaves a size or its offset to a Zip64 field
// (0xFFFFFFFF) or asks for version 4.5, and an archive when its end records are Zip64 ones: these
// are refused by name, in either reading. A Zip64 field beside real values holds nothing needed
// (it may hold only what its header marks 0xFFFFFFFF) and is skipped: Python 3.11.2 writes one
// into the local header of force_zip64 entries. Only the scan reads sizes from a data descriptor,
// which a Zip64 field in the local header makes one of 8-byte sizes.
TEST(ZipArchive, Zip64IsToldByWhatTheHeadersNeed)
{
    using ZipBytes::putLe32;
    const QByteArray data = "entry with Zip64 sizes";
    const QByteArray more = QByteArray("deflated beside it, ").repeated(20);
    // What a header holds where Zip64 has the value.
    const uint32_t none = 0xFFFFFFFF;
    // Two values of 8 bytes behind a 4-byte field header, 20 bytes in all. Both are 22, as the
    // entry is stored and its two sizes are equal.
    const QByteArray sizes = ZipBuilder::zip64Field({ uint64_t(data.size()), uint64_t(data.size()) });
    // A Zip64 end record and its locator before the end record, all describing the same directory.
    const auto zip64EndRecords = [](QByteArray &archive) {
        const QByteArray end = archive.right(22);
        const uint16_t count = ZipBytes::le16(end, 10);
        QByteArray record(56, '\0');
        putLe32(record, 0, 0x06064B50);
        // The record's size leaves out its signature and this 8-byte field: 56 - 12 = 44.
        putLe32(record, 4, 44);
        ZipBytes::putLe16(record, 12, 45);
        ZipBytes::putLe16(record, 14, 45);
        // Counts, size and offset are 8-byte fields here. Only the low halves are written; the
        // zero fill supplies the rest.
        putLe32(record, 24, count);
        putLe32(record, 32, count);
        putLe32(record, 40, ZipBytes::le32(end, 12));
        putLe32(record, 48, ZipBytes::le32(end, 16));
        QByteArray locator(20, '\0');
        putLe32(locator, 0, 0x07064B50);
        // The new record goes where the end record starts now, so its offset must be taken before
        // the insert.
        putLe32(locator, 8, uint32_t(archive.size() - 22));
        putLe32(locator, 16, 1);
        // The order matters: a reader looks for the locator directly in front of the end record
        // and follows it to the Zip64 record.
        archive.insert(archive.size() - 22, record + locator);
    };
    // The end record's field at `at` marked as held by a Zip64 end record.
    const auto endRecordLeftToZip64 = [none](qsizetype at) {
        // Captures by value, because the returned function runs long after this call has ended.
        return [none, at](QByteArray &archive) { putLe32(archive, archive.size() - 22 + at, none); };
    };
    enum Outcome { Refused, Extracted };
    struct Case
    {
        const char *label;
        // The expected results of the two readings differ whenever only one of them meets the
        // header that needs Zip64.
        Outcome central;
        Outcome scan;
        std::function<void(ZipBuilder::Entry &)> edit;
        std::function<void(QByteArray &)> archiveEdit = {};
    };
    // Overrides left unset fall back in the builder: local version and extra field to the central
    // ones, local sizes to the central sizes. A case meant for one header must therefore pin the
    // other.
    const std::vector<Case> cases = {
        { "local sizes in a Zip64 field", Refused, Refused,
          [&](ZipBuilder::Entry &e) {
              // Changes the local header only. The central one keeps the real 22, yet reading by
              // the directory is refused too, since the local header is consulted there as well.
              e.localSizes = none;
              e.localExtra = sizes;
          } },
        { "local sizes in a Zip64 field, version 4.5 in both headers", Refused, Refused,
          [&](ZipBuilder::Entry &e) {
              // Reaches both headers, because no local version is set.
              e.versionNeeded = 45;
              e.localSizes = none;
              e.localExtra = sizes;
          } },
        { "version 4.5 in the local header", Refused, Refused,
          [&](ZipBuilder::Entry &e) {
              e.localVersionNeeded = 45;
              e.localExtra = sizes;
          } },
        // The scan reads no central header and no end record.
        { "version 4.5 in the central header", Refused, Extracted,
          [](ZipBuilder::Entry &e) {
              e.versionNeeded = 45;
              // Without this the local header would take over 45 and the scan would refuse the
              // entry as well.
              e.localVersionNeeded = 20;
          } },
        { "central compressed size in a Zip64 field", Refused, Extracted,
          [&](ZipBuilder::Entry &e) {
              e.compressedSize = none;
              // Restores the real size in the local header, which would otherwise repeat
              // 0xFFFFFFFF from the central one. The empty localExtra below does the same for the
              // extra field.
              e.localSizes = uint32_t(data.size());
              e.extra = ZipBuilder::zip64Field({ uint64_t(data.size()) });
              e.localExtra = QByteArray();
          } },
        { "central size in a Zip64 field", Refused, Extracted,
          [&](ZipBuilder::Entry &e) {
              e.uncompressedSize = none;
              e.localSizes = uint32_t(data.size());
              e.extra = ZipBuilder::zip64Field({ uint64_t(data.size()) });
              e.localExtra = QByteArray();
          } },
        { "central offset in a Zip64 field", Refused, Extracted,
          [&](ZipBuilder::Entry &e) {
              e.localHeaderOffset = none;
              // The real offset is 0, as this is the first entry.
              e.extra = ZipBuilder::zip64Field({ 0 });
              e.localExtra = QByteArray();
          } },
        { "Zip64 end records", Refused, Extracted, {}, zip64EndRecords },
        { "directory size left to a Zip64 end record", Refused, Extracted, {}, endRecordLeftToZip64(12) },
        { "directory offset left to a Zip64 end record", Refused, Extracted, {}, endRecordLeftToZip64(16) },
        { "sizes after the data in a Zip64 descriptor", Extracted, Refused,
          [&](ZipBuilder::Entry &e) {
              e.dataDescriptor = true;
              e.zip64Descriptor = true;
              // Tells the scan that the descriptor's sizes take 8 bytes each. The central header
              // holds the real sizes, so reading by the directory needs no descriptor.
              e.localExtra = ZipBuilder::zip64Field({ 0, 0 });
          } },
        // As Python 3.11.2 writes a force_zip64 entry.
        { "real sizes beside a Zip64 field in the local header", Extracted, Extracted,
          [&](ZipBuilder::Entry &e) { e.localExtra = sizes; } },
        { "real sizes beside a Zip64 field in both headers", Extracted, Extracted,
          [&](ZipBuilder::Entry &e) { e.extra = sizes; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ZipBuilder builder;
        // The edit has to run before more.txt is added, as that may invalidate this reference.
        ZipBuilder::Entry &entry = builder.add("big.txt", data);
        if (c.edit)
            c.edit(entry);
        // A deflated entry after it, found where the first one ends, with an unneeded Zip64 field of its own.
        builder.add("more.txt", more, true).localExtra =
            ZipBuilder::zip64Field({ uint64_t(more.size()), uint64_t(ZipBuilder::rawDeflate(more).size()) });
        QByteArray bytes = builder.build();
        // Runs on the finished bytes, while the edit above changes the entry before it is built.
        if (c.archiveEdit)
            c.archiveEdit(bytes);
        for (const bool scan : { false, true }) {
            SCOPED_TRACE(scan ? "local headers" : "central directory");
            TempFolder folder;
            ZipArchive archive;
            const bool opened =
                archive.Open(FolderItem(writeBytes(folder, bytes)), false, ZipArchive::EncodedAsUnicode(), scan, false);
            if ((scan ? c.scan : c.central) == Refused) {
                EXPECT_FALSE(opened);
                EXPECT_EQ(archive.ErrorMessage(), u"Zip64 archives are not supported"_s);
                EXPECT_FALSE(archive.IsOpen());
                continue;
            }
            EXPECT_TRUE(opened) << archive.ErrorMessage().toStdString();
            // The failure is already recorded; going on with the next reading keeps the remaining
            // cases running.
            if (!opened)
                continue;
            EXPECT_EQ(archive.EntryCount(), 2);
            const QString out = folder.makeFolder(u"out"_s);
            EXPECT_EQ(extractAll(archive, out), QString());
            EXPECT_EQ(folder.read(u"out/big.txt"_s), data);
            EXPECT_EQ(folder.read(u"out/more.txt"_s), more);
        }
    }
}

// A lookup by name sees names as they are listed: on a DOS or Windows host "\\" separates a
// name's parts, so "site\\index.html" from there is found as "site/index.html", and an AppleDouble
// entry from there joins its file. A Unix name keeps its backslash.
TEST(ZipArchive, LookupsReadDosSeparatorsAsListingDoes)
{
    TempFolder folder;
    ZipBuilder builder;
    // Adds an entry as a DOS host would: host number 0, backslashes in the name, and folder
    // attributes when the name ends in one.
    const auto dos = [&](const QByteArray &name, const QByteArray &data) {
        auto &entry = builder.add(name, data);
        entry.hostSystem = 0;
        entry.externalAttributes = name.endsWith('\\') ? 0x10 : 0x20;
    };
    dos("site\\", {});
    dos("site\\index.html", "<p>home</p>");
    builder.add("unix\\name.txt", "a Unix name may hold a backslash");
    // The explicit length 8 is needed because the literal contains zero bytes. With the 18 zeros
    // it forms a complete 26-byte AppleDouble header that declares no parts.
    dos("__MACOSX\\site\\._index.html", QByteArray("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + QByteArray(18, '\0'));
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"dos.zip"_s))));
    struct Case
    {
        QString path;
        int index;
    };
    // The backslash spelling finds nothing for the DOS entry, since its listed name has slashes;
    // for the Unix entry it is the other way round.
    const Case cases[] = {
        { u"site/index.html"_s, 2 },  { u"/SITE/Index.HTML"_s, 2 }, { u"site/"_s, 1 },
        { u"site\\index.html"_s, 0 }, { u"unix\\name.txt"_s, 3 },   { u"unix/name.txt"_s, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(archive.EntryIdxByRawPath(c.path, 1), c.index);
        // Asks each entry in turn, so a path must match its expected entry and no other, and index
        // 0 means none at all. The leading slash is removed first, as it is only the lookup above
        // that is shown to accept one.
        for (int i = 1; i <= archive.EntryCount(); ++i)
            EXPECT_EQ(archive.Entry(i)->SameRawPath(c.path.mid(c.path.startsWith(u'/') ? 1 : 0)), i == c.index) << i;
    }
    EXPECT_EQ(archive.AllEntriesAsRawPaths(), (QStringList { u"site/"_s, u"site/index.html"_s, u"unix\\name.txt"_s }));
    EXPECT_NE(archive.Entry(2)->AppleDoubleEntry(), nullptr);
}
