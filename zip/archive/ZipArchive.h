#pragma once

#include "framework/FolderItem.h"
#include "zip/archive/ZipArchiveBase.h"
#include "zip/archive/ZipTextEncoding.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

class BinaryStream;
class SeqDataInputStream;
class ZipEntry;
class ZipExtraField;
class ZipFolderItem;
class ZipProgressNotifier;
class ZipSeqOutputStream;

// A Zip 2.0 archive (stored and deflated entries, one disk, no Zip64), entries numbered from 1.
// Expected failures give false with a text in ErrorMessage; misuse raises RuntimeException
// (reading entries before the directory was read) or OutOfBoundsException (a bad index).
class ZipArchive : public ZipArchiveBase
{
public:
    // How a folder walk treats a Finder alias (used by the adding operations).
    enum class MacAliasHandling : int32_t {
        StoreAlias = 0,
        SkipAlias = 1,
        ResolveFileSkipFolder = 2,
        ResolveFileStoreFolder = 3,
    };

    ZipArchive() = default;
    ~ZipArchive() override;

    // Over a stream the caller keeps; an empty stream starts a new archive.
    bool Open(std::shared_ptr<BinaryStream> stream, bool writable, std::optional<ZipTextEncoding> archiveEncoding,
              bool scanLocalHeaders, bool mergeDitto);
    // For writing, a file the user may not write is refused ("… is read-only."), and so is an
    // archive whose entries overlap or whose local and central names differ.
    bool Open(const FolderItem &file, bool writable, std::optional<ZipTextEncoding> archiveEncoding,
              bool scanLocalHeaders, bool mergeDitto);
    bool Open(const FolderItem &file, bool writable);
    bool Close();
    bool Flush();

    // Adding (an archive open for writing). Results of the item forms: the new entry's index
    // (1 or more), else 0 or a negative code with ErrorMessage.
    int AddItemToRoot(const FolderItem &item, int mb_mode, bool compress);
    int AddItemWithRawPath(const FolderItem &item, const QString &path, int mb_mode);
    bool AddFolderContents(const FolderItem &folder, const QString &path, int mb_mode, MacAliasHandling aliasHandling,
                           bool includeInvisibles);
    // A resource stream needs a MacBinary header (else RuntimeException).
    int AddItemByStreams(SeqDataInputStream *dataStream, int64_t dataLength, SeqDataInputStream *rsrcStream,
                         int64_t rsrcLength, const QByteArray &macBinaryHeader, const QString &path,
                         std::shared_ptr<ZipExtraField> extra, const QDateTime &modificationDate);
    // A second directory entry sharing `entry`'s data (flag bit 3 in its central record only). Its
    // name meets the rule of every add. No reader extracts it (its data overlaps the other entry's
    // and its local header names the other entry; ours refuses it), and an archive holding one is
    // not opened for writing again.
    int AddFakeDuplicate(ZipEntry *entry, const QString &path, const QDateTime &modificationDate,
                         std::shared_ptr<ZipExtraField> extra);
    // Bytes the items will take before compression; -1 when a walk was stopped.
    int64_t CalcItemSize(const FolderItem &item, int mb_mode);
    int64_t CalcFolderSize(const FolderItem &folder, int mb_mode, MacAliasHandling aliasHandling,
                           bool includeInvisibles);
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const FolderItem &item);
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const FolderItem &item, const QString &name);
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const QByteArray &macType, const QByteArray &macCreator,
                                                     const QString &name);
    QByteArray MakeMacBinaryHeader(const FolderItem &item);
    QByteArray MakeMacBinaryHeader(const FolderItem &item, uint64_t dataForkLength, int32_t rsrcForkLength,
                                   const QString &name);
    QByteArray MakeMacBinaryHeader(uint64_t dataForkLength, int32_t rsrcForkLength, const QString &name,
                                   const QByteArray &macType, const QByteArray &macCreator,
                                   const QDateTime &creationDate, const QDateTime &modificationDate);

    // Editing. Changes reach the file at Close or Flush; see Close for how a failure is undone.
    bool RemoveEntry(int index);
    std::shared_ptr<ZipEntry> ReplaceEntry(int index, std::shared_ptr<ZipEntry> entry);
    bool Compact();
    void Mark();
    bool Rollback();
    bool SetComment(const QByteArray &comment);
    void SetDefaultOSMadeBy(int os);
    // A new archive written in one pass to `stream` (nil encoding: UTF-8). An item that fails once
    // its first bytes are out leaves the output damaged: later items, Flush and Close then fail.
    bool OpenForSequentialWriting(std::shared_ptr<ZipSeqOutputStream> stream, std::optional<ZipTextEncoding> encoding);

    // The folder view of the entries; built again when `rebuild` is set.
    std::shared_ptr<ZipFolderItem> Tree(bool rebuild);

    bool AddMacSpecifica() const { return mAddMacSpecifica; }
    void SetAddMacSpecifica(bool on) { mAddMacSpecifica = on; }
    QStringList AllEntriesAsRawPaths() const;
    int64_t ArchiveSize() const;
    QString CleanName(const QString &name) const;
    QByteArray Comment() const { return comment_; }
    int DefaultOSMadeBy() const;
    std::shared_ptr<ZipEntry> Entry(int index) const;
    int EntryCount() const;
    int EntryIdxByRawPath(const QString &rawPath, int startIndex) const;
    QString ErrorMessage() const { return errmsg; }
    FolderItem GetZippedFileDestion() const;
    int IndexOfEntry(const ZipEntry *entry) const;
    bool IsCorrupted() const { return centralDirCorrupted; }
    bool IsOpen() const;
    bool IsValidName(const QString &name) const;
    bool IsWritable() const { return IsOpen() && writeMode; }
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const QByteArray &data) const;
    ZipProgressNotifier *ProgressMonitor() const;
    QString RawPath(const QStringList &names) const;
    QString RawPath(const FolderItem &folder, const FolderItem &item) const;
    void SetProgressMonitor(ZipProgressNotifier *monitor);
    bool UsesAppleDittoFormat() const;

    static ZipTextEncoding EncodedAsDOSLatinUS() { return ZipTextEncoding::DOSLatinUS; }
    static ZipTextEncoding EncodedAsWinLatin1() { return ZipTextEncoding::WinLatin1; }
    static ZipTextEncoding EncodedAsUnicode() { return ZipTextEncoding::UTF8; }
    static ZipTextEncoding EncodedAsMacDefault() { return ZipTextEncoding::MacRoman; }
    static double Version() { return 3.0202; }

private:
    void requireDirectory() const;
    bool startNew(bool writable);
    bool readExisting(bool writable, bool scanLocalHeaders, bool mergeDitto);
    bool openWorkingCopy(const FolderItem &file);
    bool finishWorkingCopy(bool written);
    bool finishOpen(bool writable, bool result);

    // Owns nothing: the folder view's nodes hold it weakly, so that they see when the archive is gone.
    std::shared_ptr<ZipArchive> m_self { this, [](ZipArchive *) {} };
};
