#include "mainwindow/PageLoader.h"

#include "framework/Dictionary.h"
#include "framework/Text.h"
#include "site/HTMLFileParser.h"
#include "sitedb/iwebDb.h"

#include <QImage>

using namespace Qt::StringLiterals;

namespace PageLoader {

SiteValues LoadSite(iwebDb &db, qint64 siteId)
{
    SiteValues site;
    if (siteId < 0)
        return site;
    site.footerCode = db.GetAnalyticsForSite(siteId);
    site.headCode = db.GetHeaderCodeForSite(siteId);
    site.convertHTML = db.GetConvertHTMLinTextBoxes(siteId);
    const QByteArray png = db.GetFaviconData(siteId);
    if (!png.isEmpty())
        site.favicon = QImage::fromData(png);
    return site;
}

namespace {

// The stored values, each falling back to the page's own where the store has none; without a page
// (its file is gone) the stored values alone.
EditorValues read(iwebDb &db, qint64 pageId, const OwnValues *page)
{
    // One read transaction for all of the page's values.
    cDB::Transaction transaction(db);
    EditorValues values;
    const QString pageTitle = page ? page->title : QString();
    const iwebDb::PageTexts stored = db.GetPageTexts(pageId);
    values.title = stored.title.isEmpty() ? pageTitle : stored.title;
    values.originalTitle = pageTitle;

    static const Dictionary<QString> none;
    const Dictionary<QString> &meta = page ? page->metaData : none;
    const auto storedOrPage = [&meta](const QString &stored, const QString &pageKey) {
        return stored.isEmpty() ? meta.Lookup(pageKey, QString()) : stored;
    };
    values.description = storedOrPage(stored.description, u"description"_s);
    values.keywords = storedOrPage(stored.keywords, u"keywords"_s);

    // A page without any robots tag may be indexed and followed.
    QString robots = db.GetMetaTag(pageId, u"robots"_s);
    if (robots.isEmpty())
        robots = meta.Lookup(u"robots"_s, u"index, follow"_s);
    values.index = !robots.contains(u"noindex"_s, Qt::CaseInsensitive);
    values.follow = !robots.contains(u"nofollow"_s, Qt::CaseInsensitive);

    const QString revisit = storedOrPage(db.GetMetaTag(pageId, u"revisit-after"_s), u"Revisit-After"_s);
    values.revisit = !revisit.isEmpty();
    values.revisitDays = revisit.section(u' ', 0, 0);

    const QString language = storedOrPage(db.GetMetaTag(pageId, u"content-language"_s), u"content-language"_s);
    values.languageOn = !language.isEmpty();
    values.language = language.isEmpty() ? u"en"_s : language;

    QStringList names;
    QStringList contents;
    db.GetCustomTags(pageId, names, contents);
    for (qsizetype i = 0; i < contents.size() && i < names.size(); ++i)
        values.customTags.emplace_back(names[i].mid(1), contents[i]);

    Dictionary<QString> storedImages;
    db.GetImages(pageId, storedImages);
    if (!page) {
        for (const auto &[source, stored] : storedImages)
            values.images.emplace_back(source, stored);
        return values;
    }
    for (const auto &[source, pageAlt] : page->images) {
        const QString stored = storedImages.Lookup(source, QString());
        values.images.emplace_back(source, stored.isEmpty() ? pageAlt : stored);
    }
    return values;
}

} // namespace

OwnValues ReadOwn(const HTMLFileParser &page)
{
    OwnValues own;
    own.title = page.GetTitle();
    page.GetMetaData(own.metaData);
    page.GetImages(own.images);
    return own;
}

std::optional<EditorValues> LoadPage(iwebDb &db, const FolderItem &file, qint64 pageId)
{
    HTMLFileParser page;
    if (!page.LoadFile(file))
        return std::nullopt;
    return ReadPage(db, page, pageId);
}

EditorValues ReadPage(iwebDb &db, const HTMLFileParser &page, qint64 pageId)
{
    const OwnValues own = ReadOwn(page);
    return read(db, pageId, &own);
}

EditorValues ReadPage(iwebDb &db, const OwnValues &page, qint64 pageId)
{
    return read(db, pageId, &page);
}

EditorValues LoadStored(iwebDb &db, qint64 pageId)
{
    return read(db, pageId, nullptr);
}

} // namespace PageLoader
