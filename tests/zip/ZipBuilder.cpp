/*
 * Assembles zip archives in memory from a list of entries, so that tests can write headers that
 * disagree with the data or with each other. The add functions fill the list and hand back the new
 * entry for changes; build then walks it once, appending each local header and its data to one
 * buffer and the central header to another, and finally joins them with the end record. Overrides
 * change only what headers claim, never the stored bytes.
 */
#include "tests/zip/ZipBuilder.h"

#include "zip/archive/ZipBytes.h"

#include <QFile>

#include <stdexcept>
#include <zlib.h>

using namespace ZipBytes;

// The reference points into the vector and holds only until the next add.
ZipBuilder::Entry &ZipBuilder::add(const QByteArray &name, const QByteArray &data, bool deflate)
{
    Entry entry;
    entry.name = name;
    entry.data = data;
    entry.deflate = deflate;
    entries.push_back(entry);
    return entries.back();
}

ZipBuilder::Entry &ZipBuilder::addFolder(const QByteArray &name)
{
    Entry &entry = add(name, {});
    // The Unix mode goes in the upper 16 bits and the DOS folder attribute in the lower ones:
    // 0x41ED0010.
    entry.externalAttributes = (040755u << 16) | 0x10;
    return entry;
}

// A symbolic link stores its target path as its data; only the mode marks it as a link.
ZipBuilder::Entry &ZipBuilder::addLink(const QByteArray &name, const QByteArray &target)
{
    Entry &entry = add(name, target);
    entry.externalAttributes = 0120777u << 16;
    return entry;
}

uint32_t ZipBuilder::crc32(const QByteArray &data)
{
    // The leading :: picks zlib's function; without it the name would mean this method.
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

QByteArray ZipBuilder::rawDeflate(const QByteArray &data)
{
    z_stream z = {};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, as zip
    // entries require.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so that one deflate call with Z_FINISH completes; the buffer is cut
    // to the real length afterwards.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray ZipBuilder::zip64Field(std::initializer_list<uint64_t> values)
{
    QByteArray field(4 + 8 * qsizetype(values.size()), '\0');
    putLe16(field, 0, 0x0001);
    putLe16(field, 2, uint16_t(8 * values.size()));
    qsizetype at = 4;
    for (const uint64_t value : values) {
        // Low half first, giving an 8-byte little-endian number.
        putLe32(field, at, uint32_t(value));
        putLe32(field, at + 4, uint32_t(value >> 32));
        at += 8;
    }
    return field;
}

QByteArray ZipBuilder::build(const std::function<void(QByteArray &)> &endRecordEdit) const
{
    QByteArray archive;
    QByteArray directory;
    for (const Entry &e : entries) {
        const QByteArray stored = e.deflate ? rawDeflate(e.data) : e.data;
        // Taken over the uncompressed data, whichever way the entry is stored.
        const uint32_t crc = e.crc.value_or(crc32(e.data));
        const uint32_t csize = e.compressedSize.value_or(uint32_t(stored.size()));
        const uint32_t usize = e.uncompressedSize.value_or(uint32_t(e.data.size()));
        const uint16_t flags = uint16_t(e.flags | (e.dataDescriptor ? 0x0008 : 0));
        // Must be read before this entry is appended. With a.txt taking 30 + 5 + 5 bytes, b.txt
        // starts at 40.
        const uint32_t offset = uint32_t(archive.size());

        QByteArray local(30, '\0');
        putLe32(local, 0, 0x04034B50);
        putLe16(local, 4, e.localVersionNeeded.value_or(e.versionNeeded));
        putLe16(local, 6, flags);
        putLe16(local, 8, e.deflate ? 8 : 0);
        putLe16(local, 10, e.modTime);
        putLe16(local, 12, e.modDate);
        putLe32(local, 14, e.dataDescriptor ? 0 : e.localCrc.value_or(crc));
        // An explicit localSizes beats the descriptor's zeros, and the one value fills both size
        // fields. A localCrc, by contrast, is ignored when there is a descriptor.
        putLe32(local, 18, e.localSizes.value_or(e.dataDescriptor ? 0 : csize));
        putLe32(local, 22, e.localSizes.value_or(e.dataDescriptor ? 0 : usize));
        const QByteArray localName = e.localName.value_or(e.name);
        const QByteArray localExtra = e.localExtra.value_or(e.extra);
        putLe16(local, 26, uint16_t(localName.size()));
        putLe16(local, 28, uint16_t(localExtra.size()));
        archive += local + localName + localExtra + stored;
        if (e.dataDescriptor) {
            // The Zip64 form widens both sizes to 8 bytes, which moves the uncompressed size from
            // 12 to 16; the upper halves stay zero.
            QByteArray descriptor(e.zip64Descriptor ? 24 : 16, '\0');
            putLe32(descriptor, 0, 0x08074B50);
            putLe32(descriptor, 4, crc);
            putLe32(descriptor, 8, csize);
            putLe32(descriptor, e.zip64Descriptor ? 16 : 12, usize);
            archive += descriptor;
        }

        QByteArray central(46, '\0');
        putLe32(central, 0, 0x02014B50);
        putLe16(central, 4, uint16_t((e.hostSystem << 8) | 20));
        putLe16(central, 6, e.versionNeeded);
        putLe16(central, 8, flags);
        putLe16(central, 10, e.deflate ? 8 : 0);
        putLe16(central, 12, e.modTime);
        putLe16(central, 14, e.modDate);
        putLe32(central, 16, crc);
        putLe32(central, 20, csize);
        putLe32(central, 24, usize);
        putLe16(central, 28, uint16_t(e.name.size()));
        putLe16(central, 30, uint16_t(e.extra.size()));
        putLe16(central, 32, uint16_t(e.comment.size()));
        putLe16(central, 36, e.internalAttributes);
        putLe32(central, 38, e.externalAttributes);
        putLe32(central, 42, e.localHeaderOffset.value_or(offset));
        directory += central + e.name + e.extra + e.comment;
    }
    QByteArray end(22, '\0');
    putLe32(end, 0, 0x06054B50);
    putLe16(end, 8, uint16_t(entries.size()));
    putLe16(end, 10, uint16_t(entries.size()));
    putLe32(end, 12, uint32_t(directory.size()));
    // The directory is not yet appended, so the buffer's length is the directory's offset.
    putLe32(end, 16, uint32_t(archive.size()));
    // Comes last so that nothing overwrites the edit.
    if (endRecordEdit)
        endRecordEdit(end);
    return archive + directory + end;
}

// Returns the path so that the call can stand inside an open; a failed or short write throws.
QString ZipBuilder::write(const QString &path, const std::function<void(QByteArray &)> &endRecordEdit) const
{
    QFile file(path);
    const QByteArray bytes = build(endRecordEdit);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the archive");
    return path;
}
