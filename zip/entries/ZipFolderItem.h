#pragma once

#include "framework/FolderItem.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ZipArchive;
class ZipArchiveData;
class ZipEntry;
class ZipFolderItem;

// One node of an archive's folder view: a path component with its children, its entry (nil for
// the root and for folders that only occur inside other entries' paths) and earlier entries of
// the same path. The archive keeps the root; a node kept longer finds its archive gone (zar() is
// nil) and refuses what needs the archive.
class ZipFolderItemBase : public std::enable_shared_from_this<ZipFolderItemBase>
{
public:
    ZipFolderItemBase(std::weak_ptr<ZipArchive> archive, std::weak_ptr<ZipFolderItemBase> parent, const QString &name);
    virtual ~ZipFolderItemBase() = default;
    Q_DISABLE_COPY(ZipFolderItemBase)

    // A root over the archive's entries.
    static std::shared_ptr<ZipFolderItem> MakeRoot(ZipArchiveData &data, std::weak_ptr<ZipArchive> archive);

protected:
    ZipFolderItem *findItem(const QStringList &components, qsizetype last, bool create);
    bool remove();
    // The archive, nil once it is gone.
    ZipArchive *zar() const { return mZar.lock().get(); }
    // The archive, or nil with the failure's text left in mErrMsg.
    ZipArchive *liveArchive();
    ZipFolderItem *createChild(const QString &name);
    void setEntry(const std::shared_ptr<ZipEntry> &entry);
    bool prepareStore(QString &name, QString &rawPath);
    ZipFolderItemBase *treeRoot();
    void resetError() { mErrMsg.clear(); }
    bool prepareStore(const std::vector<FolderItem> &items);

    std::weak_ptr<ZipArchive> mZar;
    std::weak_ptr<ZipFolderItemBase> mParent;
    std::shared_ptr<ZipEntry> mEntry;
    // Keyed by the name folded to lower case: names match without regard to case.
    QHash<QString, std::shared_ptr<ZipFolderItem>> mChildrenDict;
    std::vector<std::shared_ptr<ZipFolderItem>> mChildrenArray;
    std::vector<std::shared_ptr<ZipEntry>> mPrevInstances;
    bool mIsFolder = false;
    QString mName;
    QString mErrMsg;

    // The node for `entry`'s path from the root, made when missing, with the entry attached.
    void place(const std::shared_ptr<ZipEntry> &entry);

private:
    void buildTree(ZipArchiveData &data);
};

class ZipFolderItem : public ZipFolderItemBase
{
public:
    using ZipFolderItemBase::ZipFolderItemBase;

    std::vector<std::shared_ptr<ZipFolderItem>> Children() const { return mChildrenArray; }
    std::shared_ptr<ZipEntry> Entry() const { return mEntry; }
    ZipFolderItem *Child(const QString &name) const;
    QString Name() const { return mName; }
    bool HasChild(const QString &name) const { return Child(name) != nullptr; }
    bool HasChildren() const { return Count() > 0; }
    ZipFolderItem *Parent() const;
    std::vector<std::shared_ptr<ZipEntry>> PreviousVersions() const { return mPrevInstances; }
    bool Directory() const { return mIsFolder; }
    QStringList Path() const;
    QString RawPath() const { return Path().join(u'/'); }
    int Count() const { return int(mChildrenArray.size()); }
    ZipFolderItem *Item(int index) const;
    int64_t Length() const;
    QDateTime ModificationDate() const;
    int64_t TotalItemLength() const;
    int64_t TotalCompressedBytes() const;
    int TotalItemCount() const;

    ZipFolderItem *CreateEmptyFolder(const QString &name);
    ZipFolderItem *StoreFile(const FolderItem &file, const QString &name, int mb_mode);
    ZipFolderItem *StoreStringAsFile(const QByteArray &data, const QString &name, const QDateTime &modDate);
    ZipFolderItem *StoreFolderItem(const FolderItem &item, bool includeInvisibles, int mb_mode, int aliasHandling);
    bool StoreFolderContents(const FolderItem &folder, bool includeInvisibles, int mb_mode, int aliasHandling);
    bool DeleteChild(const QString &name);
    bool Delete();
    bool ExtractInto(const FolderItem &dest);
    bool ExtractFileAsString(QByteArray &data);
    QString LastErrorMessage() const { return mErrMsg; }

private:
    ZipFolderItem *attachNew(const QString &name, int index);
    bool extractInto(const FolderItem &dest, int depth);
};
