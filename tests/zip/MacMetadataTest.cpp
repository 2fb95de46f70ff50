#include "app/RuntimeExceptionPlus.h"
#include "framework/Date.h"
#include "tests/support/TempFolder.h"
#include "tests/zip/ZipBuilder.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipBytes.h"
#include "zip/entries/ExtendedAttributes.h"
#include "zip/entries/ZipEntry.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/xattr.h>

using namespace Qt::StringLiterals;
using namespace ZipBytes;
using namespace ZipTestSupport;

namespace {

uint16_t crc16xmodem(const QByteArray &bytes)
{
    uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= uint16_t(uint8_t(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

QByteArray finderInfo(const QByteArray &typeCreator, uint16_t flags)
{
    QByteArray info(32, '\0');
    info.replace(0, 8, typeCreator);
    putBe16(info, 8, flags);
    return info;
}

// An AppleDouble file: its Finder information at 50 and its resource fork at 82.
QByteArray appleDouble(const QByteArray &info, const QByteArray &fork, int32_t statedForkLength = -1)
{
    QByteArray ad(82, '\0');
    putBe32(ad, 0, 0x00051607);
    putBe32(ad, 4, 0x00020000);
    putBe16(ad, 24, 2);
    putBe32(ad, 26, 9);
    putBe32(ad, 30, 50);
    putBe32(ad, 34, 32);
    putBe32(ad, 38, 2);
    putBe32(ad, 42, 82);
    putBe32(ad, 46, uint32_t(statedForkLength < 0 ? fork.size() : statedForkLength));
    ad.replace(50, 32, info);
    return ad + fork;
}

QByteArray padded(const QByteArray &fork)
{
    return fork + QByteArray((128 - fork.size() % 128) % 128, '\0');
}

QByteArray macBinary(const QByteArray &data, const QByteArray &fork, const QByteArray &typeCreator, uint32_t modified,
                     int64_t statedDataLength = -1)
{
    QByteArray h(128, '\0');
    h[1] = 8;
    h.replace(2, 8, "app.bin!");
    h.replace(65, 8, typeCreator);
    putBe32(h, 83, uint32_t(statedDataLength < 0 ? data.size() : statedDataLength));
    putBe32(h, 87, uint32_t(fork.size()));
    putBe32(h, 91, modified);
    putBe32(h, 95, modified);
    h[122] = char(129);
    h[123] = char(129);
    putBe16(h, 124, crc16xmodem(h.left(124)));
    return h + padded(data) + padded(fork);
}

// The attribute when the file system keeps such attributes; otherwise its absence must have been logged.
void expectAttribute(const QString &path, const char *name, const QByteArray &expected)
{
    const std::optional<QByteArray> value = ExtendedAttributes::GetAt(path, name);
    if (value) {
        EXPECT_EQ(*value, expected) << name;
        return;
    }
    // Left out: allowed only where the file system refuses, and never silently.
    const QString logged = u"Zip: "_s + QString::fromLatin1(name) + u" of \""_s + path + u"\" left out"_s;
    bool found = false;
    for (const QString &line : RuntimeExceptionPlus::DebugLogEntries())
        found = found || line.startsWith(logged);
    EXPECT_TRUE(found) << name << " missing and not logged for " << path.toStdString();
}

QDateTime macDate()
{
    return QDateTime(QDate(2010, 5, 6), QTime(7, 8, 10));
}

} // namespace

TEST(MacMetadata, TheBuildersCrcIsXmodem)
{
    EXPECT_EQ(crc16xmodem("123456789"), 0x31C3);
}

TEST(MacMetadata, AppleDoubleCompanionGivesForkFinderInfoAndDate)
{
    TempFolder folder;
    const QByteArray fork = QByteArray("resource fork ").repeated(200);
    ZipBuilder builder;
    builder.add("doc.txt", "the data fork", true);
    builder.addFolder("__MACOSX/");
    ZipBuilder::Entry &companion =
        builder.add("__MACOSX/._doc.txt", appleDouble(finderInfo("TEXTttxt", 0x4101), fork), true);
    const int32_t unixTime = 1273129690;
    companion.extra = QByteArray("UX\x08\x00", 4) + QByteArray(8, '\0');
    putLe32(companion.extra, 4, 1);
    putLe32(companion.extra, 8, uint32_t(unixTime));
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    ASSERT_EQ(archive.EntryCount(), 1);
    ASSERT_EQ(extractAll(archive, folder.file(u"out"_s)), QString());
    const QString path = folder.file(u"out/doc.txt"_s);
    EXPECT_EQ(folder.read(u"out/doc.txt"_s), "the data fork");
    expectAttribute(path, ExtendedAttributes::kResourceFork, fork);
    // Finder flags lose the has-been-initialised and name-locked bits.
    expectAttribute(path, ExtendedAttributes::kFinderInfo, finderInfo("TEXTttxt", 0x4001));
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), unixTime);

    QByteArray header;
    ZipArchive again;
    ASSERT_TRUE(open(again, folder.file(u"a.zip"_s)));
    EXPECT_TRUE(again.Entry(1)->GetMacBinaryHeader(header));
    EXPECT_EQ(header.mid(65, 8), "TEXTttxt");
    EXPECT_EQ(be32(header, 87), uint32_t(fork.size()));
    EXPECT_EQ(be32(header, 83), 13u);
}

TEST(MacMetadata, AForkTheFileSystemRefusesIsLeftOutAndLogged)
{
    TempFolder folder;
    // Larger than any file system keeps in one attribute.
    const QByteArray fork(70000, 'f');
    ZipBuilder builder;
    builder.add("big.txt", "data");
    builder.add("._big.txt", appleDouble(finderInfo("TEXTttxt", 0), fork), true);
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    ASSERT_EQ(extractAll(archive, folder.file(u"out"_s)), QString());
    EXPECT_EQ(folder.read(u"out/big.txt"_s), "data");
    expectAttribute(folder.file(u"out/big.txt"_s), ExtendedAttributes::kResourceFork, fork);
}

TEST(MacMetadata, AForkInTheFirstPieceIsLimitedToItsStatedLength)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.add("whole.txt", "a");
    builder.add("._whole.txt", appleDouble(finderInfo("TEXTR*ch", 0), QByteArray(100, 'w')));
    builder.add("short.txt", "b");
    // 100 bytes follow the header but the fork is said to hold 10.
    builder.add("._short.txt", appleDouble(finderInfo("TEXTR*ch", 0), QByteArray(100, 's'), 10));
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    ASSERT_EQ(extractAll(archive, folder.file(u"out"_s)), QString());
    expectAttribute(folder.file(u"out/whole.txt"_s), ExtendedAttributes::kResourceFork, QByteArray(100, 'w'));
    expectAttribute(folder.file(u"out/short.txt"_s), ExtendedAttributes::kResourceFork, QByteArray(10, 's'));
    EXPECT_EQ(allItems(folder.file(u"out"_s)), (QStringList { u"short.txt"_s, u"whole.txt"_s }));
}

TEST(MacMetadata, DamagedAppleDoubleHeadersFailTheEntry)
{
    QByteArray badMagic = appleDouble(finderInfo("TEXTttxt", 0), "fork");
    badMagic[3] = 9;
    QByteArray shortInfo = appleDouble(finderInfo("TEXTttxt", 0), "fork");
    putBe32(shortInfo, 34, 31);
    QByteArray farInfo = appleDouble(finderInfo("TEXTttxt", 0), QByteArray(300, 'f'));
    putBe32(farInfo, 30, 240);
    QByteArray negative = appleDouble(finderInfo("TEXTttxt", 0), "fork");
    putBe32(negative, 42, 0xFFFFFF00);
    struct Case
    {
        const char *label;
        QByteArray companion;
        QString error;
    };
    const std::vector<Case> cases = {
        { "bad magic", badMagic, u"Invalid AppleDouble header"_s },
        { "too short", appleDouble(finderInfo("TEXTttxt", 0), {}).left(20), u"Invalid AppleDouble header"_s },
        { "short Finder info", shortInfo, u"Invalid AppleDouble FInfo entry"_s },
        { "Finder info out of reach", farInfo, u"Inaccessible AppleDouble FInfo entry"_s },
        { "negative offset", negative, u"Invalid AppleDouble header"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        ZipBuilder builder;
        builder.add("bad.txt", "data");
        builder.add("._bad.txt", c.companion);
        ZipArchive archive;
        ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
        const QString out = folder.makeFolder(u"out"_s);
        EXPECT_EQ(extractAll(archive, out), u"bad.txt: Mac meta data is damaged: "_s + c.error);
        EXPECT_TRUE(allItems(out).isEmpty());
        // Tolerated, the same entry extracts without its metadata.
        auto entry = archive.Entry(1);
        EXPECT_TRUE(entry->Extract(entry->MakeDestination(FolderItem(out), false), true, true, false, true));
        EXPECT_EQ(folder.read(u"out/bad.txt"_s), "data");
    }
}

TEST(MacMetadata, MacBinaryEntriesAreDecoded)
{
    const uint32_t modified = uint32_t(Date::ToTotalSeconds(macDate()));
    const QByteArray fork(500, 'r');
    const QByteArray encoded = macBinary("hello data", fork, "APPLpgLk", modified);
    struct Case
    {
        const char *label;
        bool deflate;
        bool descriptor;
    };
    for (const Case &c : { Case { "stored", false, false }, Case { "deflated", true, false },
                           Case { "deflated with a data descriptor", true, true } }) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        ZipBuilder builder;
        builder.add("app.bin", encoded, c.deflate).dataDescriptor = c.descriptor;
        ZipArchive archive;
        ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
        ASSERT_EQ(extractAll(archive, folder.file(u"out"_s)), QString());
        const QString path = folder.file(u"out/app.bin"_s);
        EXPECT_EQ(folder.read(u"out/app.bin"_s), "hello data");
        expectAttribute(path, ExtendedAttributes::kResourceFork, fork);
        expectAttribute(path, ExtendedAttributes::kFinderInfo, finderInfo("APPLpgLk", 0));
        EXPECT_EQ(QFileInfo(path).lastModified(), macDate());
        // Without decoding the entry comes out as stored.
        auto entry = archive.Entry(1);
        EXPECT_EQ(entry->Extract(false), encoded);
    }
}

TEST(MacMetadata, MacBinaryForksLongerThanTheEntryFail)
{
    const QByteArray encoded = macBinary("hello data", "fork", "APPLpgLk", 0, 100000);
    for (bool deflate : { false, true }) {
        TempFolder folder;
        ZipBuilder builder;
        builder.add("app.bin", encoded, deflate);
        ZipArchive archive;
        ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
        const QString out = folder.makeFolder(u"out"_s);
        EXPECT_EQ(extractAll(archive, out),
                  deflate ? u"app.bin: File corrupted"_s : u"app.bin: Data appears to be corrupted"_s);
        EXPECT_TRUE(allItems(out).isEmpty());
    }
}

TEST(MacMetadata, ShortFilesAndPlainFilesPassUnchanged)
{
    TempFolder folder;
    QByteArray almost = macBinary("x", "y", "TEXTttxt", 0);
    ZipBuilder builder;
    builder.add("short.bin", almost.left(127));
    builder.add("plain.bin", QByteArray(300, '\x01'));
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    ASSERT_EQ(extractAll(archive, folder.file(u"out"_s)), QString());
    EXPECT_EQ(folder.read(u"out/short.bin"_s), almost.left(127));
    EXPECT_EQ(folder.read(u"out/plain.bin"_s), QByteArray(300, '\x01'));
    EXPECT_FALSE(ExtendedAttributes::GetAt(folder.file(u"out/plain.bin"_s), ExtendedAttributes::kFinderInfo));
}

TEST(MacMetadata, ZipItExtraFieldSetsTypeAndCreator)
{
    TempFolder folder;
    ZipBuilder builder;
    ZipBuilder::Entry &entry = builder.add("tool", "binary");
    entry.extra = QByteArray("\x05\x27\x0C\x00ZPITAPPLpgLk", 16);
    ZipArchive archive;
    ASSERT_TRUE(open(archive, builder.write(folder.file(u"a.zip"_s))));
    ASSERT_EQ(extractAll(archive, folder.file(u"out"_s)), QString());
    expectAttribute(folder.file(u"out/tool"_s), ExtendedAttributes::kFinderInfo, finderInfo("APPLpgLk", 0));
}
