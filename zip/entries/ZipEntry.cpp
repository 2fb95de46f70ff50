#include "zip/entries/ZipEntry.h"

#include "framework/Date.h"
#include "framework/RuntimeException.h"
#include "framework/SafeSave.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/archive/ZipBytes.h"
#include "zip/archive/ZipConfig.h"
#include "zip/entries/ExtendedAttributes.h"
#include "zip/entries/FileWriter.h"
#include "zip/entries/RsrcForkWriter.h"
#include "zip/entries/StringWriter.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipExtraField.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimeZone>

#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ZipBytes;
namespace Long = ZipConfig::Long;

namespace {

constexpr int kMaxLinkTarget = 4096;

// Refusals that both the check before an extraction and the extraction itself give.
const QString kLinkLeadsOutside = u"Link target leads outside the destination folder"_s;
const QString kLinkThroughLink =
    u"Link target passes through another link, which could lead it outside the destination folder"_s;
const QString kRootIsNoFolder = u"the destination folder is not a folder"_s;
const QString kFileOverFolder =
    u"Archive entry is a file but a folder exists at the destination already. Won't replace that."_s;
const QString kFolderOverFile =
    u"Archive entry is a folder but a file exists at the destination already. Won't replace that."_s;

QString noFolderOnTheWay(const QString &name)
{
    return u"\""_s + name + u"\" on its way is a link or a file where a folder must be (links are never followed)"_s;
}

// Sets the modification (and access) time of the item itself, never of a link's target.
void setModificationDate(const QString &path, const QDateTime &when)
{
    if (!when.isValid() || path.isEmpty())
        return;
    struct timespec times[2];
    times[0].tv_sec = time_t(when.toSecsSinceEpoch());
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Changes the item's Finder information, kept as its "user.com.apple.FinderInfo" attribute.
// An item that has none and would get only zeros is left without one.
template<typename Change> void updateFinderInfo(const QString &path, Change change)
{
    const int fd = ExtendedAttributes::OpenNoFollow(path);
    if (fd < 0)
        return;
    const std::optional<QByteArray> existing = ExtendedAttributes::Get(fd, ExtendedAttributes::kFinderInfo);
    QByteArray info = existing.value_or(QByteArray(32, '\0'));
    info.resize(32);
    change(info);
    if (existing || info.count('\0') != info.size())
        ExtendedAttributes::Set(fd, ExtendedAttributes::kFinderInfo, info, path);
    ::close(fd);
}

// The process's file-creation mask, read once (asking for it through umask() would change it).
mode_t processUmask()
{
    static const mode_t mask = [] {
        QFile status(u"/proc/self/status"_s);
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        const mode_t current = ::umask(022);
        ::umask(current);
        return current;
    }();
    return mask;
}

bool isRealFolder(const QString &path, bool followLink)
{
    struct stat st = {};
    const QByteArray native = QFile::encodeName(path);
    const int result = followLink ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    return result == 0 && S_ISDIR(st.st_mode);
}

bool isLinkOnDisk(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The places a link's target passes through on its way from the link's folder, or nothing when a
// step on the way is a link (`isLink`), or the last step is a link this extraction did not make
// (`isOwnLink`: lib.so -> lib.so.1 is checked in its turn).
std::optional<QStringList> placesOnTheWay(const QString &linkPath, const QByteArray &target,
                                          const std::function<bool(const QString &)> &isLink,
                                          const std::function<bool(const QString &)> &isOwnLink)
{
    QStringList components;
    for (const QByteArray &component : target.split('/')) {
        if (!component.isEmpty() && component != ".")
            components.append(QFile::decodeName(component));
    }
    QString current = QFileInfo(linkPath).path();
    QStringList passed;
    for (qsizetype i = 0; i < components.size(); ++i) {
        current = QDir::cleanPath(current + u'/' + components[i]);
        if (components[i] == u"..")
            continue;
        const bool last = i == components.size() - 1;
        if (isLink(current) && (!last || !isOwnLink(current)))
            return std::nullopt;
        if (!last)
            passed.append(current);
    }
    return passed;
}

} // namespace

bool ZipEntry::CanExtract() const
{
    const int method = CompressionMethod();
    return (method == 0 || method == 8) && !IsEncrypted() && !isFolder;
}

uint32_t ZipEntry::CompressedSize() const
{
    return le32(header, Long::compressedSize);
}

int ZipEntry::CompressionMethod() const
{
    return le16(header, Long::method);
}

int32_t ZipEntry::ExternalFileAttributes() const
{
    return int32_t(le32(header, Long::externalAttributes));
}

bool ZipEntry::IsEncrypted() const
{
    return le16(header, Long::flags) & 0x0001;
}

bool ZipEntry::IsTextFile() const
{
    return le16(header, Long::internalAttributes) & 0x0001;
}

int ZipEntry::OSMadeBy() const
{
    return u8(header, 5);
}

uint32_t ZipEntry::Size() const
{
    return le32(header, Long::uncompressedSize);
}

bool ZipEntry::SameRawPath(const QString &text) const
{
    return QString::fromLatin1(d->encodeForZip(text)).compare(QString::fromLatin1(zipReadName), Qt::CaseInsensitive) ==
        0;
}

void ZipEntry::SetComment(const QString &text)
{
    sysEncComment = text;
    zipEncComment = d->encodeForZip(text);
    d->dirty = true;
}

void ZipEntry::SetExternalFileAttributes(int32_t value)
{
    putLe32(header, Long::externalAttributes, uint32_t(value));
}

void ZipEntry::SetExtraFieldInCentralDir(std::shared_ptr<ZipExtraField> field)
{
    if (!field)
        field = std::make_shared<ZipExtraField>(d, QByteArray());
    field->Lock();
    extra = std::move(field);
    putLe16(header, Long::extraLength, uint16_t(extra->AsData().size()));
    d->dirty = true;
}

void ZipEntry::SetOSMadeBy(int value)
{
    header[5] = char(value & 0xFF);
}

void ZipEntry::SetTextFileFlag(bool on)
{
    const uint16_t attributes = le16(header, Long::internalAttributes);
    putLe16(header, Long::internalAttributes, on ? (attributes | 1) : (attributes & 0xFFFE));
}

QDateTime ZipEntry::Time() const
{
    const uint16_t t = le16(header, Long::modTime);
    const uint16_t dd = le16(header, Long::modDate);
    if (t == 0 && dd == 0)
        return {};
    const QDate date((dd >> 9) + 1980, (dd >> 5) & 0x0F, dd & 0x1F);
    const QTime time(t >> 11, (t >> 5) & 0x3F, (t & 0x1F) * 2);
    // The zone is looked up once: asking for local time reads the zone file every time.
    static const QTimeZone local = QTimeZone::systemTimeZone();
    return QDateTime(date, time, local); // invalid when a damaged word gives an impossible value
}

int ZipEntry::UTCOffsetInMinutes()
{
    const time_t now = ::time(nullptr);
    struct tm local = {};
    ::localtime_r(&now, &local);
    return int(local.tm_gmtoff / 60);
}

std::shared_ptr<ZipExtraField> ZipEntry::ExtraField()
{
    const std::shared_ptr<BinaryStream> stream = d->zipStream;
    if (!stream) {
        errmsg = u"Archive is closed"_s;
        return nullptr;
    }
    const qint64 saved = stream->Position();
    stream->SetPosition(le32(header, Long::localHeaderOffset));
    const QByteArray local = stream->Read(ZipConfig::kShortFileHeaderSize);
    if (le32(local, 0) != ZipConfig::kLocalHeaderSignature || local.size() < ZipConfig::kShortFileHeaderSize) {
        stream->SetPosition(saved);
        errmsg = u"Invalid Local File Header signature (archive appears to be severely corrupted)"_s;
        return nullptr;
    }
    stream->SetPosition(stream->Position() + le16(local, ZipConfig::Short::nameLength));
    const QByteArray bytes = stream->Read(le16(local, ZipConfig::Short::extraLength));
    auto field = std::make_shared<ZipExtraField>(d, bytes);
    field->Lock();
    stream->SetPosition(saved);
    return field;
}

std::shared_ptr<ZipExtraField> ZipEntry::ExtraFieldInCentralDir() const
{
    if (!extra || !extra->IsLocked())
        throw RuntimeException(u"Internal error (extra field not locked)"_s);
    return extra;
}

bool ZipEntry::Verify()
{
    try {
        QByteArray macHeader;
        bool aborted = false;
        return z_unzip(nullptr, nullptr, false, false, macHeader, false, aborted);
    } catch (...) {
        errmsg = u"Internal error (exception)"_s;
        return false;
    }
}

bool ZipEntry::GetMacBinaryHeader(QByteArray &macHeader)
{
    macHeader.clear();
    try {
        bool aborted = false;
        if (!z_unzip(nullptr, nullptr, true, true, macHeader, false, aborted))
            return false;
        errmsg.clear();
        return !macHeader.isEmpty();
    } catch (const RuntimeException &) {
        errmsg = u"Internal error (exception)"_s;
        return false;
    }
}

bool ZipEntry::Extract(bool decodeMacBinary, SeqDataOutputStream *dataSink, SeqDataOutputStream *rsrcSink,
                       QByteArray &macHeader)
{
    macHeader.clear();
    try {
        if (!dataSink && !rsrcSink && !decodeMacBinary) {
            errmsg = u"Internal error (exception)"_s;
            return false;
        }
        bool aborted = false;
        return z_unzip(dataSink, rsrcSink, decodeMacBinary, isFolder, macHeader, false, aborted);
    } catch (...) {
        errmsg = u"Internal error (exception)"_s;
        return false;
    }
}

QByteArray ZipEntry::Extract(bool decodeMacBinary)
{
    StringWriter writer;
    QByteArray macHeader;
    if (!Extract(decodeMacBinary, &writer, nullptr, macHeader))
        return QByteArray();
    QByteArray data = writer.WrittenData();
    if (data.isNull())
        data = QByteArray(""); // an empty entry is an empty block, not nil
    return data;
}

bool ZipEntry::Extract(const FolderItem &destination)
{
    return Extract(destination, true, true, false, false);
}

bool ZipEntry::Extract(const FolderItem &destination, bool decodeMacBinary, bool markExecutable, bool keepPartial,
                       bool ignoreDamagedMacData)
{
    try {
        if (destination.IsNil() && !keepPartial) {
            errmsg = destinationRefusal.isEmpty() ? u"No destination given"_s : destinationRefusal;
            return false;
        }
        const uint16_t mode = uint16_t(uint32_t(ExternalFileAttributes()) >> 16);
        const bool isLink = (mode & 0xF000) == 0xA000;
        const int os = OSMadeBy();
        // What DOS and Windows tools leave in the high half is not taken as a Unix mode.
        const bool dosMade = z_hostUsesBackslashes(os);
        const bool archiveMode = (mode & 0xFFF) != 0 && (os == 3 || os == 7 || os == 11);
        std::optional<uint16_t> fileMode;
        if (!isFolder && !isLink) {
            if (archiveMode) {
                fileMode = mode & 0777;
            } else if (dosMade) {
                // Execute bits come only from a Unix mode; the read-only attribute takes the write bits.
                const bool readOnly = ExternalFileAttributes() & 0x01;
                fileMode = uint16_t((0666 & ~processUmask()) & (readOnly ? 0444 : 0666));
            } else if (markExecutable && !IsTextFile()) {
                fileMode = uint16_t((0666 & ~processUmask()) | 0111);
            }
        }
        QByteArray macHeader;
        bool aborted = false;

        if (destination.IsNil())
            return z_unzip(nullptr, nullptr, decodeMacBinary, isFolder, macHeader, ignoreDamagedMacData, aborted);

        UnixFolderItem item(destination);
        const QString itemPath = item.UnixPath();
        bool result = false;
        StringWriter linkTarget;

        if (isFolder) {
            if (!item.Exists())
                item.CreateAsFolder();
            if (!item.Exists()) {
                errmsg = u"Folder creation failed"_s;
                return false;
            }
            if (!item.IsRealFolder()) {
                errmsg = kFolderOverFile;
                return false;
            }
            result = z_unzip(nullptr, nullptr, decodeMacBinary, true, macHeader, ignoreDamagedMacData, aborted);
        } else {
            if (item.IsRealFolder()) {
                errmsg = kFileOverFolder;
                return false;
            }
            if (item.Present()) {
                item.Delete();
                if (item.Present()) {
                    errmsg = u"A file exists already at the destination which can't be deleted"_s;
                    return false;
                }
            }
            if (isLink) {
                if (Size() > uint32_t(kMaxLinkTarget)) {
                    errmsg = u"Link target too long"_s;
                    return false;
                }
                result = z_unzip(&linkTarget, nullptr, false, false, macHeader, ignoreDamagedMacData, aborted);
            } else {
                // The file is written to a temporary copy and renamed into place only when it is
                // complete, so a failed entry never leaves a partial file behind.
                bool started = false;
                SafeSave::Options options;
                // The files are new (anything there was removed above); an unpacked update that a crash
                // cuts short is unpacked again, so the per-file flush to disk is not worth its time.
                options.sync = false;
                // The file gets its final permissions (kept writable for the metadata still to come)
                // before it appears.
                if (fileMode)
                    options.newFileMode = *fileMode | 0200;
                const SafeSave::Result saved = SafeSave::WriteWith(
                    itemPath,
                    [&](QIODevice &device) {
                        started = true;
                        FileWriter data(&device, true);
                        auto *file = qobject_cast<QFileDevice *>(&device);
                        std::unique_ptr<RsrcForkWriter> fork;
                        if (decodeMacBinary)
                            fork = std::make_unique<RsrcForkWriter>(file ? file->handle() : -1, itemPath);
                        result = z_unzip(&data, fork.get(), decodeMacBinary, false, macHeader, ignoreDamagedMacData,
                                         aborted);
                        return result || (keepPartial && !aborted);
                    },
                    options);
                if (!started) {
                    errmsg = u"Creating destination file failed"_s;
                    return false;
                }
                if (!saved.ok && result) {
                    errmsg = u"File write error (disk full?)"_s;
                    result = false;
                }
                if (!saved.ok)
                    return false;
            }
        }

        // Nothing was made for a failed file or link (a failed file's copy was removed); a folder
        // that failed keeps its contents.
        if (!result && (aborted || !keepPartial))
            return false;

        if (isLink) {
            const QByteArray target = linkTarget.WrittenData();
            if (!linkTargetStaysInside(target)) {
                errmsg = kLinkLeadsOutside;
                return false;
            }
            if (!linkLeadsWhereItSays(itemPath, target)) {
                errmsg = kLinkThroughLink;
                return false;
            }
            item.CreateSymlink(target);
        }
        setModificationDate(itemPath, Time());
        if (!isLink) {
            if (!macHeader.isEmpty()) {
                ApplyMacBinaryInformation(item, macHeader);
            } else {
                QByteArray type, creator, name;
                if (extra && extra->GetTypeCreatorName(type, creator, name)) {
                    updateFinderInfo(item.UnixPath(), [&](QByteArray &info) {
                        info.replace(0, 4, type.leftJustified(4, '\0', true));
                        info.replace(4, 4, creator.leftJustified(4, '\0', true));
                    });
                    if (!name.isEmpty())
                        z_adjustMacFilename(name, 0, item);
                }
            }
        }
        // The DOS hidden attribute has no Linux form: a name is visible or not by its spelling.
        if (fileMode) {
            if ((*fileMode & 0200) == 0)
                item.SetUnixPermissions(*fileMode);
        } else if (archiveMode) {
            item.SetUnixPermissions(mode);
        } else if (markExecutable && !isFolder && !IsTextFile()) {
            item.SetUnixPermissions(item.UnixPermissions() | 0x49);
        }
        return result;
    } catch (...) {
        errmsg = u"Internal error (exception)"_s;
        return false;
    }
}

bool ZipEntry::LinkTargetStaysBelow(const QByteArray &target, int depth)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    for (const QByteArray &component : target.split('/')) {
        if (component.isEmpty() || component == ".")
            continue;
        depth += component == ".." ? -1 : 1;
        if (depth < 0)
            return false;
    }
    return true;
}

bool ZipEntry::linkTargetStaysInside(const QByteArray &target) const
{
    if (target.contains('\0'))
        return false;
    // The link's depth below the folder the archive is extracted into.
    int depth = -1;
    for (const QString &component : path) {
        if (!component.isEmpty())
            ++depth;
    }
    return LinkTargetStaysBelow(target, depth);
}

bool ZipEntry::linkLeadsWhereItSays(const QString &linkPath, const QByteArray &target)
{
    // The text check above holds only while every step of the target is a real folder. A target
    // through a link (l1 -> l0/.. where l0 -> ..) climbs higher than its text, and a link made
    // later at a place an earlier target passes through would do the same to that target.
    if (d->linkTargetPaths.contains(linkPath))
        return false;
    const std::optional<QStringList> passed = placesOnTheWay(
        linkPath, target, isLinkOnDisk, [this](const QString &place) { return d->extractedLinks.contains(place); });
    if (!passed)
        return false;
    for (const QString &place : *passed)
        d->linkTargetPaths.insert(place);
    d->extractedLinks.insert(linkPath);
    return true;
}

void ZipEntry::ApplyMacBinaryInformation(UnixFolderItem &item, const QByteArray &h)
{
    if (h.size() < 128 || !item.Exists())
        return;
    const uint32_t modified = be32(h, 95);
    // Creation dates have no Linux form; the modification date is the one kept.
    if (modified != 0)
        setModificationDate(item.UnixPath(), Date::FromTotalSeconds(double(modified)));
    z_adjustMacFilename(h.mid(2, qMin(int(u8(h, 1)), 63)), u8(h, 106), item);
    const bool folder = item.IsRealFolder();
    const bool typeCreator = !folder && h.mid(65, 8).count('\0') != 8;
    updateFinderInfo(item.UnixPath(), [&](QByteArray &info) {
        if (typeCreator)
            info.replace(0, 8, h.mid(65, 8));
        putBe16(info, 8, uint16_t(((u8(h, 73) & 0xEE) << 8) + u8(h, 101)));
        info[24] = h[106];
        info[25] = h[107];
    });
    // The protected flag (a Finder lock) has no Linux form.
}

QString ZipEntry::leavesRoot(qsizetype index) const
{
    // Names that would leave root are refused, not bent back inside it.
    if (path[index] == u"..")
        return u"a \"..\" in it would lead outside the destination folder"_s;
    if (index == 0 && path[index].isEmpty() && path.size() > 1)
        return u"it is an absolute path, which would lead outside the destination folder"_s;
    return {};
}

bool ZipEntry::CheckExtraction(const FolderItem &root, ZipExtractionPlan &plan)
{
    using Kind = ZipExtractionPlan::Kind;
    try {
        const auto refuse = [this](const QString &why) {
            errmsg = u"Refused the name \""_s + sysEncName + u"\": "_s + why;
            return false;
        };
        // What stands at a place once the entries before this one are out: the plan, else the disk.
        const auto kindAt = [&plan](const QString &place) -> std::optional<Kind> {
            if (const auto planned = plan.places.constFind(place); planned != plan.places.cend())
                return *planned;
            struct stat st = {};
            if (::lstat(QFile::encodeName(place).constData(), &st) != 0)
                return std::nullopt;
            return S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::File;
        };

        const QString rootPath = QDir::cleanPath(root.Path());
        if (root.IsNil() || (QFileInfo::exists(rootPath) && !isRealFolder(rootPath, true)))
            return refuse(kRootIsNoFolder);
        QString place = rootPath;
        bool atRoot = true;
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (const QString why = leavesRoot(i); !why.isEmpty())
                return refuse(why);
            if (path[i].isEmpty())
                continue;
            if (!atRoot) {
                const std::optional<Kind> kind = kindAt(place);
                if (kind && *kind != Kind::Folder)
                    return refuse(noFolderOnTheWay(QFileInfo(place).fileName()));
                plan.places.insert(place, Kind::Folder);
            }
            QString why;
            const QString name = childName(path[i], &why);
            if (name.isEmpty())
                return refuse(why);
            place = QDir::cleanPath(place + u'/' + name);
            atRoot = false;
        }

        if (isFolder) {
            // A folder where a file or link is, on disk or planned by an earlier entry, would be
            // refused only after every file had been written.
            if (atRoot)
                return true;
            if (const std::optional<Kind> kind = kindAt(place); kind && *kind != Kind::Folder) {
                errmsg = kFolderOverFile;
                return false;
            }
            plan.places.insert(place, Kind::Folder);
            return true;
        }
        // A file or link where a folder is, on disk or made by an earlier entry, would stop the
        // extraction part way.
        if (kindAt(place) == Kind::Folder) {
            errmsg = kFileOverFolder;
            return false;
        }
        const bool isLink = (uint16_t(uint32_t(ExternalFileAttributes()) >> 16) & 0xF000) == 0xA000;
        if (!isLink) {
            plan.places.insert(place, Kind::File);
            return true;
        }
        if (Size() > uint32_t(kMaxLinkTarget)) {
            errmsg = u"Link target too long"_s;
            return false;
        }
        QByteArray target;
        {
            // Its progress is reported when it is extracted.
            const QScopedValueRollback<ZipProgressNotifier *> quiet(d->monitor, nullptr);
            target = Extract(false);
        }
        if (target.isNull())
            return false;
        if (!linkTargetStaysInside(target)) {
            errmsg = kLinkLeadsOutside;
            return false;
        }
        const auto isPlannedLink = [&plan](const QString &at) { return plan.places.value(at) == Kind::Link; };
        const std::optional<QStringList> passed = plan.linkTargetPlaces.contains(place)
            ? std::nullopt
            : placesOnTheWay(
                  place, target,
                  [&](const QString &at) { return plan.places.contains(at) ? isPlannedLink(at) : isLinkOnDisk(at); },
                  isPlannedLink);
        if (!passed) {
            errmsg = kLinkThroughLink;
            return false;
        }
        for (const QString &at : *passed)
            plan.linkTargetPlaces.insert(at);
        plan.places.insert(place, Kind::Link);
        return true;
    } catch (...) {
        errmsg = u"Internal error (exception)"_s;
        return false;
    }
}

FolderItem ZipEntry::MakeDestination(const FolderItem &root, bool followAliases)
{
    Q_UNUSED(followAliases) // Linux has no aliases; links are never followed below root.
    destinationRefusal.clear();
    const auto refuse = [this](const QString &why) {
        destinationRefusal = u"Refused the name \""_s + sysEncName + u"\": "_s + why;
        return FolderItem();
    };
    FolderItem current = root;
    bool atRoot = true;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QString &component = path[i];
        if (const QString why = leavesRoot(i); !why.isEmpty())
            return refuse(why);
        if (component.isEmpty())
            continue;
        QString why;
        current = makeChild(current, component, atRoot, &why);
        if (current.IsNil())
            return refuse(why);
        atRoot = false;
    }
    return current;
}

FolderItem ZipEntry::MakeDestinationChild(const FolderItem &parent, const QString &component, bool followAliases)
{
    Q_UNUSED(followAliases)
    try {
        const QString converted = d->decodeFromZip(d->encodeForZip(component));
        if (converted == u"..")
            return parent.Parent();
        if (converted.isEmpty())
            return parent;
        return makeChild(parent, component, false);
    } catch (...) {
        return {};
    }
}

QString ZipEntry::childName(const QString &component, QString *why) const
{
    // Only what the archive's name encoding can hold.
    const QString converted = d->decodeFromZip(d->encodeForZip(component));
    if (converted.isEmpty() || converted == u"." || converted == u".." || converted.contains(u'/') ||
        converted.contains(QChar(0))) {
        if (why)
            *why = u"its part \""_s + component + u"\" cannot be a file name"_s;
        return {};
    }
    return converted;
}

FolderItem ZipEntry::makeChild(const FolderItem &parent, const QString &component, bool parentIsRoot, QString *why)
{
    if (parent.IsNil())
        return {};
    const QString converted = childName(component, why);
    if (converted.isEmpty())
        return {};
    if (!d->verifiedFolders.contains(parent.Path())) {
        if (!parent.Exists()) {
            FolderItem made = parent;
            made.CreateAsFolder();
        }
        // Never through a link: the root given may be reached through one, nothing below it.
        if (!isRealFolder(parent.Path(), parentIsRoot)) {
            if (why)
                *why = parentIsRoot ? kRootIsNoFolder : noFolderOnTheWay(parent.Name());
            return {};
        }
        d->verifiedFolders.insert(parent.Path());
    }
    return parent.Child(converted);
}
