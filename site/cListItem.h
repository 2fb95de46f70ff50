#pragma once

#include "framework/Dictionary.h"
#include "framework/FolderItem.h"
#include "site/SavedAlias.h"

#include <QString>

#include <optional>

// The record behind one row of the site list: what the row stands for (1 site, 2 folder, 3 page,
// 0 header), its file and the ids the settings store gave its site and page.
class cListItem
{
public:
    enum RowKind { kHeader = 0, kSite = 1, kFolder = 2, kPage = 3 };

    cListItem() = default;
    virtual ~cListItem() = default;

    // A nil item changes nothing; any other replaces the reference (a missing item leaves none).
    virtual void SetFolderItem(const FolderItem &item);
    virtual void SetType(int type) { mType = type; }
    // A new item rebuilt from the reference each time; nil without one.
    virtual FolderItem GetFile() const;
    virtual int GetType() const { return mType; }
    virtual QString GetProperty(const QString &key) const;
    virtual void SetProperty(const QString &key, const QString &value);

    qint64 WebSiteId() const { return mwebsiteId; }
    void SetWebSiteId(qint64 id) { mwebsiteId = id; }
    qint64 WebpageId() const { return mwebpageId; }
    void SetWebpageId(qint64 id) { mwebpageId = id; }
    bool isHeader() const { return misHeader; }
    void SetIsHeader(bool header) { misHeader = header; }

    Dictionary<QString> Properties;

private:
    std::optional<SavedAlias> myFile;
    int mType = kHeader;
    qint64 mwebsiteId = 0;
    qint64 mwebpageId = 0;
    bool misHeader = false;
};
