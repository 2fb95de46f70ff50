// Turning file-system items and streams into new entries, and counting what they will take.

#include "zip/archive/ZipArchive.h"

#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipConfig.h"
#include "zip/archive/ZipProgressNotifier.h"
#include "zip/entries/ExtendedAttributes.h"
#include "zip/entries/FileReader.h"
#include "zip/entries/RsrcForkReader.h"
#include "zip/entries/SymlinkReader.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace ZipBytes;
namespace Long = ZipConfig::Long;

namespace {

// Filled by factsOf. While `exists` is false the other fields are only defaults and say nothing
// about the item.
struct ItemFacts
{
    bool exists = false;
    bool folder = false;
    bool link = false;
    int64_t dataLength = 0;
    QDateTime modified;
};

// What lstat says of the item: a link is a link (its data is its target), never followed.
ItemFacts factsOf(UnixFolderItem &item)
{
    ItemFacts facts;
    struct stat st = {};
    // Every lstat failure counts as not existing, including a folder on the way that may not be
    // searched.
    if (::lstat(QFile::encodeName(item.UnixPath()).constData(), &st) != 0)
        return facts;
    facts.exists = true;
    facts.folder = S_ISDIR(st.st_mode);
    facts.link = S_ISLNK(st.st_mode);
    // A folder's st_size describes its directory table, not data to store, so it counts 0. For a
    // link it is the length of the target path: a link to docs/a.txt has 10 bytes.
    facts.dataLength = facts.folder ? 0 : int64_t(st.st_size);
    facts.modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    return facts;
}

// A missing fork and an empty one both give 0.
int64_t resourceForkLength(const FolderItem &item)
{
    const std::optional<QByteArray> fork = ExtendedAttributes::GetAt(item.Path(), ExtendedAttributes::kResourceFork);
    return fork ? fork->size() : 0;
}

// Gives four bytes starting at `at`; the callers take the type at 0 and the creator at 4. An
// attribute that is missing or shorter than 32 bytes gives four zero bytes, so the result can go
// into fixed-size fields.
QByteArray finderInfoBytes(const FolderItem &item, int at)
{
    const std::optional<QByteArray> info = ExtendedAttributes::GetAt(item.Path(), ExtendedAttributes::kFinderInfo);
    return (info && info->size() >= 32) ? info->mid(at, 4) : QByteArray(4, '\0');
}

// Linux keeps no invisible flag: a name that begins with "." is what the file managers hide.
bool isInvisible(const FolderItem &item)
{
    return !item.Visible() || item.Name().startsWith(u'.');
}

int64_t roundUp128(int64_t n)
{
    // Adding 127 and clearing the low seven bits rounds up to a multiple of 128: 0 stays 0, 1 and
    // 128 give 128, 129 gives 256.
    return (n + 127) & ~int64_t(127);
}

// The names in `folder` that are not UTF-8 text. File items hold names as text, so these cannot
// be reached through them; they are told, never left out in silence.
std::vector<QByteArray> namesNotUtf8(const FolderItem &folder)
{
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder.Path()).constData());
    // A folder that cannot be opened gives an empty list, so the caller hears of no names from it.
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // The decoder finds an error only while it makes the text.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(name);
        if (decoder.hasError())
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir keeps no particular order; sorting makes the reports come in the same order each
    // time.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Measures or stores one item. With `calcOnly` it returns the bytes the item will take, or 0 when
// it cannot be examined, and needs neither a path nor write mode. Otherwise it returns the new
// entry's index, 1 or more, and 0 or a negative code on failure. A folder is stored as an entry
// without data; its contents are the business of z_addFolderContents.
int64_t ZipArchiveBase::z_addItem(UnixFolderItem &item, const QString &path, int mb_mode, bool calcOnly, bool compress)
{
    // The header and extra field makers belong to ZipArchive, so this cast holds only while `this`
    // really is one.
    auto *self = static_cast<ZipArchive *>(this);
    if (!calcOnly && !writeMode) {
        z_noWriteMsg();
        return 0;
    }
    if (item.IsNil()) {
        errmsg = u"no file reference given"_s;
        return 0;
    }
    try {
        const ItemFacts facts = factsOf(item);
        if (!facts.exists) {
            errmsg = u"Opening the source data stream failed"_s;
            // When measuring, an item that has vanished counts 0, and the walk goes on with its
            // sum.
            return calcOnly ? 0 : -38;
        }
        // The fork is looked up only for plain files, and not at all when `mb_mode` is 0.
        const int64_t rsrcLength = (!facts.folder && !facts.link && mb_mode > 0) ? resourceForkLength(item) : 0;
        // Mode 2 asks for a MacBinary header even without a fork, mode 1 only when the fork holds
        // bytes, and mode 0 never.
        const bool macBinary = mb_mode == 2 || (mb_mode == 1 && rsrcLength > 0);
        // MacBinary puts a 128-byte header first and pads each fork to 128 bytes: 300 data bytes
        // and a 100-byte fork make 128 + 384 + 128 = 640. Without it the same file counts 300.
        if (calcOnly)
            return macBinary ? 128 + roundUp128(facts.dataLength) + roundUp128(rsrcLength) : facts.dataLength;

        std::unique_ptr<SeqDataInputStream> data;
        std::unique_ptr<SeqDataInputStream> rsrc;
        // A folder gets no reader, so z_zip is given a null data stream and length 0.
        if (!facts.folder) {
            if (facts.link)
                data = std::make_unique<SymlinkReader>(item);
            else
                data = std::make_unique<FileReader>(item);
            if (macBinary && rsrcLength > 0)
                rsrc = std::make_unique<RsrcForkReader>(item);
        }
        QByteArray header;
        std::shared_ptr<ZipExtraField> extra;
        if (macBinary) {
            // The lengths are the ones handed to z_zip below, so the header and the call agree
            // even if the file changes in between.
            header = self->MakeMacBinaryHeader(item, uint64_t(facts.dataLength), int32_t(rsrcLength), item.Name());
            extra = self->MakeZipExtraField(item);
        } else if (mAddMacSpecifica) {
            // The empty name picks the short form of the field, which is null for a folder and for
            // a file without type and creator.
            extra = self->MakeZipExtraField(item, QString());
        }
        // The readers stay owned by this method and end with it; z_zip only borrows them for the
        // call.
        const int result =
            z_zip(data.get(), facts.dataLength, rsrc.get(), rsrcLength, header, path, facts.modified, extra, compress);
        if (result >= 1) {
            ZipEntry &entry = *d->entries_1[size_t(result)];
            const uint16_t mode = item.UnixStatMode();
            if (mode != 0) {
                // In the Zip format, 3 names Unix as the maker, which tells readers that the upper
                // half of the attributes is a Unix mode. The lower 16 bits, the DOS attributes,
                // are kept: mode 0100644 is 0x81A4 and makes the upper half 0x81A4.
                entry.SetOSMadeBy(3);
                entry.SetExternalFileAttributes((entry.ExternalFileAttributes() & 0xFFFF) |
                                                ZipArchiveData::shiftLeft16(mode));
            }
            // Bit 2 is the DOS hidden attribute, which lies in the lower half and so leaves the
            // mode alone.
            if (isInvisible(item))
                entry.SetExternalFileAttributes(entry.ExternalFileAttributes() | 2);
        }
        return result;
    } catch (const RuntimeException &) {
        // Turned into a code here, so that one bad item is reported by the folder walk like any
        // other failure and does not end it with an exception.
        errmsg = u"An unexpected error occurred while storing an item"_s;
        return -1;
    }
}

// Sorts the folder's children into `files` and `folders`, appending to what the lists already
// hold. Both must therefore be empty at the start, as they are in z_addFolderContents.
void ZipArchiveBase::z_getAffectedFolderContents(const FolderItem &folder, int aliasHandling, bool includeInvisibles,
                                                 std::vector<UnixFolderItem> &files,
                                                 std::vector<UnixFolderItem> &folders)
{
    Q_UNUSED(aliasHandling) // Linux has no Finder aliases; a link is stored as a link.
    for (const FolderItem &child : folder.Children()) {
        UnixFolderItem item(child);
        // A name that is not UTF-8 comes back as text that names nothing; it is told by the walk.
        if (item.Name().contains(QChar::ReplacementCharacter) && !item.Present())
            continue;
        if (!includeInvisibles && isInvisible(item))
            continue;
        // The test is made on the item itself: a link to a folder is stored as a link, so a walk
        // never enters a folder through a link and cannot loop.
        if (item.IsRealFolder())
            folders.push_back(item);
        else
            files.push_back(item);
    }
}

// Lists one folder and passes the lists to the form below, which calls back here for each
// subfolder. A subfolder is thus listed only when the walk reaches it.
int64_t ZipArchiveBase::z_addFolderContents(const FolderItem &folder, const QString &path, int aliasHandling,
                                            int mb_mode, bool includeInvisibles, bool calcOnly, bool compress)
{
    if (folder.IsNil()) {
        errmsg = u"no folder reference given"_s;
        return -1;
    }
    std::vector<UnixFolderItem> files;
    std::vector<UnixFolderItem> folders;
    z_getAffectedFolderContents(folder, aliasHandling, includeInvisibles, files, folders);
    return z_addFolderContents(folder, path, aliasHandling, mb_mode, includeInvisibles, calcOnly, compress, files,
                               folders);
}

// Walks depth first: the files of a folder, then each subfolder's own entry followed by its
// contents. Names are joined straight onto `path`, so it must be empty or end in a slash. A failed
// item goes to z_abort, which answers whether to stop; if not, the item is passed over. A negative
// result ends the walk at every level, otherwise the result is the sum when measuring and 0 when
// storing.
int64_t ZipArchiveBase::z_addFolderContents(const FolderItem &folder, const QString &path, int aliasHandling,
                                            int mb_mode, bool includeInvisibles, bool calcOnly, bool compress,
                                            std::vector<UnixFolderItem> &files, std::vector<UnixFolderItem> &folders)
{
    // Follows the item in hand, so that the catch below can name it.
    FolderItem current = folder;
    try {
        // Told only while storing, so that measuring first and adding afterwards does not report
        // the same names twice.
        if (!calcOnly) {
            for (const QByteArray &name : namesNotUtf8(folder)) {
                if (!includeInvisibles && name.startsWith('.'))
                    continue;
                const QString message = u"\""_s + folder.Path() + u'/' + Text::EscapedBytes(name) +
                    u"\" was not stored: its name is not UTF-8 text"_s;
                if (z_abort(folder, -37, message, true))
                    return -1;
            }
        }
        int64_t total = 0;
        for (UnixFolderItem &item : files) {
            current = item;
            if (d->monitor) {
                bool abort = false;
                d->monitor->ZipFileStarting(item, abort);
                if (abort)
                    return -1;
            }
            const QString itemPath = calcOnly ? QString() : path + ZipArchiveData::cleanName(item.Name());
            // An alias gets mode 1 whatever the caller chose, so it is wrapped in MacBinary only
            // if it has a resource fork.
            const int64_t r = z_addItem(item, itemPath, item.IsMacAlias() ? 1 : mb_mode, calcOnly, compress);
            // Entry indexes start at 1, so 0 is a failure when storing. When measuring, 0 is a
            // proper size, such as that of an empty file.
            if (r < 0 || (r == 0 && !calcOnly)) {
                if (z_abort(item, int32_t(r), errmsg, true))
                    return -1;
                continue;
            }
            if (calcOnly)
                total += r;
        }
        // The files are done with; emptying the list keeps a deep walk from holding the file items
        // of every level above.
        files.clear();
        while (!folders.empty()) {
            // Copied before the erase, which destroys the element in the list.
            UnixFolderItem sub = folders.front();
            folders.erase(folders.begin());
            current = sub;
            const QString subPath = path + ZipArchiveData::cleanName(sub.Name()) + u'/';
            if (!calcOnly) {
                const int64_t r = z_addItem(sub, subPath, mb_mode, false, compress);
                // When the walk is not stopped here, the folder's contents are still stored,
                // although the folder itself has no entry.
                if (r <= 0 && z_abort(folder, int32_t(r), errmsg, true))
                    return -1;
            }
            const int64_t f =
                z_addFolderContents(sub, subPath, aliasHandling, mb_mode, includeInvisibles, calcOnly, compress);
            // The level below has already reported the trouble, so the code is just passed up.
            if (f < 0)
                return f;
            if (calcOnly)
                total += f;
        }
        return calcOnly ? total : 0;
    } catch (const RuntimeException &) {
        // The answer is ignored because the walk ends here in any case.
        z_abort(current, -1, u"Unexpected error (exception) in 'z_addFolderContents'"_s, false);
        return -1;
    }
}

int ZipArchive::AddItemToRoot(const FolderItem &item, int mb_mode, bool compress)
{
    UnixFolderItem unixItem(item);
    QString path = CleanName(item.Name());
    // A closing slash marks a folder entry in a Zip archive. A link to a folder is stored as a
    // link and gets none.
    if (unixItem.IsRealFolder())
        path += u'/';
    return int(z_addItem(unixItem, path, mb_mode, false, compress));
}

// Takes `path` as given: unlike AddItemToRoot it neither cleans the name nor adds a folder's
// closing slash, so the caller supplies both. The data is always offered for compression.
int ZipArchive::AddItemWithRawPath(const FolderItem &item, const QString &path, int mb_mode)
{
    UnixFolderItem unixItem(item);
    return int(z_addItem(unixItem, path, mb_mode, false, true));
}

bool ZipArchive::AddFolderContents(const FolderItem &folder, const QString &path, int mb_mode,
                                   MacAliasHandling aliasHandling, bool includeInvisibles)
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    QString prefix = path + u'/';
    QString cleaned;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        // A pair of slashes becomes one, so the slash added above does no harm to a path that
        // already had one: "a/b" and "a/b/" both give "a/b/".
        if (prefix[i] == u'/' && i + 1 < prefix.size() && prefix[i + 1] == u'/') {
            cleaned += u'/';
            ++i;
        } else {
            cleaned += prefix[i];
        }
    }
    // 0 means the walk reached its end. Items that failed and were passed over on the way do not
    // make this false.
    return z_addFolderContents(folder, cleaned, int(aliasHandling), mb_mode, includeInvisibles, false, true) == 0;
}

int ZipArchive::AddItemByStreams(SeqDataInputStream *dataStream, int64_t dataLength, SeqDataInputStream *rsrcStream,
                                 int64_t rsrcLength, const QByteArray &macBinaryHeader, const QString &path,
                                 std::shared_ptr<ZipExtraField> extra, const QDateTime &modificationDate)
{
    // Checked before write mode, so this misuse raises an exception even on a read-only archive.
    // The streams remain the caller's.
    if (rsrcStream && macBinaryHeader.isEmpty())
        throw RuntimeException();
    if (!writeMode) {
        z_noWriteMsg();
        return 0;
    }
    return z_zip(dataStream, dataLength, rsrcStream, rsrcLength, macBinaryHeader, path, modificationDate,
                 std::move(extra), true);
}

int ZipArchive::AddFakeDuplicate(ZipEntry *entry, const QString &path, const QDateTime &modificationDate,
                                 std::shared_ptr<ZipExtraField> extra)
{
    if (!writeMode) {
        z_noWriteMsg();
        return 0;
    }
    if (!entry) {
        errmsg = u"no entry reference given"_s;
        return 0;
    }
    // The second name goes through the rule every other name does.
    if (path.isEmpty()) {
        errmsg = u"Name must not be empty"_s;
        return 0;
    }
    if (z_nameRefused(path))
        return 0;
    try {
        const QByteArray name = z_pathToEncName(path);
        // Without a field of its own the duplicate takes the original's. If that has none either,
        // the throw below comes back to the caller as -1.
        if (!extra)
            extra = entry->ExtraField();
        if (!extra)
            throw RuntimeException();
        // Works on a clone, so the original keeps its own name length, times and flags. The two
        // lengths set next must match the name and field that go with this header.
        QByteArray header = z_cloneMB(entry->z_Header());
        putLe16(header, Long::nameLength, uint16_t(name.size()));
        putLe16(header, Long::extraLength, uint16_t(extra->AsData().size()));
        // An invalid date leaves the original's time in place.
        if (modificationDate.isValid()) {
            const QDateTime local = modificationDate.toLocalTime();
            // DOS time counts seconds in twos in the low five bits, then minutes, then hours:
            // 13:45:30 gives 15 + 45 * 32 + 13 * 2048 = 28079.
            putLe16(header, Long::modTime,
                    uint16_t(local.time().second() / 2 + local.time().minute() * 32 + local.time().hour() * 2048));
            // Day, month and years since 1980 are packed alike: 5 March 2024 gives 5 + 3 * 32 + 44
            // * 512 = 22629. An earlier year is stored as 1980, since the field cannot hold a
            // negative one.
            putLe16(
                header, Long::modDate,
                uint16_t(local.date().day() + local.date().month() * 32 + qMax(0, local.date().year() - 1980) * 512));
        }
        putLe16(header, Long::flags, le16(header, Long::flags) | 0x0008);
        extra->Lock();
        auto duplicate = std::make_shared<ZipEntry>(d, header, name, extra, entry->z_origEncodedComment());
        d->entries_1.push_back(duplicate);
        d->dirty = true;
        // The duplicate was appended last, so the count is also its index.
        return d->EntryCount();
    } catch (const RuntimeException &) {
        errmsg = u"An unexpected error occurred while adding a duplicate item"_s;
        return -1;
    }
}

// Works on a read-only archive too, as nothing is stored. A folder's contents are not counted;
// CalcFolderSize walks them.
int64_t ZipArchive::CalcItemSize(const FolderItem &item, int mb_mode)
{
    UnixFolderItem unixItem(item);
    return z_addItem(unixItem, QString(), mb_mode, true, false);
}

// Runs the same walk as adding, so a progress monitor hears of each file here too and can stop the
// measuring, which gives -1.
int64_t ZipArchive::CalcFolderSize(const FolderItem &folder, int mb_mode, MacAliasHandling aliasHandling,
                                   bool includeInvisibles)
{
    return z_addFolderContents(folder, QString(), int(aliasHandling), mb_mode, includeInvisibles, true, false);
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const FolderItem &item)
{
    return MakeZipExtraField(item, item.Name());
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const FolderItem &item, const QString &name)
{
    const QByteArray type = finderInfoBytes(item, 0);
    const QByteArray creator = finderInfoBytes(item, 4);
    // Without a name the field would carry only type and creator, so there may be nothing to write
    // and callers must accept null. With a name a field is always made.
    if (name.isEmpty()) {
        if (UnixFolderItem(item).IsRealFolder())
            return nullptr;
        if (type == QByteArray(4, '\0') && creator == QByteArray(4, '\0'))
            return nullptr;
    }
    return MakeZipExtraField(type, creator, name);
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const QByteArray &macType, const QByteArray &macCreator,
                                                             const QString &name)
{
    // A Pascal string holds at most 255 bytes.
    const QByteArray encoded = d->encodeForZip(name).left(255);
    const int n = int(encoded.size());
    // Four bytes of id and size, four of signature, then type and creator make 16; a name adds its
    // length byte and itself. A 5-byte name gives 22 in all, and the size written below is 18,
    // since it leaves out the first four bytes.
    QByteArray field(n > 0 ? 17 + n : 16, '\0');
    putLe16(field, 0, n > 0 ? 0x2605 : 0x2705);
    putLe16(field, 2, uint16_t(field.size() - 4));
    field.replace(4, 4, "ZPIT");
    int at = 8;
    if (n > 0) {
        field[at] = char(n);
        field.replace(at + 1, n, encoded);
        at += 1 + n;
    }
    // Padded or cut to exactly four bytes; any other length would shift the bytes behind it and
    // break the size already written.
    field.replace(at, 4, macType.leftJustified(4, '\0', true));
    field.replace(at + 4, 4, macCreator.leftJustified(4, '\0', true));
    return MakeZipExtraField(field);
}

QByteArray ZipArchive::MakeMacBinaryHeader(const FolderItem &item)
{
    if (item.IsNil())
        throw RuntimeException();
    // Measures both forks itself; the form below trusts the lengths it is given, which lets
    // z_addItem pass the ones it already has.
    return MakeMacBinaryHeader(item, uint64_t(UnixFolderItem(item).Length()), int32_t(resourceForkLength(item)),
                               item.Name());
}

QByteArray ZipArchive::MakeMacBinaryHeader(const FolderItem &item, uint64_t dataForkLength, int32_t rsrcForkLength,
                                           const QString &name)
{
    if (item.IsNil())
        throw RuntimeException();
    // Linux keeps no creation date; the modification date stands for both.
    const QDateTime modified = item.ModificationDate();
    return z_makeMBHdr(dataForkLength, rsrcForkLength, d->encodeForZip(name), finderInfoBytes(item, 0),
                       finderInfoBytes(item, 4), modified, modified, &item);
}

QByteArray ZipArchive::MakeMacBinaryHeader(uint64_t dataForkLength, int32_t rsrcForkLength, const QString &name,
                                           const QByteArray &macType, const QByteArray &macCreator,
                                           const QDateTime &creationDate, const QDateTime &modificationDate)
{
    // Everything comes from the caller and no file stands behind it, hence the null item.
    return z_makeMBHdr(dataForkLength, rsrcForkLength, d->encodeForZip(name), macType, macCreator, creationDate,
                       modificationDate, nullptr);
}
