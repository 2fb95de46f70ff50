#pragma once

#include "favicon/IconElement.h"
#include "favicon/IconImageDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

class ByteReader;
class FolderItem;

// The images of one ICO file, and the favicon picture chosen or rendered from them.
class IconSet
{
public:
    // Files larger than this are read only this far.
    static constexpr qint64 kLargestFile = 64 * 1024 * 1024;

    IconSet() = default;
    // The whole content of an icon file. ICNS data gives an empty set.
    explicit IconSet(const QByteArray &data);
    // Reads the file when it exists; a nil or missing file gives an empty set. Raises
    // NilObjectException when the file exists but cannot be opened.
    explicit IconSet(const FolderItem &file);
    virtual ~IconSet() = default;

    // Reads `data` as an ICO file, appending its images (after emptying the set when asked).
    virtual void ParseICO(const QByteArray &data, bool clearFirst);
    virtual void Clear();
    // The 16 x 16 picture: the deepest 16 x 16 image (the first of equals), else the first image
    // scaled to 16 x 16. A null picture when the set holds no image, so that the caller can
    // report an unreadable file instead of storing a blank favicon.
    virtual QImage Favicon();

    QList<IconElement> Icons;

private:
    void ParseICNS(const QByteArray &data, bool clearFirst);
    void ParseICO(ByteReader &stream);
    void ParseICOEntry(const QByteArray &image);

    QString DefaultName;
    // Shared by every image of the set, so that many entries naming one image stay cheap.
    qint64 m_pixelBudget = IconImageDecoder::kPixelBudget;
};
