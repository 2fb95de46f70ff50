#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class BinaryStream;
class FolderItem;
class ZipArchiveData;
class ZipEntry;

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

protected:
    bool z_abort(const FolderItem &item, int code, const QString &message, bool canContinue);
    // Searches the data descriptor of the entry whose data starts at the stream's position.
    bool z_findEndOfData(BinaryStream &stream, std::shared_ptr<ZipEntry> &entry, bool &abort);
    // An earlier entry of guessed size that the descriptor at `descriptorPos` ends, or nil.
    std::shared_ptr<ZipEntry> z_findPreviousEntry(int64_t compressedSize, int64_t descriptorPos);
    void z_noWriteMsg();
    QByteArray z_pathToEncName(const QString &path) const;
    void z_readDirectory(bool scanLocalHeaders, bool mergeDitto, bool &abort);
    void z_setup();
    // Writes the central directory back when it changed. Nothing can change it yet: the writer
    // arrives with the writing operations.
    bool z_writeDirectory();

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
    bool writeMode = false;
    bool writeSequentially = false;

private:
    void readCentralDirectory(BinaryStream &stream, int64_t endRecordPos, bool mergeDitto);
    void scanLocalHeaders(BinaryStream &stream, bool mergeDitto, bool &abort);
};
