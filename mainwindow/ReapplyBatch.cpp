#include "mainwindow/ReapplyBatch.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "mainwindow/PageApplier.h"
#include "mainwindow/PageLoader.h"
#include "mainwindow/mLocalization.h"
#include "site/HTMLFileParser.h"
#include "site/SiteFinder.h"
#include "sitedb/iwebDb.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

// Lets the reader of a tick's pages edit them once their stored values have been read ahead.
class StoredGate
{
public:
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_one();
    }
    bool IsOpen()
    {
        const std::lock_guard lock(m_mutex);
        return m_open;
    }
    // Lets the reader finish however the writer leaves.
    struct Opener
    {
        StoredGate &gate;
        ~Opener() { gate.Open(); }
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// One thread for the whole run: starting a thread for every tick delayed the tick's first flush
// to disk by a quarter of a millisecond.
ReapplyBatch::Reader::Reader()
    : m_thread([this] { run(); })
{
}

ReapplyBatch::Reader::~Reader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

std::future<void> ReapplyBatch::Reader::Read(std::function<void()> work)
{
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    {
        const std::lock_guard lock(m_mutex);
        m_work = std::move(task);
    }
    m_changed.notify_one();
    return done;
}

void ReapplyBatch::Reader::run()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_work.valid(); });
            if (!m_work.valid())
                return;
            task = std::move(m_work);
        }
        task(); // the work's own exceptions go to its future
    }
}

// A page as the reader thread leaves it: loaded, its own values taken, references converted and,
// when its stored values were read ahead, edited and made ready to save.
struct ReapplyBatch::ReadPage
{
    HTMLFileParser parser;
    PageLoader::OwnValues own;
    iwebDb::PageSnapshot stored;
    std::optional<EditorValues> values; // what the edit of `parser` took from `stored`
    PageValues written; // when edited: what the edit wrote
    HTMLFileParser unedited; // when edited: the page as it was before
    bool loaded = false;
    // Edited by the writer (the first page, or one made again from the store): the writer's
    // scratch text may share this page's text, so the writer lets it go.
    bool editedByWriter = false;
    std::exception_ptr error;
};

ReapplyBatch::ReapplyBatch(iwebDb &db, const FolderItem &siteFolder, qint64 siteId, const QString &htmlExtensions)
    : m_db(db)
    , m_siteFolder(siteFolder)
    , m_siteId(siteId)
    , m_htmlExtensions(htmlExtensions)
{
}

ReapplyBatch::~ReapplyBatch() = default;

bool ReapplyBatch::Prepare()
{
    m_rows.clear();
    m_position = 0;
    m_cancelled = false;
    m_folderGone = false;
    m_applied = m_upToDate = m_excluded = m_withoutCodePlace = 0;
    m_failures.clear();
    m_leftOut.clear();
    m_siteStored = false;
    if (m_siteFolder.IsNil() || !m_siteFolder.IsFolder())
        return false;
    m_site = PageLoader::LoadSite(m_db, m_siteId);
    m_siteConverted = m_site;
    m_siteConverted.convertHTML = false; // done as each page is read
    listFolder(m_siteFolder, QString());
    return true;
}

void ReapplyBatch::listFolder(const FolderItem &folder, const QString &prefix)
{
    // Each folder is followed by its own rows, as in the fully expanded site list.
    for (const SiteFinder::FolderEntry &entry :
         SiteFinder::ListFolder(folder, m_siteFolder, m_siteId, m_htmlExtensions, m_db)) {
        Row row;
        row.name = prefix + entry.displayName;
        row.file = entry.record.GetFile();
        row.pageId = entry.record.WebpageId();
        row.folder = entry.record.GetType() == cListItem::kFolder;
        m_rows.push_back(row);
        if (row.folder && !row.file.IsNil())
            listFolder(row.file, row.name + u"/"_s);
    }
}

bool ReapplyBatch::siteFolderGone()
{
    if (!m_folderGone && !m_siteFolder.IsFolder())
        m_folderGone = true;
    return m_folderGone;
}

bool ReapplyBatch::Tick()
{
    m_lastName.clear();
    // Moved away or removed: every page after would be missing too.
    if (!Finished() && siteFolderGone())
        return true;
    if (!m_siteStored && !Finished()) {
        // Every page of the run carries the same site values: store them once.
        m_siteStored = true;
        cDB::Transaction transaction(m_db);
        PageApplier::StoreSiteValues(m_db, m_siteId, m_site);
    }
    std::vector<const Row *> pages;
    for (int pass = 0; pass < kRowsPerTick && !Finished(); ++pass) {
        const Row &row = m_rows[size_t(m_position++)];
        if (!row.folder)
            pages.push_back(&row);
    }
    if (pages.empty())
        return Finished();

    // A reader thread does all that needs no store while the writer saves pages, which leaves the
    // processor idle through the flush to disk otherwise. It reads each page, takes its own
    // values and, for a site that converts references, converts them: that goes first in an apply
    // too, and gives the same bytes done on its own. With the page's stored values read ahead here,
    // it works out the editor's values, makes the apply's edit and writes the page's new bytes to
    // the save's temporary file. Each page's step then checks that the store has not changed since
    // and only flushes that file and renames it over the page, or does that work itself.
    // Each page goes as a whole once its writer is done with it (see `applied`).
    std::vector<std::optional<ReadPage>> read(pages.size());
    std::vector<std::promise<bool>> reads(pages.size());
    std::vector<std::future<bool>> readResults;
    // A page that a rule leaves alone is not made ready ahead: that would write a temporary file
    // for nothing. The rules are the main thread's to read.
    std::vector<char> leftAlone(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        read[i].emplace().parser.syncOnSave = m_syncOnSave;
        readResults.push_back(reads[i].get_future());
        leftAlone[i] = PageApplier::DontOptimizeFile(pages[i]->file);
    }
    // The reader goes through the tick's pages without waiting for the writer: waking a sleeping
    // thread costs the thread that wakes it tens of microseconds on a virtual machine, and paid for
    // every page it cost the writer more than the reader's work took from it.
    StoredGate stored;
    const bool convert = m_site.convertHTML;
    const auto loadPage = [&pages, &read, convert](size_t i) {
        ReadPage &page = *read[i];
        try {
            page.loaded = page.parser.LoadFile(pages[i]->file);
            if (page.loaded) {
                page.own = PageLoader::ReadOwn(page.parser);
                if (convert)
                    page.parser.ReplaceHTMLEntityBracketsWithBrackets();
            }
        } catch (...) {
            page.error = std::current_exception();
        }
    };
    const auto finishPage = [&read, &reads, &stored, &leftAlone, this](size_t i) {
        ReadPage &page = *read[i];
        try {
            if (!page.error && page.loaded && !leftAlone[i]) {
                stored.Wait();
                if (page.stored.Usable())
                    editAhead(page);
            }
        } catch (...) {
            page.error = std::current_exception();
        }
        if (page.error)
            reads[i].set_exception(page.error);
        else
            reads[i].set_value(page.loaded);
    };
    // Pages the writer is done with; the reader lets those it edited go once it has read every
    // page, rather than leave that to the writer at the end of the tick (their memory is mostly the
    // reader's).
    std::atomic<size_t> applied = 0;
    // The first page is loaded by whichever thread gets to it first: the reader, while the stored
    // rows are read, or the writer when the reader is slow to wake. The writer makes its edit.
    enum FirstPage { Unclaimed, Loading, Loaded };
    std::atomic<int> first = Unclaimed;
    const auto claimFirst = [&first] {
        int unclaimed = Unclaimed;
        return first.compare_exchange_strong(unclaimed, Loading, std::memory_order_acq_rel);
    };
    const auto readRest = [&pages, &read, &stored, &applied, &first, &claimFirst, &loadPage, &finishPage] {
        if (claimFirst()) {
            loadPage(0);
            first.store(Loaded, std::memory_order_release);
        }
        size_t next = 1; // the next page to load
        for (size_t i = 1; i < pages.size(); ++i) {
            if (next == i)
                loadPage(next++);
            // Rather than wait for the stored rows, the pages after are loaded meanwhile.
            while (next < pages.size() && !stored.IsOpen())
                loadPage(next++);
            finishPage(i);
        }
        for (size_t i = 0; i < applied.load(std::memory_order_acquire); ++i) {
            if (!read[i]->editedByWriter)
                read[i].reset();
        }
    };
    // The reader is woken first, since that takes a while, and loads pages while the stored rows
    // are read here.
    std::future<void> reader;
    try {
        if (!m_reader)
            m_reader = std::make_unique<Reader>();
        reader = m_reader->Read(readRest);
    } catch (const std::system_error &) {
        // no thread to be had: the pages are read here
    }
    // Waits for the reader when it goes, before what it fills does.
    const struct Joiner
    {
        std::future<void> &reader;
        ~Joiner()
        {
            if (reader.valid())
                reader.wait();
        }
    } joiner { reader };
    const StoredGate::Opener opener { stored };

    // The stored rows of the tick's pages, in one read.
    std::vector<qint64> ids;
    for (const Row *page : pages)
        ids.push_back(page->pageId);
    {
        std::vector<iwebDb::PageSnapshot> snapshots = m_db.ReadAhead(ids);
        for (size_t i = 0; i < pages.size() && i < snapshots.size(); ++i)
            read[i]->stored = std::move(snapshots[i]);
    }
    stored.Open();
    read[0]->editedByWriter = true;
    if (claimFirst()) {
        loadPage(0);
    } else {
        // The reader is loading it: a moment, not worth a sleep and a wake-up.
        while (first.load(std::memory_order_acquire) != Loaded)
            std::this_thread::yield();
    }
    finishPage(0);
    if (!reader.valid())
        readRest();
    for (size_t i = 0; i < pages.size(); ++i) {
        m_lastName = pages[i]->name;
        applyRow(*pages[i], *read[i], readResults[i]);
        applied.store(i + 1, std::memory_order_release);
        if (onPageDone)
            onPageDone();
        // A page that could not be read may be the first sign that the whole site folder went.
        if (m_folderGone)
            break;
    }
    return Finished();
}

void ReapplyBatch::editAhead(ReadPage &page) const
{
    page.values = PageLoader::ReadPage(page.stored, page.own);
    QStringList storedTags;
    QStringList storedContents;
    page.stored.CustomTags(storedTags, storedContents);
    page.unedited = page.parser;
    page.written = PageApplier::EditPage(page.parser, m_siteConverted, *page.values, storedTags);
    page.parser.StageSave();
}

namespace {

bool sameCustomTags(const iwebDb::PageSnapshot &a, const iwebDb::PageSnapshot &b)
{
    QStringList names, contents, namesB, contentsB;
    a.CustomTags(names, contents);
    b.CustomTags(namesB, contentsB);
    return names == namesB && contents == contentsB;
}

} // namespace

void ReapplyBatch::applyRow(const Row &row, ReadPage &read, std::future<bool> &loaded)
{
    try {
        // The page's load and its apply are one step of the store.
        std::optional<cDB::Transaction> transaction(std::in_place, m_db);
        if (!loaded.get()) {
            if (siteFolderGone())
                return;
            const QString why = PageApplier::WhyNotRead(read.parser);
            m_failures.append({ row.name, why.isEmpty() ? kPageUnreadable() : why });
            return;
        }
        bool resumed = read.values && m_db.Resume(read.stored);
        if (read.values && !resumed) {
            // The pages before this one wrote their own rows since the read ahead, which the store
            // cannot tell from another writer's change: read this page's rows again, and keep what
            // was made from them when they are as they were.
            transaction.reset();
            std::vector<iwebDb::PageSnapshot> again = m_db.ReadAhead({ row.pageId });
            transaction.emplace(m_db);
            resumed = !again.empty() && again.front().Usable() &&
                PageLoader::ReadPage(again.front(), read.own) == *read.values &&
                sameCustomTags(again.front(), read.stored) && m_db.Resume(again.front());
        }
        const PageRecord record { row.file, row.pageId, m_siteId, m_siteFolder };
        PageApplier::ApplyResult result;
        if (resumed) {
            // The store holds what the edit was made from: this step would have read the same.
            result = PageApplier::ApplyEdited(m_db, record, m_siteConverted, *read.values, read.parser, read.written);
        } else {
            if (read.values)
                read.parser = std::move(read.unedited);
            read.editedByWriter = true;
            // The page is read and parsed once: its values come from the same parse the apply edits.
            const EditorValues page = PageLoader::ReadPage(m_db, read.own, row.pageId);
            result = PageApplier::ApplyChanges(m_db, record, m_siteConverted, page, read.parser,
                                               PageApplier::SiteStep::Skip);
        }
        switch (result.status) {
        case PageApplier::ApplyResult::Saved:
            // Only a page written counts as updated: a re-publish the run did not catch shows.
            // One not written holds all that has a place in it, unless none of the code has one.
            if (result.written)
                ++m_applied;
            else if (result.noPlaceForCode)
                ++m_withoutCodePlace;
            else
                ++m_upToDate;
            if (!result.leftOut.isEmpty())
                m_leftOut.append({ row.name, result.leftOut });
            break;
        case PageApplier::ApplyResult::Excluded:
            ++m_excluded;
            break;
        case PageApplier::ApplyResult::PageMissing:
        case PageApplier::ApplyResult::SaveFailed:
            // Read before the site folder went, and not saved because it went: the run says so.
            if (siteFolderGone())
                break;
            [[fallthrough]];
        case PageApplier::ApplyResult::InvalidTagName:
            m_failures.append({ row.name, result.error });
            break;
        case PageApplier::ApplyResult::NotAPage:
            m_failures.append({ row.name, kPageUnreadable() });
            break;
        }
    } catch (const RuntimeException &error) {
        // One page must not stop the others; the trail goes to the log.
        RuntimeExceptionPlus::DebugLog(u"Re-apply of "_s + row.name + u": "_s + error.Message() + error.Trail());
        m_failures.append({ row.name, error.Message() });
    } catch (const std::exception &error) {
        m_failures.append({ row.name, QString::fromLocal8Bit(error.what()) });
    }
}

QString ReapplyBatch::Summary() const
{
    QStringList lines;
    lines.append(Text::ReplacePlaceholders(kPagesApplied(), { QString::number(m_applied) }));
    if (m_upToDate > 0)
        lines.append(Text::ReplacePlaceholders(kPagesUpToDate(), { QString::number(m_upToDate) }));
    if (m_excluded > 0)
        lines.append(Text::ReplacePlaceholders(kPagesExcluded(), { QString::number(m_excluded) }));
    if (m_withoutCodePlace > 0)
        lines.append(Text::ReplacePlaceholders(kPagesWithoutAnyCodePlace(), { QString::number(m_withoutCodePlace) }));
    if (!m_failures.isEmpty()) {
        lines.append(kPagesFailed());
        for (const Failure &failure : m_failures)
            lines.append(failure.name + u": "_s + failure.reason);
    }
    if (!m_leftOut.isEmpty()) {
        lines.append(kPagesWithoutCodePlace());
        for (const Failure &page : m_leftOut)
            lines.append(page.name + u": "_s + page.reason);
    }
    return lines.join(u"\n"_s);
}

QString ReapplyBatch::Headline() const
{
    if (m_applied > 0)
        return mLocalization::kChangesHaveBeenAppliedToSite();
    // Nothing written: the site was not updated, whether it held the changes already or no page
    // could take them.
    if (m_upToDate > 0)
        return kSiteAlreadyUpToDate();
    if (m_excluded > 0 || m_withoutCodePlace > 0)
        return kNoPageTookTheChanges();
    return mLocalization::kChangesHaveBeenAppliedToSite();
}
