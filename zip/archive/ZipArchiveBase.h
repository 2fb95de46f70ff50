#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class BinaryStream;
class FolderItem;
class SeqDataInputStream;
class UnixFolderItem;
class ZipArchiveData;
class ZipDeflater;
class ZipEntry;
class ZipExtraField;

// The archive's own state and its engine: reading the end record and the central directory
// (or, on request, the local headers), and the rules shared by the public operations.
class ZipArchiveBase
{
public:
    ZipArchiveBase();
    virtual ~ZipArchiveBase();
    Q_DISABLE_COPY(ZipArchiveBase)

    // A central header built from a local one (signature left as the local one).
    static QByteArray z_convertShortToLongHeader(const QByteArray &shortHeader);

    // The 128-byte MacBinary III header of a file (big-endian fields, CRC at 124). An empty name
    // raises RuntimeException. `item` (may be nil) gives the locked and invisible flags.
    static QByteArray z_makeMBHdr(uint64_t dataForkLength, int32_t rsrcForkLength, const QByteArray &name,
                                  const QByteArray &macType, const QByteArray &macCreator,
                                  const QDateTime &creationDate, const QDateTime &modificationDate,
                                  const FolderItem *item);
    // The low 32 bits of `value` as a signed number.
    static int32_t z_dblToLong(double value);
    // A copy of the block; empty for an empty block.
    static QByteArray z_cloneMB(const QByteArray &block) { return block.isEmpty() ? QByteArray() : QByteArray(block); }

    // Folder walk of the adding operations (ZipArchive::MacAliasHandling as an int).
    int64_t z_addItem(UnixFolderItem &item, const QString &path, int mb_mode, bool calcOnly, bool compress);
    int64_t z_addFolderContents(const FolderItem &folder, const QString &path, int aliasHandling, int mb_mode,
                                bool includeInvisibles, bool calcOnly, bool compress);
    int64_t z_addFolderContents(const FolderItem &folder, const QString &path, int aliasHandling, int mb_mode,
                                bool includeInvisibles, bool calcOnly, bool compress,
                                std::vector<UnixFolderItem> &files, std::vector<UnixFolderItem> &folders);
    void z_getAffectedFolderContents(const FolderItem &folder, int aliasHandling, bool includeInvisibles,
                                     std::vector<UnixFolderItem> &files, std::vector<UnixFolderItem> &folders);

    // Writes one item as a new entry: its index (1 or more), 0 when the monitor stopped it, or
    // -50 (bad name), -38 (a source would not open), -2 (any other failure), with ErrorMessage.
    int z_zip(SeqDataInputStream *dataStream, int64_t dataLength, SeqDataInputStream *rsrcStream, int64_t rsrcLength,
              const QByteArray &macBinaryHeader, const QString &name, const QDateTime &modificationDate,
              std::shared_ptr<ZipExtraField> extra, bool compress);
    // Where the archive output stands (in sequential mode: the bytes sent so far).
    uint64_t z_zipStreamPos() const;
    // Sets errmsg and answers true for a name that no entry may have: absolute, with "\\", a NUL
    // or a ".." part.
    bool z_nameRefused(const QString &name);
    // The text of a sequential output that an item left damaged.
    static QString z_sequentialFailure();

protected:
    friend class ZipFolderItem;

    bool z_abort(const FolderItem &item, int code, const QString &message, bool canContinue);
    // Searches the data descriptor of the entry whose data starts at the stream's position.
    bool z_findEndOfData(BinaryStream &stream, std::shared_ptr<ZipEntry> &entry, bool &abort);
    // An earlier entry of guessed size that the descriptor at `descriptorPos` ends, or nil.
    std::shared_ptr<ZipEntry> z_findPreviousEntry(int64_t compressedSize, int64_t descriptorPos);
    void z_noWriteMsg();
    QByteArray z_pathToEncName(const QString &path) const;
    void z_readDirectory(bool scanLocalHeaders, bool mergeDitto, bool &abort);
    void z_setup();
    // Writes the central directory and the end record when the entries changed, then cuts the
    // archive after them.
    bool z_writeDirectory();
    // Why the archive read may not be edited: entries whose data overlap, or whose local header is
    // missing or names another file (what extraction refuses). Empty when there is no reason.
    QString z_writeRefusal();
    // Copies `count` bytes inside the archive stream towards its start, in chunks.
    void z_copy(int64_t from, int64_t to, int64_t count);

    bool centralDirCorrupted = false;
    QByteArray comment_;
    std::shared_ptr<ZipArchiveData> d;
    bool entriesRead = false;
    QString errmsg;
    bool justCreated = false;
    bool mAddMacSpecifica = true;
    int64_t markDirStart = 0;
    bool marked = false;
    int markEntries = 0;
    int64_t startOfDirInArchive = 0;
    // An archive file opened for writing is edited in this private copy next to it, which
    // replaces the file at Close only when everything was written; empty over a caller's stream.
    QString workingPath;
    // A write into the archive failed: Close then drops the copy and the file stays as it was.
    bool writeFailed = false;
    bool writeMode = false;
    bool writeSequentially = false;
    // Made at the first deflated item and kept until the archive goes.
    std::unique_ptr<ZipDeflater> m_deflater;

private:
    // z_zip's work; z_zip adds what a sequential output needs when an item fails.
    int z_zipItem(SeqDataInputStream *dataStream, int64_t dataLength, SeqDataInputStream *rsrcStream,
                  int64_t rsrcLength, const QByteArray &macBinaryHeader, const QString &name,
                  const QDateTime &modificationDate, std::shared_ptr<ZipExtraField> extra, bool compress);
    // Marks each entry whose data overlaps an earlier entry's, so that it is never extracted; false
    // when a local header needs Zip64.
    bool checkLocalHeaders(BinaryStream &stream);
    void readCentralDirectory(BinaryStream &stream, int64_t endRecordPos, bool mergeDitto);
    void scanLocalHeaders(BinaryStream &stream, bool mergeDitto, bool &abort);
};
