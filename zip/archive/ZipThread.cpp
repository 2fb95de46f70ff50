/*
 * Packs or unpacks an archive on a worker thread and reports to a messenger from the thread this
 * object lives in. Decompress or Compress stores the task, announces it and starts the worker
 * together with a timer. The worker leaves its outcome, error text and progress in fields guarded
 * by m_lock, and CheckStatus picks them up at each tick and when the thread finishes. The check
 * that sees the end schedules deletion, and the destructor sends the final result. The object must
 * therefore be on the heap, in a thread with a running event loop.
 */
#include "zip/archive/ZipThread.h"

#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/messenger.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipEntry.h"

#include <QFile>
#include <QTimer>

#include <chrono>
#include <utility>

#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds between two looks at the worker's state.
constexpr int kStatusInterval = 300;
constexpr qint64 kRecordInterval = 10000; // microseconds

// The time of the last progress record, shared by all workers.
QMutex g_updateLock;
qint64 g_lastUpdate = 0;

qint64 microseconds()
{
    using namespace std::chrono;
    // The steady clock never goes back, so a change of the system time cannot hold up the progress
    // records.
    return duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ZipThread::ZipThread() = default;

ZipThread::~ZipThread()
{
    EventGuard::Run([this] {
        // The order matters: the worker must have stopped using the archive before it is closed,
        // and the archive is closed before the receiver hears the result.
        wait();
        closeProgressWindow();
        sendResult();
    });
}

void ZipThread::Decompress(std::unique_ptr<ZipArchive> archive, const FolderItem &destination, bool decode,
                           messenger *receiver)
{
    isError = false;
    zar = std::move(archive);
    dest = destination;
    decodeMacBinary = decode;
    m = receiver;
    doCompress = false;
    openProgressWindow(zar.get());
    if (!m)
        throw NilObjectException(u"ZipThread.Decompress"_s);
    m_messengerObject = dynamic_cast<QObject *>(m);
    // Lets send() tell a messenger that was a QObject and is gone from one that never was a
    // QObject, for which the pointer is null from the start.
    m_messengerIsObject = m_messengerObject != nullptr;
    send(u"Decompression_Started"_s, QString());
    startWorker();
}

void ZipThread::Compress(std::unique_ptr<ZipArchive> archive, const std::vector<FolderItem> &toPack, int mode,
                         int aliases, bool invisibles, messenger *receiver)
{
    isError = false;
    zar = std::move(archive);
    items = toPack;
    mb_mode = mode;
    aliasHandling = aliases;
    includeInvisibles = invisibles;
    m = receiver;
    doCompress = true;
    // When packing, `dest` is the Zip file itself, and it is what the final result carries.
    dest = zar->GetZippedFileDestion();
    openProgressWindow(zar.get());
    if (!m)
        throw NilObjectException(u"ZipThread.Compress"_s);
    m_messengerObject = dynamic_cast<QObject *>(m);
    m_messengerIsObject = m_messengerObject != nullptr;
    send(u"Compression_Started"_s, QString());
    startWorker();
}

void ZipThread::startWorker()
{
    m_Timer = new QTimer(this);
    m_Timer->setInterval(kStatusInterval);
    // With `this` as context the check runs in this object's thread, not in the worker.
    connect(m_Timer, &QTimer::timeout, this, [this] { EventGuard::Run([this] { CheckStatus(); }); });
    m_Timer->start();
    // The end is taken at once rather than at the next tick, so a short task is not stretched to it.
    connect(this, &QThread::finished, this, [this] { EventGuard::Run([this] { CheckStatus(); }); });
    // Started last, so that even a task that ends at once finds the finished connection in place.
    start();
}

void ZipThread::run()
{
    try {
        {
            QMutexLocker lock(&m_lock);
            ErrorMsg.clear();
        }
        if (doCompress)
            compressTask();
        else
            decompressTask();
        QMutexLocker lock(&m_lock);
        // Means only that the task returned without an exception. A task that gave up through
        // showError gets here too, with isError set.
        isDone = true;
    } catch (...) {
        QMutexLocker lock(&m_lock);
        isError = true;
    }
    QMutexLocker lock(&m_lock);
    // Set last and on both paths, because CheckStatus takes the task as ended on this flag alone.
    m_taskEnded = true;
}

void ZipThread::decompressTask()
{
    const int count = zar->EntryCount();
    qint64 sum = 0;
    for (int i = 1; i <= count; ++i)
        sum += zar->Entry(i)->CompressedSize();
    // Counted in compressed bytes, the unit in which ZipProgress reports.
    setTotal(sum);

    // Every name and link target is checked, in the order of the passes below, before anything is
    // written: an archive refused part way would leave half a tree.
    ZipExtractionPlan plan;
    for (const bool folders : { false, true }) {
        // With 3 entries the files are looked at in the order 1, 2, 3 and then the folders in the
        // order 3, 2, 1.
        for (int n = 1; n <= count; ++n) {
            const std::shared_ptr<ZipEntry> entry = zar->Entry(folders ? count + 1 - n : n);
            if (entry->IsDirectory() == folders && !entry->CheckExtraction(dest, plan)) {
                showError(u"Extraction of \""_s + entry->RawPath() + u"\" failed: "_s + entry->ErrorMessage());
                return;
            }
        }
    }

    // What the files still to be written need, to tell a full disk from other failures.
    qint64 left = 0;
    for (int i = 1; i <= count; ++i)
        left += zar->Entry(i)->IsDirectory() ? 0 : qint64(zar->Entry(i)->Size());
    const auto failed = [this, &left](const std::shared_ptr<ZipEntry> &entry) {
        showError(u"Extraction of \""_s + entry->RawPath() + u"\" failed: "_s + entry->ErrorMessage());
        // `left` shrinks only after a file succeeds, so it still includes the one that failed. For
        // folders it has reached 0, and only a lack of free inodes can count as a full disk.
        if (!roomFor(left)) {
            QMutexLocker lock(&m_lock);
            m_lackedSpace = true;
        }
    };
    for (int i = 1; i <= count; ++i) {
        const std::shared_ptr<ZipEntry> entry = zar->Entry(i);
        if (entry->IsDirectory())
            continue;
        const FolderItem destination = entry->MakeDestination(dest, false);
        if (!entry->Extract(destination, decodeMacBinary, true, false, false)) {
            failed(entry);
            return;
        }
        left -= qint64(entry->Size());
    }
    // Going backwards handles a subfolder before its parent wherever the parent is listed first.
    for (int i = count; i >= 1; --i) {
        const std::shared_ptr<ZipEntry> entry = zar->Entry(i);
        if (!entry->IsDirectory())
            continue;
        const FolderItem destination = entry->MakeDestination(dest, false);
        // Unlike a failed file, a failed folder does not end the task; a later failure replaces
        // its message.
        if (!entry->Extract(destination))
            failed(entry);
    }
    // An archive without entries has no entry 1: that raises, and the task ends as a failure.
    rootfileName = zar->Entry(1)->Name();
    if (!zar->Close())
        showError(zar->ErrorMessage());
}

bool ZipThread::roomFor(qint64 bytes) const
{
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(dest.Path()).constData(), &fs) != 0)
        return true; // nothing known: not said to be full
    // Some file systems have no fixed number of inodes and report 0 for the total, which must not
    // be taken as full.
    const bool noFileLeft = fs.f_files > 0 && fs.f_favail == 0;
    return !noFileLeft && qint64(fs.f_bavail) * qint64(fs.f_frsize) >= bytes;
}

bool ZipThread::LackedSpace() const
{
    QMutexLocker lock(&m_lock);
    return m_lackedSpace;
}

void ZipThread::compressTask()
{
    const auto handling = ZipArchive::MacAliasHandling(aliasHandling);
    qint64 total = 0;
    for (const FolderItem &item : items) {
        total += zar->CalcItemSize(item, mb_mode);
        if (UnixFolderItem(item).IsRealFolder())
            total += zar->CalcFolderSize(item, mb_mode, handling, includeInvisibles);
    }
    bool failed = false;
    // The limit is 2147483648 bytes; a total one byte smaller still passes.
    if (total >= (qint64(1) << 31)) {
        showError(u"data exceeds archive limit of 2GB"_s);
        failed = true;
    } else {
        setTotal(total);
        for (const FolderItem &item : items) {
            // An EPUB's "mimetype" must be stored uncompressed.
            const bool compress = item.Name().compare(u"mimetype", Qt::CaseInsensitive) != 0;
            const int index = zar->AddItemToRoot(item, mb_mode, compress);
            // Entries are numbered from 1, so a smaller index means that the item was not added.
            if (index < 1) {
                showError(zar->ErrorMessage());
                failed = true;
                break;
            }
            if (UnixFolderItem(item).IsRealFolder() &&
                !zar->AddFolderContents(item, zar->Entry(index)->RawPath(), mb_mode, handling, includeInvisibles)) {
                showError(zar->ErrorMessage());
                failed = true;
                break;
            }
        }
    }
    // The archive is closed after a failure too, but an error from closing must not replace the
    // earlier message.
    if (!zar->Close() && !failed)
        showError(zar->ErrorMessage());
}

void ZipThread::showError(const QString &message)
{
    QMutexLocker lock(&m_lock);
    isError = true;
    ErrorMsg = message;
}

void ZipThread::ZipFileError(const FolderItem &, int code, const QString &message, bool &)
{
    // `abort` is left alone, so this report does not ask the operation to stop. If the operation
    // then returns a failure, compressTask overwrites the text.
    QMutexLocker lock(&m_lock);
    isError = true;
    ErrorMsg = u"An error ("_s + QString::number(code) + u") occurred while backing up your website. "_s + message;
}

void ZipThread::ZipFileStarting(const FolderItem &, bool &)
{
}

void ZipThread::ZipProgress(ZipEntry *entry, qint64 total, qint64 done, bool &)
{
    const qint64 now = microseconds();
    bool makeRecord = false;
    {
        // A worker's first progress is always recorded, however soon after another worker's.
        QMutexLocker lock(&g_updateLock);
        // Reports within 10 ms of the last record are dropped, even an entry's final one, so the
        // last record may stay below the total.
        if (now - g_lastUpdate > kRecordInterval || !m_recorded) {
            g_lastUpdate = now;
            makeRecord = true;
            m_recorded = true;
        }
    }
    if (makeRecord) {
        auto record = std::make_shared<QVariantMap>();
        record->insert(u"name"_s, entry ? entry->RawPath() : QString());
        record->insert(u"mTotalBytes"_s, mTotalBytes);
        record->insert(u"mTotalFinished"_s, mTotalFinished + done);
        QMutexLocker lock(&m_lock);
        // A new map replaces the old one instead of changing it, so CheckStatus can read its copy
        // of the pointer without the lock.
        data = std::move(record);
    }
    // A finished entry moves into the base: after one of 100 bytes, a second entry at 20 is
    // reported as 120.
    if (done == total)
        mTotalFinished += total;
}

void ZipThread::CheckStatus()
{
    bool ended, done, error;
    QString message;
    std::shared_ptr<const QVariantMap> record;
    {
        // The state is copied and the lock released before anything is sent, since a receiver that
        // calls LackedSpace would otherwise wait for the same lock forever.
        QMutexLocker lock(&m_lock);
        ended = m_taskEnded;
        done = isDone;
        error = isError;
        message = ErrorMsg;
        record = data;
    }
    if (ended) {
        // Both the timer and the finished signal can see the end; only the first check acts on it.
        if (std::exchange(m_endHandled, true))
            return;
        m_Timer->stop();
        wait(); // the body has returned: the archive is ours again
        if (done)
            closeProgressWindow();
        if (error)
            send(u"ZipThread_Error"_s, message);
    }
    // The record is not cleared, so the same one is sent again at each tick until a newer one
    // arrives.
    if (record && m)
        send(u"ZipThread_Progress"_s, *record);
    if (ended)
        deleteLater();
}

void ZipThread::closeProgressWindow()
{
    if (!zar)
        return;
    zar->Close();
    zar.reset();
}

void ZipThread::sendResult()
{
    // A receiver acts on the result (installs, or offers the download by hand), so a run has exactly
    // one: a failure anywhere, even after the task went on to its end, makes it "Error".
    if (m_resultSent)
        return;
    m_resultSent = true;
    bool failed;
    {
        QMutexLocker lock(&m_lock);
        failed = isError;
    }
    // The name is set only near the end of unpacking; when packing, or after an earlier stop, the
    // result refers to `dest` itself.
    const FolderItem item = rootfileName.isEmpty() ? dest : dest.Child(rootfileName);
    if (failed)
        send(u"Error"_s, QVariant::fromValue(item));
    else if (doCompress)
        send(u"ZipThread_Finished"_s, QVariant::fromValue(dest));
    else
        send(u"Uncompressed"_s, QVariant::fromValue(item));
}

void ZipThread::openProgressWindow(ZipArchive *archive)
{
    if (archive)
        archive->SetProgressMonitor(this);
}

void ZipThread::send(const QString &name, const QVariant &value)
{
    // A messenger that is a QObject and has gone away gets nothing more.
    if (!m || (m_messengerIsObject && !m_messengerObject))
        return;
    m->SendMessage(name, value);
}

void ZipThread::setTotal(qint64 total)
{
    mTotalBytes = total;
    mTotalFinished = 0;
}
