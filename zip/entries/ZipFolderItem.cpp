/*
 * Turns an archive's flat list of entries into a tree of folder nodes, and stores, deletes and
 * extracts through that tree while changing the archive along with it. A parent owns its children
 * twice, in an array that keeps their order and in a hash for lookup by folded name, so both have
 * to change together. Links to the parent and to the archive are weak. A store first removes a
 * child of the same name, then adds the entry to the archive, and only then hangs a node for it
 * into the tree.
 */
#include "zip/entries/ZipFolderItem.h"

#include "framework/RuntimeException.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/entries/StringReader.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipEntry.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// "ReadMe" and "README" both fold to "readme" and so share one node. Lookup, insertion and removal
// have to use this same key.
QString key(const QString &name)
{
    return name.toCaseFolded();
}

// A component that can stand for an item inside a folder.
bool isPlainName(const QString &name)
{
    // The names "." and ".." mean the folder itself and its parent, a slash would add a level, and
    // a zero character ends a path in C file calls. So ".." is refused, while "..a" passes.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

bool isLinkEntry(const ZipEntry &entry)
{
    // The upper 16 bits hold the Unix mode, whose top four bits give the file type, 0xA for a
    // symbolic link. Attributes of 0xA1FF0000 shift down to 0xA1FF and mask to 0xA000, so they
    // match.
    return ((uint32_t(entry.ExternalFileAttributes()) >> 16) & 0xF000) == 0xA000;
}

} // namespace

ZipFolderItemBase::ZipFolderItemBase(std::weak_ptr<ZipArchive> archive, std::weak_ptr<ZipFolderItemBase> parent,
                                     const QString &name)
    : mZar(std::move(archive))
    , mParent(std::move(parent))
    , mName(name)
{
}

std::shared_ptr<ZipFolderItem> ZipFolderItemBase::MakeRoot(ZipArchiveData &data, std::weak_ptr<ZipArchive> archive)
{
    auto root = std::make_shared<ZipFolderItem>(std::move(archive), std::weak_ptr<ZipFolderItemBase>(), QString());
    // The tree is filled here and not in a constructor, because createChild calls weak_from_this,
    // which gives a usable pointer only once a shared_ptr owns the node.
    root->buildTree(data);
    return root;
}

void ZipFolderItemBase::buildTree(ZipArchiveData &data)
{
    mIsFolder = true;
    // Slot 0 is passed over, as entries count from 1. Going upwards matters: of two entries with
    // one path, the later becomes the node's current one.
    for (size_t i = 1; i < data.entries_1.size(); ++i) {
        if (data.entries_1[i])
            place(data.entries_1[i]);
    }
}

void ZipFolderItemBase::place(const std::shared_ptr<ZipEntry> &entry)
{
    QStringList components;
    entry->GetPath(components);
    components.removeAll(QString()); // "a//b" and a leading "/" name the same node as "a/b"
    if (ZipFolderItem *node = treeRoot()->findItem(components, components.size() - 1, true))
        node->setEntry(entry);
}

// Resolves the path up to `last` by recursion, parent first: for "a/b", index 1 asks for index 0,
// which asks for -1, the node the search began at. With `create`, missing steps are made on the
// way; without it, the first missing one ends the search with nil.
ZipFolderItem *ZipFolderItemBase::findItem(const QStringList &components, qsizetype last, bool create)
{
    if (last < 0)
        return static_cast<ZipFolderItem *>(this);
    ZipFolderItem *parent = findItem(components, last - 1, create);
    if (!parent)
        return nullptr;
    parent->mIsFolder = true;
    ZipFolderItem *child = parent->Child(components[last]);
    if (!child && create)
        child = parent->createChild(components[last]);
    return child;
}

ZipFolderItem *ZipFolderItemBase::createChild(const QString &name)
{
    auto child = std::make_shared<ZipFolderItem>(mZar, weak_from_this(), name);
    mChildrenArray.push_back(child);
    mChildrenDict.insert(key(name), child);
    return child.get();
}

void ZipFolderItemBase::setEntry(const std::shared_ptr<ZipEntry> &entry)
{
    if (entry->IsDirectory())
        mIsFolder = true;
    if (mEntry)
        mPrevInstances.push_back(mEntry);
    mEntry = entry;
}

ZipArchive *ZipFolderItemBase::liveArchive()
{
    ZipArchive *archive = zar();
    if (!archive)
        mErrMsg = u"The archive of this folder view is closed"_s;
    return archive;
}

ZipFolderItemBase *ZipFolderItemBase::treeRoot()
{
    ZipFolderItemBase *node = this;
    while (auto parent = node->mParent.lock())
        node = parent.get();
    return node;
}

// Gets this folder ready to take an item: `name` comes back cleaned, a child already using it is
// deleted, and `rawPath` becomes the full path, such as "docs/a.txt" for "a.txt" in "docs". The
// deletion comes before the new data is written, so a store that fails afterwards does not bring
// the old child back.
bool ZipFolderItemBase::prepareStore(QString &name, QString &rawPath)
{
    auto *self = static_cast<ZipFolderItem *>(this);
    if (!liveArchive())
        return false;
    name = ZipArchiveData::cleanName(name);
    if (self->HasChild(name) && !self->DeleteChild(name))
        return false;
    QStringList path = self->Path();
    path.append(name);
    rawPath = path.join(u'/');
    return true;
}

bool ZipFolderItemBase::prepareStore(const std::vector<FolderItem> &items)
{
    auto *self = static_cast<ZipFolderItem *>(this);
    for (const FolderItem &item : items) {
        if (!self->HasChildren())
            break;
        const QString name = ZipArchiveData::cleanName(item.Name());
        if (self->HasChild(name) && !self->DeleteChild(name))
            return false;
    }
    return true;
}

// Removes the children from the last to the first, then the node's own entry and the earlier ones
// from the archive, and finally the node from its parent. A failure stops at once, and what was
// removed before it stays removed.
bool ZipFolderItemBase::remove()
{
    while (!mChildrenArray.empty()) {
        // This copy keeps the child alive while its own remove drops the parent's references to
        // it. That call also shortens this array, which is what lets the loop end.
        const std::shared_ptr<ZipFolderItem> child = mChildrenArray.back();
        if (!child->remove())
            return false;
        if (!mChildrenArray.empty() && mChildrenArray.back() == child)
            throw OutOfBoundsException(u"Internal error: ZipFolderItemBase.remove failed"_s);
    }
    if (!mChildrenDict.isEmpty())
        throw OutOfBoundsException(u"Internal error: ZipFolderItemBase.remove failed"_s);
    const auto removeEntry = [this](const std::shared_ptr<ZipEntry> &entry) {
        ZipArchive *archive = liveArchive();
        if (!archive)
            return false;
        if (!archive->RemoveEntry(archive->IndexOfEntry(entry.get()))) {
            mErrMsg = archive->ErrorMessage();
            return false;
        }
        return true;
    };
    if (mEntry) {
        if (!removeEntry(mEntry))
            return false;
        mEntry.reset();
    }
    for (const std::shared_ptr<ZipEntry> &previous : mPrevInstances) {
        if (!removeEntry(previous))
            return false;
    }
    mPrevInstances.clear();
    if (auto parent = mParent.lock()) {
        const QString k = key(mName);
        // Another node may have taken over this key in the hash, and its place must not be
        // cleared.
        if (parent->mChildrenDict.value(k).get() == this)
            parent->mChildrenDict.remove(k);
        auto &siblings = parent->mChildrenArray;
        // This can release the last reference to the node, so nothing after it may touch a member.
        // A root has no parent and is only emptied.
        siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                    [this](const std::shared_ptr<ZipFolderItem> &s) { return s.get() == this; }));
    }
    return true;
}

ZipFolderItem *ZipFolderItem::Child(const QString &name) const
{
    return mChildrenDict.value(key(ZipArchiveData::cleanName(name))).get();
}

ZipFolderItem *ZipFolderItem::Parent() const
{
    return static_cast<ZipFolderItem *>(mParent.lock().get());
}

QStringList ZipFolderItem::Path() const
{
    // The entry's own spelling wins, since names match without regard to case: with "Docs/a"
    // placed before "docs/b", both hang under the node "Docs", yet the second one's path stays
    // "docs/b".
    if (mEntry) {
        QStringList components;
        mEntry->GetPath(components);
        components.removeAll(QString());
        return components;
    }
    QStringList path;
    const ZipFolderItem *node = this;
    while (const ZipFolderItem *parent = node->Parent()) {
        path.prepend(node->mName);
        node = parent;
    }
    return path;
}

ZipFolderItem *ZipFolderItem::Item(int index) const
{
    return (index < 0 || index >= Count()) ? nullptr : mChildrenArray[size_t(index)].get();
}

int64_t ZipFolderItem::Length() const
{
    return (mEntry && !mEntry->IsDirectory()) ? int64_t(mEntry->Size()) : 0;
}

QDateTime ZipFolderItem::ModificationDate() const
{
    return mEntry ? mEntry->Time() : QDateTime();
}

int64_t ZipFolderItem::TotalItemLength() const
{
    if (!mIsFolder)
        return mEntry ? int64_t(mEntry->Size()) : 0;
    int64_t sum = 0;
    for (const auto &child : mChildrenArray)
        sum += child->TotalItemLength();
    return sum;
}

int64_t ZipFolderItem::TotalCompressedBytes() const
{
    if (!mIsFolder)
        return mEntry ? int64_t(mEntry->CompressedSize()) : 0;
    int64_t sum = 0;
    for (const auto &child : mChildrenArray)
        sum += child->TotalCompressedBytes();
    return sum;
}

int ZipFolderItem::TotalItemCount() const
{
    if (!mIsFolder)
        return 1;
    // The folder counts itself, so one holding two files gives 3 and an empty one gives 1.
    int count = 1;
    for (const auto &child : mChildrenArray)
        count += child->TotalItemCount();
    return count;
}

// createChild does not look for an existing child, so prepareStore has to have cleared the name
// first.
ZipFolderItem *ZipFolderItem::attachNew(const QString &name, int index)
{
    ZipFolderItem *node = createChild(name);
    node->setEntry(zar()->Entry(index));
    return node;
}

ZipFolderItem *ZipFolderItem::CreateEmptyFolder(const QString &name)
{
    resetError();
    QString cleaned = name;
    QString rawPath;
    if (!prepareStore(cleaned, rawPath))
        return nullptr;
    ZipArchive *archive = zar();
    // The trailing slash marks the entry as a directory, which has no data to read.
    const int index = archive->z_zip(nullptr, 0, nullptr, 0, QByteArray(), rawPath + u'/', QDateTime::currentDateTime(),
                                     nullptr, false);
    if (index < 1) {
        mErrMsg = archive->ErrorMessage();
        return nullptr;
    }
    return attachNew(cleaned, index);
}

ZipFolderItem *ZipFolderItem::StoreFile(const FolderItem &file, const QString &name, int mb_mode)
{
    resetError();
    UnixFolderItem item(file);
    if (item.IsRealFolder())
        throw RuntimeException();
    QString cleaned = name.isEmpty() ? file.Name() : name;
    QString rawPath;
    if (!prepareStore(cleaned, rawPath))
        return nullptr;
    ZipArchive *archive = zar();
    const int index = int(archive->z_addItem(item, rawPath, mb_mode, false, true));
    if (index < 1) {
        mErrMsg = archive->ErrorMessage();
        return nullptr;
    }
    return attachNew(cleaned, index);
}

ZipFolderItem *ZipFolderItem::StoreStringAsFile(const QByteArray &data, const QString &name, const QDateTime &modDate)
{
    resetError();
    if (name.isEmpty())
        throw RuntimeException();
    QString cleaned = name;
    QString rawPath;
    if (!prepareStore(cleaned, rawPath))
        return nullptr;
    StringReader reader(data);
    ZipArchive *archive = zar();
    const int index = archive->AddItemByStreams(&reader, data.size(), nullptr, 0, QByteArray(), rawPath, nullptr,
                                                modDate.isValid() ? modDate : QDateTime::currentDateTime());
    if (index < 1) {
        mErrMsg = archive->ErrorMessage();
        return nullptr;
    }
    return attachNew(cleaned, index);
}

bool ZipFolderItem::StoreFolderContents(const FolderItem &folder, bool includeInvisibles, int mb_mode,
                                        int aliasHandling)
{
    resetError();
    if (folder.IsNil())
        throw NilObjectException(u"ZipFolderItem.StoreFolderContents"_s);
    ZipArchive *archive = liveArchive();
    if (!archive)
        return false;
    std::vector<UnixFolderItem> files;
    std::vector<UnixFolderItem> folders;
    archive->z_getAffectedFolderContents(folder, aliasHandling, includeInvisibles, files, folders);
    if (HasChildren()) {
        if (!prepareStore(std::vector<FolderItem>(files.begin(), files.end())) ||
            !prepareStore(std::vector<FolderItem>(folders.begin(), folders.end())))
            return false;
    }
    const QString prefix = RawPath() + u'/';
    const int before = archive->EntryCount();
    if (archive->z_addFolderContents(folder, prefix, aliasHandling, mb_mode, includeInvisibles, false, true, files,
                                     folders) != 0) {
        mErrMsg = archive->ErrorMessage();
        return false;
    }
    // The archive added these entries by itself, so their nodes are still to be made: with 5
    // entries before and 8 now, numbers 6 to 8 are placed.
    for (int i = before + 1; i <= archive->EntryCount(); ++i)
        place(archive->Entry(i));
    return true;
}

ZipFolderItem *ZipFolderItem::StoreFolderItem(const FolderItem &item, bool includeInvisibles, int mb_mode,
                                              int aliasHandling)
{
    resetError();
    if (!UnixFolderItem(item).IsRealFolder())
        return StoreFile(item, QString(), mb_mode);
    ZipFolderItem *node = CreateEmptyFolder(item.Name());
    if (!node || item.Children().empty())
        return node;
    if (node->StoreFolderContents(item, includeInvisibles, mb_mode, aliasHandling))
        return node;
    // When the contents could not be stored, the folder just created for them is taken out again.
    node->remove();
    return nullptr;
}

bool ZipFolderItem::DeleteChild(const QString &name)
{
    resetError();
    ZipFolderItem *child = Child(name);
    if (!child) {
        mErrMsg = u"item not found: "_s + name;
        return false;
    }
    return child->remove();
}

bool ZipFolderItem::Delete()
{
    resetError();
    return remove();
}

bool ZipFolderItem::ExtractInto(const FolderItem &dest)
{
    resetError();
    return extractInto(dest, 0);
}

// `depth` counts the levels below the folder first asked for: that folder is 0, "a" in it is 1 and
// "a/link" is 2. A link is judged with one less, here 1, because its target is relative to the
// folder that holds it and not to the link itself.
bool ZipFolderItem::extractInto(const FolderItem &dest, int depth)
{
    if (!mIsFolder) {
        if (!mEntry)
            return true;
        // A link is judged against the folder this extraction was asked to fill, not the archive's top.
        if (isLinkEntry(*mEntry) && !ZipEntry::LinkTargetStaysBelow(mEntry->Extract(false), depth - 1)) {
            mErrMsg = u"Link target leads outside the destination folder"_s;
            return false;
        }
        if (!mEntry->Extract(dest)) {
            mErrMsg = mEntry->ErrorMessage();
            return false;
        }
        return true;
    }
    UnixFolderItem folder(dest);
    if (!folder.Present())
        QDir().mkpath(dest.Path());
    if (folder.Present() && !folder.IsRealFolder()) {
        mErrMsg = u"destination exists but is not a folder as required: "_s + dest.Path();
        return false;
    }
    for (const auto &child : mChildrenArray) {
        if (!isPlainName(child->mName)) {
            child->mErrMsg = u"Refused the name \""_s + child->mName + u"\": it cannot be a file name"_s;
            return false;
        }
        if (!child->extractInto(dest.Child(child->mName), depth + 1))
            return false;
    }
    // Writing children into a folder changes its modification time, so the folder's own entry has
    // its turn only after them.
    if (mEntry && !mEntry->Extract(dest)) {
        mErrMsg = mEntry->ErrorMessage();
        return false;
    }
    return true;
}

bool ZipFolderItem::ExtractFileAsString(QByteArray &data)
{
    resetError();
    if (mIsFolder || !mEntry)
        return false;
    // Straight into memory: no file is made on the way.
    const QByteArray bytes = mEntry->Extract(true);
    // Only a null array means failure. An empty one that is not null is an empty file and
    // succeeds. On failure `data` is left as it was.
    if (bytes.isNull()) {
        mErrMsg = mEntry->ErrorMessage();
        return false;
    }
    data = bytes;
    return true;
}
