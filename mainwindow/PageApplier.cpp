#include "mainwindow/PageApplier.h"

#include "app/FileCommands.h"
#include "app/FileFilter.h"
#include "app/Preferences.h"
#include "app/RuntimeExceptionPlus.h"
#include "framework/Text.h"
#include "site/HTMLFileParser.h"
#include "site/PageCodec.h"
#include "site/PageValues.h"
#include "sitedb/iwebDb.h"

#include <QSet>

#include <optional>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace PageApplier {

namespace {

// Tags the apply writes itself; a removed custom tag of one of these names must not undo them.
bool isOwnTag(const QString &name)
{
    static const QStringList own = { u"description"_s, u"keywords"_s, u"content-language"_s, u"revisit-after"_s,
                                     u"robots"_s };
    return own.contains(name, Qt::CaseInsensitive);
}

// The days followed by " days"; a value the page holds in another form goes back as it is.
QString revisitAfter(const EditorValues &page)
{
    if (!page.revisit || page.revisitDays.isEmpty())
        return QString();
    return IsRevisitDays(page.revisitDays) ? page.revisitDays + u" days"_s : page.revisitDays;
}

PageValues pageValues(const SiteValues &site, const EditorValues &page)
{
    PageValues values;
    values.footerCode = site.footerCode;
    values.convertHTML = site.convertHTML;
    values.title = page.title;
    values.description = page.description;
    values.keywords = page.keywords;
    values.customTags = page.customTags;
    values.contentLanguage = page.languageOn ? page.language : QString();
    values.revisitAfter = revisitAfter(page);
    values.robots = RobotsValue(page.index, page.follow);
    for (const auto &[source, altText] : page.images) {
        // Neither written over each image's own text nor stored as if the user had set it.
        if (page.imagesWithOwnTexts.contains(source, Qt::CaseInsensitive))
            values.ownAltTextSources.append(source);
        else
            values.altTexts.SetValue(source, altText);
    }
    values.headCode = site.headCode;
    if (!site.favicon.isNull())
        values.headCode += u"\n"_s + kFaviconLink;
    return values;
}

// Whether the robots value says only what the page says of itself, as loading reads it: its own
// tags, or none, which search engines take as index and follow. Every apply stores the robots
// value, so a stored one is no sign that the user chose it; a value that differs is one.
bool robotsAsThePageSays(const RobotsDirectives &own, const PageValues &values)
{
    return values.robots == RobotsValue(own.index, own.follow);
}

void editPage(HTMLFileParser &page, PageValues &values, const QStringList &storedCustomTags)
{
    // The page's other directives go with the pair, whatever the store says of the pair; the one
    // tag written takes the place of all the page's robots tags.
    const RobotsDirectives own = PageRobots(page);
    values.robotsOthers = own.others;
    values.robotsMayBeLeftOut = robotsAsThePageSays(own, values);
    // Custom tags the user deleted since the last apply leave the page too.
    QSet<QString> listed;
    for (const auto &tag : values.customTags)
        listed.insert(tag.first.toCaseFolded());
    for (const QString &storedName : storedCustomTags) {
        const QString name = storedName.mid(1);
        if (!name.isEmpty() && !listed.contains(name.toCaseFolded()) && !isOwnTag(name))
            page.SetMetaTags(name, QString(), false);
    }
    values.ApplyTo(page);
}

// Why the page cannot take the site's code as it is, or "". Code the page has no place for does
// not go in, whatever it holds.
QString unwritableCode(const HTMLFileParser &page, const SiteValues &site)
{
    const PageCodec::Encoding encoding = page.encoding();
    for (const auto &[code, which, part] :
         { std::tuple { &site.headCode, kHeadCode(), HTMLFileParser::UnplacedHeadCode },
           std::tuple { &site.footerCode, kFooterCode(), HTMLFileParser::UnplacedFooterCode } }) {
        if (!page.HasPlaceFor(part))
            continue;
        if (const std::optional<QString> character = PageCodec::FirstUnwritable(*code, encoding, page.charset())) {
            return Text::ReplacePlaceholders(PageCodec::AddsOnlyAscii(encoding, page.charset()) ? kCharsetOnlyAscii()
                                                                                                : kCharsetCannotHold(),
                                             { PageCodec::CharsetName(encoding, page.charset()), *character, which });
        }
    }
    return QString();
}

// What the page has no place for of the user's own values for it, or "".
QString unplacedChanges(const HTMLFileParser &page)
{
    QStringList missing;
    for (const auto &[part, text] : { std::pair { HTMLFileParser::UnplacedTitle, kNoPlaceForTitle() },
                                      std::pair { HTMLFileParser::UnplacedMetaTags, kNoPlaceForMetaTags() } }) {
        if (page.Unplaced() & part)
            missing.append(text);
    }
    return missing.isEmpty() ? QString() : Text::ReplacePlaceholders(kEditsNotPlaced(), { missing.join(u", "_s) });
}

// The site's code that the page had no place for and went without, or "".
QString leftOutCode(const HTMLFileParser &page)
{
    QStringList missing;
    for (const auto &[part, text] : { std::pair { HTMLFileParser::UnplacedHeadCode, kNoPlaceForHeadCode() },
                                      std::pair { HTMLFileParser::UnplacedFooterCode, kNoPlaceForFooterCode() } }) {
        if (page.Unplaced() & part)
            missing.append(text);
    }
    return missing.join(u", "_s);
}

// The first character of `text` that no page may hold: a control character other than tab, line
// feed and carriage return (written raw it is a parse error, and NUL ends the text for many
// readers), or half of a surrogate pair (no character at all; as a reference it names nothing).
std::optional<char16_t> firstForbidden(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7F)
            return c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return c;
    }
    return std::nullopt;
}

// Why the site code, or the page values when given, cannot go into a page as they are, naming the
// field; or "".
QString forbiddenCharacter(const SiteValues &site, const EditorValues *page)
{
    QString found;
    // A field is named only once it is found to hold such a character.
    const auto check = [&found](QStringView text, const auto &field) {
        if (!found.isEmpty())
            return;
        if (const std::optional<char16_t> c = firstForbidden(text)) {
            const QString code = u"U+"_s + QString::number(*c, 16).toUpper().rightJustified(4, u'0');
            found = Text::ReplacePlaceholders(kUnwritableCharacter(), { field(), code });
        }
    };
    if (page) {
        check(page->title, [] { return kTitleField(); });
        check(page->description, [] { return kDescriptionField(); });
        check(page->keywords, [] { return kKeywordsField(); });
        if (page->languageOn)
            check(page->language, [] { return kLanguageField(); });
        if (page->revisit)
            check(page->revisitDays, [] { return kRevisitField(); });
        for (size_t i = 0; i < page->customTags.size(); ++i) {
            const auto &[name, content] = page->customTags[i];
            check(name, [i] { return Text::ReplacePlaceholders(kCustomTagNameField(), { QString::number(i + 1) }); });
            check(content, [&name] { return Text::ReplacePlaceholders(kCustomTagField(), { name }); });
        }
        for (const auto &[source, altText] : page->images)
            check(altText, [&source] { return Text::ReplacePlaceholders(kAltTextField(), { source }); });
    }
    check(site.headCode, [] { return kHeadCodeField(); });
    check(site.footerCode, [] { return kFooterCodeField(); });
    return found;
}

void storePageValues(iwebDb &db, qint64 pageId, const PageValues &values)
{
    db.SetCustomMetaTags(pageId, values.customTags);
    db.SetMetaTag(pageId, u"content-language"_s, values.contentLanguage);
    db.SetMetaTag(pageId, u"revisit-after"_s, values.revisitAfter);
    db.SetMetaTag(pageId, u"robots"_s, values.robots);
    db.SetTitle(pageId, values.title);
    db.SetImages(pageId, values.altTexts);
    db.SetDescription(pageId, values.description);
    db.SetKeywords(pageId, values.keywords);
}

} // namespace

namespace {

// DontOptimizeFile for a file known to be there.
bool excludedByFilters(const FolderItem &file)
{
    try {
        const TransportableItemPtr filters = Preferences::ObjectValue(u"FileFilters"_s);
        if (!filters || filters->Type() != 5)
            return false;
        return FileFilter::ExcludedByRules(FileFilter::Rules(filters), file);
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"WNDMain.DontOpimizeFile(folderitem)"_s);
    }
}

} // namespace

bool DontOptimizeFile(const FolderItem &file)
{
    return !FileCommands::FileIsOK(file) || excludedByFilters(file);
}

bool TakesSiteCode(const PageRecord &record, bool headCode, bool footerCode)
{
    if (!record.page)
        return false;
    const FolderItem::Presence file = record.file.Look();
    if (!file.exists || file.folder || excludedByFilters(record.file))
        return false;
    HTMLFileParser page;
    if (!page.LoadFile(record.file))
        return false;
    return (!headCode || page.HasPlaceFor(HTMLFileParser::UnplacedHeadCode)) &&
        (!footerCode || page.HasPlaceFor(HTMLFileParser::UnplacedFooterCode));
}

QString RobotsValue(bool index, bool follow)
{
    return (follow ? u"follow"_s : u"nofollow"_s) + u","_s + (index ? u"index"_s : u"noindex"_s);
}

bool IsValidCustomTagName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control || u"\"'<>=/`"_s.contains(c))
            return false;
    }
    return true;
}

QString WhyNotRead(const HTMLFileParser &page)
{
    if (page.encoding() != PageCodec::Encoding::Unsupported)
        return QString();
    return Text::ReplacePlaceholders(kCharsetUnsupported(), { page.charset() });
}

void StoreSiteValues(iwebDb &db, qint64 siteId, const SiteValues &site)
{
    if (siteId < 0)
        return;
    // The switch commits with the head code that follows.
    db.SetConvertHTMLinTextBoxes(siteId, site.convertHTML);
    db.SetHeaderCode(siteId, site.headCode);
    db.SetAnalyticsCode(siteId, site.footerCode);
}

namespace {

// Without `loaded`, the page file is read here, after the checks.
ApplyResult apply(iwebDb &db, const PageRecord &record, const SiteValues &site, const EditorValues &page,
                  HTMLFileParser *loaded, SiteStep siteStep, const PageValues *edited = nullptr)
{
    try {
        cDB::Transaction transaction(db);
        ApplyResult result;
        // A nameless tag would be written as name="" and replace the page's first nameless meta tag.
        for (size_t i = 0; i < page.customTags.size(); ++i) {
            if (!IsValidCustomTagName(page.customTags[i].first)) {
                result.status = ApplyResult::InvalidTagName;
                result.error = kInvalidTagName();
                result.invalidTag = int(i);
                return result;
            }
        }
        // Looked at once: the save looks again before it replaces the file.
        const FolderItem::Presence file = record.page ? record.file.Look() : FolderItem::Presence();
        const bool pageFile = record.page && !file.folder;
        if (pageFile && !file.exists) {
            result.status = ApplyResult::PageMissing;
            result.error = Text::ReplacePlaceholders(kPageNotFound(), { record.file.Name(), record.file.Path() });
            return result;
        }
        HTMLFileParser ownParser;
        HTMLFileParser &parser = loaded ? *loaded : ownParser;
        const bool excluded = pageFile && excludedByFilters(record.file);
        if (pageFile && !excluded && !(loaded ? !loaded->Content().isEmpty() : parser.LoadFile(record.file))) {
            result.status = ApplyResult::PageMissing;
            result.error = WhyNotRead(parser);
            if (result.error.isEmpty())
                result.error =
                    Text::ReplacePlaceholders(kPageNotReadable(), { record.file.Name(), record.file.Path() });
            return result;
        }

        // Such characters never reach a page, neither raw nor as references to nothing.
        result.error = forbiddenCharacter(site, pageFile && !excluded ? &page : nullptr);
        if (!result.error.isEmpty()) {
            result.status = ApplyResult::SaveFailed;
            return result;
        }
        if (pageFile && !excluded) {
            result.error = unwritableCode(parser, site);
            if (!result.error.isEmpty()) {
                result.status = ApplyResult::SaveFailed;
                return result;
            }
        }

        if (siteStep == SiteStep::Store)
            StoreSiteValues(db, record.siteId, site);
        if (!pageFile)
            return result;
        if (excluded) {
            result.status = ApplyResult::Excluded;
            return result;
        }

        std::optional<PageValues> own;
        if (!edited) {
            QStringList stored;
            QStringList storedContents;
            db.GetCustomTags(record.pageId, stored, storedContents);
            editPage(parser, own.emplace(pageValues(site, page)), stored);
        }
        const PageValues &values = edited ? *edited : *own;

        // A page that could not take every value of the user's is not reported as changed; the
        // site's code goes only where the page has room for it.
        result.error = unplacedChanges(parser);
        if (!result.error.isEmpty()) {
            result.status = ApplyResult::SaveFailed;
            return result;
        }
        result.leftOut = leftOutCode(parser);
        // Code is flagged as unplaced only when there is some.
        const int unplaced = parser.Unplaced();
        result.noPlaceForCode = !result.leftOut.isEmpty() &&
            (values.headCode.isEmpty() || (unplaced & HTMLFileParser::UnplacedHeadCode)) &&
            (values.footerCode.isEmpty() || (unplaced & HTMLFileParser::UnplacedFooterCode));
        // A page that the apply left as it was is not written at all, line ends included.
        if (parser.Edited() && !parser.SaveFile()) {
            result.status = ApplyResult::SaveFailed;
            result.error = parser.LastSaveError();
            return result;
        }
        result.written = parser.Edited() && parser.Wrote();
        storePageValues(db, record.pageId, values);
        result.status = ApplyResult::Saved;
        return result;
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"WNDMain.ApplyChanges"_s);
    }
}

} // namespace

PageValues EditPage(HTMLFileParser &page, const SiteValues &site, const EditorValues &values,
                    const QStringList &storedCustomTags)
{
    PageValues written = pageValues(site, values);
    editPage(page, written, storedCustomTags);
    return written;
}

ApplyResult ApplyEdited(iwebDb &db, const PageRecord &record, const SiteValues &site, const EditorValues &page,
                        HTMLFileParser &edited, const PageValues &written)
{
    return apply(db, record, site, page, &edited, SiteStep::Skip, &written);
}

ApplyResult ApplyChanges(iwebDb &db, const PageRecord &record, const SiteValues &site, const EditorValues &page,
                         SiteStep siteStep)
{
    return apply(db, record, site, page, nullptr, siteStep);
}

ApplyResult ApplyChanges(iwebDb &db, const PageRecord &record, const SiteValues &site, const EditorValues &page,
                         HTMLFileParser &loaded, SiteStep siteStep)
{
    return apply(db, record, site, page, &loaded, siteStep);
}

} // namespace PageApplier
