#pragma once

#include "framework/FolderItem.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QPainter;

// An icon held in memory: one picture per standard edge size, written as an ICO or ICNS file
// and read back from either. Failures are reported through Error and ErrorMessage.
class iconObject
{
public:
    enum Format { FormatUnknown = 0, FormatICNS = 1, FormatICO = 2, FormatICNSCompressed = 3 };

    // Reads the file when one is given.
    explicit iconObject(const FolderItem &file = FolderItem());
    virtual ~iconObject() = default;

    bool Error = false;
    QString ErrorMessage;
    int FileFormat = FormatUnknown;

    // The slots, by edge size. A slot may hold a picture of any size.
    QImage Tiny() { return RetrieveData(12); }
    void setTiny(const QImage &picture) { StoreData(12, picture); }
    QImage Small() { return RetrieveData(16); }
    void setSmall(const QImage &picture) { StoreData(16, picture); }
    QImage WindowsToolBar() { return RetrieveData(24); }
    void setWindowsToolBar(const QImage &picture) { StoreData(24, picture); }
    QImage Large() { return RetrieveData(32); }
    void setLarge(const QImage &picture) { StoreData(32, picture); }
    QImage Huge() { return RetrieveData(48); }
    void setHuge(const QImage &picture) { StoreData(48, picture); }
    QImage Thumbnail() { return RetrieveData(128); }
    void setThumbnail(const QImage &picture) { StoreData(128, picture); }
    QImage HiRes256() { return RetrieveData(256); }
    void setHiRes256(const QImage &picture) { StoreData(256, picture); }
    QImage HiRes512() { return RetrieveData(512); }
    void setHiRes512(const QImage &picture) { StoreData(512, picture); }

    // Events. GetAlphaData gives the compressed data of the 256-pixel ICO entry (code 4) and
    // of the ICNS "ic07" to "ic09" elements (code 3); ReadAlphaData turns such data into a
    // picture. Without a handler both use PNG.
    virtual QByteArray GetAlphaData(int code, const QImage &picture);
    virtual QImage ReadAlphaData(const QByteArray &data);
    std::function<QByteArray(int, const QImage &)> onGetAlphaData;
    std::function<QImage(const QByteArray &)> onReadAlphaData;

    // A picture for any edge size: the slot's own, else one scaled from the nearest larger
    // slot (or the largest). Null for an empty store.
    virtual QImage BestIcon(int size);
    // Reads an ICO or ICNS file, from the file when one is given, else from the block.
    virtual void OpenAsIcon(const FolderItem &file, const std::optional<QByteArray> &block = std::nullopt);
    // Writes the store next to `file` (format 0 keeps FileFormat); an existing file is replaced
    // whole or left untouched.
    virtual void SaveAsIcon(const FolderItem &file, int format);
    virtual void SetImageFromIcon(const QString &, const QString &) { Reset(); }
    // The picture the whole icon stands for: the first of HiRes512, HiRes256, Thumbnail, Large,
    // WindowsToolBar and Small.
    virtual QImage Operator_Convert();
    explicit operator QImage() { return Operator_Convert(); }
    virtual void SetImageFromFile(const FolderItem &file);
    virtual void SetImageFromDLL(const FolderItem &, int) { Reset(); }

    // The bytes of a picture's ICO AND mask: rows of ceil(width / 8) bytes padded to 4.
    static qint32 calculate1BitMaskSize(const QImage &picture);

    // Operating-system icon services that this platform does not have.
    static QByteArray GetFSRef(const FolderItem &) { return {}; }
    static void DrawFileIcon(QPainter *, const FolderItem &, int, int, int, int, int) { }
    static void DrawStandardIcon(QPainter *, int, int, int, int) { }

protected:
    virtual QImage RetrieveData(int size);
    virtual void StoreData(int size, int sourceKind, int depth, int elementKind, const QByteArray &data);
    virtual void Reset();
    virtual void StoreData(int size, const QImage &picture);

private:
    // A slot holds nothing, a picture, or undecoded element records.
    using Entry = std::variant<std::monostate, QImage, QByteArray>;

    QByteArray AlphaDataSave(int code, const QImage &picture);
    QImage AlphaDataOpen(const QByteArray &data);

    bool buildIco(QByteArray &file);
    QByteArray buildIcns();
    QByteArray write32BitICNSicon(const QImage &picture, int code);
    QByteArray write8BitICNSmask(const QImage &picture);

    void readIcns(const QByteArray &data);
    void processICO(const QByteArray &data);
    QImage read32BitIcon(const QByteArray &data, int size);
    QImage read8bitMask(const QByteArray &data, int size);
    QImage decodeRecords(const QByteArray &block, int size);

    void fail(const QString &message);

    QMap<int, Entry> DataStorage;
    qint64 m_pixelBudget = 0;
};
