#pragma once

#include "framework/FolderItem.h"
#include "zip/archive/ZipTextEncoding.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BinaryStream;
class ZipEntry;
class ZipFolderItem;
class ZipProgressNotifier;

// The state an archive shares with its entries: name encoding, entry list, stream, monitor.
// It belongs to the thread that drives the archive and is handed over with it.
class ZipArchiveData
{
public:
    ZipArchiveData();

    ZipTextEncoding archiveEncoding = ZipTextEncoding::UTF8;
    int copyChunkSize = 0;
    int defaultOSMadeBy = 0;
    bool dirty = false;
    bool dittoFormat = false;
    // Index 0 holds no entry, so entries count from 1.
    std::vector<std::shared_ptr<ZipEntry>> entries_1;
    ZipProgressNotifier *monitor = nullptr;
    FolderItem theFile;
    std::shared_ptr<BinaryStream> zipStream;
    // The folder view, made by ZipArchive::Tree.
    std::shared_ptr<ZipFolderItem> tree;
    // Folders that extraction has seen to be real folders (not links); an archive cannot turn
    // one into anything else, since extraction never replaces a folder.
    QSet<QString> verifiedFolders;
    // Links made by extraction, and every place their targets pass through on the way (taken
    // as text from the link's folder): no later link may stand at such a place, and no target
    // may pass through a link, so each link leads where its text says.
    QSet<QString> extractedLinks;
    QSet<QString> linkTargetPaths;

    int EntryCount() const { return int(entries_1.size()) - 1; }

    // Attaches AppleDouble companions to the entries they describe and drops them (and the
    // "__MACOSX" folder entries) from the list. Keys: raw names without a trailing "/".
    void mergeDittoEntries(QHash<QByteArray, std::shared_ptr<ZipEntry>> &entriesByName);
    static QString cleanName(const QString &name);
    QString decodeFromZip(const QByteArray &raw) const;
    QByteArray encodeForZip(const QString &text) const;
    static ZipTextEncoding findFileNameEncoding() { return ZipTextEncoding::UTF8; }
    // A fake duplicate: bit 3 in the central flags only. `localFlags` -1 reads them from the archive.
    bool isFakeEntry(const QByteArray &centralHeader, int localFlags) const;
    // 1-based position of the last occurrence of `pattern`, ignoring case; 0 when none.
    static int lastInStr(const QString &text, const QString &pattern);
    // Index of the first entry from `startIndex` whose stored name equals `storedName`, ignoring case.
    int lookup(const QByteArray &storedName, int startIndex) const;
    void setArchiveEncoding(std::optional<ZipTextEncoding> encoding);
    static int32_t shiftLeft16(int32_t value);
    static int32_t shiftRight16(int32_t value);
};
