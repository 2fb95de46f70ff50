#include "zip/archive/ZipArchive.h"

#include "framework/RuntimeException.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"

#include <new>

using namespace Qt::StringLiterals;

ZipArchive::~ZipArchive()
{
    try {
        const bool newAndOpen = d && d->zipStream && justCreated;
        if (!Close() && newAndOpen && !d->theFile.IsNil()) {
            FolderItem file = d->theFile;
            file.Delete();
        }
    } catch (...) {
        // Destruction never fails.
    }
}

bool ZipArchive::Open(std::shared_ptr<BinaryStream> stream, bool writable,
                      std::optional<ZipTextEncoding> archiveEncoding, bool scanLocalHeaders, bool mergeDitto)
{
    errmsg.clear();
    try {
        if (entriesRead)
            throw RuntimeException();
        if (!stream) {
            errmsg = u"No stream specified"_s;
            return false;
        }
        d->theFile = FolderItem();
        d->setArchiveEncoding(archiveEncoding);
        d->zipStream = std::move(stream);
        d->zipStream->SetPosition(0);
        if (d->zipStream->Length() == 0)
            return startNew(writable);
        return readExisting(writable, scanLocalHeaders, mergeDitto);
    } catch (...) {
        errmsg = u"Unexpected error (exception)"_s;
        return false;
    }
}

bool ZipArchive::Open(const FolderItem &file, bool writable, std::optional<ZipTextEncoding> archiveEncoding,
                      bool scanLocalHeaders, bool mergeDitto)
{
    errmsg.clear();
    try {
        if (entriesRead)
            throw RuntimeException();
        if (file.IsNil()) {
            errmsg = u"No file specified"_s;
            return false;
        }
        d->theFile = file;
        d->setArchiveEncoding(archiveEncoding);
        if (writable && !file.Exists()) {
            d->zipStream = BinaryStream::CreateFile(file.Path());
            if (!d->zipStream) {
                errmsg = u"Creating the archive file failed"_s;
                return false;
            }
            return startNew(writable);
        }
        d->zipStream = BinaryStream::OpenFile(file.Path(), writable);
        if (!d->zipStream) {
            errmsg = u"Opening the archive file failed"_s;
            return false;
        }
        return readExisting(writable, scanLocalHeaders, mergeDitto);
    } catch (...) {
        errmsg = u"Unexpected error (exception)"_s;
        return false;
    }
}

bool ZipArchive::startNew(bool writable)
{
    entriesRead = true;
    justCreated = true;
    return finishOpen(writable, true);
}

bool ZipArchive::readExisting(bool writable, bool scanLocalHeaders, bool mergeDitto)
{
    bool abort = false;
    z_readDirectory(scanLocalHeaders, mergeDitto, abort);
    const bool result = !abort && entriesRead;
    if (!result)
        d->zipStream.reset();
    return finishOpen(writable, result);
}

bool ZipArchive::finishOpen(bool writable, bool result)
{
    writeMode = writable && result && !centralDirCorrupted;
    if (writeMode)
        d->dirty = true;
    return result;
}

bool ZipArchive::Open(const FolderItem &file, bool writable)
{
    return Open(file, writable, EncodedAsUnicode(), false, true);
}

bool ZipArchive::Close()
{
    if (!d || !d->zipStream)
        return true;
    const bool written = z_writeDirectory();
    d->zipStream->Close();
    d->zipStream.reset();
    d->entries_1.resize(1);
    d->verifiedFolders.clear();
    entriesRead = justCreated = marked = writeMode = writeSequentially = false;
    return written;
}

bool ZipArchive::Flush()
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    requireDirectory();
    return z_writeDirectory();
}

void ZipArchive::requireDirectory() const
{
    if (!entriesRead)
        throw RuntimeException();
}

QStringList ZipArchive::AllEntriesAsRawPaths() const
{
    QStringList paths;
    for (int i = 1; i <= d->EntryCount(); ++i)
        paths.append(d->entries_1[size_t(i)]->RawPath());
    return paths;
}

int64_t ZipArchive::ArchiveSize() const
{
    if (d->theFile.IsNil())
        throw NilObjectException();
    return d->theFile.Length();
}

QString ZipArchive::CleanName(const QString &name) const
{
    return ZipArchiveData::cleanName(name);
}

int ZipArchive::DefaultOSMadeBy() const
{
    return d->defaultOSMadeBy;
}

std::shared_ptr<ZipEntry> ZipArchive::Entry(int index) const
{
    requireDirectory();
    if (index < 1 || index > d->EntryCount())
        throw OutOfBoundsException(QString::number(index));
    return d->entries_1[size_t(index)];
}

int ZipArchive::EntryCount() const
{
    requireDirectory();
    return d->EntryCount();
}

int ZipArchive::EntryIdxByRawPath(const QString &rawPath, int startIndex) const
{
    requireDirectory();
    if (startIndex < 1 || startIndex > d->EntryCount() + 1)
        throw OutOfBoundsException(QString::number(startIndex));
    if (startIndex == d->EntryCount() + 1)
        return 0;
    return d->lookup(z_pathToEncName(rawPath), startIndex);
}

FolderItem ZipArchive::GetZippedFileDestion() const
{
    return d->theFile.Parent();
}

int ZipArchive::IndexOfEntry(const ZipEntry *entry) const
{
    for (int i = 1; i <= d->EntryCount(); ++i) {
        if (d->entries_1[size_t(i)].get() == entry)
            return i;
    }
    return 0;
}

bool ZipArchive::IsOpen() const
{
    return d && d->zipStream != nullptr;
}

bool ZipArchive::IsValidName(const QString &name) const
{
    return CleanName(name).compare(name, Qt::CaseInsensitive) == 0;
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const QByteArray &data) const
{
    return std::make_shared<ZipExtraField>(d, data);
}

ZipProgressNotifier *ZipArchive::ProgressMonitor() const
{
    return d->monitor;
}

QString ZipArchive::RawPath(const QStringList &names) const
{
    QString result;
    for (const QString &name : names)
        result += u'/' + CleanName(name);
    return result.mid(1);
}

QString ZipArchive::RawPath(const FolderItem &folder, const FolderItem &item) const
{
    if (!folder.IsFolder())
        return {};
    QStringList names;
    FolderItem current = item;
    while (!UnixFolderItem::SameFolderItem(current, folder)) {
        if (current.IsNil() || !current.Exists() || current.Parent().IsNil())
            return {};
        names.prepend(current.Name());
        current = current.Parent();
    }
    return RawPath(names);
}

void ZipArchive::SetProgressMonitor(ZipProgressNotifier *monitor)
{
    d->monitor = monitor;
}

bool ZipArchive::UsesAppleDittoFormat() const
{
    return d->dittoFormat;
}
