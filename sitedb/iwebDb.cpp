#include "sitedb/iwebDb.h"

#include "app/MGlobals.h"
#include "app/RuntimeExceptionPlus.h"
#include "sitedb/StringUtils.h"

#include <QHash>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// LastErrorCode of an operation refused for a page id that names no row (SQLite's "misuse").
constexpr int kRefused = 21;

QString stored(const QString &text)
{
    return StringUtils::StoredText(text);
}

const QString kPageTextsQuery = u"SELECT title, description, keywords FROM pages WHERE id = ?"_s;
const QString kImagesQuery = u"SELECT imagePath, alt FROM images WHERE pageId = ? ORDER BY id"_s;

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// The text as the file holds it once bound as UTF-8, for comparing with what was read.
QString asRead(const QString &text)
{
    // Only a lone surrogate changes on the way; a re-apply compares every value it stores.
    return text.isValidUtf16() ? text : QString::fromUtf8(text.toUtf8());
}

// What the getters read from a page's rows, the same whether the rows were read in the caller's
// group or ahead of it.
using Row = std::array<QVariant, 3>;
using Rows = std::vector<Row>;

// The `width` columns of the statement's row from `first` on.
Row rowOf(const StatementRow &read, int first, int width)
{
    Row row;
    for (int column = 0; column < width; ++column)
        row[size_t(column)] = read.Value(first + column);
    return row;
}

iwebDb::PageTexts textsOf(const Rows &rows)
{
    iwebDb::PageTexts texts;
    if (!rows.empty()) {
        texts.title = rows.front()[0].toString();
        texts.description = rows.front()[1].toString();
        texts.keywords = rows.front()[2].toString();
    }
    return texts;
}

// Meta tag rows the store did not write (a name or content of another type) are left to queries.
bool allText(const Rows &metaTags)
{
    return std::all_of(metaTags.begin(), metaTags.end(),
                       [](const Row &row) { return isText(row[1]) && isText(row[2]); });
}

QString metaTagOf(const Rows &metaTags, const QString &metaName)
{
    const QString name = asRead(stored(metaName));
    const auto row =
        std::find_if(metaTags.begin(), metaTags.end(), [&name](const Row &row) { return row[1].toString() == name; });
    return row == metaTags.end() ? QString() : (*row)[2].toString();
}

void customTagsOf(const Rows &metaTags, QStringList &names, QStringList &contents)
{
    for (const Row &row : metaTags) {
        QString name = row[1].toString();
        QString content = row[2].toString();
        if (name.startsWith(u'$') && !content.isEmpty()) {
            names.append(std::move(name));
            contents.append(std::move(content));
        }
    }
}

void imagesOf(const Rows &images, Dictionary<QString> &result)
{
    for (const Row &row : images)
        result.SetValue(row[0].toString(), row[1].toString());
}

Dictionary<QString> columns(std::initializer_list<std::pair<QString, QString>> list)
{
    Dictionary<QString> result;
    for (const auto &[name, type] : list)
        result.SetValue(name, type);
    return result;
}

} // namespace

void iwebDb::CreateTables()
{
    Event_CreateTables();
}

void iwebDb::VersionUpdated()
{
    Event_VersionUpdated();
}

void iwebDb::SetFileType()
{
    Event_SetFileType();
}

void iwebDb::DBOpened()
{
    // The column check is cheap and idempotent, so it runs at every open: an upgrade that failed
    // once is tried again rather than taken as done because the version was stamped.
    const int openResult = LastErrorCode;
    Event_VersionUpdated();
    ensureIndexes();
    CommitDB();
    LastErrorCode = openResult;
    cDB::DBOpened();
}

void iwebDb::Event_CreateTables()
{
    CreateTable(u"websites"_s,
                columns({ { u"id"_s, u"INTEGER PRIMARY KEY"_s },
                          { u"iwebId"_s, u"varchar"_s },
                          { u"name"_s, u"varchar"_s },
                          { u"convert_html"_s, u"integer"_s } }));
    CreateTable(u"pages"_s,
                columns({ { u"id"_s, u"INTEGER PRIMARY KEY"_s },
                          { u"websiteId"_s, u"integer"_s },
                          { u"pageName"_s, u"varchar"_s },
                          { u"title"_s, u"varchar"_s },
                          { u"description"_s, u"varchar"_s },
                          { u"keywords"_s, u"varchar"_s },
                          { u"analytics"_s, u"varchar"_s },
                          { u"footer"_s, u"varchar"_s } }));
    CreateTable(u"metatags"_s,
                columns({ { u"id"_s, u"INTEGER PRIMARY KEY"_s },
                          { u"pageid"_s, u"integer"_s },
                          { u"name"_s, u"varchar"_s },
                          { u"content"_s, u"varchar"_s } }));
    CreateTable(u"images"_s,
                columns({ { u"id"_s, u"INTEGER PRIMARY KEY"_s },
                          { u"pageId"_s, u"integer"_s },
                          { u"imagePath"_s, u"varchar"_s },
                          { u"alt"_s, u"varchar"_s } }));
    AddColumnToTable(u"websites"_s, u"analytics_code"_s, u"varchar"_s);
    AddColumnToTable(u"websites"_s, u"head_code"_s, u"varchar"_s);
}

void iwebDb::Event_VersionUpdated()
{
    static const std::pair<QString, QString> added[] = {
        { u"analytics_code"_s, u"varchar"_s },
        { u"convert_html"_s, u"integer"_s },
        { u"head_code"_s, u"varchar"_s },
        { u"favicon"_s, u"Binary"_s },
    };
    for (const auto &[column, type] : added) {
        if (HasColumnForTable(u"websites"_s, column))
            continue;
        AddColumnToTable(u"websites"_s, column, type);
        DisplayError();
    }
}

void iwebDb::Event_SetFileType()
{
    // Linux files have no type and creator codes; nothing reads them back.
}

void iwebDb::ensureIndexes()
{
    // Lookups by identity, by page name and by page must not scan every row of every site.
    static const std::pair<QString, QString> indexes[] = {
        { u"websites"_s, u"CREATE INDEX IF NOT EXISTS websites_iwebId ON websites (iwebId)"_s },
        { u"pages"_s, u"CREATE INDEX IF NOT EXISTS pages_site_name ON pages (websiteId, pageName)"_s },
        { u"metatags"_s, u"CREATE INDEX IF NOT EXISTS metatags_page_name ON metatags (pageid, name)"_s },
        { u"images"_s, u"CREATE INDEX IF NOT EXISTS images_page ON images (pageId)"_s },
    };
    for (const auto &[table, statement] : indexes) {
        if (HasTable(table))
            SQLExecute(statement);
    }
}

bool iwebDb::refusesPage(qint64 pageId, const char *operation)
{
    if (pageId >= 0) {
        // An Apply writes a page's values in one group, which sees one snapshot of the file and
        // deletes no pages: the row found for its first write stands for the others.
        if (InTransactionGroup() && m_pageFound == pageId && m_pageFoundInGroup == TransactionGroupSerial())
            return false;
        // The page's texts read in this group tell as well whether its row is there.
        if (const Rows *texts = keptRows(pageId, &PageRows::texts); texts && !texts->empty())
            return false;
        const auto records = SQLSelect(u"SELECT 1 FROM pages WHERE id = ?"_s, { pageId });
        if (!records)
            return true; // the failed lookup has been reported
        if (!records->AtEnd()) {
            m_pageFound = pageId;
            m_pageFoundInGroup = InTransactionGroup() ? TransactionGroupSerial() : 0;
            return false;
        }
    }
    // A page whose row could not be made has no id of its own, and an id without a row belongs to
    // no page: values stored under either would be orphans, or shared by every such page.
    LastErrorCode = kRefused;
    RuntimeExceptionPlus::DebugLog(u"iwebDb."_s + QString::fromLatin1(operation) +
                                   u": no values are stored for page id "_s + QString::number(pageId) +
                                   u", which names no page"_s);
    return true;
}

const iwebDb::Rows *iwebDb::pageRows(qint64 pageId, std::shared_ptr<const Rows> PageRows::*part)
{
    if (pageId < 0 || !InTransactionGroup())
        return nullptr;
    if (const Rows *kept = keptRows(pageId, part))
        return kept;
    static const Rows none;
    // Drops what was kept: it belongs to another page or group, or the file may have changed.
    const auto startAfresh = [this, pageId] {
        m_pageRows = PageRows();
        m_pageRows.pageId = pageId;
        m_pageRows.group = TransactionGroupSerial();
        m_pageRows.changes = ChangeSerial();
    };
    if (m_pageRows.pageId == pageId && m_pageRows.group == TransactionGroupSerial()) {
        // Read again after a change of this group: an Apply changes one table at a time.
        static const QString kMetaTagsQuery = u"SELECT id, name, content FROM metatags WHERE pageid = ? ORDER BY id"_s;
        const QString &sql = part == &PageRows::texts ? kPageTextsQuery
            : part == &PageRows::images               ? kImagesQuery
                                                      : kMetaTagsQuery;
        const int width = part == &PageRows::images ? 2 : 3;
        Rows rows;
        const auto collect = [&rows, width](const StatementRow &row) {
            rows.push_back(rowOf(row, 0, width));
            return true;
        };
        if (!SQLSelectEach(sql, { pageId }, collect))
            return &none;
        if (m_pageRows.changes != ChangeSerial())
            startAfresh();
        m_pageRows.*part = std::make_shared<const Rows>(std::move(rows));
        return (m_pageRows.*part).get();
    }
    auto read = readPageRows({ pageId });
    if (!read)
        return &none;
    startAfresh();
    PageRows &rows = read->front();
    m_pageRows.texts = std::move(rows.texts);
    m_pageRows.metaTags = std::move(rows.metaTags);
    m_pageRows.images = std::move(rows.images);
    return (m_pageRows.*part).get();
}

const QString &iwebDb::pageRowsQuery(size_t pages)
{
    if (m_pageRowsQueries.size() <= pages)
        m_pageRowsQueries.resize(pages + 1);
    QString &sql = m_pageRowsQueries[pages];
    if (sql.isEmpty()) {
        QString ids;
        for (size_t i = 0; i < pages; ++i)
            ids += (i ? u",?"_s : u"?"_s) + QString::number(i + 1);
        sql = u"SELECT 0, id, 0, title, description, keywords FROM pages WHERE id IN (%1) "
              "UNION ALL SELECT 1, pageid, id, id, name, content FROM metatags WHERE pageid IN (%1) "
              "UNION ALL SELECT 2, pageId, id, imagePath, alt, NULL FROM images WHERE pageId IN (%1)"_s.arg(ids);
    }
    return sql;
}

std::optional<std::vector<iwebDb::PageRows>> iwebDb::readPageRows(const std::vector<qint64> &pageIds)
{
    // The three tables in one query: each statement costs more than the few rows it reads. The
    // rows are put in order here, where they are few, rather than sorted all together by the query.
    QVariantList params;
    params.reserve(qsizetype(pageIds.size()));
    // Where each id's rows go: the first place of the id, by id.
    std::vector<std::pair<qint64, size_t>> places;
    places.reserve(pageIds.size());
    for (size_t i = 0; i < pageIds.size(); ++i) {
        params.append(pageIds[i]);
        places.emplace_back(pageIds[i], i);
    }
    std::sort(places.begin(), places.end());
    struct Found
    {
        qint64 id;
        Row row;
    };
    std::vector<std::array<std::vector<Found>, 3>> parts(pageIds.size());
    const auto collect = [&places, &parts](const StatementRow &row) {
        static constexpr int widths[] = { 3, 3, 2 };
        const qint64 which = row.Integer(0);
        const qint64 pageId = row.Integer(1);
        const auto place = std::lower_bound(places.begin(), places.end(), std::pair(pageId, size_t(0)));
        if (which < 0 || which > 2 || place == places.end() || place->first != pageId)
            return true;
        parts[place->second][size_t(which)].push_back({ row.Integer(2), rowOf(row, 3, widths[which]) });
        return true;
    };
    if (!SQLSelectEach(pageRowsQuery(pageIds.size()), params, collect))
        return std::nullopt;
    std::vector<PageRows> pages(pageIds.size());
    std::shared_ptr<const Rows> PageRows::*const members[] = { &PageRows::texts, &PageRows::metaTags,
                                                               &PageRows::images };
    const auto byId = [](const Found &a, const Found &b) { return a.id < b.id; };
    for (size_t page = 0; page < pageIds.size(); ++page) {
        pages[page].pageId = pageIds[page];
        for (size_t which = 0; which < 3; ++which) {
            auto &found = parts[page][which];
            // Ids are unique in a table; an index often gives them in order already.
            if (!std::is_sorted(found.begin(), found.end(), byId))
                std::sort(found.begin(), found.end(), byId);
            Rows rows;
            rows.reserve(found.size());
            for (Found &each : found)
                rows.push_back(std::move(each.row));
            pages[page].*members[which] = std::make_shared<const Rows>(std::move(rows));
        }
    }
    // An id named twice has the same rows at each place.
    for (size_t i = 1; i < places.size(); ++i) {
        if (places[i].first == places[i - 1].first) {
            const PageRows &first = pages[places[i - 1].second];
            PageRows &again = pages[places[i].second];
            again.texts = first.texts;
            again.metaTags = first.metaTags;
            again.images = first.images;
        }
    }
    return pages;
}

iwebDb::StoreState iwebDb::storeState()
{
    StoreState state;
    if (!LinksDb)
        return state;
    // Also begins the group's read, so that the version is that of the snapshot the group reads.
    qint64 dataVersion = -1;
    const auto readVersion = [&dataVersion](const StatementRow &row) {
        dataVersion = row.Integer(0);
        return false;
    };
    if (!SQLSelectEach(u"PRAGMA data_version"_s, {}, readVersion) || dataVersion < 0)
        return state;
    state.connection = LinksDb->Generation();
    state.dataVersion = dataVersion;
    state.totalChanges = LinksDb->TotalChanges();
    return state;
}

std::vector<iwebDb::PageSnapshot> iwebDb::ReadAhead(const std::vector<qint64> &pageIds)
{
    std::vector<PageSnapshot> snapshots(pageIds.size());
    for (size_t i = 0; i < pageIds.size(); ++i)
        snapshots[i].m_rows.pageId = pageIds[i];
    // Rows read in a transaction still open could be rolled back after they were read.
    if (pageIds.empty() || !LinksDb || InTransactionGroup() || LinksDb->InTransaction())
        return snapshots;
    cDB::Transaction transaction(*this);
    const StoreState state = storeState();
    auto read = state.dataVersion >= 0 ? readPageRows(pageIds) : std::nullopt;
    if (!transaction.End() || !read)
        return snapshots;
    for (size_t i = 0; i < pageIds.size(); ++i) {
        PageSnapshot &snapshot = snapshots[i];
        snapshot.m_rows = std::move((*read)[i]);
        snapshot.m_state = state;
        snapshot.m_usable = pageIds[i] >= 0 && allText(*snapshot.m_rows.metaTags);
    }
    return snapshots;
}

bool iwebDb::Resume(const PageSnapshot &snapshot)
{
    if (!snapshot.m_usable || !InTransactionGroup() || storeState() != snapshot.m_state)
        return false;
    m_pageRows = snapshot.m_rows;
    m_pageRows.group = TransactionGroupSerial();
    m_pageRows.changes = ChangeSerial();
    return true;
}

iwebDb::PageTexts iwebDb::PageSnapshot::Texts() const
{
    return m_usable ? textsOf(*m_rows.texts) : PageTexts();
}

QString iwebDb::PageSnapshot::MetaTag(const QString &metaName) const
{
    return m_usable ? metaTagOf(*m_rows.metaTags, metaName) : QString();
}

void iwebDb::PageSnapshot::CustomTags(QStringList &names, QStringList &contents) const
{
    if (m_usable)
        customTagsOf(*m_rows.metaTags, names, contents);
}

void iwebDb::PageSnapshot::Images(Dictionary<QString> &images) const
{
    images = Dictionary<QString>();
    if (m_usable)
        imagesOf(*m_rows.images, images);
}

const iwebDb::Rows *iwebDb::keptRows(qint64 pageId, std::shared_ptr<const Rows> PageRows::*part) const
{
    const bool kept = InTransactionGroup() && m_pageRows.pageId == pageId &&
        m_pageRows.group == TransactionGroupSerial() && m_pageRows.changes == ChangeSerial() && m_pageRows.*part;
    return kept ? (m_pageRows.*part).get() : nullptr;
}

const iwebDb::Rows *iwebDb::pageTexts(qint64 pageId)
{
    return pageRows(pageId, &PageRows::texts);
}

const iwebDb::Rows *iwebDb::pageImages(qint64 pageId)
{
    return pageRows(pageId, &PageRows::images);
}

const iwebDb::Rows *iwebDb::textMetaTags(qint64 pageId)
{
    const Rows *rows = pageRows(pageId, &PageRows::metaTags);
    if (!rows)
        return nullptr;
    return allText(*rows) ? rows : nullptr;
}

QVariant iwebDb::singleValue(const QString &sql, const QVariantList &params)
{
    const auto records = SQLSelect(sql, params);
    if (!records || records->AtEnd())
        return {};
    return records->IdxField(1);
}

bool iwebDb::commitAfter(bool statementsOk)
{
    const bool committed = CommitDB();
    return statementsOk && committed;
}

qint64 iwebDb::GetWebsite(const QString &folderName, const QString &siteIdentity)
{
    const QString identity = stored(siteIdentity);
    const auto records = SQLSelect(u"SELECT id FROM websites WHERE iwebId = ?"_s, { identity });
    if (records && !records->AtEnd())
        return records->IdxField(1).toLongLong();
    SQLExecute(u"INSERT INTO websites (name, iwebId) VALUES (?, ?)"_s, { stored(folderName), identity });
    if (LastErrorCode != 0)
        return -1;
    const qint64 id = LastRowID();
    return CommitDB() ? id : -1;
}

qint64 iwebDb::GetWebPage(qint64 siteId, const QString &pageName)
{
    const QString name = stored(pageName);
    const auto records = SQLSelect(u"SELECT id FROM pages WHERE websiteId = ? AND pageName = ?"_s, { siteId, name });
    if (records && !records->AtEnd())
        return records->IdxField(1).toLongLong();
    SQLExecute(u"INSERT INTO pages (pageName, websiteId) VALUES (?, ?)"_s, { name, siteId });
    if (LastErrorCode != 0)
        return -1;
    const qint64 id = LastRowID();
    return CommitDB() ? id : -1;
}

std::vector<qint64> iwebDb::GetWebPages(qint64 siteId, const QString &folderPath, const QStringList &names)
{
    cDB::Transaction transaction(*this);
    const QString prefix = stored(folderPath);
    // The rows below the folder: names from "Blog/" up to, not including, "Blog0" ("0" follows
    // "/"), as the text compares byte by byte. Without a final "/", every row of the site.
    QString sql = u"SELECT pageName, id FROM pages WHERE websiteId = ?"_s;
    QVariantList params { siteId };
    if (prefix.endsWith(u'/')) {
        sql += u" AND pageName >= ? AND pageName < ?"_s;
        params << prefix << prefix.chopped(1) + u'0';
    }
    // Of two rows with one name the older wins, as in GetWebPage.
    QHash<QString, qint64> known;
    if (const auto records = SQLSelect(sql + u" ORDER BY id DESC"_s, params)) {
        for (; !records->AtEnd(); records->MoveNext())
            known.insert(records->IdxField(1).toString(), records->IdxField(2).toLongLong());
    }
    std::vector<qint64> ids;
    ids.reserve(size_t(names.size()));
    for (const QString &name : names) {
        const QString pageName = prefix + stored(name);
        qint64 id = known.value(pageName, -1);
        if (id < 0) {
            SQLExecute(u"INSERT INTO pages (pageName, websiteId) VALUES (?, ?)"_s, { pageName, siteId });
            id = LastErrorCode == 0 ? LastRowID() : -1;
            if (id >= 0)
                known.insert(pageName, id);
        }
        ids.push_back(id);
    }
    if (!transaction.End())
        std::fill(ids.begin(), ids.end(), -1); // rows made in a rolled-back transaction do not exist
    return ids;
}

bool iwebDb::setPageColumn(qint64 pageId, const QString &name, const QString &value, const char *operation)
{
    if (refusesPage(pageId, operation))
        return false;
    const QString text = stored(value);
    // A re-apply stores every value again, nearly always as it is.
    static const QStringList kColumns = { u"title"_s, u"description"_s, u"keywords"_s };
    const auto column = kColumns.indexOf(name);
    if (const Rows *rows = pageTexts(pageId); rows && column >= 0 && !rows->empty()) {
        const QVariant &current = rows->front()[column];
        if (isText(current) && current.toString() == asRead(text)) {
            LastErrorCode = 0;
            return commitAfter(true);
        }
    }
    SQLExecute(u"UPDATE pages SET "_s + name + u" = ? WHERE id = ?"_s, { text, pageId });
    return commitAfter(LastErrorCode == 0);
}

bool iwebDb::SetTitle(qint64 pageId, const QString &title)
{
    return setPageColumn(pageId, u"title"_s, title, "SetTitle");
}

bool iwebDb::SetDescription(qint64 pageId, const QString &description)
{
    return setPageColumn(pageId, u"description"_s, description, "SetDescription");
}

bool iwebDb::SetKeywords(qint64 pageId, const QString &keywords)
{
    return setPageColumn(pageId, u"keywords"_s, keywords, "SetKeywords");
}

QString iwebDb::GetTitle(qint64 pageId)
{
    return pageId < 0 ? QString() : singleValue(u"SELECT title FROM pages WHERE id = ?"_s, { pageId }).toString();
}

QString iwebDb::GetDescription(qint64 pageId)
{
    return pageId < 0 ? QString() : singleValue(u"SELECT description FROM pages WHERE id = ?"_s, { pageId }).toString();
}

QString iwebDb::GetKeywords(qint64 pageId)
{
    return pageId < 0 ? QString() : singleValue(u"SELECT keywords FROM pages WHERE id = ?"_s, { pageId }).toString();
}

iwebDb::PageTexts iwebDb::GetPageTexts(qint64 pageId)
{
    PageTexts texts;
    if (pageId < 0)
        return texts;
    if (const Rows *rows = pageTexts(pageId))
        return textsOf(*rows);
    const auto records = SQLSelect(kPageTextsQuery, { pageId });
    if (!records || records->AtEnd())
        return texts;
    texts.title = records->IdxField(1).toString();
    texts.description = records->IdxField(2).toString();
    texts.keywords = records->IdxField(3).toString();
    return texts;
}

bool iwebDb::SetMetaTag(qint64 pageId, const QString &metaName, const QString &content)
{
    if (refusesPage(pageId, "SetMetaTag"))
        return false;
    const QString name = stored(metaName);
    const QString text = stored(content);
    if (const Rows *rows = textMetaTags(pageId)) {
        const QString nameRead = asRead(name);
        const auto row = std::find_if(rows->begin(), rows->end(),
                                      [&nameRead](const Row &row) { return row[1].toString() == nameRead; });
        if (row == rows->end())
            SQLExecute(u"INSERT INTO metatags (pageid, name, content) VALUES (?, ?, ?)"_s, { pageId, name, text });
        else if ((*row)[2].toString() != asRead(text))
            SQLExecute(u"UPDATE metatags SET content = ? WHERE id = ?"_s, { text, (*row)[0] });
        else
            LastErrorCode = 0;
        if (LastErrorCode != 0)
            return false;
        return CommitDB();
    }
    const auto records =
        SQLSelect(u"SELECT id, content IS ? FROM metatags WHERE name = ? AND pageid = ?"_s, { text, name, pageId });
    const qint64 id = records && !records->AtEnd() ? records->IdxField(1).toLongLong() : -1;
    // A re-apply stores every tag again, nearly always as it is: the update is left out then.
    if (id >= 0 && records->IdxField(2).toLongLong() != 1)
        SQLExecute(u"UPDATE metatags SET content = ? WHERE id = ?"_s, { text, id });
    else if (id < 0)
        SQLExecute(u"INSERT INTO metatags (pageid, name, content) VALUES (?, ?, ?)"_s, { pageId, name, text });
    if (LastErrorCode != 0)
        return false;
    return CommitDB();
}

QString iwebDb::GetMetaTag(qint64 pageId, const QString &metaName)
{
    if (pageId < 0)
        return {};
    if (const Rows *rows = textMetaTags(pageId))
        return metaTagOf(*rows, metaName);
    return singleValue(u"SELECT content FROM metatags WHERE pageid = ? AND name = ?"_s, { pageId, stored(metaName) })
        .toString();
}

void iwebDb::GetCustomTags(qint64 pageId, QStringList &names, QStringList &contents)
{
    if (pageId < 0)
        return;
    if (const Rows *rows = textMetaTags(pageId)) {
        customTagsOf(*rows, names, contents);
        return;
    }
    const auto records = SQLSelect(u"SELECT name, content FROM metatags WHERE pageid = ? AND content <> '' "
                                   "AND name LIKE '$%' ORDER BY id"_s,
                                   { pageId });
    if (!records)
        return;
    for (; !records->AtEnd(); records->MoveNext()) {
        names.append(records->IdxField(1).toString());
        contents.append(records->IdxField(2).toString());
    }
}

bool iwebDb::RemoveCustomMetaTags(qint64 pageId)
{
    if (refusesPage(pageId, "RemoveCustomMetaTags"))
        return false;
    SQLExecute(u"DELETE FROM metatags WHERE pageid = ? AND name LIKE '$%'"_s, { pageId });
    return commitAfter(LastErrorCode == 0);
}

// Re-applying a site stores every value of every page again, nearly all unchanged. Updating a row
// to what it holds writes nothing, but deleting rows and inserting them again grows the write-ahead
// log by several pages per page, so the row sets below are only replaced when they differ.
bool iwebDb::SetCustomMetaTags(qint64 pageId, const std::vector<std::pair<QString, QString>> &tags)
{
    if (refusesPage(pageId, "SetCustomMetaTags"))
        return false;
    // The rows that removing every custom tag and setting each in turn leaves: one per name, where
    // its name first came, with its last content.
    std::vector<std::pair<QString, QString>> wanted;
    for (const auto &[name, content] : tags) {
        const QString storedName = stored(u"$"_s + name);
        const auto same = std::find_if(wanted.begin(), wanted.end(),
                                       [&storedName](const auto &row) { return row.first == storedName; });
        if (same != wanted.end())
            same->second = stored(content);
        else
            wanted.emplace_back(storedName, stored(content));
    }
    bool same = false;
    if (const Rows *rows = textMetaTags(pageId)) {
        std::vector<std::pair<QString, QString>> custom;
        for (const Row &row : *rows) {
            if (row[1].toString().startsWith(u'$'))
                custom.emplace_back(row[1].toString(), row[2].toString());
        }
        same = custom == wanted;
    } else {
        same = rowsAre(u"SELECT name, content FROM metatags WHERE pageid = ? AND name LIKE '$%' ORDER BY id"_s, pageId,
                       wanted);
    }
    if (same)
        return CommitDB();
    if (!RemoveCustomMetaTags(pageId))
        return false;
    bool ok = true;
    for (const auto &[name, content] : wanted)
        ok = SetMetaTag(pageId, name, content) && ok;
    return ok;
}

bool iwebDb::rowsAre(const QString &sql, qint64 pageId, const std::vector<std::pair<QString, QString>> &wanted)
{
    std::vector<QStringList> rows;
    rows.reserve(wanted.size());
    for (const auto &[first, second] : wanted)
        rows.push_back({ first, second });
    return SQLSelectsRows(sql, { pageId }, rows).value_or(false);
}

bool iwebDb::SetImages(qint64 pageId, const Dictionary<QString> &images)
{
    if (refusesPage(pageId, "SetImages"))
        return false;
    std::vector<std::pair<QString, QString>> wanted;
    wanted.reserve(size_t(images.Count()));
    for (const auto &[path, alt] : images)
        wanted.emplace_back(stored(path), stored(alt));
    bool same = false;
    if (const Rows *rows = pageImages(pageId)) {
        same = rows->size() == wanted.size() &&
            std::equal(rows->begin(), rows->end(), wanted.begin(), [](const Row &row, const auto &image) {
                   return isText(row[0]) && isText(row[1]) && row[0].toString() == image.first &&
                       row[1].toString() == image.second;
               });
    } else {
        same = rowsAre(kImagesQuery, pageId, wanted);
    }
    if (same)
        return CommitDB();
    SQLExecute(u"DELETE FROM images WHERE pageId = ?"_s, { pageId });
    if (LastErrorCode != 0)
        return false;
    for (const auto &[path, alt] : images) {
        SQLExecute(u"INSERT INTO images (pageId, imagePath, alt) VALUES (?, ?, ?)"_s,
                   { pageId, stored(path), stored(alt) });
        if (LastErrorCode != 0)
            return false;
    }
    return CommitDB();
}

void iwebDb::GetImages(qint64 pageId, Dictionary<QString> &images)
{
    images = Dictionary<QString>();
    if (pageId < 0)
        return;
    if (const Rows *rows = pageImages(pageId)) {
        imagesOf(*rows, images);
        return;
    }
    const auto records = SQLSelect(kImagesQuery, { pageId });
    if (!records)
        return;
    for (; !records->AtEnd(); records->MoveNext())
        images.SetValue(records->IdxField(1).toString(), records->IdxField(2).toString());
}

bool iwebDb::setSiteText(qint64 siteId, const QString &column, const QString &value)
{
    SQLExecute(u"UPDATE websites SET "_s + column + u" = ? WHERE id = ?"_s, { stored(value), siteId });
    return commitAfter(LastErrorCode == 0);
}

QString iwebDb::GetAnalyticsForSite(qint64 siteId)
{
    return singleValue(u"SELECT analytics_code FROM websites WHERE id = ?"_s, { siteId }).toString();
}

bool iwebDb::SetAnalyticsCode(qint64 siteId, const QString &code)
{
    return setSiteText(siteId, u"analytics_code"_s, code);
}

bool iwebDb::SetConvertHTMLinTextBoxes(qint64 siteId, bool convert)
{
    SQLExecute(u"UPDATE websites SET convert_html = ? WHERE id = ?"_s, { MGlobals::BoolToInt(convert), siteId });
    return LastErrorCode == 0;
}

bool iwebDb::GetConvertHTMLinTextBoxes(qint64 siteId)
{
    const QVariant value = singleValue(u"SELECT convert_html FROM websites WHERE id = ?"_s, { siteId });
    return MGlobals::IntToBool(value.toLongLong());
}

bool iwebDb::SetHeaderCode(qint64 siteId, const QString &code)
{
    // Every open makes the column; this check is for a file changed since, once per connection
    // rather than once per page.
    const int generation = LinksDb ? LinksDb->Generation() : -1;
    if (generation != m_headCodeCheckedIn) {
        if (!HasColumnForTable(u"websites"_s, u"head_code"_s))
            AddColumnToTable(u"websites"_s, u"head_code"_s, u"varchar"_s);
        if (LastErrorCode == 0)
            m_headCodeCheckedIn = generation;
    }
    return setSiteText(siteId, u"head_code"_s, code);
}

QString iwebDb::GetHeaderCodeForSite(qint64 siteId)
{
    return singleValue(u"SELECT head_code FROM websites WHERE id = ?"_s, { siteId }).toString();
}

QStringList iwebDb::GetAllWebPages()
{
    QStringList names;
    const auto records = SQLSelect(u"SELECT pageName FROM pages ORDER BY id"_s);
    if (!records)
        return names;
    for (; !records->AtEnd(); records->MoveNext())
        names.append(records->IdxField(1).toString());
    return names;
}

bool iwebDb::SaveFaviconData(const QByteArray &png, qint64 siteId)
{
    // The whole block as raw bytes; a site id without a row stores nothing.
    SQLExecute(u"UPDATE websites SET favicon = ? WHERE id = ?"_s, { png.isNull() ? QByteArray("") : png, siteId });
    return commitAfter(LastErrorCode == 0);
}

QByteArray iwebDb::GetFaviconData(qint64 siteId)
{
    const QVariant value = singleValue(u"SELECT favicon FROM websites WHERE id = ?"_s, { siteId });
    const QByteArray bytes = value.toByteArray();
    // A single byte is no picture either.
    return bytes.size() > 1 ? bytes : QByteArray();
}
