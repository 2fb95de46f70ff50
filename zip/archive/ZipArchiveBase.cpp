#include "zip/archive/ZipArchiveBase.h"

#include "framework/FolderItem.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipConfig.h"
#include "zip/archive/ZipDeflater.h"
#include "zip/archive/ZipProgressNotifier.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace ZipBytes;
using namespace ZipConfig;

namespace {

constexpr int64_t kEndRecordSearch = 0x10018;
constexpr int64_t kDescriptorChunk = 0x40000;
// How far ahead a reader steps by reading rather than seeking.
constexpr int64_t kReadPastLimit = 0x4000;

constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr int kZip64LocatorSize = 20;
constexpr uint16_t kZip64ExtraId = 0x0001;
// Version 4.5 is the one that brought Zip64.
constexpr int kZip64VersionNeeded = 45;

// Zip64 keeps the real sizes and offsets in records of its own, which this reader does not take.
QString zip64Refusal()
{
    return u"Zip64 archives are not supported"_s;
}

bool hasZip64Extra(const QByteArray &extra)
{
    for (qsizetype at = 0; at + 4 <= extra.size(); at += 4 + le16(extra, at + 2)) {
        if (le16(extra, at) == kZip64ExtraId)
            return true;
    }
    return false;
}

// An entry record (a central header, or a local one turned into that form) that needs Zip64: a
// size or the offset left to a Zip64 field, or version 4.5 asked for. A Zip64 field beside real
// values is not needed (such a field holds only what its header marks 0xFFFFFFFF) and is skipped
// as any other.
bool isZip64Entry(const QByteArray &header)
{
    return le32(header, Long::compressedSize) == 0xFFFFFFFF || le32(header, Long::uncompressedSize) == 0xFFFFFFFF ||
        le32(header, Long::localHeaderOffset) == 0xFFFFFFFF || le16(header, Long::versionNeeded) == kZip64VersionNeeded;
}

// The 30-byte local header at `offset`, the stream left after it; empty when there is none.
QByteArray readLocalHeader(BinaryStream &stream, int64_t offset)
{
    if (offset + kShortFileHeaderSize > stream.Length())
        return {};
    // Headers are mostly visited in offset order: a short step forward is read past, which keeps
    // what the file has buffered, where a seek would drop it.
    const int64_t step = offset - stream.Position();
    if (step > 0 && step <= kReadPastLimit) {
        if (stream.Read(step).size() != step)
            return {};
    } else if (!stream.SetPosition(offset)) {
        return {};
    }
    const QByteArray local = stream.Read(kShortFileHeaderSize);
    if (local.size() < kShortFileHeaderSize || le32(local, Short::signature) != kLocalHeaderSignature)
        return {};
    return local;
}

QByteArray dictionaryKey(const QByteArray &rawName)
{
    return rawName.endsWith('/') ? rawName.left(rawName.size() - 1) : rawName;
}

} // namespace

ZipArchiveBase::ZipArchiveBase()
{
    z_setup();
}

ZipArchiveBase::~ZipArchiveBase()
{
    // Entries (and the folder view's nodes) refer to the shared data; dropping them ends that cycle.
    if (d) {
        d->tree.reset();
        d->entries_1.resize(1);
    }
}

void ZipArchiveBase::z_setup()
{
    d = std::make_shared<ZipArchiveData>();
    d->copyChunkSize = 16384;
}

QByteArray ZipArchiveBase::z_convertShortToLongHeader(const QByteArray &s)
{
    QByteArray l(kLongFileHeaderSize, '\0');
    putLe32(l, Long::signature, le32(s, Short::signature));
    putLe16(l, Long::versionNeeded, le16(s, Short::versionNeeded));
    putLe16(l, Long::flags, le16(s, Short::flags));
    putLe16(l, Long::method, le16(s, Short::method));
    putLe16(l, Long::modTime, le16(s, Short::modTime));
    putLe16(l, Long::modDate, le16(s, Short::modDate));
    putLe32(l, Long::crc32, le32(s, Short::crc32));
    putLe32(l, Long::compressedSize, le32(s, Short::compressedSize));
    putLe32(l, Long::uncompressedSize, le32(s, Short::uncompressedSize));
    putLe16(l, Long::nameLength, le16(s, Short::nameLength));
    putLe16(l, Long::extraLength, le16(s, Short::extraLength));
    return l;
}

bool ZipArchiveBase::z_abort(const FolderItem &item, int code, const QString &message, bool canContinue)
{
    errmsg = message;
    bool abort = true;
    if (d->monitor) {
        abort = false;
        d->monitor->ZipFileError(item, code, message, abort);
    }
    return !canContinue || abort;
}

void ZipArchiveBase::z_noWriteMsg()
{
    errmsg = u"Archive was opened read-only"_s;
}

QByteArray ZipArchiveBase::z_pathToEncName(const QString &path) const
{
    QString p = path.isEmpty() ? u"/"_s : path;
    if (p != u"/" && p.startsWith(u'/'))
        p.remove(0, 1);
    return d->encodeForZip(p);
}

void ZipArchiveBase::z_readDirectory(bool scanLocal, bool mergeDitto, bool &abort)
{
    BinaryStream &stream = *d->zipStream;
    stream.SetPosition(0);
    const uint32_t first = stream.ReadUInt32();
    if (first != kLocalHeaderSignature && first != kEndRecordSignature) {
        errmsg = u"File does not appear to be a Zip file ('PK' header missing)"_s;
        return;
    }
    if (scanLocal) {
        scanLocalHeaders(stream, mergeDitto, abort);
        return;
    }

    const int64_t length = stream.Length();
    int64_t pos = length - kEndRecordSize;
    const int64_t limit = qMax<int64_t>(0, pos - kEndRecordSearch);
    int64_t found = -1;
    // One read of the tail instead of a seek per byte; the last end record wins.
    if (pos >= limit && pos >= 0) {
        stream.SetPosition(limit);
        const QByteArray tail = stream.Read(pos - limit + 4);
        for (int64_t at = pos; at >= limit; --at) {
            if (le32(tail, qsizetype(at - limit)) == kEndRecordSignature) {
                found = at;
                break;
            }
        }
    }
    if (found < 0) {
        errmsg = u"Central Directory not found; probably a damaged Zip file"_s;
        centralDirCorrupted = true;
        return;
    }
    stream.SetPosition(found);
    const QByteArray end = stream.Read(kEndRecordSize);
    const uint16_t commentLength = le16(end, End::commentLength);
    if (commentLength != 0)
        comment_ = stream.Read(commentLength);
    const bool zip64Locator = found >= kZip64LocatorSize && stream.SetPosition(found - kZip64LocatorSize) &&
        stream.ReadUInt32() == kZip64LocatorSignature;
    // 0xFFFF entries may be just that many; the other fields cannot hold 0xFFFFFFFF in an archive
    // below 4 GiB.
    if (zip64Locator || le32(end, End::directorySize) == 0xFFFFFFFF || le32(end, End::directoryOffset) == 0xFFFFFFFF) {
        errmsg = zip64Refusal();
        return;
    }
    if (le16(end, End::diskNumber) != 0 || le16(end, End::directoryDisk) != 0 ||
        le16(end, End::diskEntries) != le16(end, End::totalEntries)) {
        errmsg = u"This is part of a multi-segment archive, which is not supported by the ZipArchive class"_s;
        return;
    }
    startOfDirInArchive = le32(end, End::directoryOffset);
    const int count = le16(end, End::diskEntries);
    const int32_t size = int32_t(le32(end, End::directorySize));
    if (int64_t(size) < int64_t(kLongFileHeaderSize) * count) {
        errmsg = u"Central Directory is corrupted."_s;
        centralDirCorrupted = true;
        return;
    }
    // The directory must lie before the end record that describes it.
    if (startOfDirInArchive + size > found) {
        errmsg = u"Central Directory is corrupted"_s;
        centralDirCorrupted = true;
        return;
    }
    readCentralDirectory(stream, found, mergeDitto);
}

void ZipArchiveBase::readCentralDirectory(BinaryStream &stream, int64_t endRecordPos, bool mergeDitto)
{
    const QByteArray end = [&] {
        stream.SetPosition(endRecordPos);
        return stream.Read(kEndRecordSize);
    }();
    int remainingCount = le16(end, End::diskEntries);
    const int64_t size = int32_t(le32(end, End::directorySize));
    QHash<QByteArray, std::shared_ptr<ZipEntry>> entriesByName;
    if (remainingCount > 0 || size > 0) {
        stream.SetPosition(startOfDirInArchive);
        const int64_t dirEnd = startOfDirInArchive + size;
        do {
            QByteArray header = stream.Read(kLongFileHeaderSize);
            if (header.size() < kLongFileHeaderSize || le32(header, Long::signature) != kCentralHeaderSignature) {
                errmsg = u"Central Directory is corrupted"_s;
                centralDirCorrupted = true;
                return;
            }
            const int nameLength = le16(header, Long::nameLength);
            const int extraLength = le16(header, Long::extraLength);
            const int commentLength = le16(header, Long::commentLength);
            const int64_t localOffset = le32(header, Long::localHeaderOffset);
            if (le16(header, Long::versionNeeded) > kHighestVersionNeeded || isZip64Entry(header)) {
                errmsg = isZip64Entry(header)
                    ? zip64Refusal()
                    : u"Archive was written in a newer format than what this software supports (it supports up "
                      u"to v2.0 archives)"_s;
                return;
            }
            // Every length and offset must stay inside the directory and the file.
            if (stream.Position() + nameLength + extraLength + commentLength > dirEnd ||
                localOffset + kShortFileHeaderSize + int64_t(le32(header, Long::compressedSize)) >
                    startOfDirInArchive) {
                errmsg = u"Central Directory is corrupted"_s;
                centralDirCorrupted = true;
                return;
            }
            const QByteArray name = stream.Read(nameLength);
            const QByteArray extraBytes = stream.Read(extraLength);
            const QByteArray comment = stream.Read(commentLength);
            auto extra = std::make_shared<ZipExtraField>(d, extraBytes);
            extra->Lock();
            auto entry = std::make_shared<ZipEntry>(d, header, name, extra, comment);
            d->entries_1.push_back(entry);
            entriesByName.insert(dictionaryKey(entry->z_readName()), entry);
            if (remainingCount == 0)
                centralDirCorrupted = true;
            else
                --remainingCount;
        } while (stream.Position() < dirEnd);
    }
    if (!checkLocalHeaders(stream)) {
        errmsg = zip64Refusal();
        d->entries_1.resize(1);
        return;
    }
    if (mergeDitto)
        d->mergeDittoEntries(entriesByName);
    entriesRead = true;
}

bool ZipArchiveBase::checkLocalHeaders(BinaryStream &stream)
{
    // Each entry spans its local header with the name and extra field that header gives (not the
    // central ones, which a misnamed entry or a second name for the data need not share), then its
    // data. In offset order, an entry that starts before an earlier one ends overlaps it.
    bool zip64 = false;
    const auto localNameAndExtra = [&](int64_t start) -> int64_t {
        // A missing local header is refused on its own; the entry still spans the fixed part and its data.
        const QByteArray local = readLocalHeader(stream, start);
        if (local.isEmpty())
            return 0;
        // Extraction compares these sizes with the central ones: Zip64 here is refused as there. Sizes
        // after the data are taken from the central header, so a Zip64 descriptor is never read.
        zip64 = zip64 || isZip64Entry(z_convertShortToLongHeader(local));
        return int64_t(le16(local, Short::nameLength)) + le16(local, Short::extraLength);
    };
    std::vector<ZipEntry *> byOffset;
    byOffset.reserve(d->entries_1.size());
    for (size_t i = 1; i < d->entries_1.size(); ++i)
        byOffset.push_back(d->entries_1[i].get());
    std::stable_sort(byOffset.begin(), byOffset.end(), [](ZipEntry *a, ZipEntry *b) {
        return le32(a->z_Header(), Long::localHeaderOffset) < le32(b->z_Header(), Long::localHeaderOffset);
    });
    int64_t reach = -1;
    ZipEntry *reacher = nullptr;
    for (ZipEntry *entry : byOffset) {
        const QByteArray &h = entry->z_Header();
        const int64_t start = le32(h, Long::localHeaderOffset);
        const int64_t end =
            start + kShortFileHeaderSize + localNameAndExtra(start) + int64_t(le32(h, Long::compressedSize));
        if (start < reach)
            entry->z_setOverlaps(reacher->RawPath());
        if (end > reach) {
            reach = end;
            reacher = entry;
        }
    }
    return !zip64;
}

void ZipArchiveBase::scanLocalHeaders(BinaryStream &stream, bool mergeDitto, bool &abort)
{
    centralDirCorrupted = true;
    QHash<QByteArray, std::shared_ptr<ZipEntry>> entriesByName;
    d->entries_1.resize(1);
    const int64_t length = stream.Length();
    if (d->monitor)
        d->monitor->ZipProgress(nullptr, length, 0, abort);
    stream.SetPosition(0);
    while (stream.Position() + kShortFileHeaderSize < length) {
        const int64_t start = stream.Position();
        const QByteArray local = stream.Read(kShortFileHeaderSize);
        QByteArray header = z_convertShortToLongHeader(local);
        putLe32(header, Long::localHeaderOffset, uint32_t(start));
        if (le32(header, Long::signature) != kLocalHeaderSignature)
            break;
        const QByteArray name = stream.Read(le16(header, Long::nameLength));
        const QByteArray extraBytes = stream.Read(le16(header, Long::extraLength));
        // With its sizes after the data, a Zip64 field says that they are 8-byte ones.
        if (isZip64Entry(header) || ((le16(header, Long::flags) & 0x0008) && hasZip64Extra(extraBytes))) {
            errmsg = zip64Refusal();
            entriesRead = false;
            return;
        }
        if (le16(header, Long::versionNeeded) > kHighestVersionNeeded)
            break;
        auto extra = std::make_shared<ZipExtraField>(d, extraBytes);
        extra->Lock();
        auto entry = std::make_shared<ZipEntry>(d, header, name, extra, QByteArray());
        d->entries_1.push_back(entry);
        entriesByName.insert(dictionaryKey(entry->z_readName()), entry);
        const uint32_t compressedSize = le32(header, Long::compressedSize);
        if (compressedSize == 0 && (le16(header, Long::flags) & 0x0008)) {
            if (!z_findEndOfData(stream, entry, abort))
                break;
        } else {
            stream.SetPosition(stream.Position() + compressedSize);
        }
        if (d->monitor)
            d->monitor->ZipProgress(nullptr, length, stream.Position(), abort);
    }
    if (mergeDitto)
        d->mergeDittoEntries(entriesByName);
    entriesRead = true;
}

bool ZipArchiveBase::z_findEndOfData(BinaryStream &stream, std::shared_ptr<ZipEntry> &entry, bool &abort)
{
    static const QByteArray pattern("PK\x07\x08", 4);
    const int64_t dataStart = stream.Position();
    const int64_t length = stream.Length();
    while (true) {
        const int64_t chunkStart = stream.Position();
        const QByteArray chunk = stream.Read(kDescriptorChunk);
        if (chunk.size() < 16)
            break;
        // Every candidate of the chunk is tried; a rejected one does not end the search.
        for (qsizetype k = chunk.indexOf(pattern); k >= 0; k = chunk.indexOf(pattern, k + 1)) {
            const QByteArray candidate = chunk.mid(k, 20);
            if (candidate.size() < 16)
                break;
            const int64_t descriptorPos = chunkStart + k;
            const bool atEnd = length < descriptorPos + 20;
            const uint32_t following = candidate.size() >= 20 ? le32(candidate, 16) : 0;
            if (!atEnd && following != kLocalHeaderSignature && following != kCentralHeaderSignature)
                continue;
            const uint32_t crc = le32(candidate, 4);
            const uint32_t compressed = le32(candidate, 8);
            const uint32_t uncompressed = le32(candidate, 12);
            std::shared_ptr<ZipEntry> target;
            if (int64_t(int32_t(compressed)) == descriptorPos - dataStart)
                target = entry;
            else
                target = z_findPreviousEntry(compressed, descriptorPos);
            QByteArray &header = (target ? target : entry)->z_Header();
            if (target) {
                putLe32(header, Long::crc32, crc);
                putLe32(header, Long::compressedSize, compressed);
                putLe32(header, Long::uncompressedSize, uncompressed);
            } else {
                putLe32(header, Long::compressedSize, uint32_t(descriptorPos - dataStart));
                putLe32(header, Long::uncompressedSize, 0xFFFFFFFF);
            }
            stream.SetPosition(descriptorPos + 16);
            return true;
        }
        if (stream.EndOfFile() || stream.Position() >= length)
            break;
        stream.SetPosition(stream.Position() - 20);
        if (d->monitor)
            d->monitor->ZipProgress(nullptr, length, stream.Position(), abort);
    }
    QByteArray &header = entry->z_Header();
    putLe32(header, Long::compressedSize, uint32_t(stream.Position() - dataStart));
    putLe32(header, Long::uncompressedSize, 0xFFFFFFFF);
    return false;
}

std::shared_ptr<ZipEntry> ZipArchiveBase::z_findPreviousEntry(int64_t compressedSize, int64_t descriptorPos)
{
    for (int n = d->EntryCount(); n >= 1; --n) {
        const std::shared_ptr<ZipEntry> entry = d->entries_1[size_t(n)];
        const QByteArray &h = entry->z_Header();
        if (le32(h, Long::uncompressedSize) != 0xFFFFFFFF)
            continue;
        const uint32_t dataStart = uint32_t(le32(h, Long::localHeaderOffset) + 30 + le16(h, Long::nameLength) +
                                            le16(h, Long::extraLength) + le16(h, Long::commentLength));
        if (descriptorPos - int64_t(dataStart) == compressedSize) {
            d->entries_1.resize(size_t(n) + 1);
            return entry;
        }
    }
    return nullptr;
}

QString ZipArchiveBase::z_writeRefusal()
{
    BinaryStream &stream = *d->zipStream;
    const auto refusal = [&](ZipEntry &entry) -> QString {
        if (!entry.z_overlaps().isEmpty())
            return u"the data of \"%1\" overlaps the data of \"%2\""_s.arg(entry.RawPath(), entry.z_overlaps());
        const QByteArray local = readLocalHeader(stream, le32(entry.z_Header(), Long::localHeaderOffset));
        if (local.isEmpty())
            return u"the local header of \"%1\" is missing"_s.arg(entry.RawPath());
        const QByteArray localName = stream.Read(le16(local, Short::nameLength));
        if (localName != entry.z_origEncodedName())
            return u"the local header of \"%1\" names \"%2\""_s.arg(entry.RawPath(), d->decodeFromZip(localName));
        return {};
    };
    for (int i = 1; i <= d->EntryCount(); ++i) {
        ZipEntry &entry = *d->entries_1[size_t(i)];
        QString why = refusal(entry);
        if (why.isEmpty() && entry.AppleDoubleEntry())
            why = refusal(*entry.AppleDoubleEntry());
        if (!why.isEmpty())
            return why;
    }
    return {};
}
