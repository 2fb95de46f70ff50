#pragma once

#include "framework/FolderItem.h"
#include "zip/archive/ZipArchiveBase.h"
#include "zip/archive/ZipTextEncoding.h"

#include <QStringList>

#include <memory>
#include <optional>

class BinaryStream;
class ZipEntry;
class ZipExtraField;
class ZipProgressNotifier;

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
    bool Open(const FolderItem &file, bool writable, std::optional<ZipTextEncoding> archiveEncoding,
              bool scanLocalHeaders, bool mergeDitto);
    bool Open(const FolderItem &file, bool writable);
    bool Close();
    bool Flush();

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
    bool finishOpen(bool writable, bool result);
};
