#include "mainwindow/ReapplyBatch.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "mainwindow/PageApplier.h"
#include "mainwindow/PageLoader.h"
#include "site/HTMLFileParser.h"
#include "site/SiteFinder.h"
#include "sitedb/iwebDb.h"

#include <future>
#include <system_error>

using namespace Qt::StringLiterals;

// A page as the reader thread leaves it: loaded, its own values taken, references converted.
struct ReapplyBatch::ReadPage
{
    HTMLFileParser parser;
    PageLoader::OwnValues own;
};

ReapplyBatch::ReapplyBatch(iwebDb &db, const FolderItem &siteFolder, qint64 siteId, const QString &htmlExtensions)
    : m_db(db)
    , m_siteFolder(siteFolder)
    , m_siteId(siteId)
    , m_htmlExtensions(htmlExtensions)
{
}

bool ReapplyBatch::Prepare()
{
    m_rows.clear();
    m_position = 0;
    m_cancelled = false;
    m_applied = m_excluded = 0;
    m_failures.clear();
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

bool ReapplyBatch::Tick()
{
    m_lastName.clear();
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

    // A reader thread does all that needs no store while the page before is applied and written,
    // which leaves the processor idle through the flush to disk otherwise: it reads each page,
    // takes its own values and, for a site that converts references, converts them. That goes
    // first in an apply too, and it gives the same bytes done on its own.
    std::vector<ReadPage> read(pages.size());
    std::vector<std::promise<bool>> reads(pages.size());
    std::vector<std::future<bool>> readResults;
    for (size_t i = 0; i < pages.size(); ++i) {
        read[i].parser.syncOnSave = m_syncOnSave;
        readResults.push_back(reads[i].get_future());
    }
    const bool convert = m_site.convertHTML;
    const auto readPage = [&pages, &read, &reads, convert](size_t i) {
        try {
            const bool loaded = read[i].parser.LoadFile(pages[i]->file);
            if (loaded) {
                read[i].own = PageLoader::ReadOwn(read[i].parser);
                if (convert)
                    read[i].parser.ReplaceHTMLEntityBracketsWithBrackets();
            }
            reads[i].set_value(loaded);
        } catch (...) {
            reads[i].set_exception(std::current_exception());
        }
    };
    const auto readRest = [&pages, &readPage] {
        for (size_t i = 1; i < pages.size(); ++i)
            readPage(i);
    };
    // Waits for the reader when it goes, before what it fills does.
    std::future<void> reader;
    try {
        reader = std::async(std::launch::async, readRest);
    } catch (const std::system_error &) {
        readRest(); // no thread to be had: read them here
    }
    // The first page is read here, rather than waited for.
    readPage(0);
    for (size_t i = 0; i < pages.size(); ++i) {
        m_lastName = pages[i]->name;
        applyRow(*pages[i], read[i], readResults[i]);
    }
    return Finished();
}

void ReapplyBatch::applyRow(const Row &row, ReadPage &read, std::future<bool> &loaded)
{
    try {
        // The page's load and its apply are one step of the store.
        cDB::Transaction transaction(m_db);
        if (!loaded.get()) {
            m_failures.append({ row.name, kPageUnreadable() });
            return;
        }
        // The page is read and parsed once: its values come from the same parse the apply edits.
        const EditorValues page = PageLoader::ReadPage(m_db, read.own, row.pageId);
        const PageRecord record { row.file, row.pageId, m_siteId, m_siteFolder };
        const PageApplier::ApplyResult result =
            PageApplier::ApplyChanges(m_db, record, m_siteConverted, page, read.parser, PageApplier::SiteStep::Skip);
        switch (result.status) {
        case PageApplier::ApplyResult::Saved:
            ++m_applied;
            break;
        case PageApplier::ApplyResult::Excluded:
            ++m_excluded;
            break;
        case PageApplier::ApplyResult::SaveFailed:
        case PageApplier::ApplyResult::PageMissing:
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
    if (m_excluded > 0)
        lines.append(Text::ReplacePlaceholders(kPagesExcluded(), { QString::number(m_excluded) }));
    if (!m_failures.isEmpty()) {
        lines.append(kPagesFailed());
        for (const Failure &failure : m_failures)
            lines.append(failure.name + u": "_s + failure.reason);
    }
    return lines.join(u"\n"_s);
}
