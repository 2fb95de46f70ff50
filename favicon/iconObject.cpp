/*
 * Keeps an icon's pictures by edge size and turns them into ICO or ICNS bytes and back. Opening an
 * ICNS file only files the raw elements under their sizes; RetrieveData decodes them on first use
 * and puts the picture in their place. Opening an ICO file decodes its entries at once and files
 * them by the width found. Saving fetches the slots through RetrieveData, builds the whole file in
 * memory and then hands it to SafeSave. Compressed images pass through GetAlphaData and
 * ReadAlphaData in both formats, and m_pixelBudget must be set before decoding starts.
 */
#include "favicon/iconObject.h"

#include "app/RuntimeExceptionPlus.h"
#include "favicon/ByteReader.h"
#include "favicon/IconImageDecoder.h"
#include "favicon/PictureMask.h"
#include "framework/FileReading.h"
#include "framework/SafeSave.h"

#include <QBuffer>
#include <QtEndian>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLargestIcoEdge = 256;
// 64 MiB; OpenAsIcon refuses a larger file with its own message. A block passed in memory is not
// measured against it.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;

// Ties an ICNS element type to the slot it belongs to and to the way its data is decoded.
struct IcnsType
{
    // Four lower-case characters: readIcns lowers the type it reads before comparing.
    const char *type;
    int size;
    int depth;
    int elementKind; // 0 compressed image, 1 channel data, 2 8-bit mask
};

// A colour element and its mask share a size, so both end up in one slot: "it32" and "t8mk" are
// joined under 128. Types not listed here are skipped on reading.
constexpr std::array<IcnsType, 14> kIcnsTypes { {
    { "ic09", 512, 32, 0 },
    { "ic08", 256, 32, 0 },
    { "ic07", 128, 32, 0 },
    { "ic06", 48, 32, 0 },
    { "ic05", 32, 32, 0 },
    { "ic04", 16, 32, 0 },
    { "it32", 128, 32, 1 },
    { "t8mk", 128, 8, 2 },
    { "ih32", 48, 32, 1 },
    { "h8mk", 48, 8, 2 },
    { "il32", 32, 32, 1 },
    { "l8mk", 32, 8, 2 },
    { "is32", 16, 32, 1 },
    { "s8mk", 16, 8, 2 },
} };

// Low byte first, as ICO wants: 256 becomes 00 01. The ICNS code uses the big-endian helpers
// instead.
void putU16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

void putU32(QByteArray &out, quint32 value)
{
    putU16(out, quint16(value & 0xFFFF));
    putU16(out, quint16(value >> 16));
}

void putU32BE(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

// Overwrites four bytes that must already be there; used to fill in a length once the size of what
// follows is known.
void setU32BE(QByteArray &out, qsizetype at, quint32 value)
{
    qToBigEndian(value, out.data() + at);
}

// The ICO bitmap of a picture: information header, colour bitmap with alpha, AND mask.
QByteArray icoBitmap(const QImage &picture)
{
    // The picture must not be null, since the mask stride is found by dividing by the height.
    // buildIco skips null pictures before it gets here.
    const int width = picture.width();
    const int height = picture.height();
    const qint32 maskSize = iconObject::calculate1BitMaskSize(picture);
    const qint32 maskStride = maskSize / height;
    QByteArray out;
    out.reserve(40 + width * height * 4 + maskSize);
    putU32(out, 40);
    putU32(out, quint32(width));
    // The header's height counts the colour rows and the AND mask rows together, so a 32-pixel
    // picture states 64.
    putU32(out, quint32(height * 2));
    putU16(out, 1);
    putU16(out, 32);
    putU32(out, 0);
    putU32(out, quint32(width * height * 4 + maskSize));
    out.append(16, '\0');
    // Bitmap rows run from the bottom up. At four bytes a pixel each row is already a multiple of
    // 4 long, so the colour part needs no padding.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const QRgb colour = PictureMask::Colour(picture, x, y);
            out.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
            // The stored byte is alpha, the reverse of the mask's grey level: grey 0 (opaque) is
            // written as 255.
            out.append(char(255 - PictureMask::MaskGrey(picture, x, y)));
        }
    for (int y = height - 1; y >= 0; --y) {
        // The row starts zeroed at its padded length, so unused bits and padding stay 0. A
        // 48-pixel row fills 6 of its 8 bytes. A set bit means transparent, the leftmost pixel
        // being the highest bit.
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < width; ++x)
            if (PictureMask::MaskGrey(picture, x, y) >= 128) // brightness above one half
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

} // namespace

// Virtual calls made from here reach this class's own methods, not an override, and no handler is
// set yet. ICO entries are therefore decoded with the built-in PNG reader, while ICNS elements
// wait for RetrieveData and can still meet a handler set later.
iconObject::iconObject(const FolderItem &file)
{
    Reset();
    if (!file.IsNil())
        OpenAsIcon(file);
}

void iconObject::Reset()
{
    // Only the slots are emptied; Error, ErrorMessage and FileFormat keep their values.
    DataStorage.clear();
}

// Replaces whatever the slot held, undecoded records included. A null picture leaves an entry
// holding nothing, which RetrieveData answers with a null picture.
void iconObject::StoreData(int size, const QImage &picture)
{
    if (picture.isNull())
        DataStorage.insert(size, std::monostate());
    else
        DataStorage.insert(size, picture);
}

// Adds one undecoded element to the slot's block, behind those already there. A slot that holds a
// picture, or an entry holding nothing, refuses the element and logs why.
void iconObject::StoreData(int size, int sourceKind, int depth, int elementKind, const QByteArray &data)
{
    const auto found = DataStorage.constFind(size);
    const auto logRefusal = [&](const QString &why) {
        RuntimeExceptionPlus::DebugLog(
            u"Error Adding %1 of depth %2 of type %3 because %4"_s.arg(size).arg(depth).arg(elementKind).arg(why));
    };
    QByteArray block;
    if (found != DataStorage.constEnd()) {
        const auto *existing = std::get_if<QByteArray>(&*found);
        if (!existing) {
            logRefusal(u"there is something in memory that shouldn't be!"_s);
            return;
        }
        if (existing->isEmpty()) {
            logRefusal(u"the memory space is empty."_s);
            return;
        }
        // A compressed image stored first keeps the other elements of its size out.
        if (existing->at(2) == 0)
            return;
        block = *existing;
    }
    // Each record is a header of 7 bytes (source kind, depth, element kind, then a big-endian
    // length of four bytes) followed by the data. decodeRecords relies on this layout, and the
    // check of byte 2 above reads the first record's element kind.
    block.append(char(sourceKind)).append(char(depth)).append(char(elementKind));
    putU32BE(block, quint32(data.size()));
    block.append(data);
    DataStorage.insert(size, block);
}

// Not a plain getter: the first call for a slot with records decodes them and changes the store. A
// slot that was never filled gives a null picture.
QImage iconObject::RetrieveData(int size)
{
    const auto found = DataStorage.find(size);
    if (found == DataStorage.end())
        return {};
    if (const auto *picture = std::get_if<QImage>(&*found))
        return *picture;
    if (const auto *block = std::get_if<QByteArray>(&*found)) {
        if (block->isEmpty()) {
            fail(u"Don't know why but the MemoryBlock is NIL when it dhouldn't be."_s);
            RuntimeExceptionPlus::DebugLog(ErrorMessage);
            return {};
        }
        const QImage result = decodeRecords(*block, size);
        // This replaces the entry that `block` points into, so `block` must not be used
        // afterwards. A failed decode is stored as nothing and is not tried again.
        StoreData(size, result); // decoded once
        return result;
    }
    return {};
}

// Applies the records in the order they were stored: a colour or compressed record replaces the
// whole result, and a mask is drawn into the result so far. The colour element therefore has to
// come before its mask.
QImage iconObject::decodeRecords(const QByteArray &block, int size)
{
    QImage result = PictureMask::NewPicture(size, size);
    // Each slot starts with a full budget, which ReadAlphaData passes on to the PNG decoder.
    m_pixelBudget = IconImageDecoder::kPixelBudget;
    ByteReader records(block, ByteReader::Order::BigEndian);
    // 8 is the 7-byte record header plus at least one byte of data; readIcns stores no empty
    // elements.
    while (records.remaining() >= 8) {
        const int sourceKind = records.u8();
        records.u8(); // depth, for the log only
        const int elementKind = records.u8();
        const qint64 length = records.u32();
        const qint64 start = records.position();
        const QByteArray data = records.bytes(length);
        if (sourceKind == 1) {
            if (elementKind == 0 || elementKind == 1)
                result = read32BitIcon(data, size);
            else if (elementKind == 2 && !result.isNull())
                PictureMask::DrawIntoMask(result, read8bitMask(data, size));
        }
        records.seek(start + length);
    }
    return result;
}

// A handler takes precedence over PNG. In buildIco an empty answer makes the 256 entry fall back
// to a plain bitmap.
QByteArray iconObject::GetAlphaData(int code, const QImage &picture)
{
    if (onGetAlphaData)
        return onGetAlphaData(code, picture);
    // PNG is what both formats expect in these entries; an empty entry would break the file.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return data;
}

// Callers set m_pixelBudget first, as decodeRecords and processICO do; it starts at 0. A handler
// is given the data without any limit.
QImage iconObject::ReadAlphaData(const QByteArray &data)
{
    if (onReadAlphaData)
        return onReadAlphaData(data);
    return IconImageDecoder::DecodePng(data, IconImageDecoder::kLargestPngEdge, m_pixelBudget);
}

QByteArray iconObject::AlphaDataSave(int code, const QImage &picture)
{
    return GetAlphaData(code, picture);
}

QImage iconObject::AlphaDataOpen(const QByteArray &data)
{
    return ReadAlphaData(data);
}

qint32 iconObject::calculate1BitMaskSize(const QImage &picture)
{
    // Rounds the width up to whole groups of 32 pixels, 4 bytes each. A width of 48 gives 79 / 32
    // = 2 groups, so 8 bytes a row and 384 bytes for 48 rows.
    const qint32 stride = (picture.width() + 31) / 32 * 4;
    return stride * picture.height();
}

// The error stays until OpenAsIcon or processICO clears it. Saving does not clear it, so reset
// Error beforehand to judge a single save.
void iconObject::fail(const QString &message)
{
    Error = true;
    ErrorMessage = message;
}

// Saving

void iconObject::SaveAsIcon(const FolderItem &file, int format)
{
    // A format other than 0 is kept in FileFormat, so later saves with format 0 use it too.
    if (format != 0)
        FileFormat = format;
    if (FileFormat != FormatICNS && FileFormat != FormatICO && FileFormat != FormatICNSCompressed) {
        fail(u"Cannot save a file in an unknown format"_s);
        return;
    }
    // The extension is added only when missing, whatever its case: "site" becomes "site.ico",
    // while "site.ICO" stays as it is.
    QString name = file.Name();
    if (FileFormat == FormatICNS && !name.endsWith(u".icns"_s, Qt::CaseInsensitive))
        name += u".icns"_s;
    else if (FileFormat == FormatICO && !name.endsWith(u".ico"_s, Qt::CaseInsensitive))
        name += u".ico"_s;
    const FolderItem target = file.IsNil() ? FolderItem() : file.Parent().Child(name);
    if (target.IsNil()) {
        fail(u"Unable to create the output stream"_s);
        return;
    }

    QByteArray data;
    // buildIco reports its own error, and returning here leaves an existing file untouched.
    if (FileFormat == FormatICO) {
        if (!buildIco(data))
            return;
    } else {
        data = buildIcns();
    }
    // Written whole to a temporary file and renamed: a failure keeps the old file, and a
    // symbolic link planted at the target is replaced, not followed. (No Mac type code here.)
    const SafeSave::Result saved = SafeSave::WriteFile(target.Path(), data);
    if (!saved) {
        fail(u"Unable to create the output stream"_s);
        RuntimeExceptionPlus::DebugLog(u"iconObject.SaveAsIcon: "_s + target.Path() + u": "_s + saved.error);
    }
}

// Works in two passes, because the directory in front must state the length and offset of each
// image: the images are made first, then header, directory and images are written in one order.
// `file` is changed only on success.
bool iconObject::buildIco(QByteArray &file)
{
    // The same edges that processICO accepts; slots 12 and 512 are not written to ICO files.
    static constexpr std::array<int, 6> kSlots { 16, 24, 32, 48, 128, 256 };
    struct Listed
    {
        QImage picture;
        QByteArray image;
    };
    QList<Listed> listed;
    for (int slot : kSlots) {
        const QImage picture = RetrieveData(slot);
        if (picture.isNull())
            continue;
        // The directory holds one byte per side: larger pictures cannot be described.
        if (picture.width() > kLargestIcoEdge || picture.height() > kLargestIcoEdge) {
            fail(u"Cannot save a picture larger than 256 by 256 pixels in an ICO file"_s);
            return false;
        }
        // Only the 256 slot is stored compressed; the others are always bitmaps, as is this one
        // when no compressed data comes back.
        QByteArray image = slot == 256 ? AlphaDataSave(4, picture) : QByteArray();
        if (image.isEmpty())
            image = icoBitmap(picture);
        listed.append({ picture, image });
    }
    if (listed.isEmpty()) {
        fail(u"Cannot save an icon without pictures"_s);
        return false;
    }

    file.clear();
    // The header is a zero, type 1 for icons and the number of entries. OpenAsIcon recognises an
    // ICO file by the first four of these bytes.
    putU16(file, 0);
    putU16(file, 1);
    putU16(file, quint16(listed.size()));
    // Image data begins after the 6-byte header and 16 bytes per entry: with two pictures the
    // first image lies at 38.
    quint32 offset = quint32(6 + 16 * listed.size());
    for (const Listed &entry : listed) {
        // The picture's real size is written, not its slot's. 256 does not fit a byte and becomes
        // 0, which the format reads as 256.
        file.append(char(entry.picture.width() & 0xFF)).append(char(entry.picture.height() & 0xFF));
        file.append(char(0)).append(char(0));
        putU16(file, 1);
        putU16(file, 32);
        putU32(file, quint32(entry.image.size()));
        putU32(file, offset);
        offset += quint32(entry.image.size());
    }
    // Must follow the order of the directory loop, or the offsets would point at the wrong images.
    for (const Listed &entry : listed)
        file.append(entry.image);
    return true;
}

QByteArray iconObject::buildIcns()
{
    QByteArray file("icns");
    // Holds the place of the file length, which is filled in at the end.
    putU32BE(file, 0);
    // `body` must already begin with its length field, as both write methods return it.
    const auto element = [&](const char *type, const QByteArray &body) { file.append(type, 4).append(body); };
    // Colour goes first, because decodeRecords draws the mask into the picture decoded before it.
    const auto channels = [&](const QImage &picture, const char *type, const char *maskType) {
        element(type, write32BitICNSicon(picture, 0));
        element(maskType, write8BitICNSmask(picture));
    };
    // FormatICNSCompressed leaves out the channel elements and their masks; slot 128 is then
    // written as the compressed "ic07".
    const bool compressedOnly = FileFormat == FormatICNSCompressed;
    if (const QImage picture = RetrieveData(512); !picture.isNull())
        element("ic09", write32BitICNSicon(picture, 3));
    if (const QImage picture = RetrieveData(256); !picture.isNull() && !compressedOnly)
        element("ic08", write32BitICNSicon(picture, 3));
    if (const QImage picture = RetrieveData(128); !picture.isNull()) {
        if (compressedOnly)
            element("ic07", write32BitICNSicon(picture, 3));
        else
            channels(picture, "it32", "t8mk");
    }
    if (!compressedOnly) {
        if (const QImage picture = RetrieveData(48); !picture.isNull())
            channels(picture, "ih32", "h8mk");
        if (const QImage picture = RetrieveData(32); !picture.isNull())
            channels(picture, "il32", "l8mk");
        if (const QImage picture = RetrieveData(16); !picture.isNull())
            channels(picture, "is32", "s8mk");
    }
    // The total includes the 8 bytes of type and length at the front; readIcns uses it as the end
    // of the elements.
    setU32BE(file, 4, quint32(file.size()));
    return file;
}

// The length field and data of one element; the caller writes the type in front.
QByteArray iconObject::write32BitICNSicon(const QImage &picture, int code)
{
    // Code 0 writes separate colour channels without alpha, 1 writes alpha, red, green, blue per
    // pixel, 2 the reverse order, and any other code compressed data from AlphaDataSave. buildIcns
    // uses 0 and 3.
    QByteArray out;
    putU32BE(out, 0);
    const int width = picture.width();
    const int height = picture.height();
    if (code == 0) {
        // The 128-pixel element carries four zero bytes ahead of its channels; read32BitIcon skips
        // them.
        if (width == 128)
            out.append(4, '\0');
        // All of red comes first, then green, then blue. Only literal runs are written, never
        // repeats, so the data grows slightly: a 16-pixel row takes 17 bytes and the three
        // channels 816.
        for (int channel = 0; channel < 3; ++channel)
            for (int y = 0; y < height; ++y)
                // Literal runs hold at most 128 values, so longer rows take several runs.
                for (int x = 0; x < width; x += 128) {
                    const int run = std::min(128, width - x);
                    // A literal run's control byte is its count less one: 48 pixels give 47 and
                    // 128 give 127, which stays below the 128 where repeats begin.
                    out.append(char(run - 1));
                    for (int i = x; i < x + run; ++i) {
                        const QRgb colour = PictureMask::Colour(picture, i, y);
                        out.append(char(channel == 0 ? qRed(colour) : channel == 1 ? qGreen(colour) : qBlue(colour)));
                    }
                }
    } else if (code == 1 || code == 2) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb colour = PictureMask::Colour(picture, x, y);
                const char alpha = char(255 - PictureMask::MaskGrey(picture, x, y));
                if (code == 1)
                    out.append(alpha)
                        .append(char(qRed(colour)))
                        .append(char(qGreen(colour)))
                        .append(char(qBlue(colour)));
                else
                    out.append(char(qBlue(colour)))
                        .append(char(qGreen(colour)))
                        .append(char(qRed(colour)))
                        .append(alpha);
            }
    } else {
        out.append(AlphaDataSave(code, picture));
    }
    // The length counts itself and the 4-byte type that the caller adds. For the 816 bytes of a
    // 16-pixel picture, `out` holds 820 and the field says 824.
    setU32BE(out, 0, quint32(out.size() + 4));
    return out;
}

// Returns length and data without the type, like write32BitICNSicon. The mask is one uncompressed
// alpha byte per pixel, so 16 by 16 pixels state 256 + 8 = 264.
QByteArray iconObject::write8BitICNSmask(const QImage &picture)
{
    QByteArray out;
    putU32BE(out, quint32(picture.width() * picture.height() + 8));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            out.append(char(255 - PictureMask::MaskGrey(picture, x, y)));
    return out;
}

// Reading

void iconObject::OpenAsIcon(const FolderItem &file, const std::optional<QByteArray> &block)
{
    Error = false;
    ErrorMessage.clear();
    QByteArray data;
    // The block counts only when no file is given; a file takes precedence over it.
    if (file.IsNil() && block) {
        data = *block;
    } else {
        // Only a regular file: a FIFO or a device chosen as an icon must not hang or fill memory.
        FileReading::Result read = FileReading::ReadRegularFile(file.Path(), kLargestFile);
        if (file.IsNil() || !read) {
            fail(read.status == FileReading::Result::TooLarge ? u"The file is too large to be an icon"_s
                                                              : u"Unable to open the file"_s);
            return;
        }
        data = std::move(read.data);
    }
    // The store is emptied only once the data is in hand, so a file that cannot be read leaves the
    // old pictures in place. An unknown format, found below, leaves the store empty.
    Reset();
    // The ICNS signature matches in any case. The ICO one begins with zero bytes, so it is built
    // with an explicit length of 4; as a plain C string it would be empty.
    const QByteArray magic = data.left(4);
    if (magic.toLower() == "icns") {
        FileFormat = FormatICNS;
        readIcns(data);
    } else if (magic == QByteArray("\0\0\1\0", 4)) {
        FileFormat = FormatICO;
        processICO(data);
    } else {
        fail(u"Don't understand the format of this file."_s);
        FileFormat = FormatUnknown;
    }
}

// Files the elements without decoding them, so damaged image data shows only when its slot is
// retrieved.
void iconObject::readIcns(const QByteArray &data)
{
    ByteReader stream(data, ByteReader::Order::BigEndian);
    stream.seek(4);
    const qint64 fileLength = stream.i32();
    // Stops at the stated file length or the real end of the data, whichever comes first.
    while (stream.position() < fileLength && !stream.atEnd()) {
        const qint64 start = stream.position();
        const QByteArray type = stream.bytes(4).toLower();
        const qint64 length = stream.i32();
        // An element's length includes its 8 bytes of type and length. A negative or too small
        // length, or one reaching past the data, ends the reading; elements already stored are
        // kept.
        const qint64 dataLength = length - 8;
        if (dataLength < 1 || stream.length() < stream.position() + dataLength)
            break;
        const QByteArray elementData = stream.bytes(dataLength);
        for (const IcnsType &known : kIcnsTypes)
            if (type == known.type) {
                // Source kind 1 is the one decodeRecords decodes.
                StoreData(known.size, 1, known.depth, known.elementKind, elementData);
                break;
            }
        stream.seek(start + length);
    }
}

// Unlike readIcns this decodes straight away, because the slot depends on the decoded width. One
// budget covers all entries of the file.
void iconObject::processICO(const QByteArray &data)
{
    Error = false;
    ErrorMessage.clear();
    m_pixelBudget = IconImageDecoder::kPixelBudget;
    ByteReader stream(data);
    stream.seek(4);
    // A negative count becomes 0, and the count is held to the entries the data has room for: 100
    // bytes allow (100 - 6) / 16 = 5.
    const qint64 count = std::min<qint64>(std::max<qint64>(stream.i16(), 0), (stream.length() - 6) / 16);
    for (qint64 i = 0; i < count && m_pixelBudget > 0; ++i) {
        // Size and offset are the last 8 bytes of a 16-byte entry. The width and height stated
        // before them are not read.
        stream.seek(6 + i * 16 + 8);
        const qint64 size = stream.i32();
        const qint64 offset = stream.i32();
        // An unusable entry is passed over and the remaining ones are still tried.
        if (size <= 0 || offset < 0 || offset >= stream.length())
            continue;
        stream.seek(offset);
        const QByteArray image = stream.bytes(size);
        QImage picture;
        // The image's own first bytes decide between PNG and bitmap. An entry that is neither, or
        // fails to decode, leaves the picture null and is skipped.
        if (IconImageDecoder::IsPng(image)) {
            picture = AlphaDataOpen(image);
        } else if (IconImageDecoder::HeaderSize(image) >= 40) {
            auto decoded = IconImageDecoder::DecodeBitmap(image, IconImageDecoder::Alpha32::AlphaOnly, m_pixelBudget);
            if (decoded)
                picture = decoded->Picture;
        }
        if (picture.isNull())
            continue;
        // The slot follows the decoded width alone. When two entries have the same width, the
        // later one replaces the earlier.
        switch (picture.width()) {
        case 16:
        case 24:
        case 32:
        case 48:
        case 128:
        case 256:
            StoreData(picture.width(), picture);
            break;
        default:
            break; // no slot for it (12 and 512 included)
        }
    }
}

// Tells three layouts apart by their content: compressed images, four plain bytes per pixel, and
// run-coded colour channels. Only the first two can bring their own transparency.
QImage iconObject::read32BitIcon(const QByteArray &data, int size)
{
    const qint64 length = data.size();
    const qint64 pixels = qint64(size) * size;
    ByteReader stream(data, ByteReader::Order::BigEndian);
    const quint32 first = stream.u32();
    stream.seek(0);
    // A JPEG 2000 signature box, or PNG data as newer files carry.
    if (first == 12 || IconImageDecoder::IsPng(data))
        return AlphaDataOpen(data);
    QImage picture = PictureMask::NewPicture(size, size);
    if (picture.isNull())
        return {};
    // Whole-number division: at 16 by 16 pixels, 1024 bytes give 4 and are read as plain pixels,
    // while the 816 bytes written by write32BitICNSicon give 3 and are read as runs.
    if (pixels > 0 && length / pixels == 4) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int alpha = stream.u8();
                PictureMask::SetMaskGrey(picture, x, y, 255 - alpha);
                const int red = stream.u8();
                const int green = stream.u8();
                const int blue = stream.u8();
                PictureMask::SetColour(picture, x, y, qRgb(red, green, blue));
            }
        return picture;
    }
    // Skips the four zero bytes in front of 128-pixel channel data; anything else is already the
    // first run, so the stream goes back.
    if (stream.u32() != 0)
        stream.seek(0);
    for (int channel = 0; channel < 3; ++channel) {
        // The bit position of the channel in a QRgb: red 16, green 8, blue 0.
        const int shift = 16 - 8 * channel;
        qint64 written = 0;
        const auto put = [&](int value) {
            // Values that run past the last pixel are dropped.
            if (written < pixels) {
                auto *line = reinterpret_cast<QRgb *>(picture.scanLine(int(written / size)));
                QRgb &pixel = line[written % size];
                // Replaces this channel's byte only, keeping the channels already read and the
                // alpha byte.
                pixel = (pixel & ~(QRgb(0xFF) << shift)) | (QRgb(value) << shift);
            }
            ++written;
        };
        // A channel ends when it has all its pixels, and the next begins at the following control
        // byte. If the data ends early, the values not reached keep the 255 of the white picture.
        while (written < pixels && stream.position() < length) {
            const int control = stream.u8();
            // From 128 up, one value is repeated control - 125 times: 128 means 3 and 255 means
            // 130. Below that, control + 1 separate values follow, from 1 to 128.
            if (control >= 128) {
                const int value = stream.u8();
                for (int i = 0; i < control - 125; ++i)
                    put(value);
            } else {
                for (int i = 0; i < control + 1; ++i)
                    put(stream.u8());
            }
        }
    }
    return picture;
}

// Turns alpha bytes into grey levels: 255 (opaque) becomes black. DrawIntoMask reads the red
// level, which equals the other two here.
QImage iconObject::read8bitMask(const QByteArray &data, int size)
{
    QImage mask = PictureMask::NewPicture(size, size);
    ByteReader stream(data);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int grey = 255 - stream.u8();
            PictureMask::SetColour(mask, x, y, qRgb(grey, grey, grey));
        }
    return mask;
}

QImage iconObject::BestIcon(int size)
{
    if (size < 1)
        return {};
    // An exact slot's picture is returned as stored, without scaling, so its real size may differ
    // from the one asked for.
    static constexpr std::array<int, 8> kExact { 512, 256, 128, 48, 32, 24, 16, 12 };
    for (int slot : kExact)
        if (slot == size)
            if (QImage picture = RetrieveData(slot); !picture.isNull())
                return picture;

    QImage source;
    // Ascending order finds the nearest slot that is large enough, as shrinking loses less than
    // enlarging: for 20, with 16 and 32 filled, 32 is taken. A slot is retrieved, and so decoded,
    // only if its size qualifies.
    for (int slot : { 12, 16, 24, 32, 48, 128, 256 })
        if (slot >= size && (source = RetrieveData(slot), !source.isNull()))
            break;
    if (source.isNull())
        source = RetrieveData(512);
    // Nothing is large enough, so the largest smaller slot is enlarged: for 300, with 48 and 256
    // filled, 256 is taken.
    if (source.isNull())
        for (int slot : { 256, 128, 48, 32, 24, 16, 12 })
            if (source = RetrieveData(slot), !source.isNull())
                break;
    if (source.isNull())
        return {};

    // The scaled picture is not stored, so each call scales anew. Colour and mask are drawn
    // separately, and a source that is not square is stretched to fill the square.
    QImage result = PictureMask::NewPicture(size, size);
    const QRect whole(0, 0, size, size);
    PictureMask::DrawScaled(result, source, whole);
    PictureMask::DrawMaskScaled(result, source, whole);
    return result;
}

QImage iconObject::Operator_Convert()
{
    // Goes from the largest down and returns the stored picture unscaled. Slots 48 and 12 are not
    // tried, so an icon with only those gives a null picture here, while BestIcon would use them.
    for (int slot : { 512, 256, 128, 32, 24, 16 })
        if (QImage picture = RetrieveData(slot); !picture.isNull())
            return picture;
    return {};
}

void iconObject::SetImageFromFile(const FolderItem &file)
{
    if (!file.IsNil())
        Reset();
}
