#pragma once

#include "framework/FolderItem.h"
#include "framework/Localized.h"
#include "mainwindow/SiteValues.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class iwebDb;

// Re-applies every stored value to every page of one site, a few rows at a time, so that the
// window can run it on a timer and stay responsive. Each page is loaded as the editor would load
// it (stored values winning) and written as Apply writes it; a page that fails is noted and the
// run goes on.
class ReapplyBatch
{
public:
    static PAGELARK_TEXT("WNDMain", kFolderGone, "Your website folder could no longer be found.");
    static PAGELARK_TEXT("WNDMain", kFolderGoneExpl, "Try deleting and re-adding your website folder in Pagelark.");
    static PAGELARK_TEXT("WNDMain", kNotEveryPageUpdated, "Not every page of your website could be updated.");
    static PAGELARK_TEXT("WNDMain", kNotEveryPageUpdatedExpl,
                         "The pages listed below are as they were; the others include your changes.");
    static PAGELARK_TEXT("WNDMain", kPagesApplied, "Pages updated: ^0.");
    static PAGELARK_TEXT("WNDMain", kPagesUpToDate, "Pages already up to date: ^0.");
    // The closing message of a run that found every page it could write already right.
    static PAGELARK_TEXT("WNDMain", kSiteAlreadyUpToDate,
                         "Your changes have been applied.\n\nThe selected website already included your changes: no "
                         "page needed to be written.");
    // The closing message of a run in which every page was kept out: by a rule, or for want of a
    // place for the site's code.
    static PAGELARK_TEXT("WNDMain", kNoPageTookTheChanges,
                         "Your changes have been stored.\n\nNo page of the selected website was written: a filter or "
                         "a missing place for the site's code kept each one out.");
    static PAGELARK_TEXT("WNDMain", kPagesExcluded, "Pages left alone by a filter: ^0.");
    static PAGELARK_TEXT("WNDMain", kPagesWithoutAnyCodePlace, "Pages with no place for any of the site's code: ^0.");
    static PAGELARK_TEXT("WNDMain", kPagesFailed, "These pages could not be updated:");
    static PAGELARK_TEXT("WNDMain", kPageUnreadable, "The page could not be read.");
    static PAGELARK_TEXT("WNDMain", kPagesWithoutCodePlace,
                         "These files have no place for the site's code, which was left out of them:");

    static constexpr int kRowsPerTick = 9;

    struct Row
    {
        QString name;
        FolderItem file;
        qint64 pageId = 0;
        bool folder = false;
    };
    struct Failure
    {
        QString name; // path relative to the site folder
        QString reason;
    };

    // The thread that reads the pages of every tick of a run, one piece of work at a time; open to
    // others so that plain reading and saving can be pipelined the same way.
    class Reader
    {
    public:
        Reader();
        ~Reader();
        Q_DISABLE_COPY(Reader)
        // Runs `work` on the thread; the future tells when it is done and gives its exceptions.
        std::future<void> Read(std::function<void()> work);

    private:
        void run();

        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::packaged_task<void()> m_work;
        bool m_stopping = false;
        std::thread m_thread; // last: started once the rest is made
    };

    ReapplyBatch(iwebDb &db, const FolderItem &siteFolder, qint64 siteId, const QString &htmlExtensions);
    ~ReapplyBatch();
    Q_DISABLE_COPY(ReapplyBatch)

    // Lists every folder and page of the site and reads the site's values. False when the site
    // folder is gone: the run must not start.
    bool Prepare();

    const std::vector<Row> &Rows() const { return m_rows; }
    int RowCount() const { return int(m_rows.size()); }
    int Position() const { return m_position; } // rows handled so far

    // Handles up to kRowsPerTick rows; true once every row is handled (or the run was cancelled,
    // or the site folder is gone).
    bool Tick();
    bool Finished() const { return m_cancelled || m_folderGone || m_position >= RowCount(); }
    // The site folder could no longer be found: the run stopped there (kFolderGone).
    bool FolderGone() const { return m_folderGone; }
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }
    // Flush every page to disk before it replaces the old one; only benchmarks turn it off.
    void SetSyncOnSave(bool sync) { m_syncOnSave = sync; }
    // Runs after each page of a tick, on the tick's thread, so that a test can act in mid-tick.
    std::function<void()> onPageDone;

    // The last page the latest tick handled; "" when it met only folders.
    const QString &LastName() const { return m_lastName; }

    // Pages written; pages not written that held what the run makes wherever it has a place in
    // them; pages not written that have a place for none of the site's code. With those a rule
    // leaves alone and those that failed they add up to the pages handled.
    int Applied() const { return m_applied; }
    int UpToDate() const { return m_upToDate; }
    int Excluded() const { return m_excluded; }
    int WithoutCodePlace() const { return m_withoutCodePlace; }
    const QList<Failure> &Failures() const { return m_failures; }
    // What the closing message adds: the counts, the pages that failed and every file left without
    // some of the site's code, whichever line counts it.
    QString Summary() const;
    // The first lines of the closing message of a run without failures, true to what it wrote.
    QString Headline() const;

private:
    void listFolder(const FolderItem &folder, const QString &prefix);
    struct ReadPage; // a page as the reader thread leaves it
    // On the reader thread, for a page whose stored values were read ahead.
    void editAhead(ReadPage &page) const;
    void applyRow(const Row &row, ReadPage &read, std::future<bool> &loaded);
    // Notes once that the site folder is gone; true then.
    bool siteFolderGone();

    iwebDb &m_db;
    FolderItem m_siteFolder;
    qint64 m_siteId;
    QString m_htmlExtensions;
    SiteValues m_site;
    SiteValues m_siteConverted; // the site's values for pages whose references the reader converted
    std::vector<Row> m_rows;
    int m_position = 0;
    bool m_cancelled = false;
    bool m_folderGone = false;
    bool m_siteStored = false;
    bool m_syncOnSave = true;
    QString m_lastName;
    int m_applied = 0;
    int m_upToDate = 0;
    int m_excluded = 0;
    int m_withoutCodePlace = 0;
    QList<Failure> m_failures;
    QList<Failure> m_leftOut; // files left without the site's code, which had no place there
    std::unique_ptr<Reader> m_reader;
};
