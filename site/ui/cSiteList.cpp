/*
 * Builds a tree of sites below one header, each row tied to its cListItem record. A chosen or
 * dropped folder goes through AddMainFolder, which has SiteFinder look up the site in the settings
 * store and then adds a row; ExpandRow fills a row with the entries of its folder. Both need
 * DBGlobals::MyDB. The row queries read these records, and the owning site is found by walking
 * upwards. NoUpdate is set while rows are being added, and CelltextPaint draws no icon during that
 * time.
 */
#include "site/ui/cSiteList.h"

#include "app/Preferences.h"
#include "app/ui/NamedPictures.h"
#include "app/ui/Resources.h"
#include "framework/Alerts.h"
#include "site/SiteFinder.h"
#include "sitedb/DBGlobals.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>

using namespace Qt::StringLiterals;

cSiteList::cSiteList(QWidget *parent)
    : cLSTLibraryList(parent)
{
}

void cSiteList::WebsiteLoaded()
{
    if (onWebsiteLoaded)
        onWebsiteLoaded();
}

FolderItem cSiteList::ChooseFolder()
{
    const QString path = QFileDialog::getExistingDirectory(window(), tr("Select an iWeb website directory..."));
    return path.isEmpty() ? FolderItem() : FolderItem(path);
}

void cSiteList::AddNewWebsite()
{
    const FolderItem folder = ChooseFolder();
    if (folder.IsNil())
        return;
    AddMainFolder(folder, -1, true);
    WebsiteLoaded();
}

void cSiteList::AddMainFolder(const FolderItem &folder, int row, bool select)
{
    if (!DBGlobals::MyDB)
        return;
    // A folder already listed is shown again rather than listed twice: two rows of one site
    // would each show and store the same pages.
    const QString wanted = QFileInfo(folder.Path()).canonicalFilePath();
    for (int existing = 0; existing < ListCount(); ++existing) {
        // canonicalFilePath is empty for a path that does not exist, so an empty value must not
        // count as a match, or two missing folders would look the same.
        if (!IsMainFolder(existing) || wanted.isEmpty() ||
            QFileInfo(GetFile(existing).Path()).canonicalFilePath() != wanted)
            continue;
        if (select) {
            SetListIndex(existing);
            SetExpanded(existing, true);
        }
        return;
    }
    int added = -1;
    try {
        const SiteFinder::SiteLookup site = SiteFinder::FindSite(folder, *DBGlobals::MyDB);
        if (site.status == SiteFinder::SiteLookup::FeedUnreadable) {
            Alerts::Inform(SiteFinder::kCantReadFeed());
            return;
        }
        if (site.status == SiteFinder::SiteLookup::DatabaseFailed) {
            Alerts::Inform(SiteFinder::kCouldNotAddWebsite());
            return;
        }
        // The row exists before its record does, so icon drawing is held off until both are in
        // place. The catch block clears the flag too, or icons would stay off after a failure.
        NoUpdate = true;
        if (row < 0 || row > ListCount()) {
            AddFolder(folder.Name());
            added = LastIndex();
        } else {
            InsertFolder(row, folder.Name(), 0);
            added = row;
        }
        SetRecord(added, std::make_shared<cListItem>(SiteFinder::MakeSiteRecord(folder, site.siteId)));
        SetCellAlignmentOffset(added, 0, 32);
        NoUpdate = false;
    } catch (const RuntimeException &) {
        NoUpdate = false;
        Alerts::Inform(SiteFinder::kCantReadFeed());
        return;
    }
    // Done after SetRecord, because ExpandRow gets the folder to list from the row's record.
    if (select) {
        SetListIndex(added);
        SetExpanded(added, true);
    }
}

void cSiteList::ExpandRow(int row)
{
    const QString extensions = Preferences::StringValue(u"HTML_Extensions"_s, SiteFinder::kDefaultHTMLExtensions);
    const FolderItem folder = GetFile(row);
    if (!folder.Exists() || !DBGlobals::MyDB) {
        cLSTLibraryList::ExpandRow(row);
        return;
    }
    NoUpdate = true;
    const auto entries =
        SiteFinder::ListFolder(folder, GetRootDirectory(row), getWebSiteId(row), extensions, *DBGlobals::MyDB);
    for (const SiteFinder::FolderEntry &entry : entries) {
        if (entry.record.GetType() == cListItem::kFolder)
            AddFolder(entry.displayName);
        else
            AddRow(entry.displayName);
        // LastIndex() is taken to be the row just added, so its record and inset are set before
        // the next entry is added.
        SetRecord(LastIndex(), std::make_shared<cListItem>(entry.record));
        SetCellAlignmentOffset(LastIndex(), 0, 32);
    }
    NoUpdate = false;
    cLSTLibraryList::ExpandRow(row);
}

void cSiteList::DroppedOnRow(int row, DragItem &item)
{
    const FolderItem file = item.File();
    if (!file.IsNil() && file.IsFolder()) {
        // The folder is added at the end, wherever it was dropped. A dropped file adds nothing,
        // but the base still gets the event.
        AddMainFolder(file, -1, true);
        WebsiteLoaded();
    }
    cLSTLibraryList::DroppedOnRow(row, item);
}

bool cSiteList::IsMainFolder(int row) const
{
    const auto record = Record(row);
    return record && record->GetType() == cListItem::kSite;
}

FolderItem cSiteList::GetFile(int row) const
{
    const auto record = Record(row);
    return record ? record->GetFile() : FolderItem();
}

int cSiteList::RowType(int row) const
{
    const auto record = Record(row);
    return record ? record->GetType() : 0;
}

// Relies on entries standing below their site: with sites at rows 1 and 4, row 3 gives 1. With no
// site at or above the row the answer is 0, which is also a real row, whereas GetRootDirectory
// gives nil.
int cSiteList::GetRootDirectoryRow(int row) const
{
    for (int r = std::min(row, ListCount() - 1); r >= 0; --r)
        if (IsMainFolder(r))
            return r;
    return 0;
}

FolderItem cSiteList::GetRootDirectory(int row) const
{
    for (int r = std::min(row, ListCount() - 1); r >= 0; --r)
        if (IsMainFolder(r))
            return GetFile(r);
    return {};
}

qint64 cSiteList::getWebSiteId(int row) const
{
    const auto record = Record(row);
    return record ? record->WebSiteId() : 0;
}

qint64 cSiteList::getPageId(int row) const
{
    const auto record = Record(row);
    return record ? record->WebpageId() : 0;
}

bool cSiteList::IsDirectory(int row) const
{
    const auto record = Record(row);
    return record && record->GetType() != cListItem::kPage;
}

// Gives -1 with a beep for a row that is not a directory, and 0 when its item on disk is not a
// folder. Otherwise it counts the folder's children on disk, not the rows shown.
int cSiteList::GetDirectoryCount(int row) const
{
    if (!IsDirectory(row)) {
        QApplication::beep();
        return -1;
    }
    const FolderItem folder = GetFile(row);
    if (!folder.IsFolder())
        return 0;
    return int(folder.Children().size());
}

void cSiteList::Open()
{
    cLSTLibraryList::Open();
    AddHeader(u"Local Sites"_s);
    // A picture that is not available becomes a null image, which CelltextPaint skips.
    const auto copy = [](const QImage *picture) { return picture ? *picture : QImage(); };
    if (isRetina) {
        SitePic = copy(idisk2x());
        FolderPic = copy(folder2x());
        docPic = copy(html2x());
    } else {
        SitePic = Resources::GetPNGPicture(u"site@1x.png"_s);
        FolderPic = Resources::GetPNGPicture(u"folder@1x.png"_s);
        docPic = Resources::GetPNGPicture(u"document.png"_s);
    }
    AcceptFileDrop();
}

// Asked by the base's CellTextPaint, so site rows stand out from their folders and pages.
bool cSiteList::RowIsBold(int row) const
{
    return IsMainFolder(row);
}

bool cSiteList::CelltextPaint(QPainter &g, int x, int y, int row, int column)
{
    // CellTextPaint has already drawn the text at this point, so only the icon and the callback
    // are skipped.
    if (NoUpdate)
        return true;
    if (row >= ListCount())
        return false;
    const QImage *icon = nullptr;
    switch (RowType(row)) {
    case cListItem::kSite:
        icon = &SitePic;
        break;
    case cListItem::kFolder:
        icon = &FolderPic;
        break;
    case cListItem::kPage:
        icon = &docPic;
        break;
    default:
        break;
    }
    if (icon && !icon->isNull()) {
        // The pixel height is scaled down first: a 64 pixel image at scale 2 counts as 32, so in a
        // row 24 high the top is (24 - 32) / 2 = -4. Drawn from -2 to 30, the icon ends just
        // before the text at 32.
        const int top = int((GetRowHeight() - icon->height() / double(retinaScaleFactor)) / 2);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawImage(QRect(-2, top, 32, 32), *icon);
    }
    cLSTLibraryList::CelltextPaint(g, x, y, row, column);
    return true;
}
