#include "tests/support/TempFolder.h"
#include "tests/zip/ZipBuilder.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/archive/ZipArchive.h"
#include "zip/entries/ZipEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ZipTestSupport;

namespace {

void putLe16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void putLe32(QByteArray &b, uint32_t v)
{
    putLe16(b, uint16_t(v & 0xFFFF));
    putLe16(b, uint16_t(v >> 16));
}

// Extracts every entry, going on past failures; "name: text" for each failure.
QStringList extractEach(ZipArchive &archive, const QString &folder)
{
    QStringList failed;
    const FolderItem root(folder);
    for (int i = 1; i <= archive.EntryCount(); ++i) {
        auto entry = archive.Entry(i);
        if (!entry->Extract(entry->MakeDestination(root, false), true, true, false, false))
            failed << entry->RawPath() + u": "_s + entry->ErrorMessage();
    }
    return failed;
}

// Every link below `folder` whose target, resolved on disk, lies outside `folder`.
QStringList linksLeadingOutside(const QString &folder)
{
    QStringList outside;
    const QString root = QFileInfo(folder).canonicalFilePath();
    for (const QString &relative : allItems(folder)) {
        const QFileInfo info(folder + u'/' + relative);
        if (!info.isSymLink())
            continue;
        const QString resolved = QFileInfo(info.absoluteFilePath()).canonicalFilePath();
        if (!resolved.isEmpty() && resolved != root && !resolved.startsWith(root + u'/'))
            outside << relative + u" -> "_s + resolved;
    }
    return outside;
}

} // namespace

// d/l0 -> .., d/l1 -> l0/.., ... d/l11 -> l10/.., d/passwd -> l11/etc/passwd: each target looks
// harmless as text, but the chain climbs out of the destination. In the reverse order the early
// target passes through places where links come later.
TEST(ZipHostileArchive, ChainedLinksNeverLeadOutside)
{
    for (const bool reversed : { false, true }) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        TempFolder folder;
        const QString out = folder.makeFolder(u"sandbox/out"_s);
        ZipBuilder builder;
        builder.addFolder("d/");
        builder.addLink("d/l0", "..");
        for (int i = 1; i < 12; ++i)
            builder.addLink("d/l" + QByteArray::number(i), "l" + QByteArray::number(i - 1) + "/..");
        builder.addLink("d/passwd", "l11/etc/passwd");
        if (reversed)
            std::reverse(builder.entries.begin() + 1, builder.entries.end());
        ZipArchive archive;
        ASSERT_TRUE(open(archive, builder.write(folder.file(u"chain.zip"_s))));
        const QStringList failed = extractEach(archive, out);
        EXPECT_EQ(linksLeadingOutside(out), QStringList());
        EXPECT_FALSE(failed.isEmpty());
        for (const QString &failure : failed)
            EXPECT_TRUE(failure.contains(u"passes through another link"_s)) << failure.toStdString();
        // The first link of the chain is harmless on its own and is made.
        EXPECT_TRUE(QFileInfo(out + u"/d/l0"_s).isSymLink());
    }
}

// Links to links that this extraction made are followed to their end and allowed.
TEST(ZipHostileArchive, LinkToAnExtractedLinkIsKept)
{
    TempFolder folder;
    const QString out = folder.makeFolder(u"out"_s);
    ZipBuilder builder;
    builder.add("lib/libx.so.1.2", "code");
    builder.addLink("lib/libx.so.1", "libx.so.1.2");
    builder.addLink("lib/libx.so", "libx.so.1");
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"libs.zip"_s))));
    EXPECT_EQ(extractEach(archive, out), QStringList());
    EXPECT_EQ(folder.read(u"out/lib/libx.so"_s), "code");
}

// 201 central records pointing at one local header, names differing between the two headers:
// a 21 KB archive that once unpacked into 2.1 GB.
TEST(ZipHostileArchive, RecordsSharingOneLocalHeaderAreRefused)
{
    TempFolder folder;
    const QByteArray data(1 << 20, 'z');
    const QByteArray deflated = ZipBuilder::rawDeflate(data);
    const uint32_t crc = ZipBuilder::crc32(data);
    QByteArray archive;
    const auto fixedPart = [&](QByteArray &b) {
        putLe16(b, 20);
        putLe16(b, 0);
        putLe16(b, 8);
        putLe32(b, 0x28216000);
        putLe32(b, crc);
        putLe32(b, uint32_t(deflated.size()));
        putLe32(b, uint32_t(data.size()));
    };
    putLe32(archive, 0x04034B50);
    fixedPart(archive);
    putLe16(archive, 5);
    putLe16(archive, 0);
    archive += "local" + deflated;
    const int directoryStart = int(archive.size());
    const int records = 201;
    for (int i = 0; i < records; ++i) {
        const QByteArray name = "copy" + QByteArray::number(i).rightJustified(3, '0');
        putLe32(archive, 0x02014B50);
        putLe16(archive, 0x0314);
        fixedPart(archive);
        putLe16(archive, uint16_t(name.size()));
        putLe32(archive, 0);
        putLe32(archive, 0);
        putLe32(archive, 0100644u << 16);
        putLe32(archive, 0);
        archive += name;
    }
    const int directoryEnd = int(archive.size());
    putLe32(archive, 0x06054B50);
    putLe32(archive, 0);
    putLe16(archive, records);
    putLe16(archive, records);
    putLe32(archive, uint32_t(directoryEnd - directoryStart));
    putLe32(archive, uint32_t(directoryStart));
    putLe16(archive, 0);
    folder.write(u"bomb.zip"_s, archive);

    ZipArchive zar;
    ASSERT_TRUE(open(zar, folder.file(u"bomb.zip"_s)));
    const QString out = folder.makeFolder(u"out"_s);
    const QStringList failed = extractEach(zar, out);
    EXPECT_EQ(allItems(out), QStringList());
    ASSERT_EQ(failed.size(), records);
    EXPECT_EQ(failed.first(),
              u"copy000: Refused: its local header names \"local\" where the central directory names "
              u"\"copy000\" (the archive is damaged or made to mislead)"_s);
    EXPECT_EQ(failed.last(),
              u"copy200: Refused: its data overlaps the data of the entry \"copy000\" (the archive "
              u"is damaged or made to mislead)"_s);
}

// An entry whose data holds a second entry's local header: the second record points inside the
// first entry's data. Names match, so only the overlap gives it away.
TEST(ZipHostileArchive, EntryInsideAnotherEntrysDataIsRefused)
{
    TempFolder folder;
    ZipBuilder inner;
    inner.add("inner.txt", QByteArray(1000, 'i'));
    const QByteArray innerBytes = inner.build();
    const int innerLocalLength = 30 + 9 + 1000;
    ZipBuilder builder;
    builder.add("outer.bin", innerBytes.left(innerLocalLength));
    QByteArray bytes = builder.build();
    // Append a second central record for inner.txt pointing 30 + 9 bytes into the file, where the
    // outer entry's data (the inner local header) begins.
    const QByteArray innerCentral = innerBytes.mid(innerLocalLength, 46 + 9);
    QByteArray central = innerCentral;
    central[42] = char(30 + 9);
    central[43] = central[44] = central[45] = 0;
    const int endAt = int(bytes.size()) - 22;
    QByteArray end = bytes.mid(endAt);
    bytes = bytes.left(endAt) + central;
    end[8] = end[10] = 2;
    const uint32_t size = uint32_t(uint8_t(end[12])) + 46 + 9;
    end[12] = char(size & 0xFF);
    end[13] = char(size >> 8);
    folder.write(u"nested.zip"_s, bytes + end);

    ZipArchive zar;
    ASSERT_TRUE(open(zar, folder.file(u"nested.zip"_s)));
    ASSERT_EQ(zar.EntryCount(), 2);
    const QString out = folder.makeFolder(u"out"_s);
    EXPECT_EQ(extractEach(zar, out),
              QStringList { u"inner.txt: Refused: its data overlaps the data of the entry \"outer.bin\" (the archive "
                            u"is damaged or made to mislead)"_s });
    EXPECT_EQ(allItems(out), QStringList { u"outer.bin"_s });
}

// An unsafe name is refused with a text that says what and why, not "No destination given".
TEST(ZipHostileArchive, UnsafeNamesAreRefusedWithTheirReason)
{
    TempFolder folder;
    const QString out = folder.makeFolder(u"sandbox/out"_s);
    ZipBuilder builder;
    builder.add("../escape.txt", "x");
    builder.add("/etc/absolute.txt", "x");
    builder.add("file", "x");
    builder.add("file/below.txt", "x");
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"names.zip"_s))));
    EXPECT_EQ(extractEach(archive, out),
              (QStringList {
                  u"../escape.txt: Refused the name \"../escape.txt\": a \"..\" in it would lead outside the "
                  u"destination folder"_s,
                  u"/etc/absolute.txt: Refused the name \"/etc/absolute.txt\": it is an absolute path, which would "
                  u"lead outside the destination folder"_s,
                  u"file/below.txt: Refused the name \"file/below.txt\": \"file\" on its way is a link or a file "
                  u"where a folder must be (links are never followed)"_s }));
    EXPECT_EQ(allItems(folder.file(u"sandbox"_s)), (QStringList { u"out"_s, u"out/file"_s }));
}

// What extraction refuses is refused for editing too: rewriting such an archive would write its
// overlapping or misnamed entries out again as if they were sound. The file stays as it was and no
// working copy is left; reading it is still allowed.
TEST(ZipHostileArchive, ArchivesExtractionRefusesAreNotOpenedForWriting)
{
    const auto sharedLocalHeader = [] {
        ZipBuilder one;
        one.add("a.txt", "alpha");
        QByteArray built = one.build();
        // The central record (46 + 5 bytes) again, as a second entry over the same local header.
        const qsizetype endAt = built.size() - 22;
        const QByteArray central = built.mid(endAt - 51, 51);
        QByteArray end = built.mid(endAt);
        end[8] = end[10] = 2;
        end[12] = char(102);
        return built.left(endAt) + central + end;
    };
    const auto renamedInTheDirectory = [] {
        ZipBuilder one;
        one.add("a.txt", "alpha");
        QByteArray bytes = one.build();
        bytes[bytes.lastIndexOf("a.txt")] = 'b';
        return bytes;
    };
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        { "two records over one local header", sharedLocalHeader(),
          u"the data of \"a.txt\" overlaps the data of \"a.txt\""_s },
        { "central and local names differ", renamedInTheDirectory(),
          u"the local header of \"b.txt\" names \"a.txt\""_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const QString zipPath = folder.write(u"hostile.zip"_s, c.bytes);
        ZipArchive archive;
        EXPECT_FALSE(archive.Open(FolderItem(zipPath), true, ZipArchive::EncodedAsUnicode(), false, false));
        EXPECT_EQ(archive.ErrorMessage(),
                  u"The archive cannot be changed: "_s + c.reason + u" (the archive is damaged or made to mislead)"_s);
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_TRUE(archive.Close());
        EXPECT_EQ(folder.read(u"hostile.zip"_s), c.bytes);
        EXPECT_EQ(allItems(folder.path()), QStringList { u"hostile.zip"_s });
        ZipArchive reader;
        EXPECT_TRUE(open(reader, zipPath)) << reader.ErrorMessage().toStdString();
    }
}
