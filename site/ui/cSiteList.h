#pragma once

#include "framework/FolderItem.h"
#include "site/ui/cLSTLibraryList.h"

// The main window's site list: under one "Local Sites" header, every published site folder the
// user opened in this run, and below each its folders and pages, each row carrying the site and
// page ids of the settings store.
class cSiteList : public cLSTLibraryList
{
    Q_OBJECT
public:
    explicit cSiteList(QWidget *parent = nullptr);

    // Raised after a folder was chosen or dropped, whether or not a row was added.
    virtual void WebsiteLoaded();
    std::function<void()> onWebsiteLoaded;

    // Asks for a folder and adds it as a site.
    virtual void AddNewWebsite();
    // Adds the folder as a site row at the end (row < 0 or beyond the end) or at `row`; selects and
    // expands it when `select`.
    virtual void AddMainFolder(const FolderItem &folder, int row, bool select);
    virtual bool IsMainFolder(int row) const;
    virtual FolderItem GetFile(int row) const;
    virtual int RowType(int row) const;
    virtual FolderItem GetRootDirectory(int row) const;
    virtual qint64 getWebSiteId(int row) const;
    virtual qint64 getPageId(int row) const;
    virtual int GetRootDirectoryRow(int row) const;
    virtual void iDiskAddMainFolders() { }
    virtual QString iDiskGetPath(int) const { return {}; }
    virtual bool IsDirectory(int row) const;
    virtual QString LoadContentFromiDiskPath(const QString &) const { return {}; }
    virtual int GetDirectoryCount(int row) const;

    // The folder chooser; tests replace it. Nil when the user cancelled.
    virtual FolderItem ChooseFolder();

    void Open() override;
    bool CelltextPaint(QPainter &g, int x, int y, int row, int column) override;
    void ExpandRow(int row) override;
    void DroppedOnRow(int row, DragItem &item) override;

    bool NoUpdate = false;
    QImage SitePic;
    QImage FolderPic;
    QImage docPic;

protected:
    bool RowIsBold(int row) const override;
};
