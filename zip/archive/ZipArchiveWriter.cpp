// The writing half of the archive engine: one entry at a time, then the central directory.

#include "zip/archive/ZipArchiveBase.h"

#include "framework/Date.h"
#include "framework/RuntimeException.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipConfig.h"
#include "zip/archive/ZipDeflater.h"
#include "zip/archive/ZipProgressNotifier.h"
#include "zip/entries/ExtendedAttributes.h"
#include "zip/entries/SeqDataInputStream.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"
#include "zip/entries/ZipSeqOutputStream.h"

#include <QFileInfo>
#include <QThread>

#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace ZipBytes;
using namespace ZipConfig;

namespace {

constexpr uint64_t kZipLimit = 0xFFFFFFFFull; // 32-bit sizes and offsets: no Zip64
constexpr int kMaxEntries = 0xFFFF;
// General purpose bit 3: the CRC and sizes follow the data in a descriptor.
constexpr uint16_t kFlagDescriptor = 0x0008;
// General purpose bit 11: the name is UTF-8.
constexpr uint16_t kFlagUtf8 = 0x0800;
// Four 4-byte fields: signature, CRC, compressed size and uncompressed size.
constexpr int kDescriptorSize = 16;

uint16_t dosTime(const QDateTime &when)
{
    if (!when.isValid())
        return 0;
    const QTime t = when.toLocalTime().time();
    // The hour takes the top 5 bits, the minute 6 and half the seconds 5, so odd seconds are lost:
    // 13:45:31 gives 26624 + 1440 + 15 = 28079.
    return uint16_t(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
}

uint16_t dosDate(const QDateTime &when)
{
    if (!when.isValid())
        return 0;
    const QDate day = when.toLocalTime().date();
    // Years count from 1980, and earlier ones are stored as 1980 with their month and day kept. 15
    // March 2024 gives 15 + 96 + 44 * 512 = 22639.
    return uint16_t(day.day() + day.month() * 32 + qMax(0, day.year() - 1980) * 512);
}

int64_t roundUp128(int64_t n)
{
    // Adding 127 and clearing the low 7 bits gives the next multiple of 128: 0 stays 0, 128 stays
    // 128 and 129 becomes 256.
    return (n + 127) & ~int64_t(127);
}

} // namespace

// z_zip compares this value before and after an item to learn whether bytes went out, and
// z_zipItem compares it with the end it worked out.
uint64_t ZipArchiveBase::z_zipStreamPos() const
{
    if (writeSequentially) {
        if (auto *seq = dynamic_cast<ZipSeqOutputStream *>(d->zipStream.get()))
            return seq->SeqStreamLength();
    }
    return uint64_t(d->zipStream->Position());
}

int ZipArchiveBase::z_zip(SeqDataInputStream *dataStream, int64_t dataLength, SeqDataInputStream *rsrcStream,
                          int64_t rsrcLength, const QByteArray &macBinaryHeader, const QString &name,
                          const QDateTime &modificationDate, std::shared_ptr<ZipExtraField> extra, bool compress)
{
    if (!writeSequentially) {
        // A failed item is written over by the next one (or by the directory).
        return z_zipItem(dataStream, dataLength, rsrcStream, rsrcLength, macBinaryHeader, name, modificationDate,
                         std::move(extra), compress);
    }
    // What a sequential output was sent cannot be taken back: an item that fails once its first
    // bytes are out leaves the output damaged, and nothing after it can mend that.
    if (writeFailed) {
        errmsg = z_sequentialFailure();
        return -2;
    }
    const uint64_t before = z_zipStreamPos();
    const int result = z_zipItem(dataStream, dataLength, rsrcStream, rsrcLength, macBinaryHeader, name,
                                 modificationDate, std::move(extra), compress);
    // A refusal before the first byte, such as a bad name, leaves the position unchanged, and the
    // output can go on. A stop by the monitor (result 0) counts as a failure here once bytes are
    // out.
    if (result < 1 && z_zipStreamPos() != before)
        writeFailed = true;
    return result;
}

bool ZipArchiveBase::z_nameRefused(const QString &name)
{
    // Names are stored relative, with "/" between their parts and nothing that climbs out.
    const QString relative = (name != u"/" && name.startsWith(u'/')) ? name.mid(1) : name;
    // One leading slash was dropped, so "/a" passes while "//a" and a lone "/" are refused. Only a
    // whole part counts as climbing out: "a..b" passes, "a/../b" does not.
    if (relative.startsWith(u'/') || relative.contains(u'\\') || relative.contains(QChar(0)) ||
        relative.split(u'/').contains(u".."_s)) {
        errmsg = u"Name must be a relative path with \"/\" between its parts and no \"..\": \""_s + name + u"\""_s;
        return true;
    }
    return false;
}

QString ZipArchiveBase::z_sequentialFailure()
{
    return u"An item failed after part of it was sent, so the archive is damaged and cannot be completed"_s;
}

int ZipArchiveBase::z_zipItem(SeqDataInputStream *dataStream, int64_t dataLength, SeqDataInputStream *rsrcStream,
                              int64_t rsrcLength, const QByteArray &macBinaryHeader, const QString &name,
                              const QDateTime &modificationDate, std::shared_ptr<ZipExtraField> extra, bool compress)
{
    if (name.isEmpty()) {
        errmsg = u"Name must not be empty"_s;
        return -50;
    }
    try {
        if (z_nameRefused(name))
            return -50;
        const QString relative = (name != u"/" && name.startsWith(u'/')) ? name.mid(1) : name;
        QByteArray encName = z_pathToEncName(name);
        uint16_t flags = writeSequentially ? kFlagDescriptor : 0;
        // An ASCII name has the same bytes in UTF-8, so the UTF-8 flag is set only for other
        // characters. In another encoding the name is decoded again, and the flag is needed only
        // when that does not give back the same text.
        const bool unicode = d->archiveEncoding == ZipTextEncoding::UTF8;
        bool nonAscii = false;
        for (const QChar c : relative)
            nonAscii = nonAscii || c.unicode() > 0x7F;
        if (unicode && nonAscii) {
            flags |= kFlagUtf8;
        } else if (!unicode && d->decodeFromZip(encName) != relative) {
            // The archive's encoding cannot hold this name: stored as UTF-8, and marked so.
            encName = relative.toUtf8();
            flags |= kFlagUtf8;
        }
        if (encName.size() > 0xFFFF) {
            errmsg = u"Name is too long for a Zip archive"_s;
            return -50;
        }

        // A resource fork is stored only behind a MacBinary header; without one its length counts
        // as 0.
        if (!rsrcStream || macBinaryHeader.isEmpty())
            rsrcLength = 0;
        if (!dataStream)
            dataLength = 0;
        int64_t total = dataLength;
        if (!macBinaryHeader.isEmpty()) {
            // Offsets 83 and 87 are where z_makeMBHdr puts the fork lengths. A nil stream has set
            // its length to 0 above, so the header must then say 0 too.
            if (macBinaryHeader.size() != 128 || be32(macBinaryHeader, 83) != uint32_t(dataLength) ||
                be32(macBinaryHeader, 87) != uint32_t(rsrcLength))
                throw RuntimeException(u"MacBinary header does not match the forks"_s);
            // Each fork is padded to a multiple of 128. With 200 data bytes and 10 resource bytes
            // the total is 128 + 256 + 128 = 512.
            total = 128 + roundUp128(dataLength) + roundUp128(rsrcLength);
        }
        // The length of these bytes goes into both headers. z_writeDirectory fails if the central
        // extra field has another length by then, so it must not change in size.
        const QByteArray extraBytes = extra ? extra->AsData() : QByteArray();
        if (extra)
            extra->Lock();
        const bool deflating = total > 0 && compress;
        const int64_t localLength = kShortFileHeaderSize + encName.size() + extraBytes.size();

        // The format holds 32-bit sizes and offsets and 16-bit counts: refuse before writing.
        if (d->EntryCount() >= kMaxEntries) {
            errmsg = u"The archive already holds 65,535 entries, the most a Zip archive can hold"_s;
            return -2;
        }
        // Deflating can make data grow, so the limit is tested with an allowance: 1,000,000 bytes
        // count as 1,002,024. Room for the central directory is not included here;
        // z_writeDirectory checks that itself.
        const uint64_t worstData = uint64_t(total) + (deflating ? uint64_t(total) / 1000 + 1024 : 0);
        if (uint64_t(total) > kZipLimit ||
            uint64_t(startOfDirInArchive) + uint64_t(localLength) + worstData +
                    (writeSequentially ? kDescriptorSize : 0) >
                kZipLimit) {
            errmsg = u"The item would make the archive larger than the 4 GiB a Zip archive can hold"_s;
            return -2;
        }

        QByteArray central(kLongFileHeaderSize, '\0');
        putLe32(central, Long::signature, kCentralHeaderSignature);
        central[4] = char(20);
        central[5] = char(d->defaultOSMadeBy & 0xFF);
        putLe16(central, Long::versionNeeded, 20);
        putLe16(central, Long::flags, flags);
        putLe16(central, Long::method, deflating ? 8 : 0);
        putLe16(central, Long::modTime, dosTime(modificationDate));
        putLe16(central, Long::modDate, dosDate(modificationDate));
        putLe32(central, Long::uncompressedSize, uint32_t(total));
        putLe16(central, Long::nameLength, uint16_t(encName.size()));
        putLe16(central, Long::extraLength, uint16_t(extraBytes.size()));
        putLe32(central, Long::externalAttributes, EnableZipIt2_2_2_UnicodeSupport && unicode ? 1 : 0);

        // The entry joins the list only at the very end, so a failed item leaves the list as it
        // was.
        auto entry = std::make_shared<ZipEntry>(d, central, encName, extra, QByteArray());
        // Set before the first byte goes out, because in random-access mode the item is written
        // over the old central directory. The directory has to be written again even if this item
        // fails.
        d->dirty = true;

        BinaryStream &stream = *d->zipStream;
        if (!writeSequentially && !stream.SetPosition(startOfDirInArchive))
            throw RuntimeException(u"seek"_s);
        QByteArray local(kShortFileHeaderSize, '\0');
        putLe32(local, Short::signature, kLocalHeaderSignature);
        // Five 2-byte fields stand in the same order in both headers: version needed, flags,
        // method, time and date.
        local.replace(Short::versionNeeded, 10, central.mid(Long::versionNeeded, 10));
        // A sequential output leaves the sizes at 0, since the descriptor will carry them.
        // Otherwise the uncompressed size is final already, while the CRC and compressed size are
        // filled in after the data.
        if (!writeSequentially) {
            putLe32(local, Short::compressedSize, deflating ? 0 : uint32_t(total));
            putLe32(local, Short::uncompressedSize, uint32_t(total));
        }
        putLe16(local, Short::nameLength, uint16_t(encName.size()));
        putLe16(local, Short::extraLength, uint16_t(extraBytes.size()));
        bool writeOk = stream.Write(local + encName + extraBytes);
        const int64_t methodFieldPos = startOfDirInArchive + Short::method;

        uint32_t crc = 0;
        bool stored = !deflating;
        // `written` counts bytes sent to the archive and `passedOn` counts bytes taken from the
        // source. They differ when deflating, and each is checked on its own below.
        int64_t written = 0;
        int64_t passedOn = 0;
        bool abort = false;
        if (total > 0) {
            ZipEntry *e = entry.get();
            // The monitor may stop the item here, before a source is opened.
            if (d->monitor)
                d->monitor->ZipProgress(e, total, 0, abort);
            ZipDeflater *deflater = nullptr;
            if (deflating) {
                if (!m_deflater)
                    m_deflater = std::make_unique<ZipDeflater>();
                deflater = m_deflater.get();
                deflater->Begin();
            }
            // In random-access mode the method can still change once the first bytes are seen
            // (the local header is written again at the end); a sequential output keeps it.
            bool methodDecided = !deflating || writeSequentially || !macBinaryHeader.isEmpty();
            // A sequential output's owner may keep what it is given: it gets its own copy.
            const auto out = [&](const char *bytes, qsizetype size) {
                // fromRawData makes no copy, so the block is valid only during this Write.
                const QByteArray block =
                    writeSequentially ? QByteArray(bytes, size) : QByteArray::fromRawData(bytes, size);
                // Write stands first so that a block is still sent after an earlier failure, which
                // keeps writeOk false.
                writeOk = stream.Write(block) && writeOk;
                written += size;
            };
            const ZipDeflater::Sink sink = out;
            const auto pass = [&](const QByteArray &bytes) {
                // An empty read must not use up the choice of method, which depends on the first
                // real bytes.
                if (bytes.isEmpty())
                    return;
                // The CRC covers the bytes before deflating, including a MacBinary header and its
                // padding.
                crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef *>(bytes.constData()), size_t(bytes.size())));
                passedOn += bytes.size();
                if (!methodDecided) {
                    methodDecided = true;
                    // Dropping the deflater sends this block and the rest of the item unchanged.
                    // The method becomes "stored" once the data is through.
                    if (!deflater->WorthDeflating(bytes.constData(), bytes.size()))
                        deflater = nullptr;
                }
                if (deflater)
                    deflater->Feed(bytes.constData(), bytes.size(), false, sink);
                else
                    out(bytes.constData(), bytes.size());
            };
            const int chunk = d->copyChunkSize;
            int adjustment = 0;
            const auto copy = [&](SeqDataInputStream *source, int64_t length, const QString &refusal) {
                // The local header is already out at this point. In random-access mode the next
                // write covers it; in sequential mode z_zip sees the moved position and marks the
                // output as failed.
                if (!source->Open()) {
                    errmsg = refusal;
                    return false;
                }
                int64_t remaining = length;
                while (remaining > 0 && !abort) {
                    // `remaining` falls by what was asked for, not by what arrived, so a source
                    // that ends early cannot keep the loop running. The shortfall shows up
                    // afterwards as passedOn != total.
                    const int32_t ask = int32_t(qMin<int64_t>(remaining, chunk + adjustment));
                    adjustment = 0;
                    remaining -= ask;
                    pass(source->Read(ask));
                    // The end of the item is left to the single call after the loop, so the
                    // monitor is not told twice that it is complete.
                    if (d->monitor && passedOn < total)
                        d->monitor->ZipProgress(e, total, passedOn, abort);
                }
                source->Close();
                return true;
            };
            // Without a MacBinary header, dataStream cannot be nil here: the total is then
            // dataLength, which is 0 for a nil stream.
            if (!abort) {
                if (!macBinaryHeader.isEmpty()) {
                    pass(macBinaryHeader);
                    // The first read is 128 bytes shorter, so that it fills one chunk together
                    // with the header: a chunk of 65536 gives a read of 65408. The chunk size must
                    // therefore be greater than 128.
                    adjustment = -128;
                    if (dataStream && !copy(dataStream, dataLength, u"Opening the source data stream failed"_s))
                        return -38;
                    // Zeros fill the fork up to its 128-byte boundary: 56 of them after 200 bytes.
                    pass(QByteArray(int(roundUp128(dataLength) - dataLength), '\0'));
                    if (rsrcStream && !copy(rsrcStream, rsrcLength, u"Opening the source rsrc stream failed"_s))
                        return -38;
                    pass(QByteArray(int(roundUp128(rsrcLength) - rsrcLength), '\0'));
                } else if (!copy(dataStream, dataLength, u"Opening the source data stream failed"_s)) {
                    return -38;
                }
            }
            // The last call brings out what the deflater still holds, so `written` is complete
            // only after it.
            if (deflater)
                deflater->Feed(nullptr, 0, true, sink);
            stored = !deflater;
            if (d->monitor)
                d->monitor->ZipProgress(e, total, total, abort);
        }
        // Recorded before the stop is handled, so that a failed write is not lost behind
        // "Aborted".
        if (!writeOk)
            writeFailed = true;
        if (abort) {
            errmsg = u"Aborted"_s;
            return 0;
        }
        if (passedOn != total) {
            errmsg = u"Read error, the archived item may be corrupted"_s;
            return -2;
        }
        // Both modes can use this sum because a sequential output also starts at 0. A start of
        // 1000, a local part of 35 and 500 written bytes must end at 1535.
        if (!writeOk || int64_t(z_zipStreamPos()) != startOfDirInArchive + localLength + written) {
            errmsg = u"Write error, the archived item may be corrupted"_s;
            writeFailed = true;
            return -2;
        }
        if (stored && written != total) {
            errmsg = u"Internal error (Store)"_s;
            return -2;
        }
        int64_t entryEnd = startOfDirInArchive + localLength + written;
        if (writeSequentially) {
            // Bit 3 says the sizes follow the data: they do, in a data descriptor.
            QByteArray descriptor(kDescriptorSize, '\0');
            putLe32(descriptor, 0, kDataDescriptorSignature);
            putLe32(descriptor, 4, crc);
            putLe32(descriptor, 8, uint32_t(written));
            putLe32(descriptor, 12, uint32_t(total));
            if (!stream.Write(descriptor)) {
                errmsg = u"Write error, the archived item may be corrupted"_s;
                writeFailed = true;
                return -2;
            }
            entryEnd += kDescriptorSize;
        } else if (total > 0) {
            // Method, time, date, CRC and compressed size.
            QByteArray fields = local.mid(Short::method, 14);
            putLe16(fields, 0, stored ? 0 : 8);
            putLe32(fields, Short::crc32 - Short::method, crc);
            putLe32(fields, Short::compressedSize - Short::method, uint32_t(written));
            if (!stream.SetPosition(methodFieldPos) || !stream.Write(fields)) {
                errmsg = u"Write error, the archived item may be corrupted"_s;
                writeFailed = true;
                return -2;
            }
        }
        QByteArray &h = entry->z_Header();
        putLe16(h, Long::method, stored ? 0 : 8);
        putLe32(h, Long::crc32, crc);
        putLe32(h, Long::compressedSize, uint32_t(written));
        // Must come before startOfDirInArchive moves on, since that value is still the start of
        // this item's local header.
        putLe32(h, Long::localHeaderOffset, uint32_t(startOfDirInArchive));
        // The start moves forward only for a finished item; that is why the next write covers a
        // failed one.
        startOfDirInArchive = entryEnd;
        d->entries_1.push_back(entry);
        return d->EntryCount();
    } catch (const RuntimeException &) {
        errmsg = u"An unexpected error occurred while storing an item"_s;
        return -2;
    }
}

bool ZipArchiveBase::z_writeDirectory()
{
    // An unchanged archive is left as it is, down to its last byte.
    if (!d->dirty)
        return true;
    try {
        BinaryStream &stream = *d->zipStream;
        const int n = d->EntryCount();
        QByteArray directory;
        for (int i = 1; i <= n; ++i) {
            ZipEntry &entry = *d->entries_1[size_t(i)];
            QByteArray &h = entry.z_Header();
            const QByteArray extraBytes = entry.ExtraFieldInCentralDir()->AsData();
            // The check comes before any write, so a mismatch leaves the archive bytes unchanged.
            if (extraBytes.size() != le16(h, Long::extraLength)) {
                errmsg = u"Internal error (extra field length mismatch)"_s;
                return false;
            }
            // The name and comment go out in the bytes the entry keeps, without decoding and
            // encoding them again.
            const QByteArray &name = entry.z_origEncodedName();
            const QByteArray &comment = entry.z_origEncodedComment();
            putLe16(h, Long::nameLength, uint16_t(name.size()));
            putLe16(h, Long::extraLength, uint16_t(extraBytes.size()));
            putLe16(h, Long::commentLength, uint16_t(comment.size()));
            directory += h;
            directory += name;
            directory += extraBytes;
            directory += comment;
        }
        // The whole directory is built in memory first, so a breach of these limits is found
        // before anything is sent.
        if (n > kMaxEntries || comment_.size() > 0xFFFF ||
            uint64_t(startOfDirInArchive) + uint64_t(directory.size()) + kEndRecordSize + uint64_t(comment_.size()) >
                kZipLimit) {
            errmsg = u"The archive would exceed the limits of the Zip format (65,535 entries, 4 GiB)"_s;
            return false;
        }
        QByteArray end(kEndRecordSize, '\0');
        putLe32(end, End::signature, kEndRecordSignature);
        // Both counts are the same because the archive is a single volume.
        putLe16(end, End::diskEntries, uint16_t(n));
        putLe16(end, End::totalEntries, uint16_t(n));
        putLe32(end, End::directorySize, uint32_t(directory.size()));
        putLe32(end, End::directoryOffset, uint32_t(startOfDirInArchive));
        putLe16(end, End::commentLength, uint16_t(comment_.size()));
        if (!writeSequentially && !stream.SetPosition(startOfDirInArchive))
            throw RuntimeException(u"seek"_s);
        // The position after the write is the new length, so SetLength cuts off what an earlier,
        // longer state left behind, for example after Rollback or Compact.
        if (!stream.Write(directory + end + comment_) || !stream.SetLength(int64_t(z_zipStreamPos())) ||
            !stream.Flush()) {
            writeFailed = true;
            throw RuntimeException(u"write"_s);
        }
        // Cleared only after a successful flush, so a failed attempt is made again at the next
        // call.
        d->dirty = false;
        return true;
    } catch (const RuntimeException &) {
        errmsg = u"Internal error (Exception in z_writeDirectory)"_s;
        return false;
    }
}

// Works only towards the start. Moving 500 bytes from 300 to 100 in chunks of 256 writes up to 355
// before reading on at 556, so unread bytes survive; moving the other way could overwrite them.
// copyChunkSize must be above 0, or the loop makes no progress.
void ZipArchiveBase::z_copy(int64_t from, int64_t to, int64_t count)
{
    if (from == to)
        return;
    BinaryStream &stream = *d->zipStream;
    while (count > 0) {
        const int64_t chunk = qMin<int64_t>(count, d->copyChunkSize);
        if (!stream.SetPosition(from))
            throw RuntimeException(u"seek"_s);
        const QByteArray bytes = stream.Read(chunk);
        // A short read counts as a failure too, since going on would leave a gap in the moved
        // data. The exception reaches the caller, and Compact turns it into its error message.
        if (bytes.size() != chunk || !stream.SetPosition(to) || !stream.Write(bytes)) {
            writeFailed = true;
            throw RuntimeException(u"copy"_s);
        }
        count -= chunk;
        from += chunk;
        to += chunk;
    }
}

int32_t ZipArchiveBase::z_dblToLong(double value)
{
    // Cuts off the fraction and wraps instead of clamping: 3,000,000,000 becomes -1,294,967,296.
    // The value itself must fit 64 bits.
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

QByteArray ZipArchiveBase::z_makeMBHdr(uint64_t dataForkLength, int32_t rsrcForkLength, const QByteArray &name,
                                       const QByteArray &macType, const QByteArray &macCreator,
                                       const QDateTime &creationDate, const QDateTime &modificationDate,
                                       const FolderItem *item)
{
    if (name.isEmpty())
        throw RuntimeException();
    int scriptCode = 0;
    std::optional<QByteArray> finderInfo;
    if (item && !item->IsNil()) {
        // The Finder information a Mac file brought with it stands for its catalog information.
        finderInfo = ExtendedAttributes::GetAt(item->Path(), ExtendedAttributes::kFinderInfo);
        // Shorter data is ignored, which keeps the reads at offsets 8, 9 and 24 within the block.
        if (finderInfo && finderInfo->size() < 32)
            finderInfo.reset();
        // The script code belongs to the file's own name, so it is used only when the header
        // carries that name, ignoring case.
        if (finderInfo && QString::fromUtf8(name).compare(item->Name(), Qt::CaseInsensitive) == 0)
            scriptCode = u8(*finderInfo, 24);
    }
    QByteArray h(128, '\0');
    // The length byte is at 1 and the text starts at 2, so 63 bytes fill the space up to the type
    // at 65.
    const QByteArray shortName = name.left(63);
    h[1] = char(shortName.size());
    h.replace(2, shortName.size(), shortName);
    // Padding and cutting to exactly 4 bytes matters, because replace with another length would
    // shift all the fields behind it.
    h.replace(65, 4, macType.leftJustified(4, '\0', true));
    h.replace(69, 4, macCreator.leftJustified(4, '\0', true));
    if (creationDate.isValid())
        putBe32(h, 91, uint32_t(z_dblToLong(Date::ToTotalSeconds(creationDate))));
    if (modificationDate.isValid())
        putBe32(h, 95, uint32_t(z_dblToLong(Date::ToTotalSeconds(modificationDate))));
    if (item && !item->IsNil()) {
        // Linux files have no lock.
        h[106] = char(scriptCode);
        if (finderInfo) {
            // The Finder flags are split: the high byte goes to 73 without its lowest bit, so 0x41
            // becomes 0x40, and the low byte goes to 101.
            h[73] = char(u8(*finderInfo, 8) & 0xFE);
            h[101] = (*finderInfo)[9];
        } else if (!item->Visible()) {
            h[73] = char(0x40);
        }
    }
    putBe32(h, 83, uint32_t(dataForkLength));
    putBe32(h, 87, uint32_t(rsrcForkLength));
    h.replace(102, 4, "mBIN");
    h[122] = char(130);
    h[123] = char(129);
    // Must stay the last step: the CRC covers the first 124 bytes, so a field set after it would
    // make the header invalid.
    putBe16(h, 124, uint16_t(ZipEntryBase::z_CRC(h, 124)));
    return h;
}
