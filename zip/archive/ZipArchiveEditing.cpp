// Changing an archive's entry list, comment and layout, and the sequential output mode.

#include "zip/archive/ZipArchive.h"

#include "framework/RuntimeException.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipConfig.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipSeqOutputStream.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace ZipBytes;
using namespace ZipConfig;

// Only the list entry goes. The local header and data keep their place in the archive until
// Compact closes the gap, and the central directory written later no longer mentions them.
bool ZipArchive::RemoveEntry(int index)
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    requireDirectory();
    if (index < 1)
        throw OutOfBoundsException(QString::number(index));
    // A mark holds a plain entry count. After a removal that count would cover other entries than
    // before, so the mark is dropped.
    marked = false;
    d->dirty = true;
    if (index > d->EntryCount())
        throw OutOfBoundsException(QString::number(index));
    d->entries_1.erase(d->entries_1.begin() + index);
    return true;
}

std::shared_ptr<ZipEntry> ZipArchive::ReplaceEntry(int index, std::shared_ptr<ZipEntry> entry)
{
    if (!writeMode) {
        z_noWriteMsg();
        return nullptr;
    }
    requireDirectory();
    if (index < 1)
        throw OutOfBoundsException(QString::number(index));
    marked = false;
    d->dirty = true;
    if (index > d->EntryCount() || !entry)
        throw OutOfBoundsException(QString::number(index));
    // The old entry goes back to the caller and no archive bytes move. The new entry's header is
    // written to the directory with the offset it carries, so that offset must point at a local
    // header in this archive.
    return std::exchange(d->entries_1[size_t(index)], std::move(entry));
}

void ZipArchive::Mark()
{
    markDirStart = startOfDirInArchive;
    markEntries = d->EntryCount();
    marked = true;
}

bool ZipArchive::Rollback()
{
    // What a sequential output has sent cannot be taken back, and a read-only archive has
    // nothing to take back.
    if (!writeMode || writeSequentially || !marked || markDirStart > startOfDirInArchive ||
        markEntries > d->EntryCount()) {
        // A refused rollback also drops the mark, so a later call fails as well until Mark is
        // called again.
        marked = false;
        return false;
    }
    // Moving the directory start back lets the next item or the directory overwrite what was added
    // since Mark. The one extra slot in the resize is the empty index 0. The mark stays set, so
    // the archive can return to the same point again.
    startOfDirInArchive = markDirStart;
    d->entries_1.resize(size_t(markEntries) + 1);
    d->dirty = true;
    return true;
}

bool ZipArchive::SetComment(const QByteArray &comment)
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    if (comment.size() > 0xFFFF) {
        errmsg = u"The comment is longer than the 65,535 bytes a Zip archive can hold"_s;
        return false;
    }
    comment_ = comment;
    d->dirty = true;
    return true;
}

void ZipArchive::SetDefaultOSMadeBy(int os)
{
    d->defaultOSMadeBy = os;
}

bool ZipArchive::OpenForSequentialWriting(std::shared_ptr<ZipSeqOutputStream> stream,
                                          std::optional<ZipTextEncoding> encoding)
{
    errmsg.clear();
    if (entriesRead) {
        errmsg = u"Unexpected error (exception)"_s;
        return false;
    }
    if (!stream) {
        errmsg = u"No output stream specified"_s;
        return false;
    }
    d->theFile = FolderItem();
    d->setArchiveEncoding(encoding);
    d->zipStream = std::move(stream);
    startOfDirInArchive = 0;
    // A new output has no directory to read, so entriesRead is set at once; it also makes a second
    // call fail at the check above.
    entriesRead = justCreated = writeMode = writeSequentially = true;
    // With dirty set, z_writeDirectory writes an end record even when no item was added.
    d->dirty = true;
    return true;
}

bool ZipArchive::Compact()
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    struct Item
    {
        int64_t offset;
        QByteArray *header;
    };
    if (writeSequentially) {
        // Nothing sent can be moved; the output stays sound.
        errmsg = u"Compact() encountered an unexpected error"_s;
        return false;
    }
    std::vector<Item> items;
    try {
        for (int k = 1; k <= d->EntryCount(); ++k) {
            // The list is not changed while Compact runs, so the header pointers collected here
            // stay valid.
            QByteArray &h = d->entries_1[size_t(k)]->z_Header();
            items.push_back({ int64_t(le32(h, Long::localHeaderOffset)), &h });
        }
        // Entries move only towards the start, in the order of their old places, so a move never
        // overwrites a local part still to be read.
        std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.offset < b.offset; });
        marked = false;
        d->dirty = true;
        BinaryStream &stream = *d->zipStream;
        int64_t p = 0;
        int64_t length = 0;
        // Offsets are unsigned 32-bit values, so -1 matches none of them.
        int64_t previous = -1;
        for (const Item &item : items) {
            QByteArray &h = *item.header;
            if (item.offset == previous) {
                // A fake duplicate shares the local header just moved.
                putLe32(h, Long::localHeaderOffset, uint32_t(p));
                continue;
            }
            // The next part goes right behind the last one kept. With parts at 0 (100 bytes long)
            // and 300, the second one moves to 100.
            const int64_t target = p + length;
            if (!stream.SetPosition(item.offset))
                throw RuntimeException();
            QByteArray local = stream.Read(kShortFileHeaderSize);
            if (local.size() < kShortFileHeaderSize || le32(local, Short::signature) != kLocalHeaderSignature) {
                errmsg = u"Invalid Local File Header signature (archive appears to be severely corrupted)"_s;
                writeFailed = true;
                return false;
            }
            const uint16_t flags = le16(local, Short::flags);
            bool rewrite = false;
            if (flags & 0x0008) {
                // The sizes go into the local header and the descriptor is left behind.
                putLe32(local, Short::crc32, le32(h, Long::crc32));
                putLe32(local, Short::compressedSize, le32(h, Long::compressedSize));
                putLe32(local, Short::uncompressedSize, le32(h, Long::uncompressedSize));
                putLe16(local, Short::flags, flags & 0xFFF7);
                rewrite = true;
            }
            const uint16_t centralFlags = le16(h, Long::flags);
            // Flags agree in three cases: both are equal, the entry is a fake duplicate, or they
            // match once bit 3 is cleared on both sides. `flags` still holds the value read from
            // the archive, not the one just put into `local`.
            const bool sameFlags = flags == centralFlags || d->isFakeEntry(h, flags) ||
                ((flags & 0x0008) && le16(local, Short::flags) == (centralFlags & 0xFFF7));
            if (le16(local, Short::method) != le16(h, Long::method) ||
                le32(local, Short::crc32) != le32(h, Long::crc32) ||
                le32(local, Short::compressedSize) != le32(h, Long::compressedSize) ||
                le32(local, Short::uncompressedSize) != le32(h, Long::uncompressedSize) || !sameFlags) {
                errmsg = u"File Headers mismatch (archive appears to be severely corrupted)"_s;
                writeFailed = true;
                return false;
            }
            // The descriptor is gone after the move, so the central header must stop announcing it
            // as well.
            if (flags & 0x0008)
                putLe16(h, Long::flags, centralFlags & 0xFFF7);
            // A data descriptor is not counted, so the next part overwrites it. A 5-byte name, no
            // extra field and 50 data bytes make kShortFileHeaderSize + 55.
            const int64_t partLength = kShortFileHeaderSize + int64_t(le32(local, Short::compressedSize)) +
                le16(local, Short::nameLength) + le16(local, Short::extraLength);
            if (target != item.offset || rewrite) {
                // The header is already in memory, so writing it a few bytes before its old place
                // harms nothing: only the old header can be overwritten, not the data behind it.
                // When only the header changed, z_copy returns at once.
                if (!stream.SetPosition(target) || !stream.Write(local)) {
                    writeFailed = true;
                    throw RuntimeException();
                }
                z_copy(item.offset + kShortFileHeaderSize, target + kShortFileHeaderSize,
                       partLength - kShortFileHeaderSize);
            }
            p = target;
            length = partLength;
            previous = item.offset;
            // The offset changes only after the part has arrived at its new place.
            putLe32(h, Long::localHeaderOffset, uint32_t(target));
        }
        // With no entries this is 0. Old bytes behind this point stay until z_writeDirectory sets
        // the new length.
        startOfDirInArchive = p + length;
        return true;
    } catch (const RuntimeException &) {
        errmsg = u"Compact() encountered an unexpected error"_s;
        writeFailed = true;
        return false;
    }
}
