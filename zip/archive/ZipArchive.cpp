/*
 * Opens, saves and closes archives and answers questions about their entries. An archive file
 * opened for writing is edited in a working copy beside it; Close writes the directory into the
 * copy and renames it over the target, or drops it when a write failed. Reading the directory, or
 * starting a new archive, sets `entriesRead`, which entry access requires and which bars another
 * Open until Close clears it. Slot 0 of `entries_1` is a placeholder that survives every reset
 * here, so that entries count from 1.
 */
#include "zip/archive/ZipArchive.h"

#include "framework/RuntimeException.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipArchiveData.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipEntry.h"
#include "zip/entries/ZipExtraField.h"
#include "zip/entries/ZipFolderItem.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The process's file-creation mask, read without changing it.
mode_t currentUmask()
{
    // umask() can tell the mask only by setting another, which would affect files other threads
    // make in that moment. The line's value is octal, so "0022" is parsed in base 8.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    // The usual mask, used when the status file cannot be opened or has no such line.
    return 022;
}

} // namespace

using namespace Qt::StringLiterals;

ZipArchive::~ZipArchive()
{
    try {
        // A new archive file is made in a working copy that appears only when complete.
        const bool newAndOpen = d && d->zipStream && justCreated && workingPath.isEmpty();
        // Close clears `justCreated` and `workingPath`, so the state was taken before this call. A
        // Nil `theFile`, as after opening over a stream, leaves nothing to delete.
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
        // A directory is still loaded, so Close must come first. The throw ends in the catch below
        // and reaches the caller as false with a message, not as an exception.
        if (entriesRead)
            throw RuntimeException();
        if (!stream) {
            errmsg = u"No stream specified"_s;
            return false;
        }
        // A Nil file marks an archive that lives in a stream; ArchiveSize raises an exception for
        // it.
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
        if (writable) {
            const bool existed = file.Exists();
            // The working copy would replace a file the user may not write: refused as a plain write would be.
            const QByteArray native = QFile::encodeName(file.Path());
            // AT_EACCESS tests the effective user, the one the later writes run as. Only EACCES is
            // refused here; other errors are left to the opening that follows.
            if (existed && ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
                errmsg = u"\""_s + file.Path() + u"\" is read-only."_s;
                return false;
            }
            if (!openWorkingCopy(file))
                return false;
            // A file that exists is read as an archive even when it is empty, whereas an empty
            // stream starts a new one.
            if (!existed)
                return startNew(writable);
            if (readExisting(writable, scanLocalHeaders, mergeDitto))
                return true;
            // The path is cleared in the same step, so that a later Close or the destructor finds
            // no working copy to finish. readExisting has already let go of the stream.
            QFile::remove(std::exchange(workingPath, QString()));
            return false;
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

// Puts the copy in the target's own folder, because rename() works only within one file system.
// Each failure after the copy is made removes it and clears `workingPath`.
bool ZipArchive::openWorkingCopy(const FolderItem &file)
{
    const QFileInfo target(file.Path());
    QTemporaryFile copy(target.absolutePath() + u"/."_s + target.fileName() + u".XXXXXX"_s);
    // The file must outlive this object; finishWorkingCopy renames or removes it later.
    copy.setAutoRemove(false);
    if (!copy.open()) {
        errmsg = target.exists() ? u"Opening the archive file failed"_s : u"Creating the archive file failed"_s;
        return false;
    }
    workingPath = copy.fileName();
    writeFailed = false;
    if (target.exists()) {
        QFile original(file.Path());
        bool copied = original.open(QIODevice::ReadOnly);
        while (copied && !original.atEnd()) {
            const QByteArray chunk = original.read(1 << 20);
            // An empty chunk before the end means a read error. Without this test the loop would
            // never finish.
            copied = !chunk.isEmpty() && copy.write(chunk) == chunk.size();
        }
        if (!copied) {
            copy.remove();
            workingPath.clear();
            errmsg = u"Opening the archive file failed"_s;
            return false;
        }
    }
    // Closing writes out the buffered bytes before the copy is opened again by name.
    copy.close();
    d->zipStream = BinaryStream::OpenFile(workingPath, true);
    if (!d->zipStream) {
        QFile::remove(workingPath);
        workingPath.clear();
        errmsg = u"Opening the archive file failed"_s;
        return false;
    }
    return true;
}

// Decides the fate of the working copy and gives Close its result. Without a copy, `written` is
// handed back unchanged. The stream must be closed by now, so that its last bytes are in the file
// that gets renamed.
bool ZipArchive::finishWorkingCopy(bool written)
{
    const QString working = std::exchange(workingPath, QString());
    if (working.isEmpty())
        return written;
    const QByteArray native = QFile::encodeName(working);
    bool ok = written && !writeFailed;
    if (!writeMode) {
        // A damaged archive opened for writing was given read-only: the file stays as it is.
        ::unlink(native.constData());
        return true;
    }
    if (ok) {
        const QByteArray target = QFile::encodeName(d->theFile.Path());
        struct stat st = {};
        // A temporary file is made for its owner alone, so the mode is set by hand: with mask 022,
        // 0666 becomes 0644. A replaced file passes its own permission bits on instead.
        mode_t mode = 0666 & ~currentUmask();
        const bool replacing = ::stat(target.constData(), &st) == 0;
        if (replacing)
            mode = st.st_mode & 07777;
        // An archive that replaces another reaches the disk before the rename, so that a crash
        // leaves the old one or the new one; a new archive has nothing to lose.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fchmod(fd, mode) == 0 && (!replacing || ::fsync(fd) == 0);
        if (fd >= 0)
            ::close(fd);
        // rename() swaps the file in one step, so other programs see either the old archive or the
        // new one, never half of each.
        ok = ok && ::rename(native.constData(), target.constData()) == 0;
        if (!ok)
            errmsg = u"Replacing the archive file failed"_s;
    } else if (written) {
        // Reached only when the directory was written but an earlier write failed. When `written`
        // is false, the message already set stands.
        errmsg = u"A write into the archive failed, so the archive file was left as it was"_s;
    }
    if (!ok)
        ::unlink(native.constData());
    return ok;
}

bool ZipArchive::startNew(bool writable)
{
    // There is no directory to read, so it counts as read; otherwise requireDirectory would raise
    // on the new archive.
    entriesRead = true;
    justCreated = true;
    return finishOpen(writable, true);
}

// Succeeds only when the directory was read and nobody aborted. On failure the stream is released,
// so IsOpen turns false.
bool ZipArchive::readExisting(bool writable, bool scanLocalHeaders, bool mergeDitto)
{
    bool abort = false;
    z_readDirectory(scanLocalHeaders, mergeDitto, abort);
    bool result = !abort && entriesRead;
    // What extraction refuses, editing would write out again as if it were sound.
    if (result && writable && !centralDirCorrupted) {
        const QString refusal = z_writeRefusal();
        if (!refusal.isEmpty()) {
            errmsg = u"The archive cannot be changed: "_s + refusal + u" (the archive is damaged or made to mislead)"_s;
            // Drops the refused entries but keeps slot 0. With `entriesRead` false, another Open
            // can follow.
            d->entries_1.resize(1);
            entriesRead = false;
            result = false;
        }
    }
    if (!result)
        d->zipStream.reset();
    return finishOpen(writable, result);
}

bool ZipArchive::finishOpen(bool writable, bool result)
{
    // A damaged archive asked for with write access still opens, but read-only: the result is true
    // while `writeMode` is false, which callers learn from IsWritable.
    writeMode = writable && result && !centralDirCorrupted;
    if (writeMode)
        d->dirty = true;
    return result;
}

bool ZipArchive::Open(const FolderItem &file, bool writable)
{
    return Open(file, writable, EncodedAsUnicode(), false, true);
}

// The order matters: the directory is written while the stream is open, the stream is closed, and
// only then is the working copy put in place. Closing an archive that is not open succeeds.
bool ZipArchive::Close()
{
    if (!d || !d->zipStream)
        return true;
    // A read-only archive is never written, whatever changed in memory.
    // A failed write is never covered by a directory: a working copy is dropped, and a sequential
    // output, which cannot be mended, gets no end that would make it look whole.
    const bool written =
        !writeMode || (writeFailed && (!workingPath.isEmpty() || writeSequentially) ? false : z_writeDirectory());
    if (!written && writeFailed)
        errmsg = writeSequentially ? z_sequentialFailure()
                                   : u"A write into the archive failed, so the archive file was left as it was"_s;
    d->zipStream->Close();
    d->zipStream.reset();
    // This reads `writeMode` and `writeFailed`, so the resets must stay below it.
    const bool replaced = finishWorkingCopy(written);
    d->entries_1.resize(1);
    d->verifiedFolders.clear();
    d->extractedLinks.clear();
    d->linkTargetPaths.clear();
    entriesRead = justCreated = marked = writeMode = writeSequentially = false;
    writeFailed = false;
    d->dirty = false;
    return replaced;
}

bool ZipArchive::Flush()
{
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    if (writeSequentially && writeFailed) {
        errmsg = z_sequentialFailure();
        return false;
    }
    requireDirectory();
    // The working copy is not renamed over the target here; that is left to Close.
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
    // While it is edited, the archive is its working copy.
    if (!workingPath.isEmpty() && d->zipStream)
        return d->zipStream->Length();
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
    // One past the last entry is allowed, so that a search can go on from the last hit plus 1:
    // with 5 entries and a hit at 5, the next call with 6 gives 0.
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
    // A name is valid when cleaning changes nothing but the case of its letters.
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
    // Each name brought a slash before it, so "a" and "b" gave "/a/b"; the first slash is cut off.
    // An empty list stays empty.
    return result.mid(1);
}

QString ZipArchive::RawPath(const FolderItem &folder, const FolderItem &item) const
{
    if (!folder.IsFolder())
        return {};
    QStringList names;
    FolderItem current = item;
    // Climbs from the item to the folder, collecting names: for /x and /x/a/b it takes b, then a,
    // and gives a/b. An item that is not below the folder runs out of parents and gives an empty
    // path, as does the folder itself.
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

std::shared_ptr<ZipFolderItem> ZipArchive::Tree(bool rebuild)
{
    requireDirectory();
    // An existing tree is returned as it stands; pass `rebuild` to have it made from the entries
    // as they are now.
    if (!d->tree || rebuild)
        d->tree = ZipFolderItemBase::MakeRoot(*d, m_self);
    return d->tree;
}

bool ZipArchive::UsesAppleDittoFormat() const
{
    return d->dittoFormat;
}
