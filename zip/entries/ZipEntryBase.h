#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class SeqDataOutputStream;
class UnixFolderItem;
class ZipArchiveData;
class ZipEntry;
class ZipExtraField;

// The record of one archive entry as the central directory describes it, and the engine that
// reads its data (stored or deflated) with its Mac metadata (MacBinary or an AppleDouble companion).
class ZipEntryBase
{
public:
    ZipEntryBase(std::shared_ptr<ZipArchiveData> d, const QByteArray &header, const QByteArray &encodedName,
                 std::shared_ptr<ZipExtraField> extra, const QByteArray &encodedComment);
    virtual ~ZipEntryBase();
    Q_DISABLE_COPY(ZipEntryBase)

    // The entry's own 46-byte central header; changes to it are the entry's.
    QByteArray &z_Header() { return header; }
    const QByteArray &z_origEncodedName() const { return zipEncName; }
    const QByteArray &z_origEncodedComment() const { return zipEncComment; }
    // Keeps `companion` as this entry's AppleDouble entry and marks it as one.
    void z_setAppleDoubleEntry(const std::shared_ptr<ZipEntry> &companion);
    std::shared_ptr<ZipEntry> AppleDoubleEntry() const { return appleDoubleEntry; }
    bool IsAppleDoubleEntry() const { return thisIsTheAppleDoubleEntry; }
    bool EndsPrematurely() const { return endsPrematurely; }
    // Marks the entry as one whose data overlaps that of `other` (its stored name); such an
    // entry is never extracted.
    void z_setOverlaps(const QString &other) { overlappedEntryName = other; }
    // The stored name of the entry whose data this one's overlaps; empty when none.
    const QString &z_overlaps() const { return overlappedEntryName; }
    // Whether a host system (the high byte of "version made by") keeps DOS attributes and names
    // whose parts "\" may separate.
    static bool z_hostUsesBackslashes(int host);

    // The gzip member header once put in front of deflate data (the engine inflates raw deflate).
    static QByteArray zlib_prefix();
    double z_ulongToDouble(int32_t value) const;
    // The MacBinary II CRC (CRC-16/XMODEM, start 0) of the first `length` bytes.
    static int z_CRC(const QByteArray &bytes, int length);

    // The last component begins with "._", or the first component is "__MACOSX".
    bool z_hasDittoName = false;

protected:
    // Renames the extracted item to its Mac name where the two differ only by cleaned characters.
    void z_adjustMacFilename(const QByteArray &macName, int scriptCode, UnixFolderItem &item);
    void z_checkRawPath();
    int z_MBHdrLevel(const QByteArray &header) const;
    void z_setError(int code);
    void z_setup();
    bool z_unzip(SeqDataOutputStream *dataSink, SeqDataOutputStream *rsrcSink, bool decodeMacBinary, bool isFolder,
                 QByteArray &macHeader, bool ignoreDamagedMacData, bool &aborted);
    bool z_unzipMBHdr(bool appleDouble, const QByteArray &bytes, QByteArray &macHeader, int64_t &headerLength);

    std::shared_ptr<ZipEntry> appleDoubleEntry;
    std::shared_ptr<ZipArchiveData> d;
    bool endsPrematurely = false;
    QString errmsg;
    // Why MakeDestination gave no place, for the Extract that follows it.
    QString destinationRefusal;
    std::shared_ptr<ZipExtraField> extra;
    QByteArray header;
    bool isFolder = false;
    bool lockFiles = false;
    QString overlappedEntryName;
    QStringList path;
    bool supportMB1 = false;
    QString sysEncComment;
    QString sysEncName;
    bool thisIsTheAppleDoubleEntry = false;
    QByteArray zipEncComment;
    QByteArray zipEncName;
};
