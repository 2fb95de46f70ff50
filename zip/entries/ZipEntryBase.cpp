#include "zip/entries/ZipEntryBase.h"

#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipConfig.h"
#include "zip/archive/ZipProgressNotifier.h"
#include "zip/entries/SeqDataOutputStream.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipBinaryStreamReader.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"
#include "zip/entries/ZipInflater.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace ZipBytes;

namespace {

constexpr int64_t kMacEpochOffset = 2082844800; // seconds from 1904-01-01 to 1970-01-01
constexpr int kMacHeaderSize = 128;
constexpr int kAppleDoubleMinimum = 26;
constexpr int kAppleDoublePiece = 256;

} // namespace

ZipEntryBase::ZipEntryBase(std::shared_ptr<ZipArchiveData> data, const QByteArray &centralHeader,
                           const QByteArray &encodedName, std::shared_ptr<ZipExtraField> extraField,
                           const QByteArray &encodedComment)
    : d(std::move(data))
    , extra(std::move(extraField))
    , header(centralHeader)
    , zipEncComment(encodedComment)
    , zipEncName(encodedName)
{
    z_setup();
    sysEncName = d->decodeFromZip(zipEncName);
    // Archives made on DOS and Windows file systems may separate a name's parts with "\", which
    // no name there can hold: it is read as "/", so that the usual name checks see every part.
    if (z_hostUsesBackslashes(ZipBytes::u8(header, ZipConfig::Long::versionMadeBy + 1)))
        sysEncName.replace(u'\\', u'/');
    sysEncComment = d->decodeFromZip(zipEncComment);
    if (!extra) {
        extra = std::make_shared<ZipExtraField>(d, QByteArray());
        extra->Lock();
    }
    z_checkRawPath();
}

bool ZipEntryBase::z_hostUsesBackslashes(int host)
{
    // MS-DOS (FAT), OS/2 HPFS, Windows NTFS and VFAT.
    return host == 0 || host == 6 || host == 10 || host == 14;
}

ZipEntryBase::~ZipEntryBase() = default;

void ZipEntryBase::z_setAppleDoubleEntry(const std::shared_ptr<ZipEntry> &companion)
{
    appleDoubleEntry = companion;
    companion->thisIsTheAppleDoubleEntry = true;
}

QByteArray ZipEntryBase::zlib_prefix()
{
    return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x07", 10);
}

double ZipEntryBase::z_ulongToDouble(int32_t value) const
{
    return value < 0 ? 2147483648.0 + (2147483648.0 + value) : double(value);
}

void ZipEntryBase::z_checkRawPath()
{
    path.clear();
    isFolder = false;
    QString current;
    for (qsizetype i = 0; i < sysEncName.size(); ++i) {
        const QChar c = sysEncName[i];
        if (c == u'/') {
            if (i == sysEncName.size() - 1)
                isFolder = true;
            if (current != u".")
                path.append(current);
            current.clear();
        } else if (c == u':') {
            current += ZipConfig::EmulateOSXRenaming ? u'/' : u'-';
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        path.append(current);
    if (current.startsWith(u"._"))
        z_hasDittoName = true;
    else if (!path.isEmpty() && path.first() == u"__MACOSX")
        z_hasDittoName = true;
}

void ZipEntryBase::z_setup()
{
    // A short block is padded, so that every field can be read and written in place.
    if (header.size() < ZipConfig::kLongFileHeaderSize)
        header.resize(ZipConfig::kLongFileHeaderSize, '\0');
}

void ZipEntryBase::z_setError(int code)
{
    switch (code) {
    case -1:
        errmsg = u"Incomplete"_s;
        break;
    case -3:
        errmsg = u"Damaged"_s;
        break;
    default:
        errmsg = u"Deflation error: "_s + QString::number(code);
        break;
    }
}

int ZipEntryBase::z_CRC(const QByteArray &bytes, int length)
{
    // CRC-16/XMODEM, as MacBinary II defines it.
    uint16_t crc = 0;
    for (int i = 0; i < length && i < bytes.size(); ++i) {
        crc ^= uint16_t(uint8_t(bytes[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

int ZipEntryBase::z_MBHdrLevel(const QByteArray &h) const
{
    const int nameLength = u8(h, 1);
    if (h.size() < kMacHeaderSize || u8(h, 0) != 0 || u8(h, 82) != 0 || be16(h, 126) != 0 || int32_t(be32(h, 83)) < 0 ||
        int32_t(be32(h, 87)) < 0 || nameLength < 1 || nameLength > 63)
        return 0;
    if (be16(h, 124) == z_CRC(h, 124)) {
        if (be32(h, 102) == 0x6D42494E)
            return u8(h, 123) <= 130 ? 3 : 4;
        return 2;
    }
    return (supportMB1 && nameLength < 32) ? 1 : 0;
}

bool ZipEntryBase::z_unzipMBHdr(bool appleDouble, const QByteArray &bytes, QByteArray &macHeader, int64_t &headerLength)
{
    if (appleDouble) {
        macHeader = QByteArray(kMacHeaderSize, '\0');
        if (bytes.size() < kAppleDoubleMinimum || be32(bytes, 0) != 0x00051607) {
            errmsg = u"Invalid AppleDouble header"_s;
            return false;
        }
        int n = int16_t(be16(bytes, 24));
        qsizetype p = 26;
        while (n > 0 && p + 12 <= bytes.size()) {
            const int32_t id = int32_t(be32(bytes, p));
            const int32_t offset = int32_t(be32(bytes, p + 4));
            const int32_t length = int32_t(be32(bytes, p + 8));
            if ((id == 9 || id == 2) && (offset < 0 || length < 0)) {
                errmsg = u"Invalid AppleDouble header"_s;
                return false;
            }
            if (id == 9) {
                if (length < 32) {
                    errmsg = u"Invalid AppleDouble FInfo entry"_s;
                    return false;
                }
                if (int64_t(offset) + 32 > bytes.size()) {
                    errmsg = u"Inaccessible AppleDouble FInfo entry"_s;
                    return false;
                }
                macHeader.replace(65, 16, bytes.mid(offset, 16));
                macHeader[106] = bytes[offset + 24];
                macHeader[107] = bytes[offset + 25];
                macHeader[101] = macHeader[74];
                macHeader[74] = 0;
            } else if (id == 2) {
                headerLength = offset;
                putBe32(macHeader, 87, uint32_t(length));
            }
            --n;
            p += 12;
        }
        int32_t accessTime = 0;
        int32_t modificationTime = 0;
        if (extra && extra->GetUnixTimes(accessTime, modificationTime)) {
            const int64_t t = int64_t(modificationTime) + kMacEpochOffset +
                60 * int64_t(static_cast<ZipEntry *>(this)->UTCOffsetInMinutes());
            putBe32(macHeader, 91, uint32_t(t));
            putBe32(macHeader, 95, uint32_t(t));
        }
        return true;
    }
    QByteArray block(kMacHeaderSize, '\0');
    block.replace(0, qMin<qsizetype>(bytes.size(), kMacHeaderSize), bytes.left(kMacHeaderSize));
    if (z_MBHdrLevel(block) > 0) {
        macHeader = block;
        headerLength = int64_t((uint64_t(be32(block, 83)) + 255) & ~uint64_t(127));
    }
    return true;
}

bool ZipEntryBase::z_unzip(SeqDataOutputStream *dataSink, SeqDataOutputStream *rsrcSink, bool decodeMacBinary,
                           bool isFolderRun, QByteArray &macHeader, bool ignoreDamagedMacData, bool &aborted)
{
    using namespace ZipConfig;
    auto *self = static_cast<ZipEntry *>(this);

    // 1. Start.
    aborted = false;
    macHeader.clear();
    bool appleDoubleMode = false;
    bool macBinaryDetection = decodeMacBinary;

    // 2. Local header.
    const std::shared_ptr<BinaryStream> stream = d->zipStream;
    if (!stream) {
        errmsg = u"Archive is closed"_s;
        return false;
    }
    const qint64 localOffset = le32(header, Long::localHeaderOffset);
    const QByteArray local = (stream->SetPosition(localOffset)) ? stream->Read(kShortFileHeaderSize) : QByteArray();
    if (local.size() < kShortFileHeaderSize || le32(local, Short::signature) != kLocalHeaderSignature) {
        errmsg = u"Invalid Local File Header signature (archive appears to be severely corrupted)"_s;
        return false;
    }
    // Each entry owns its data: records that share or overlap data, or whose local header names
    // another file, would let a small archive unpack into far more than it holds.
    if (!overlappedEntryName.isEmpty()) {
        errmsg = u"Refused: its data overlaps the data of the entry \""_s + overlappedEntryName +
            u"\" (the archive is damaged or made to mislead)"_s;
        return false;
    }
    const QByteArray localName = stream->Read(le16(local, Short::nameLength));
    if (localName != zipEncName) {
        errmsg = u"Refused: its local header names \""_s + d->decodeFromZip(localName) +
            u"\" where the central directory names \""_s + sysEncName +
            u"\" (the archive is damaged or made to mislead)"_s;
        return false;
    }
    const int localFlags = le16(local, Short::flags);
    const int method = le16(local, Short::method);
    uint32_t crc = le32(local, Short::crc32);
    uint32_t compressedSize = le32(local, Short::compressedSize);
    uint32_t uncompressedSize = le32(local, Short::uncompressedSize);
    const qint64 dataStart =
        localOffset + kShortFileHeaderSize + le16(local, Short::nameLength) + le16(local, Short::extraLength);

    // 4. Data descriptor: the sizes and CRC come from the central header.
    if (localFlags & 0x0008) {
        crc = le32(header, Long::crc32);
        compressedSize = le32(header, Long::compressedSize);
        uncompressedSize = le32(header, Long::uncompressedSize);
        if (thisIsTheAppleDoubleEntry && uncompressedSize < uint32_t(kAppleDoubleMinimum)) {
            if (isFolderRun)
                return true;
            errmsg = u"The AppleDouble header is too short (<26 bytes)"_s;
            return false;
        }
    }

    // 3. Metadata mode, on the size a data descriptor may have supplied.
    if (thisIsTheAppleDoubleEntry) {
        appleDoubleMode = true;
        macBinaryDetection = false;
    } else if (macBinaryDetection) {
        if (appleDoubleEntry) {
            macBinaryDetection = false;
        } else if (uncompressedSize < uint32_t(kMacHeaderSize)) {
            if (isFolderRun)
                return true;
            macBinaryDetection = false;
        }
    }

    // 5. Consistency.
    const int centralFlags = le16(header, Long::flags);
    if (method != le16(header, Long::method) || crc != le32(header, Long::crc32) ||
        compressedSize != self->CompressedSize() || uncompressedSize != self->Size() ||
        (localFlags != centralFlags && !d->isFakeEntry(header, localFlags))) {
        errmsg = u"File Headers mismatch"_s;
        return false;
    }
    if (localFlags & 0x0001) {
        errmsg = u"Unsupported format (encrypted)"_s;
        return false;
    }

    // 6. Method. The entry's data must lie inside the archive before any of it is read.
    if (method != 0 && method != 8) {
        errmsg = u"Unsupported compression method ("_s + QString::number(method) + u")"_s;
        return false;
    }
    if (dataStart + qint64(compressedSize) > stream->Length()) {
        errmsg = u"Incomplete"_s;
        endsPrematurely = true;
        return false;
    }
    stream->SetPosition(dataStart);
    const bool inflating = method == 8;
    std::unique_ptr<ZipBinaryStreamReader> reader;
    std::unique_ptr<ZipInflater> inflater;
    if (inflating) {
        reader = std::make_unique<ZipBinaryStreamReader>(stream, compressedSize, QByteArray(), QByteArray());
        inflater = std::make_unique<ZipInflater>(*reader, crc, uncompressedSize);
        if (inflater->Status() != 0) {
            z_setError(inflater->Status());
            return false;
        }
    }

    // 7. Opening.
    SeqDataOutputStream *current = nullptr;
    if (dataSink && !isFolderRun) {
        if (!dataSink->Open()) {
            errmsg = u"Opening destination file failed"_s;
            return false;
        }
        dataSink->PreAllocate(uncompressedSize);
        current = dataSink;
    }

    // 8. Set-up.
    const int64_t chunk = qMax(2048, d->copyChunkSize);
    int64_t remaining = uncompressedSize;
    int64_t totalRead = 0;
    int64_t adjustment = 0;
    bool macBinaryMode = false;
    int64_t headerLength = 0;
    int64_t dataForkLeft = 0;
    int64_t rsrcForkLeft = 0;
    QByteArray leftover;
    bool rsrcOpened = false;
    bool error = false;
    bool writeError = false;
    bool abortFlag = false;
    uint32_t storedCrc = 0;
    int64_t storedLeft = compressedSize;
    ZipProgressNotifier *monitor = d->monitor;
    if (monitor && !isFolderRun)
        monitor->ZipProgress(self, compressedSize, 0, abortFlag);

    // Closes the data sink and opens the resource sink, once. False: the run fails at once.
    bool failedOpeningRsrc = false;
    auto enterResourceFork = [&]() {
        if (rsrcOpened)
            return true;
        rsrcOpened = true;
        if (dataSink && !dataSink->Close()) {
            writeError = true;
            return true;
        }
        if (rsrcSink) {
            if (!rsrcSink->Open()) {
                failedOpeningRsrc = true;
                return false;
            }
            rsrcSink->PreAllocate(uint64_t(qMax<int64_t>(0, rsrcForkLeft)));
        }
        current = rsrcSink;
        return true;
    };

    // 9. Loop.
    QByteArray bytes;
    while (remaining > 0 && !abortFlag) {
        int64_t n;
        if (macBinaryMode) {
            if (dataForkLeft > 0) {
                n = qMin(chunk + adjustment, dataForkLeft);
                dataForkLeft -= n;
            } else if (totalRead < headerLength) {
                n = headerLength - totalRead;
                current = nullptr;
            } else if (rsrcForkLeft > 0) {
                if (!enterResourceFork()) {
                    errmsg = u"Opening destination rsrc fork failed"_s;
                    return false;
                }
                if (writeError)
                    break;
                n = qMin(chunk + adjustment, rsrcForkLeft);
                rsrcForkLeft -= n;
            } else {
                current = nullptr;
                n = qMin(chunk + adjustment, remaining);
            }
        } else {
            n = qMin(chunk + adjustment, remaining);
        }
        adjustment = 0;
        const bool headerIteration = appleDoubleMode || macBinaryDetection;
        if (appleDoubleMode)
            n = qMin<int64_t>(remaining, kAppleDoublePiece);
        else if (macBinaryDetection)
            n = kMacHeaderSize;
        n = qMin(n, remaining);

        bytes.resize(0); // keeps its room for the next piece
        if (inflating) {
            inflater->Read(bytes, n);
            if (inflater->Status() != 0) {
                error = true;
                z_setError(inflater->Status());
            }
        } else {
            // Never beyond the entry's own data, whatever its uncompressed size claims.
            bytes = stream->Read(qMin<int64_t>(n, storedLeft));
            storedLeft -= bytes.size();
            storedCrc =
                uint32_t(::crc32(storedCrc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
        }
        totalRead += bytes.size();
        if (!error && bytes.size() < n) {
            error = true;
            errmsg = u"Incomplete"_s;
            endsPrematurely = true;
        }

        bool passOn = true;
        if (!error && headerIteration) {
            adjustment = -n;
            int64_t foundLength = 0;
            if (!z_unzipMBHdr(appleDoubleMode, bytes, macHeader, foundLength)) {
                error = true;
                break;
            }
            if (!macHeader.isEmpty()) {
                headerLength = foundLength;
                passOn = false;
                if (appleDoubleMode && headerLength > 0 && headerLength < bytes.size()) {
                    // The start of the resource fork, never more than the fork's stated length.
                    leftover = bytes.mid(qsizetype(headerLength), qsizetype(be32(macHeader, 87)));
                }
                macBinaryMode = true;
                dataForkLeft = be32(macHeader, 83);
                rsrcForkLeft = int64_t(be32(macHeader, 87)) - leftover.size();
                if (remaining < headerLength + rsrcForkLeft) {
                    appleDoubleMode = macBinaryDetection = false;
                    break;
                }
                if (!leftover.isEmpty() && rsrcForkLeft == 0 && !isFolderRun) {
                    if (!enterResourceFork()) {
                        errmsg = u"Opening destination rsrc fork failed"_s;
                        return false;
                    }
                    if (writeError)
                        break;
                }
            }
            appleDoubleMode = macBinaryDetection = false;
        }

        if (isFolderRun) {
            remaining -= bytes.size();
            break;
        }

        if (current) {
            if (!leftover.isEmpty()) {
                // In the header iteration only the leftover goes on, not the header before it.
                bytes = passOn ? leftover + bytes : leftover;
                leftover.clear();
                passOn = true;
            }
            if (passOn && !bytes.isEmpty() && !current->Write(bytes)) {
                writeError = true;
                break;
            }
        }
        if (error)
            break;
        remaining -= n;
        if (monitor && remaining > 0 && inflating) {
            const int64_t done =
                qMin<int64_t>(int64_t(compressedSize) - reader->Remaining(), int64_t(compressedSize) - 1);
            monitor->ZipProgress(self, compressedSize, done, abortFlag);
        }
    }

    // 10. After the loop.
    if (!abortFlag && !error && !writeError) {
        if (inflating && !(isFolderRun && remaining > 0)) {
            QByteArray probe;
            inflater->Read(probe, 1);
            if (!probe.isEmpty()) {
                errmsg = u"File corrupted"_s;
                error = true;
            } else if (inflater->Status() != 0) {
                z_setError(inflater->Status());
                error = true;
            }
        } else if (!inflating && !isFolderRun && totalRead == int64_t(uncompressedSize) && storedCrc != crc) {
            // Stored data is checked like deflated data.
            errmsg = u"Damaged"_s;
            error = true;
        }
    }
    if (monitor && !isFolderRun)
        monitor->ZipProgress(self, compressedSize, compressedSize, abortFlag);
    if (rsrcSink && !rsrcSink->Close())
        writeError = true;
    if (dataSink && !dataSink->Close())
        writeError = true;

    // 11. AppleDouble companion.
    if (!error && !writeError && !abortFlag && decodeMacBinary && appleDoubleEntry) {
        bool companionAborted = false;
        const bool ok =
            appleDoubleEntry->z_unzip(nullptr, rsrcSink, true, isFolderRun, macHeader, false, companionAborted);
        if (companionAborted)
            abortFlag = true;
        if (!ok && !companionAborted) {
            if (ignoreDamagedMacData) {
                macHeader.clear();
            } else {
                errmsg = u"Mac meta data is damaged: "_s + appleDoubleEntry->errmsg;
                error = true;
            }
        } else if (ok && !macHeader.isEmpty()) {
            // The data fork is what this run delivered; the companion holds none.
            putBe32(macHeader, 83, uint32_t(totalRead));
        }
    }

    // 12. Size field of an entry whose end was guessed.
    if (le32(header, Long::uncompressedSize) == 0xFFFFFFFF)
        putLe32(header, Long::uncompressedSize, uint32_t(totalRead));

    // 13. Outcome.
    if (abortFlag) {
        errmsg = u"Aborted"_s;
        aborted = true;
        return false;
    }
    if (error)
        return false;
    if (!writeError && !isFolderRun && totalRead != int64_t(uncompressedSize)) {
        errmsg = u"Data appears to be corrupted"_s;
        return false;
    }
    if (writeError) {
        errmsg = u"File write error (disk full?)"_s;
        return false;
    }
    return true;
}

void ZipEntryBase::z_adjustMacFilename(const QByteArray &macName, int scriptCode, UnixFolderItem &item)
{
    // Only the Roman script has a converter here; the system font's encoding is Mac Roman.
    if ((scriptCode & 0x80) && (scriptCode & 0x7F) != 0)
        return;
    const QString text = ZipTextEncodings::Decode(macName, ZipTextEncoding::MacRoman);
    const QString itemName = item.Name();
    if (text.isEmpty() || itemName.compare(text, Qt::CaseInsensitive) == 0 ||
        itemName.compare(ZipArchiveData::cleanName(text), Qt::CaseInsensitive) != 0 || path.isEmpty() ||
        itemName.compare(path.last(), Qt::CaseInsensitive) != 0)
        return;
    // A name that cannot be a file name here ("/" inside, NUL) is not taken.
    if (text.contains(u'/') || text.contains(QChar(0)) || text == u"." || text == u"..")
        return;
    const FolderItem renamed = item.Parent().Child(text);
    if (renamed.IsNil() || renamed.Exists())
        return;
    if (::renameat2(AT_FDCWD, QFile::encodeName(item.Path()).constData(), AT_FDCWD,
                    QFile::encodeName(renamed.Path()).constData(), RENAME_NOREPLACE) == 0)
        item = UnixFolderItem(renamed);
}
