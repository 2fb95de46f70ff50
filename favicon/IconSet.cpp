/*
 * Collects the images of an icon file and picks a 16 x 16 favicon from them. The directory is
 * walked entry by entry, each image's bytes are cut out and decoded, and those that decode are
 * appended to Icons in file order. A damaged image is skipped without ending the walk. Parsing
 * again without Clear() adds to the set and continues on what is left of the pixel budget.
 */
#include "favicon/IconSet.h"

#include "favicon/ByteReader.h"
#include "favicon/PictureMask.h"
#include "framework/FileReading.h"
#include "framework/FolderItem.h"
#include "framework/RuntimeException.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kHeaderSize = 6;
constexpr qint64 kEntrySize = 16;

bool isIcns(const QByteArray &data)
{
    return data.left(4).toLower() == "icns";
}

} // namespace

IconSet::IconSet(const QByteArray &data)
{
    // Virtual calls made during construction stay in this class, so a subclass's ParseICO is not
    // reached from here.
    if (isIcns(data))
        ParseICNS(data, false);
    else
        ParseICO(data, false);
}

IconSet::IconSet(const FolderItem &file)
{
    if (file.IsNil() || !file.Exists())
        return;
    // Only a regular file: a FIFO or a device chosen as an icon must not hang or fill memory.
    const FileReading::Result read = FileReading::ReadRegularFile(file.Path(), kLargestFile);
    if (!read)
        throw NilObjectException(u"Unable to open "_s + read.error);
    const QByteArray &data = read.data;
    if (isIcns(data))
        ParseICNS(data, false);
    else
        ParseICO(data, false);
    DefaultName = QFileInfo(file.Path()).fileName();
}

void IconSet::ParseICO(const QByteArray &data, bool clearFirst)
{
    if (clearFirst)
        Clear();
    ByteReader stream(data);
    ParseICO(stream);
}

void IconSet::ParseICNS(const QByteArray &, bool clearFirst)
{
    // ICNS data holds no image this set decodes.
    if (clearFirst)
        Clear();
}

void IconSet::Clear()
{
    Icons.clear();
    // An emptied set may decode a full budget again.
    m_pixelBudget = IconImageDecoder::kPixelBudget;
}

void IconSet::ParseICO(ByteReader &stream)
{
    stream.seek(0);
    stream.setOrder(ByteReader::Order::LittleEndian);
    // One read tests two fields: the bytes 00 00 01 00 are a reserved zero and image type 1.
    if (stream.length() < kHeaderSize || stream.u32() != 0x00010000)
        return; // not an icon (cursors have image type 2)
    // Never more entries than the file has room for.
    const qint64 count = std::min<qint64>(stream.u16(), (stream.length() - kHeaderSize) / kEntrySize);
    for (qint64 i = 0; i < count && m_pixelBudget > 0; ++i) {
        // Decoding the previous entry moved the reader, so each entry is found from the start of
        // the file: the second lies at 6 + 16 = 22.
        stream.seek(kHeaderSize + i * kEntrySize);
        stream.skip(8); // width, height, colour count, reserved, planes, bits: the image says
        const qint64 size = stream.u32();
        const qint64 offset = stream.u32();
        if (size == 0 || offset >= stream.length())
            continue;
        stream.seek(offset);
        // A size running past the end of the file yields the bytes that exist; the decoder decides
        // whether they suffice.
        ParseICOEntry(stream.bytes(size));
    }
}

void IconSet::ParseICOEntry(const QByteArray &image)
{
    if (image.isEmpty())
        return;
    IconElement element;
    if (IconImageDecoder::IsPng(image)) {
        element.BitMap = IconImageDecoder::DecodePng(image, IconImageDecoder::kLargestPngEdge, m_pixelBudget);
        if (element.BitMap.isNull())
            return;
        PictureMask::EnsureMask(element.BitMap);
        // PNGs count as 32 bits whatever they store, so in Favicon() a 16 x 16 PNG beats an 8-bit
        // bitmap but not an earlier 32-bit one.
        element.Depth = 32;
        element.AlphaDepth = 8;
    } else {
        auto decoded = IconImageDecoder::DecodeBitmap(image, IconImageDecoder::Alpha32::MaskWhenOpaque, m_pixelBudget);
        if (!decoded)
            return;
        element.BitMap = decoded->Picture;
        element.Depth = decoded->Depth;
        element.AlphaDepth = decoded->AlphaDepth;
        element.SetColorMap(decoded->ColorMap);
    }
    Icons.append(element);
}

QImage IconSet::Favicon()
{
    if (Icons.isEmpty())
        return {};
    qsizetype candidate = 0;
    for (qsizetype i = 1; i < Icons.size(); ++i) {
        const IconElement &element = Icons.at(i);
        // For images of 32 x 32, 16 x 16 at 8 bits and 16 x 16 at 32 bits, the candidate moves
        // from 0 to 1 to 2. The strict comparison keeps the first of equal depth.
        if (element.Width() == 16 && element.Height() == 16 &&
            (Icons.at(candidate).Width() != 16 || Icons.at(candidate).Depth < element.Depth))
            candidate = i;
    }
    const IconElement &chosen = Icons.at(candidate);
    if (chosen.Width() == 16)
        return chosen.BitMap;

    // Colour and mask are scaled apart, so transparent pixels keep their colour.
    QImage result = PictureMask::NewPicture(16, 16);
    const QRect whole(0, 0, 16, 16);
    PictureMask::DrawScaled(result, chosen.BitMap, whole);
    PictureMask::DrawMaskScaled(result, chosen.BitMap, whole);
    return result;
}
