// Zip central directory and extraction: an archive opened from its bytes, every entry read and
// extracted into a private folder.
#include "fuzz/FuzzSeeds.h"
#include "tests/zip/ZipBuilder.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchive.h"
#include "zip/entries/ZipEntry.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

std::vector<QByteArray> FuzzSeeds()
{
    ZipBuilder plain;
    plain.add("index.html", "<html><head><title>Home</title></head></html>\n");
    plain.add("Site/feed.xml", "<feed><id>urn:x</id></feed>", true);
    plain.addFolder("Site/Media/");
    plain.addLink("Site/link.html", "../index.html");
    ZipBuilder described;
    described.add("a.txt", QByteArray(300, 'a'), true).dataDescriptor = true;
    described.add("__MACOSX/._a.txt", QByteArray("\0\5\26\7\0\2\0\0", 8));
    ZipBuilder placed; // entries that meet at one place
    placed.add("a", "a");
    placed.addFolder("a/");
    placed.addLink("l", "b");
    placed.add("b/c", "c");
    placed.addFolder("l/");
    return { plain.build(), described.build(), placed.build() };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir scratch;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ZipArchive archive;
    if (!archive.Open(BinaryStream::OverBytes(bytes), false, ZipArchive::EncodedAsUnicode(), false, true))
        return 0;
    const QString folder = scratch.path() + QStringLiteral("/x");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const FolderItem root(folder);
    const int count = archive.EntryCount();
    // The check the extraction worker runs first, in its order. An archive that passes it must not
    // be refused part way for what stands at an entry's place.
    ZipExtractionPlan plan;
    bool checked = true;
    for (const bool folders : { false, true }) {
        for (int n = 1; n <= count && checked; ++n) {
            auto entry = archive.Entry(folders ? count + 1 - n : n);
            if (entry && entry->IsDirectory() == folders)
                checked = entry->CheckExtraction(root, plan);
        }
    }
    const auto refusedForItsPlace = [&](const ZipEntry &entry) {
        const QString why = entry.ErrorMessage();
        return checked &&
            (why.startsWith(QStringLiteral("Archive entry is a")) ||
             why.startsWith(QStringLiteral("Refused the name")));
    };
    for (int i = 1; i <= count; ++i) {
        auto entry = archive.Entry(i);
        if (!entry)
            continue;
        entry->RawPath();
        // Links are not made here: a fault in their checks would let a run (as root in CI) write
        // anywhere. Without links, a destination inside the folder by its text stays inside.
        const uint16_t mode = uint16_t(uint32_t(entry->ExternalFileAttributes()) >> 16);
        if (entry->IsDirectory() || (mode & 0xF000) == 0xA000)
            continue;
        const FolderItem destination = entry->MakeDestination(root, false);
        if (!destination.IsNil() && !isInside(destination.Path(), folder))
            __builtin_trap(); // a name that leads out of the destination is a fault
        if (!entry->Extract(destination, true, true, false, false) && refusedForItsPlace(*entry))
            __builtin_trap();
    }
    for (int i = count; i >= 1; --i) {
        auto entry = archive.Entry(i);
        if (!entry || !entry->IsDirectory())
            continue;
        const FolderItem destination = entry->MakeDestination(root, false);
        if (!destination.IsNil() && !isInside(destination.Path(), folder))
            __builtin_trap();
        if (!entry->Extract(destination) && refusedForItsPlace(*entry))
            __builtin_trap();
    }
    archive.Close();
    QDir(folder).removeRecursively();
    return 0;
}
