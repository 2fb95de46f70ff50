/*
 * Keeps the entry list and the name encoding that an archive shares with its entries, and applies
 * the rules for comparing and converting stored names. The constructor puts an empty pointer at
 * index 0, so loops here run from 1 to EntryCount(). Merging companions works on raw name bytes,
 * while decodeFromZip and encodeForZip go through the encoding that setArchiveEncoding last chose.
 */
#include "zip/archive/ZipArchiveData.h"

#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipConfig.h"
#include "zip/entries/ZipEntry.h"

using namespace Qt::StringLiterals;

ZipArchiveData::ZipArchiveData()
{
    setArchiveEncoding(ZipTextEncoding::UTF8);
    entries_1.emplace_back();
}

void ZipArchiveData::mergeDittoEntries(QHash<QByteArray, std::shared_ptr<ZipEntry>> &entriesByName)
{
    static const QByteArray macosx = "__MACOSX/";
    // The walk runs backwards because erasing index i shifts only the entries behind it, which
    // were visited already.
    for (int i = EntryCount(); i >= 1; --i) {
        const std::shared_ptr<ZipEntry> entry = entries_1[size_t(i)];
        if (!entry->z_hasDittoName)
            continue;
        QByteArray name = entry->z_readName();
        if (name.left(9).compare(macosx, Qt::CaseInsensitive) == 0) {
            name = name.mid(9);
            if (name.isEmpty() || name.endsWith('/')) {
                entries_1.erase(entries_1.begin() + i);
                continue;
            }
        }
        // Byte-wise search, so that names in any encoding are handled alike.
        const QByteArray slashed = '/' + name;
        // Traced for "dir/._a.txt": `slashed` is "/dir/._a.txt", `at` is 4, and the target becomes
        // "dir/" + "a.txt". The added slash lets a companion at the top level match too.
        const qsizetype at = slashed.lastIndexOf("/._");
        if (at < 0)
            continue;
        // "at" in `slashed` is the position of "._" minus one in `name`.
        const QByteArray target = name.left(at) + name.mid(at + 2);
        const auto found = entriesByName.find(target);
        if (found == entriesByName.end())
            continue;
        const std::shared_ptr<ZipEntry> main = found.value();
        // Taking the main entry out of the map gives it one companion at most; a further one with
        // the same target stays in the list as an ordinary entry.
        entriesByName.erase(found);
        entries_1.erase(entries_1.begin() + i);
        main->z_setAppleDoubleEntry(entry);
        dittoFormat = true;
    }
}

QString ZipArchiveData::cleanName(const QString &name)
{
    QString result = name;
    if (ZipConfig::EmulateOSXRenaming)
        return result.replace(u'/', u':');
    return result.replace(u'/', u'-').replace(u'\\', u'-');
}

QString ZipArchiveData::decodeFromZip(const QByteArray &raw) const
{
    return ZipTextEncodings::Decode(raw, archiveEncoding);
}

QByteArray ZipArchiveData::encodeForZip(const QString &text) const
{
    if (archiveEncoding == ZipTextEncoding::DOSLatinUS) {
        // Through Windows Latin 1 first, as the archives of this kind were always written.
        const QString latin = ZipTextEncodings::Decode(ZipTextEncodings::Encode(text, ZipTextEncoding::WinLatin1),
                                                       ZipTextEncoding::WinLatin1);
        return ZipTextEncodings::Encode(latin, archiveEncoding);
    }
    return ZipTextEncodings::Encode(text, archiveEncoding);
}

bool ZipArchiveData::isFakeEntry(const QByteArray &centralHeader, int localFlags) const
{
    const int centralFlags = ZipBytes::le16(centralHeader, ZipConfig::Long::flags);
    if ((centralFlags & 0x0008) == 0)
        return false;
    if (localFlags == -1) {
        if (!zipStream)
            return false;
        // Moves the shared stream to the flags field of the local header, so a caller that passes
        // -1 must seek again before its next read.
        zipStream->SetPosition(qint64(ZipBytes::le32(centralHeader, ZipConfig::Long::localHeaderOffset)) + 6);
        localFlags = int16_t(zipStream->ReadUInt16());
    }
    // With central flags 0x0808, local flags 0x0800 make a fake duplicate and 0x0808 do not.
    return localFlags == (centralFlags & 0xFFF7);
}

int ZipArchiveData::lastInStr(const QString &text, const QString &pattern)
{
    int last = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(pattern, from, Qt::CaseInsensitive);
        if (at < 0)
            return last;
        last = int(at) + 1;
        // Going on one character after the hit lets overlapping matches count: "aa" in "aaa" gives
        // 2.
        from = at + 1;
    }
}

int ZipArchiveData::lookup(const QByteArray &storedName, int startIndex) const
{
    // Latin-1 turns each byte into one character, so names in any encoding can be compared without
    // loss.
    const QString wanted = QString::fromLatin1(storedName);
    for (int i = qMax(1, startIndex); i <= EntryCount(); ++i) {
        if (QString::fromLatin1(entries_1[size_t(i)]->z_readName()).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

void ZipArchiveData::setArchiveEncoding(std::optional<ZipTextEncoding> encoding)
{
    archiveEncoding = encoding.value_or(findFileNameEncoding());
}

int32_t ZipArchiveData::shiftLeft16(int32_t value)
{
    // Masking and shifting as unsigned avoids signed overflow; 0x8000 becomes the negative number
    // with bits 0x80000000.
    return int32_t(uint32_t(value & 0xFFFF) << 16);
}

int32_t ZipArchiveData::shiftRight16(int32_t value)
{
    // The unsigned shift brings in zeros instead of the sign: -1 gives 65535.
    return int32_t(uint32_t(value) >> 16);
}
