#include "mainwindow/PageLoader.h"

#include "framework/Dictionary.h"
#include "framework/Text.h"
#include "site/HTMLFileParser.h"
#include "site/PageValues.h"
#include "sitedb/iwebDb.h"

#include <QImage>
#include <QRegularExpression>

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

// A page's values in the store, from its getters or from a snapshot that answers as they do.
struct StoredValues
{
    iwebDb::PageTexts texts;
    QString robots;
    QString revisit;
    QString language;
    QStringList customNames;
    QStringList customContents;
    Dictionary<QString> images;
};

StoredValues storedIn(iwebDb &db, qint64 pageId)
{
    StoredValues stored;
    stored.texts = db.GetPageTexts(pageId);
    stored.robots = db.GetMetaTag(pageId, u"robots"_s);
    stored.revisit = db.GetMetaTag(pageId, u"revisit-after"_s);
    stored.language = db.GetMetaTag(pageId, u"content-language"_s);
    db.GetCustomTags(pageId, stored.customNames, stored.customContents);
    db.GetImages(pageId, stored.images);
    return stored;
}

StoredValues storedIn(const iwebDb::PageSnapshot &snapshot)
{
    StoredValues stored;
    stored.texts = snapshot.Texts();
    stored.robots = snapshot.MetaTag(u"robots"_s);
    stored.revisit = snapshot.MetaTag(u"revisit-after"_s);
    stored.language = snapshot.MetaTag(u"content-language"_s);
    snapshot.CustomTags(stored.customNames, stored.customContents);
    snapshot.Images(stored.images);
    return stored;
}

// The days of a revisit value written as days ("7 days", "1 day", "7"); any other value whole, so
// that "1 week" is not taken for one day.
QString revisitDaysOf(const QString &revisit)
{
    static const QRegularExpression days(u"^\\s*([0-9]{1,2})(\\s+days?)?\\s*$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = days.match(revisit);
    return match.hasMatch() ? match.captured(1) : revisit;
}

// The stored values, each falling back to the page's own where the store has none; without a page
// (its file is gone) the stored values alone.
EditorValues merge(const StoredValues &stored, const OwnValues *page)
{
    EditorValues values;
    const QString pageTitle = page ? page->title : QString();
    values.title = stored.texts.title.isEmpty() ? pageTitle : stored.texts.title;
    values.originalTitle = pageTitle;

    static const Dictionary<QString> none;
    const Dictionary<QString> &meta = page ? page->metaData : none;
    const auto storedOrPage = [&meta](const QString &stored, const QString &pageKey) {
        return stored.isEmpty() ? meta.Lookup(pageKey, QString()) : stored;
    };
    values.description = storedOrPage(stored.texts.description, u"description"_s);
    values.keywords = storedOrPage(stored.texts.keywords, u"keywords"_s);

    // A page without any robots tag may be indexed and followed.
    RobotsDirectives directives;
    if (!stored.robots.isEmpty())
        directives = ReadRobots(stored.robots);
    else if (page)
        directives = page->robots;
    values.index = directives.index;
    values.follow = directives.follow;

    const QString revisit = storedOrPage(stored.revisit, u"Revisit-After"_s);
    values.revisit = !revisit.isEmpty();
    values.revisitDays = revisitDaysOf(revisit);

    const QString language = storedOrPage(stored.language, u"content-language"_s);
    values.languageOn = !language.isEmpty();
    values.language = language.isEmpty() ? u"en"_s : language;

    for (qsizetype i = 0; i < stored.customContents.size() && i < stored.customNames.size(); ++i)
        values.customTags.emplace_back(stored.customNames[i].mid(1), stored.customContents[i]);

    if (!page) {
        for (const auto &[source, alt] : stored.images)
            values.images.emplace_back(source, alt);
        return values;
    }
    for (const auto &[source, pageAlt] : page->images) {
        QString alt = stored.images.Lookup(source, QString());
        // A text an earlier version stored under what it knew the image by, until one is stored
        // under its source.
        if (alt.isEmpty() && page->earlierImageSources.HasKey(source)) {
            for (const QString &earlier : page->earlierImageSources.Value(source)) {
                alt = stored.images.Lookup(earlier, QString());
                if (!alt.isEmpty())
                    break;
            }
        }
        values.images.emplace_back(source, alt.isEmpty() ? pageAlt : alt);
        // A stored text is the user's, for every image of the source.
        if (alt.isEmpty() && page->imagesWithOwnTexts.contains(source, Qt::CaseInsensitive))
            values.imagesWithOwnTexts.append(source);
    }
    return values;
}

EditorValues read(iwebDb &db, qint64 pageId, const OwnValues *page)
{
    // One read transaction for all of the page's values.
    cDB::Transaction transaction(db);
    return merge(storedIn(db, pageId), page);
}

} // namespace

OwnValues ReadOwn(const HTMLFileParser &page)
{
    OwnValues own;
    own.title = page.GetTitle();
    page.GetMetaData(own.metaData);
    page.GetImages(own.images);
    own.imagesWithOwnTexts = page.ImageSourcesWithOwnTexts();
    own.earlierImageSources = page.EarlierImageSources();
    own.robots = PageRobots(page);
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

EditorValues ReadPage(const iwebDb::PageSnapshot &stored, const OwnValues &page)
{
    return merge(storedIn(stored), &page);
}

EditorValues LoadStored(iwebDb &db, qint64 pageId)
{
    return read(db, pageId, nullptr);
}

} // namespace PageLoader
