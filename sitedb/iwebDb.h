#pragma once

#include "framework/Dictionary.h"
#include "sitedb/cDB.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The site settings store: every value the user sets for a site or a page, in the tables websites,
// pages, metatags and images of the one database file.
//
// Site and page ids are the 64-bit row ids of websites and pages; -1 is the sentinel for a row that
// could not be made. Text is compared exactly (case counts). Every write operation commits on its
// own (or, inside a cDB::Transaction, with the group) and answers false when a statement or the
// commit failed (LastErrorCode then holds the code).
class iwebDb : public cDB
{
    // A row of one of a page's tables, its columns as read: title, description, keywords; id, name,
    // content; or imagePath, alt.
    using Row = std::array<QVariant, 3>;
    using Rows = std::vector<Row>;
    struct PageRows
    {
        qint64 pageId = -1;
        quint64 group = 0;
        quint64 changes = 0;
        // Null until read; shared, as a group resumes a page with the rows read ahead of it.
        std::shared_ptr<const Rows> texts; // title, description, keywords
        std::shared_ptr<const Rows> metaTags; // id, name, content; by id
        std::shared_ptr<const Rows> images; // imagePath, alt; by id
    };
    // What tells whether the file holds what it held when the rows were read: the connection,
    // the commits of other connections, and the rows this one has changed.
    struct StoreState
    {
        int connection = -1;
        qint64 dataVersion = -1;
        qint64 totalChanges = -1;
        bool operator==(const StoreState &) const = default;
    };

public:
    iwebDb() = default;

    // Identity of sites and pages: the id of the row, made when missing; -1 when it cannot be made.
    // A site is found by its identity text (its feed's, or for a folder without a feed its absolute
    // path); its row keeps the folder name it was made with.
    qint64 GetWebsite(const QString &folderName, const QString &siteIdentity);
    // `pageName` is the page's or folder's "/"-separated path relative to the site folder.
    qint64 GetWebPage(qint64 siteId, const QString &pageName);
    // GetWebPage for the items of one folder: the id of `folderPath` + each name, in order, with
    // one query for the rows that exist and one transaction for all. `folderPath` is "" for the
    // site folder, else the folder's page name and a "/". All ids are -1 when the store failed.
    std::vector<qint64> GetWebPages(qint64 siteId, const QString &folderPath, const QStringList &names);

    // Page values. Writes for a page id without a pages row (-1, 0, any id never made) are refused:
    // they answer false and store nothing.
    bool SetTitle(qint64 pageId, const QString &title);
    bool SetDescription(qint64 pageId, const QString &description);
    bool SetKeywords(qint64 pageId, const QString &keywords);
    QString GetTitle(qint64 pageId);
    QString GetDescription(qint64 pageId);
    QString GetKeywords(qint64 pageId);
    // The three above in one query, as each gives it.
    struct PageTexts
    {
        QString title;
        QString description;
        QString keywords;
    };
    PageTexts GetPageTexts(qint64 pageId);

    // Meta tags by exact name; a custom tag's name is stored with a leading "$".
    bool SetMetaTag(qint64 pageId, const QString &metaName, const QString &content);
    QString GetMetaTag(qint64 pageId, const QString &metaName);
    // Appends each custom tag with content, in the order stored, names with their "$".
    void GetCustomTags(qint64 pageId, QStringList &names, QStringList &contents);
    bool RemoveCustomMetaTags(qint64 pageId);
    // Makes the page's custom tags (names without their "$") what RemoveCustomMetaTags and a
    // SetMetaTag for each would leave, writing nothing when they are that already.
    bool SetCustomMetaTags(qint64 pageId, const std::vector<std::pair<QString, QString>> &tags);

    // Image path -> alternate text. SetImages replaces the page's rows; GetImages replaces `images`.
    bool SetImages(qint64 pageId, const Dictionary<QString> &images);
    void GetImages(qint64 pageId, Dictionary<QString> &images);

    // A page's stored values read ahead of the transaction group that uses them, so that another
    // thread can work with them meanwhile. Its getters answer as the store's own did when it was
    // read; Resume tells whether they still do.
    class PageSnapshot
    {
    public:
        qint64 PageId() const { return m_rows.pageId; }
        // False when the rows could not be read, or hold what only the store's queries read
        // (a meta tag that is not text): ask the store then.
        bool Usable() const { return m_usable; }
        PageTexts Texts() const;
        QString MetaTag(const QString &metaName) const;
        void CustomTags(QStringList &names, QStringList &contents) const;
        void Images(Dictionary<QString> &images) const;

    private:
        friend class iwebDb;
        PageRows m_rows;
        StoreState m_state;
        bool m_usable = false;
    };
    // The pages' values in one read of the store, in the order of `pageIds`. Read only outside a
    // transaction (what one has read may yet be rolled back): inside one, none is usable.
    std::vector<PageSnapshot> ReadAhead(const std::vector<qint64> &pageIds);
    // Inside a transaction group: whether nothing has changed the store since `snapshot` was read.
    // The group then reads and checks the page's values against the snapshot's rows, as if it had
    // read them itself.
    bool Resume(const PageSnapshot &snapshot);

    // Site values. A site id without a row (0) stores nothing and reads as empty.
    QString GetAnalyticsForSite(qint64 siteId);
    bool SetAnalyticsCode(qint64 siteId, const QString &code);
    // Does not commit: the caller's next site operation does.
    bool SetConvertHTMLinTextBoxes(qint64 siteId, bool convert);
    bool GetConvertHTMLinTextBoxes(qint64 siteId);
    bool SetHeaderCode(qint64 siteId, const QString &code);
    QString GetHeaderCodeForSite(qint64 siteId);
    // The stored PNG bytes; empty when there are none (a stored value of 0 or 1 byte counts as none).
    // The caller makes the picture (QImage::fromData), which is null when the bytes hold none.
    bool SaveFaviconData(const QByteArray &png, qint64 siteId);
    QByteArray GetFaviconData(qint64 siteId);

    // pageName of every pages row of every site, in the order the rows were made.
    QStringList GetAllWebPages();

    // Handlers of the wrapper's events.
    void Event_CreateTables();
    void Event_SetFileType();
    void Event_VersionUpdated();

protected:
    void CreateTables() override;
    void VersionUpdated() override;
    void SetFileType() override;
    void DBOpened() override;

private:
    bool refusesPage(qint64 pageId, const char *operation);
    QVariant singleValue(const QString &sql, const QVariantList &params);
    bool setPageColumn(qint64 pageId, const QString &name, const QString &value, const char *operation);
    // Whether the two-column rows `sql` selects for the page are `wanted`, as text, in order.
    bool rowsAre(const QString &sql, qint64 pageId, const std::vector<std::pair<QString, QString>> &wanted);
    bool setSiteText(qint64 siteId, const QString &column, const QString &value);

    // One page's rows as this transaction group last read them, so that a page's load and its
    // apply read each table once and find there what is stored already. Only kept inside a group
    // (one snapshot of the file) and until the next statement that may change the file.
    // The page's rows of one table, read with the others; null outside a group. A failed query
    // (reported) gives no rows, as the failed statement gives the callers.
    const Rows *pageRows(qint64 pageId, std::shared_ptr<const Rows> PageRows::*part);
    // The rows kept in `part`, without reading them; null when none are kept.
    const Rows *keptRows(qint64 pageId, std::shared_ptr<const Rows> PageRows::*part) const;
    // The page's meta tag rows when every name and content is text, the only rows the store
    // writes; the queries then find what a look at the rows finds.
    const Rows *textMetaTags(qint64 pageId);
    const Rows *pageTexts(qint64 pageId);
    const Rows *pageImages(qint64 pageId);
    // The rows of each page of `pageIds` (in that order) in one query; nullopt when it failed.
    std::optional<std::vector<PageRows>> readPageRows(const std::vector<qint64> &pageIds);
    const QString &pageRowsQuery(size_t pages);
    StoreState storeState();

    bool commitAfter(bool statementsOk);
    void ensureIndexes();

    // The page whose row the latest write found, and in which transaction group (0: none).
    qint64 m_pageFound = -1;
    quint64 m_pageFoundInGroup = 0;
    PageRows m_pageRows;
    // The text of readPageRows' query for a number of pages, built once per number.
    std::vector<QString> m_pageRowsQueries;
    // The connection generation in which the head_code column was last seen.
    int m_headCodeCheckedIn = -1;
};
