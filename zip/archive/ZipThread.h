#pragma once

#include "framework/FolderItem.h"
#include "zip/archive/ZipProgressNotifier.h"

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVariantMap>

#include <memory>
#include <vector>

class QTimer;
class ZipArchive;
class messenger;

// Unpacks a whole archive into a folder on a thread of its own and reports through `messenger`,
// always on the main thread: "Decompression_Started" from Decompress; "ZipThread_Progress" from the
// 300 ms status timer, and "ZipThread_Error" with the failure's text once the task has ended; then,
// when the worker deletes itself, exactly one result: "Uncompressed" with the extracted top item,
// or "Error" with a file item when anything failed. Make it with new and let it go after
// Decompress: it owns and closes the archive and deletes itself when it is done.
class ZipThread : public QThread, public ZipProgressNotifier
{
    Q_OBJECT

public:
    ZipThread();
    ~ZipThread() override;

    // Call on the main thread with an opened archive; returns at once. `m` must be set.
    void Decompress(std::unique_ptr<ZipArchive> archive, const FolderItem &dest, bool decodeMacBinary, messenger *m);
    // Packs `items` (files and folders, each at the archive's top) into an archive opened for
    // writing, then closes it: "Compression_Started" at once, progress and "ZipThread_Error" as
    // above, and one result: "ZipThread_Finished" with the archive's folder, or "Error".
    void Compress(std::unique_ptr<ZipArchive> archive, const std::vector<FolderItem> &items, int mb_mode,
                  int aliasHandling, bool includeInvisibles, messenger *m);

    void showError(const QString &message);
    void ZipFileError(const FolderItem &item, int code, const QString &message, bool &abort) override;
    void ZipFileStarting(const FolderItem &item, bool &abort) override;
    void ZipProgress(ZipEntry *entry, qint64 total, qint64 done, bool &abort) override;

    // The status timer's action (main thread).
    void CheckStatus();
    // Whether the unpacking failed because its folder's file system had no room for what was left
    // to write (no space, or no file left to make).
    bool LackedSpace() const;

protected:
    // The thread body (Event_Run).
    void run() override;

private:
    void closeProgressWindow();
    void compressTask();
    void decompressTask();
    void startWorker();
    void openProgressWindow(ZipArchive *archive);
    void send(const QString &name, const QVariant &value);
    void sendResult();
    void setTotal(qint64 total);
    bool roomFor(qint64 bytes) const;

    // Set once by Decompress, before the thread starts.
    bool decodeMacBinary = false;
    FolderItem dest;
    bool doCompress = false;
    std::vector<FolderItem> items;
    int mb_mode = 0;
    int aliasHandling = 0;
    bool includeInvisibles = false;
    std::unique_ptr<ZipArchive> zar;
    messenger *m = nullptr;
    QPointer<QObject> m_messengerObject;
    bool m_messengerIsObject = false;
    QTimer *m_Timer = nullptr;
    bool m_resultSent = false;
    // The status check that found the task ended has acted on it (the timer and the thread's end
    // can both ask).
    bool m_endHandled = false;

    // The worker's own, read by the main thread only after the thread has finished.
    qint64 mTotalBytes = 0;
    qint64 mTotalFinished = 0;
    bool m_recorded = false;
    QString rootfileName;

    // Shared between the worker and the status timer.
    mutable QMutex m_lock;
    bool isDone = false;
    bool isError = false;
    bool m_taskEnded = false;
    bool m_lackedSpace = false;
    QString ErrorMsg;
    std::shared_ptr<const QVariantMap> data;
};
