#pragma once

#include "framework/FolderItem.h"
#include "zip/entries/ZipEntryBase.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

class SeqDataOutputStream;

// What extracting a whole archive into one folder would make there, built by ZipEntry::CheckExtraction
// before anything is written.
struct ZipExtractionPlan
{
    enum class Kind { Folder, File, Link };
    QHash<QString, Kind> places;
    // Places that link targets pass through: no link may stand at one.
    QSet<QString> linkTargetPlaces;
};

// One entry of an opened archive: its recorded properties and its extraction into a folder,
// into given sinks or into memory. Failures return false (nil) and leave ErrorMessage.
class ZipEntry : public ZipEntryBase
{
public:
    using ZipEntryBase::ZipEntryBase;

    // Applies a Mac header (dates, name, type and creator, Finder flags) to an extracted item.
    void ApplyMacBinaryInformation(UnixFolderItem &item, const QByteArray &macHeader);

    bool CanExtract() const;
    // Checks, writing nothing, that extracting the entry below `root` after the entries already in
    // `plan` would not be refused for its name, its link target or what stands at its place, and
    // adds it to the plan. False with the text extraction would give.
    bool CheckExtraction(const FolderItem &root, ZipExtractionPlan &plan);
    QString Comment() const { return sysEncComment; }
    uint32_t CompressedSize() const;
    int CompressionMethod() const;
    void EnableFileLocking(bool on) { lockFiles = on; }
    void EnableMacBinary1Detection(bool on) { supportMB1 = on; }
    QString ErrorMessage() const { return errmsg; }
    int32_t ExternalFileAttributes() const;

    // Memory form: the entry's data, or a null QByteArray on failure.
    QByteArray Extract(bool decodeMacBinary);
    // Streams form; `macHeader` receives the entry's Mac header (empty when none).
    bool Extract(bool decodeMacBinary, SeqDataOutputStream *dataSink, SeqDataOutputStream *rsrcSink,
                 QByteArray &macHeader);
    bool Extract(const FolderItem &destination);
    // Writes the entry at `destination` itself (not into it). A nil destination with keepPartial
    // reads and checks the data without writing it.
    bool Extract(const FolderItem &destination, bool decodeMacBinary, bool markExecutable, bool keepPartial,
                 bool ignoreDamagedMacData);

    // The local header's extra field (read from the archive), or nil.
    std::shared_ptr<ZipExtraField> ExtraField();
    std::shared_ptr<ZipExtraField> ExtraFieldInCentralDir() const;
    bool GetMacBinaryHeader(QByteArray &macHeader);
    void GetPath(QStringList &components) const { components = path; }
    bool IsDirectory() const { return isFolder; }
    bool IsEncrypted() const;
    bool IsTextFile() const;

    // The entry's place below `root`; missing folders on the way are made. Nil for a name that
    // would leave `root` (absolute, "..") or pass through anything but a real folder.
    FolderItem MakeDestination(const FolderItem &root, bool followAliases);
    FolderItem MakeDestinationChild(const FolderItem &parent, const QString &component, bool followAliases);

    QString Name() const { return path.isEmpty() ? QString() : path.last(); }
    int OSMadeBy() const;
    QString RawPath() const { return sysEncName; }
    bool SameRawPath(const QString &text) const;
    void SetComment(const QString &text);
    void SetExternalFileAttributes(int32_t value);
    void SetExtraFieldInCentralDir(std::shared_ptr<ZipExtraField> field);
    void SetOSMadeBy(int value);
    void SetTextFileFlag(bool on);
    uint32_t Size() const;
    // Local time from the DOS words; invalid (nil) when both are 0.
    QDateTime Time() const;
    static int UTCOffsetInMinutes();
    // Whether a link `depth` folders below the top of an extraction stays inside it, judged by the
    // target's text alone.
    static bool LinkTargetStaysBelow(const QByteArray &target, int depth);

    bool Verify();

private:
    // A path component as it is written on disk; empty, with `why`, when it cannot be a file name.
    QString childName(const QString &component, QString *why) const;
    // Why the name's component at `index` would lead outside the destination; empty when it does not.
    QString leavesRoot(qsizetype index) const;
    FolderItem makeChild(const FolderItem &parent, const QString &component, bool parentIsRoot, QString *why = nullptr);
    bool linkTargetStaysInside(const QByteArray &target) const;
    // The target passes through no link, and no earlier link's target passes through this place.
    bool linkLeadsWhereItSays(const QString &linkPath, const QByteArray &target);
};
