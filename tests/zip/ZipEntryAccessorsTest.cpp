/*
 * Checks what an entry reports about itself without unpacking it to disk. Name cases use entries
 * built straight from a blank header, while header cases write an archive with ZipBuilder, open it
 * and ask its entries, before and after the archive is closed. The zone test changes TZ for the
 * whole process and puts it back at the end.
 */
#include "tests/support/TempFolder.h"
#include "tests/zip/ZipBuilder.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// The 46 zero bytes stand for the fixed part of a central directory header, so the name is the
// only input that differs between cases.
std::shared_ptr<ZipEntry> entryNamed(const QByteArray &name)
{
    auto d = std::make_shared<ZipArchiveData>();
    return std::make_shared<ZipEntry>(d, QByteArray(46, '\0'), name, nullptr, QByteArray());
}

} // namespace

TEST(ZipEntry, SplitsItsStoredName)
{
    struct Case
    {
        QByteArray name;
        QStringList path;
        bool folder;
        bool ditto;
    };
    // A "." part is dropped unless it comes last, while empty parts stay, so "/abs/x" gets an
    // empty first part. "__MACOSX" counts only in capitals, and the folder "._dir/" is no ditto
    // name although "._file" is one.
    const std::vector<Case> cases = {
        { "docs/readme.txt", { u"docs"_s, u"readme.txt"_s }, false, false },
        { "docs/img/", { u"docs"_s, u"img"_s }, true, false },
        { "/abs/x", { QString(), u"abs"_s, u"x"_s }, false, false },
        { "a//b", { u"a"_s, QString(), u"b"_s }, false, false },
        { "./a/./b", { u"a"_s, u"b"_s }, false, false },
        { "a/.", { u"a"_s, u"."_s }, false, false },
        { "x:y", { u"x-y"_s }, false, false },
        { "", {}, false, false },
        { "dir/._file", { u"dir"_s, u"._file"_s }, false, true },
        { "__MACOSX/dir/file", { u"__MACOSX"_s, u"dir"_s, u"file"_s }, false, true },
        { "__macosx/file", { u"__macosx"_s, u"file"_s }, false, false },
        { "._dir/", { u"._dir"_s }, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto entry = entryNamed(c.name);
        // Starts filled, to show that GetPath replaces the list instead of appending to it.
        QStringList path { u"left over"_s };
        entry->GetPath(path);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(entry->IsDirectory(), c.folder);
        EXPECT_EQ(entry->z_hasDittoName, c.ditto);
        EXPECT_EQ(entry->Name(), c.path.isEmpty() ? QString() : c.path.last());
    }
    EXPECT_TRUE(entryNamed("x")->ExtraFieldInCentralDir()->IsLocked());
    EXPECT_TRUE(entryNamed("x")->ExtraFieldInCentralDir()->AsData().isEmpty());
}

TEST(ZipEntry, ReadsAndChangesItsHeader)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.add("a", "stored");
    builder.add("b", "x").flags = 1;
    builder.addFolder("c/");
    auto &text = builder.add("d", "text");
    text.internalAttributes = 2;
    text.modTime = 0;
    text.modDate = 0;
    // Id 0x2705 and size 12, low bytes first, then three 4-byte codes: 4 + 12 = 16 bytes. The
    // length is given because the zero byte would end the string early.
    text.extra = QByteArray("\x05\x27\x0C\x00ZPITAPPLpgLk", 16);
    ZipArchive archive;
    ASSERT_TRUE(ZipTestSupport::open(archive, builder.write(folder.file(u"a.zip"_s))));
    auto a = archive.Entry(1);
    EXPECT_EQ(a->Time(), QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    EXPECT_FALSE(archive.Entry(4)->Time().isValid());
    EXPECT_TRUE(a->CanExtract());
    EXPECT_FALSE(archive.Entry(2)->CanExtract());
    EXPECT_FALSE(archive.Entry(3)->CanExtract());
    EXPECT_EQ(a->OSMadeBy(), 3);
    EXPECT_TRUE(a->SameRawPath(u"A"_s));

    auto d = archive.Entry(4);
    d->SetTextFileFlag(true);
    // Offset 36 holds the low byte of the internal attributes: 2 with bit 0 set is 3, and clearing
    // that bit must keep the other one.
    EXPECT_EQ(d->z_Header()[36], char(3));
    d->SetTextFileFlag(false);
    EXPECT_EQ(d->z_Header()[36], char(2));

    // The local extra field is read from the archive.
    auto local = d->ExtraField();
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->IsLocked());
    QByteArray type, creator, name;
    EXPECT_TRUE(local->GetTypeCreatorName(type, creator, name));
    EXPECT_EQ(type + creator, "APPLpgLk");

    d->SetExtraFieldInCentralDir(nullptr);
    EXPECT_TRUE(d->ExtraFieldInCentralDir()->AsData().isEmpty());
    EXPECT_EQ(d->z_Header()[30], char(0));

    archive.Close();
    EXPECT_FALSE(d->ExtraField());
    EXPECT_EQ(d->ErrorMessage(), u"Archive is closed"_s);
    EXPECT_TRUE(d->Extract(false).isNull());
}

TEST(ZipEntry, UTCOffsetFollowsTheZone)
{
    const QByteArray saved = qgetenv("TZ");
    // POSIX zones count west as positive, so "IST-5:30" lies east of UTC: 5 * 60 + 30 = 330.
    for (const auto &[zone, minutes] : { std::pair { "IST-5:30", 330 }, std::pair { "NST3:30", -210 } }) {
        qputenv("TZ", zone);
        ::tzset();
        EXPECT_EQ(ZipEntry::UTCOffsetInMinutes(), minutes) << zone;
    }
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    ::tzset();
}
