/*
 * Runs PageApplier::ApplyChanges on real page files and checks three things together: the status
 * it returns, the bytes left in the file, and what the database holds afterwards. A typical test
 * writes a page through the fixture, fills EditorValues by hand or through PageLoader, applies
 * them with SiteValues, then reads the file back raw or through HTMLFileParser. Page values are
 * looked up by the record's pageId and head and footer code by siteId, so a refused apply can be
 * checked in both places. Several tests apply twice or run a ReapplyBatch, because a page that
 * already carries its values has to come out the same again.
 */
#include "mainwindow/PageApplier.h"

#include "mainwindow/PageLoader.h"
#include "mainwindow/ReapplyBatch.h"
#include "site/HTMLFileParser.h"
#include "site/SiteFinder.h"
#include "tests/mainwindow/SiteFixture.h"
#include "tests/support/ScopedUnprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Adds the helpers the tests share. The two readers go back to the disk at each call, so they show
// what the apply left in the file and not what some parser held before it.
class PageApplierTest : public SiteFixture
{
protected:
    // Calls the overload without a parser, so the apply loads the page from disk itself; tests of
    // a page loaded beforehand call the overload with the parser directly. Mind the order of
    // arguments: the editor's values come before the site's here, while ApplyChanges takes them
    // the other way round. Left out, the site values are default ones.
    PageApplier::ApplyResult apply(const PageRecord &record, const EditorValues &values,
                                   const SiteValues &siteValues = {})
    {
        return PageApplier::ApplyChanges(db, record, siteValues, values);
    }

    // Opens without the Text flag, so line endings are not translated and comparisons hold to the
    // byte. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value; if the file does not open, the failure is recorded and an empty array comes back.
    QByteArray bytes(const PageRecord &record) const
    {
        QFile file(record.file.Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Parses the saved file anew and collects its meta tags by name, with entities already decoded
    // by the parser, so callers compare plain text. A failed load is recorded as a test failure,
    // but the function still returns.
    Dictionary<QString> meta(const PageRecord &record) const
    {
        HTMLFileParser parser;
        EXPECT_TRUE(parser.LoadFile(record.file));
        Dictionary<QString> tags;
        parser.GetMetaData(tags);
        return tags;
    }
};

} // namespace

// The tag spells out both switches, the follow part first: index on with follow off gives
// "nofollow,index". One page goes through the four combinations, so from the second round on the
// apply has to overwrite the value that the round before left in the page and in the store.
TEST_F(PageApplierTest, RobotsTakesFourForms)
{
    const PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    struct Case
    {
        bool index, follow;
        QString expected;
    };
    for (const Case &c : { Case { true, true, u"follow,index"_s }, Case { true, false, u"nofollow,index"_s },
                           Case { false, true, u"follow,noindex"_s }, Case { false, false, u"nofollow,noindex"_s } }) {
        // The four rounds share the same lines, so the trace is what tells in a failure message
        // which combination went wrong.
        SCOPED_TRACE(c.expected.toStdString());
        EditorValues values;
        values.index = c.index;
        values.follow = c.follow;
        ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);
        EXPECT_EQ(meta(record).Lookup(u"robots"_s, QString()), c.expected);
        EXPECT_EQ(db.GetMetaTag(record.pageId, u"robots"_s), c.expected);
    }
}

// The editor owns just the index and follow parts of the tag. Unchecking index turns "index,
// follow, max-image-preview:large, noarchive" into
// "follow,noindex,max-image-preview:large,noarchive": the pair is rewritten in front in its fixed
// order, and the other directives come after it in the order the page had them.
TEST_F(PageApplierTest, UncheckingIndexKeepsThePagesOtherRobotsDirectives)
{
    const PageRecord record =
        page(u"Home.html"_s,
             "<html><head><title>Home</title>"
             "<meta name=\"robots\" content=\"index, follow, max-image-preview:large, noarchive\">"
             "</head><body></body></html>");
    // Loading first gives the state an editor would start from, so index is the one value that
    // differs from what the page says.
    std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(values);
    values->index = false;
    ASSERT_EQ(apply(record, *values).status, PageApplier::ApplyResult::Saved);
    EXPECT_EQ(meta(record).Lookup(u"robots"_s, QString()), u"follow,noindex,max-image-preview:large,noarchive"_s);
    // The store keeps the pair alone.
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"robots"_s), u"follow,noindex"_s);
}

// Applies two sets of values to one record. The first has to put the values into the page and the
// store; the second, with some of them emptied, has to take the tags out of both again, and not
// leave them behind with empty content.
TEST_F(PageApplierTest, WritesMetaTagsAndEmptyValuesRemoveThem)
{
    const PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    EditorValues values;
    values.title = u"New title"_s;
    values.description = u"About us"_s;
    values.keywords = u"one, two"_s;
    // The tag depends on the switch and the number together. With both given, "7" is written and
    // stored as "7 days"; with the switch left on and no number, as in the second apply, the tag
    // is removed.
    values.revisit = true;
    values.revisitDays = u"7"_s;
    values.languageOn = true;
    values.language = u"DE"_s;
    // A pair holds the image source as the page spells it and the alternate text. The source is
    // also the key under which the store keeps the text, as the lookup further down shows.
    values.images = { { u"Home_files/shapeimage_1.png"_s, u"A barn"_s } };
    ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);

    const QByteArray written = bytes(record);
    EXPECT_TRUE(written.contains("<title>New title</title>"));
    // The language is written as an http-equiv tag, yet stored under the plain name
    // "content-language". The pattern stops before the end of the tag because that end depends on
    // the page: some pages get " />" and others ">".
    EXPECT_TRUE(written.contains("<meta http-equiv=\"content-language\" content=\"DE\""));
    EXPECT_TRUE(written.contains("alt=\"A barn\""));
    Dictionary<QString> tags = meta(record);
    EXPECT_EQ(tags.Lookup(u"revisit-after"_s, QString()), u"7 days"_s);
    EXPECT_EQ(tags.Lookup(u"description"_s, QString()), u"About us"_s);
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"revisit-after"_s), u"7 days"_s);
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"content-language"_s), u"DE"_s);
    EXPECT_EQ(db.GetTitle(record.pageId), u"New title"_s);
    Dictionary<QString> images;
    db.GetImages(record.pageId, images);
    EXPECT_EQ(images.Lookup(u"Home_files/shapeimage_1.png"_s, QString()), u"A barn"_s);

    // Emptied values, the revisit box on with no days, the language box off: the tags go.
    values.description.clear();
    values.keywords.clear();
    values.revisitDays.clear();
    values.languageOn = false;
    ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);
    tags = meta(record);
    for (const QString &name : { u"description"_s, u"keywords"_s, u"revisit-after"_s, u"content-language"_s })
        EXPECT_FALSE(tags.HasKey(name)) << name.toStdString();
    // QString() compares equal to an empty string, so this holds whether the store dropped the
    // value or kept it as empty.
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"revisit-after"_s), QString());
    EXPECT_EQ(db.GetDescription(record.pageId), QString());
}

// Compares three states of one page: the result of an apply on a fresh copy, of an apply over that
// result, and of one more. Between the first two the tags may change place, so only their names
// and contents are compared there; from the second on the bytes have to match as well.
TEST_F(PageApplierTest, ApplyIsIdempotentAndKeepsTheRestOfThePage)
{
    const QByteArray original = iwebPage("Home");
    const PageRecord record = page(u"Home.html"_s, original);
    EditorValues values;
    values.title = u"Home"_s;
    values.description = u"d"_s;
    values.customTags = { { u"author"_s, u"staff"_s } };
    SiteValues siteValues;
    siteValues.footerCode = u"<script>foot()</script>"_s;
    siteValues.headCode = u"<script>head()</script>"_s;
    ASSERT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
    const QByteArray once = bytes(record);
    const Dictionary<QString> tagsOnce = meta(record);

    // A fresh copy of the page (as iWeb publishes it again) comes out the same every time.
    site.write(u"Home.html"_s, original);
    ASSERT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
    // By now the store holds the values of the first apply. Equal bytes therefore also mean that
    // what is stored has no influence on the order or form in which the same values are written.
    EXPECT_EQ(bytes(record), once);

    // Applied over itself the values stay; the page settles after one more apply (the rewritten
    // tags move behind the head-code block once) and then no longer changes.
    ASSERT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
    const QByteArray twice = bytes(record);
    const Dictionary<QString> tagsTwice = meta(record);
    // Equal counts, together with equal content for each name in the loop below, show that the
    // second apply neither lost a tag nor added one.
    ASSERT_EQ(tagsTwice.Count(), tagsOnce.Count());
    for (const auto &[name, content] : tagsOnce)
        EXPECT_EQ(tagsTwice.Lookup(name, QString()), content) << name.toStdString();
    // A marked block that is already in the page has to be replaced. If a second one were added,
    // the site's script would run twice on the page.
    EXPECT_EQ(twice.count("<!--code_set-->"), 1);
    EXPECT_EQ(twice.count("<!--head_code_set-->"), 1);
    ASSERT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
    EXPECT_EQ(bytes(record), twice);

    // Everything before the first edit and the body text stay as they were.
    const qsizetype head = original.indexOf("<title>");
    EXPECT_EQ(once.left(head), original.left(head));
    // The slice starts at "<body" and ends just before "</body>". The footer block goes in front
    // of the closing tag, so a slice that included the tag would not be found in the written page.
    const QByteArray body =
        original.mid(original.indexOf("<body"), original.indexOf("</body>") - original.indexOf("<body"));
    EXPECT_TRUE(once.contains(body));
}

// A page handed over already loaded, its values read from that same parse, is written and stored
// exactly as when the apply loads it itself.
TEST_F(PageApplierTest, ALoadedPageIsWrittenAsAFreshLoadWritesIt)
{
    // The title carries entities, and the body holds text that is escaped once ("&lt;b&gt;") and
    // twice ("&amp;amp;"). If one of the two ways of loading decoded or encoded once more than the
    // other, the files would differ.
    const QByteArray original = iwebPage("Caf&eacute; &amp; Bar", "  <meta name=\"description\" content=\"old\" />\n")
                                    .replace("</body>", "<p>&lt;b&gt;typed&lt;/b&gt; &amp;amp; more</p>\n</body>");
    for (const bool convert : { false, true }) {
        SCOPED_TRACE(convert ? "conversion on" : "conversion off");
        SiteValues siteValues;
        siteValues.convertHTML = convert;
        siteValues.footerCode = u"<script>foot()</script>"_s;
        siteValues.headCode = u"<script>head()</script>"_s;
        // The same content goes into two files, one for each way of loading, so neither apply
        // reads a page that the other has already changed.
        const PageRecord fresh = page(u"fresh.html"_s, original);
        const PageRecord loaded = page(u"loaded.html"_s, original);
        for (const PageRecord *record : { &fresh, &loaded }) {
            // A stored name that begins with "$" is a custom tag. It reaches the page without the
            // sign: the last check of the loop finds it there as "author".
            db.SetMetaTag(record->pageId, u"$author"_s, u"Zoë"_s);
            // Differs from the title in the page to show which of the two counts: the stored one
            // is loaded, written and stored again. The description is not set here and has to come
            // out as the page's own "old".
            db.SetTitle(record->pageId, u"Stored <title>"_s);
        }

        const std::optional<EditorValues> freshValues = PageLoader::LoadPage(db, fresh.file, fresh.pageId);
        ASSERT_TRUE(freshValues);
        ASSERT_EQ(apply(fresh, *freshValues, siteValues).status, PageApplier::ApplyResult::Saved);

        HTMLFileParser parser;
        ASSERT_TRUE(parser.LoadFile(loaded.file));
        // The parser that gives the values here is the one handed to the apply next, so the apply
        // must work with a parser that has already been read from.
        const EditorValues loadedValues = PageLoader::ReadPage(db, parser, loaded.pageId);
        ASSERT_EQ(PageApplier::ApplyChanges(db, loaded, siteValues, loadedValues, parser).status,
                  PageApplier::ApplyResult::Saved);

        // Guards the comparison after it: two files that had both been left untouched would be
        // equal too.
        EXPECT_NE(bytes(loaded), original);
        EXPECT_EQ(bytes(loaded), bytes(fresh));
        EXPECT_EQ(db.GetTitle(loaded.pageId), u"Stored <title>"_s);
        EXPECT_EQ(db.GetDescription(loaded.pageId), u"old"_s);
        EXPECT_EQ(db.GetMetaTag(loaded.pageId, u"robots"_s), db.GetMetaTag(fresh.pageId, u"robots"_s));
        EXPECT_EQ(meta(loaded).Lookup(u"author"_s, QString()), u"Zoë"_s);
    }
}

// Whatever the writer escapes, the loader has to turn back into the same text, with convertHTML
// off and on. The text mixes an ampersand, both kinds of quote, angle brackets, an accented letter
// and characters outside Latin-1, and it goes through an element (the title) as well as through
// attributes (the description and the alternate text).
TEST_F(PageApplierTest, SpecialCharactersSurviveApplyAndReload)
{
    const QString awkward = u"Tom & Jerry's \"best\" <b>bits</b> é 日本"_s;
    for (bool convert : { false, true }) {
        SCOPED_TRACE(convert ? "conversion on" : "conversion off");
        // Each setting gets a file of its own, so the second round does not start from a page that
        // already holds the awkward text.
        const PageRecord record = page(convert ? u"on.html"_s : u"off.html"_s, iwebPage("Home"));
        EditorValues values;
        values.title = awkward;
        values.description = awkward;
        values.images = { { u"Home_files/shapeimage_2.jpg"_s, awkward } };
        SiteValues siteValues;
        siteValues.convertHTML = convert;
        ASSERT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
        // Read back from the page alone: an id with nothing stored.
        const std::optional<EditorValues> reloaded = PageLoader::LoadPage(db, record.file, 987654);
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->title, awkward);
        EXPECT_EQ(reloaded->description, awkward);
        // One image was given to the apply, but loading lists the page's images; shapeimage_2.jpg
        // is the second of them, hence index 1.
        EXPECT_EQ(reloaded->images[1].second, awkward);
    }
}

// The icon's link stands inside the markers of the head-code block, behind the code, so a later
// apply replaces it together with the block. The store gets the code without the link: stored
// along with it, the link would be added once more by the next apply.
TEST_F(PageApplierTest, FaviconLineGoesIntoThePageOnly)
{
    const PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    SiteValues siteValues;
    siteValues.headCode = u"<script>head()</script>"_s;
    // Only the presence of an image matters here. The constructor leaves the pixels unset, and the
    // test never looks at them.
    siteValues.favicon = QImage(16, 16, QImage::Format_ARGB32);
    ASSERT_EQ(apply(record, EditorValues(), siteValues).status, PageApplier::ApplyResult::Saved);
    EXPECT_TRUE(bytes(record).contains(
        "<!--head_code_set--><script>head()</script>\n<link rel=\"shortcut icon\" href=\"/favicon.ico\" />"
        "<!--/head_code_set-->"));
    EXPECT_EQ(db.GetHeaderCodeForSite(siteId), u"<script>head()</script>"_s);
}

// The second apply shortens the list of custom tags from three to one. What has to go are tags
// that were custom before and are no longer listed. The difficult one is "description": it was
// listed as a custom tag too, and removing it must not remove the page's own description, "kept".
TEST_F(PageApplierTest, DeletedCustomTagLeavesThePage)
{
    const PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    EditorValues values;
    values.description = u"kept"_s;
    values.customTags = { { u"author"_s, u"staff"_s }, { u"description"_s, u"custom"_s }, { u"owner"_s, u"me"_s } };
    ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);
    EXPECT_TRUE(meta(record).HasKey(u"author"_s));

    values.customTags = { { u"owner"_s, u"me"_s } };
    ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);
    const Dictionary<QString> tags = meta(record);
    EXPECT_FALSE(tags.HasKey(u"author"_s));
    EXPECT_EQ(tags.Lookup(u"owner"_s, QString()), u"me"_s);
    // A deleted custom tag named like one of the page's own does not take the page's own along.
    EXPECT_EQ(tags.Lookup(u"description"_s, QString()), u"kept"_s);
    QStringList names, contents;
    db.GetCustomTags(record.pageId, names, contents);
    // The store puts "$" in front of custom names, which keeps a custom "description" apart from
    // the page's own tag of that name. Just the one still listed is left.
    EXPECT_EQ(names, QStringList { u"$owner"_s });
}

// An excluded page and its site are handled separately: the title is neither written nor stored,
// while the footer code still reaches the site's row, because it serves the site's other pages as
// well.
TEST_F(PageApplierTest, ExcludedPageKeepsItsBytesButSiteValuesAreStored)
{
    const PageRecord record = page(u"widget.html"_s, iwebPage("Widget"));
    // The default rule takes in widget.html by its name, so the apply has to stop at the filter
    // and must not open the page for writing.
    setRules({ FileFilter::DefaultRule() });
    const QByteArray before = bytes(record);
    EditorValues values;
    values.title = u"Changed"_s;
    SiteValues siteValues;
    siteValues.footerCode = u"footer"_s;
    // Excluded is a status of its own, distinct from SaveFailed, so a caller can tell a page that
    // the rules leave out from one that could not be written.
    EXPECT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Excluded);
    EXPECT_EQ(bytes(record), before);
    EXPECT_EQ(db.GetTitle(record.pageId), QString());
    EXPECT_EQ(db.GetAnalyticsForSite(siteId), u"footer"_s);
}

// A row that stands for a folder has no page to write, but site code can be entered there too. The
// apply stores that code and then answers NotAPage.
TEST_F(PageApplierTest, SiteOrFolderRowStoresSiteValuesOnly)
{
    PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    // Only the file is swapped for the folder; the ids and the remaining fields stay as the
    // fixture set them, so the code is stored under the same siteId.
    record.file = record.siteFolder;
    SiteValues siteValues;
    siteValues.headCode = u"head"_s;
    EXPECT_EQ(apply(record, EditorValues(), siteValues).status, PageApplier::ApplyResult::NotAPage);
    EXPECT_EQ(db.GetHeaderCodeForSite(siteId), u"head"_s);
}

// A page's values may be stored only once the page itself is written. If the write fails, the old
// bytes have to stand and the store has to stay empty, or the two would disagree from then on.
TEST_F(PageApplierTest, FailedWriteIsReportedAndStoresNoPageValue)
{
    PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    record.siteId = -1; // the database file must not grow while writes are limited
    const QByteArray before = bytes(record);
    EditorValues values;
    values.title = u"Never stored"_s;

    // A file-size limit makes every write of the page fail, even for root.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Over the limit a write fails with an error only because SIGXFSZ is ignored; by default that
    // signal ends the process. The old limit is kept here so that it can be put back.
    rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Copies the old limits and lowers only the soft one to 64 bytes. The hard limit stays, so the
    // process may raise the soft one again afterwards without special rights.
    rlimit tiny = previous;
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const PageApplier::ApplyResult result = apply(record, values);
    // Put back before the first check runs. The limit holds for the whole process, so output of
    // the test framework or later writes to the database could run into it as well.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.status, PageApplier::ApplyResult::SaveFailed);
    EXPECT_FALSE(result.error.isEmpty());
    // Writing straight into the page would have left at most its first 64 bytes. Equal bytes show
    // that the failed attempt did not touch the old content.
    EXPECT_EQ(bytes(record), before);
    EXPECT_EQ(db.GetTitle(record.pageId), QString());
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"robots"_s), QString());
}

// A page marked read-only has to be refused even where the system would allow it to be replaced,
// and the refusal must leave the store without any of its values.
TEST_F(PageApplierTest, ReadOnlyPageIsRefusedAndStoresNoPageValue)
{
    PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    record.siteId = -1; // the store is written by root only
    // Below, the folder is opened to everyone (0777) while the page itself becomes 0444. On POSIX
    // systems, replacing a file by renaming another over it needs write access to the folder and
    // not to the file, so the refusal has to come from looking at the page's own permissions.
    const QByteArray before = bytes(record);
    ::chmod(QFile::encodeName(site.path()).constData(), 0777);
    ::chmod(QFile::encodeName(record.file.Path()).constData(), 0444);
    EditorValues values;
    values.title = u"Never stored"_s;

    // Root may write any file: the page is written as the unprivileged user "nobody".
    const PageApplier::ApplyResult result = [&] {
        // The lambda limits the life of this guard to the apply alone; the checks below run after
        // it is destroyed.
        const ScopedUnprivileged unprivileged;
        return apply(record, values);
    }();

    EXPECT_EQ(result.status, PageApplier::ApplyResult::SaveFailed);
    // The exact text, with the path in quotes, tells this refusal from a write that failed for
    // some other reason.
    EXPECT_EQ(result.error, u"\""_s + record.file.Path() + u"\" is read-only."_s);
    EXPECT_EQ(bytes(record), before);
    EXPECT_EQ(db.GetTitle(record.pageId), QString());
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"robots"_s), QString());
}

// Asks the filter directly, without an apply. A file that does not exist counts as excluded even
// with no rules set. An existing page is not excluded when there are no rules at all, nor when the
// list of rules is empty.
TEST_F(PageApplierTest, DontOptimizeFileFollowsTheRules)
{
    const PageRecord widget = page(u"Sub/my-widget.html"_s, iwebPage("W"));
    const PageRecord plain = page(u"Sub/page.html"_s, iwebPage("P"));
    EXPECT_TRUE(PageApplier::DontOptimizeFile(FolderItem(site.file(u"missing.html"_s))));
    EXPECT_FALSE(PageApplier::DontOptimizeFile(widget.file)); // no "FileFilters" at all
    setRules({});
    EXPECT_FALSE(PageApplier::DontOptimizeFile(widget.file));
    // The rule says "SUB" and the folder is called "Sub", so the comparison ignores case. The page
    // is taken in through its folder, though its own name matches nothing.
    setRules({ rule(FileFilter::FilterParentFolder, FileFilter::ConditionIs, u"SUB"_s) });
    EXPECT_TRUE(PageApplier::DontOptimizeFile(plain.file));
    // Setting rules replaces the earlier ones: page.html, excluded by the folder rule just before,
    // is free again, while my-widget.html is now taken in by its name.
    setRules({ FileFilter::DefaultRule() });
    EXPECT_TRUE(PageApplier::DontOptimizeFile(widget.file));
    EXPECT_FALSE(PageApplier::DontOptimizeFile(plain.file));
}

// A name is written into a quoted attribute, so quotes and angle brackets are refused, and so are
// blanks, tabs, "=" and the empty name. Colons, dots and hyphens have to pass, since names such as
// "og:title" and "twitter.card" are in common use.
TEST_F(PageApplierTest, CustomTagNamesMustBePlain)
{
    for (const QString &good : { u"author"_s, u"og:title"_s, u"twitter.card"_s, u"x-ua-compatible"_s })
        EXPECT_TRUE(PageApplier::IsValidCustomTagName(good)) << good.toStdString();
    for (const QString &bad :
         { QString(), u"two words"_s, u"quo\"te"_s, u"it's"_s, u"<b>"_s, u"a>b"_s, u"tab\t"_s, u"a=b"_s })
        EXPECT_FALSE(PageApplier::IsValidCustomTagName(bad)) << bad.toStdString();
}

// A page that cannot be written as asked is refused before anything is stored, site values too.
TEST_F(PageApplierTest, RefusedPagesStoreNothing)
{
    // One way for an apply to be refused before it changes anything. In a case, either the tag
    // name or the file is at fault, never both, so the expected status has a single cause.
    struct Case
    {
        const char *what;
        // Goes in as the second custom tag, behind a valid "author", so that the reported position
        // can be told from a default of zero.
        QString tagName;
        // Runs after the page is written and before it is loaded. It is empty for the cases that
        // are refused for their tag name alone.
        std::function<void(const PageRecord &)> damage;
        PageApplier::ApplyResult::Status status;
        QString error; // ^0 is the page's path
    };
    // A removed file and an empty one share the status PageMissing but not the message: one "could
    // not be found", the other "could not be read".
    const Case cases[] = {
        { "nameless tag", QString(), {}, PageApplier::ApplyResult::InvalidTagName, PageApplier::kInvalidTagName() },
        { "tag name with a space",
          u"two words"_s,
          {},
          PageApplier::ApplyResult::InvalidTagName,
          PageApplier::kInvalidTagName() },
        { "file gone", u"author"_s, [](const PageRecord &r) { QFile::remove(r.file.Path()); },
          PageApplier::ApplyResult::PageMissing, u"Home.html could not be found at ^0."_s },
        { "file empty", u"author"_s,
          [](const PageRecord &r) {
              // Opening with Truncate and writing nothing leaves a file of zero bytes: it exists
              // and can be opened, but is not accepted as a page.
              QFile file(r.file.Path());
              ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
          },
          PageApplier::ApplyResult::PageMissing, u"Home.html could not be read at ^0."_s },
    };
    // Gives "(none)" for a file that cannot be opened, so the removed page can be compared too. If
    // a refused apply created the file anew, the text afterwards would no longer be "(none)".
    const auto content = [](const PageRecord &r) {
        QFile file(r.file.Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    // Loaded fresh by the apply, or handed over loaded (as a re-apply run does, having read the
    // page's values from it): the checks are the same.
    for (const bool loaded : { false, true })
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (loaded ? ", page loaded before" : ""));
            // Written again in each round, because the damage done in some rounds removes or
            // empties the file of that name.
            const PageRecord record = page(u"Home.html"_s, iwebPage("Home", "  <meta charset=\"utf-8\" />\n"));
            if (c.damage)
                c.damage(record);
            // A run loads each page into a parser of its own when it comes to it.
            HTMLFileParser parser;
            if (loaded) {
                // Loading has to fail for just the two damaged files. The parser is handed to the
                // apply even then, and the apply still has to answer PageMissing with the message
                // that fits.
                EXPECT_EQ(parser.LoadFile(record.file), c.status != PageApplier::ApplyResult::PageMissing);
            }
            const QByteArray before = content(record);
            EditorValues values;
            values.title = u"Never stored"_s;
            values.customTags.emplace_back(u"author"_s, u"me"_s);
            values.customTags.emplace_back(c.tagName, u"value"_s);
            SiteValues siteValues;
            siteValues.footerCode = u"never stored"_s;
            const PageApplier::ApplyResult result = loaded
                ? PageApplier::ApplyChanges(db, record, siteValues, values, parser)
                : apply(record, values, siteValues);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.error, QString(c.error).replace(u"^0"_s, record.file.Path()));
            if (c.status == PageApplier::ApplyResult::InvalidTagName) {
                // Counts from zero within customTags: 0 is the valid "author", 1 is the tag of the
                // case.
                EXPECT_EQ(result.invalidTag, 1);
            }
            EXPECT_EQ(content(record), before);
            EXPECT_EQ(db.GetTitle(record.pageId), QString());
            // Here a refused page differs from an excluded one: its site code stays out of the
            // store as well.
            EXPECT_EQ(db.GetAnalyticsForSite(siteId), QString());
        }
}

// The values of one apply are stored together or not at all. A trigger makes the store fail at the
// images, at a point where the site code, the meta tags and the title have already gone in, and
// the test then looks for leftovers of those.
TEST_F(PageApplierTest, AStoreFailureInTheMiddleOfAnApplyKeepsNoneOfItsValues)
{
    const PageRecord record = page(u"Home.html"_s, iwebPage("Home"));
    EditorValues values;
    values.title = u"New title"_s;
    values.description = u"New description"_s;
    values.customTags = { { u"author"_s, u"Ann"_s } };
    // At least one image is needed, since the trigger fires on an insert into the images table and
    // the apply would otherwise go through.
    values.images = { { u"Home_files/shapeimage_1.png"_s, u"A shape"_s } };
    SiteValues siteValues;
    siteValues.footerCode = u"footer"_s;
    siteValues.headCode = u"head"_s;
    // The images come after the site values, the meta tags and the title.
    db.SQLExecute(u"CREATE TRIGGER full BEFORE INSERT ON images BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    // Commits the trigger by itself. SQLite rolls back changes to the schema together with rows,
    // so a trigger still inside an open transaction could disappear when the apply rolls back.
    ASSERT_TRUE(db.CommitDB());

    // The status stays Saved although the store refuses a row. RAISE(ABORT) undoes only the
    // statement that failed, so the rows stored before it disappear only if the whole transaction
    // is rolled back. None may be left open either, or later statements would become part of it.
    EXPECT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
    EXPECT_FALSE(db.LinksDb->InTransaction());
    EXPECT_EQ(db.GetTitle(record.pageId), QString());
    EXPECT_EQ(db.GetDescription(record.pageId), QString());
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"$author"_s), QString());
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"robots"_s), QString());
    EXPECT_EQ(db.GetAnalyticsForSite(siteId), QString());
    EXPECT_EQ(db.GetHeaderCodeForSite(siteId), QString());

    // Once the store takes writes again, the same apply stores everything.
    db.SQLExecute(u"DROP TRIGGER full"_s);
    // Commits the removal of the trigger before the same values are applied once more, so that the
    // second apply starts with no transaction open.
    ASSERT_TRUE(db.CommitDB());
    EXPECT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
    EXPECT_EQ(db.GetTitle(record.pageId), u"New title"_s);
    EXPECT_EQ(db.GetMetaTag(record.pageId, u"$author"_s), u"Ann"_s);
    EXPECT_EQ(db.GetAnalyticsForSite(siteId), u"footer"_s);
    Dictionary<QString> images;
    db.GetImages(record.pageId, images);
    EXPECT_EQ(images.Lookup(u"Home_files/shapeimage_1.png"_s, QString()), u"A shape"_s);
}

// Small pages through the apply: the declared character set decides how the site code is written,
// the head's own title and the page's own tags are the ones edited, an image tag keeps every byte
// but its alternate text, and a second apply leaves the page as the first wrote it.
TEST_F(PageApplierTest, SmallPagesAreWrittenAsTheirOwnMarkupAndCharsetAsk)
{
    // A whole small page, the values typed for it and the exact bytes expected after the apply.
    // Comparing whole pages also catches changes in places the case is not about.
    struct Case
    {
        const char *what;
        QByteArray page;
        QByteArray expected;
        // Goes into the title that belongs to the head itself. Titles inside svg, math, template
        // and noscript elements stand before it in some cases and must stay as they are. A
        // self-closed "<svg/>" holds nothing, so the title after it is the head's own again.
        QString title;
        // Empty where the written page should have no description of its own. In the template case
        // "New" goes into a new tag in the head: the description tags inside the templates are not
        // the page's and keep their content.
        QString description;
        // Sources are matched as the parser reads them: an unquoted "src=e.png/" takes the slash
        // with it, so the source is "e.png/". A text that replaces an old one stays in the quotes
        // the page used, with an apostrophe written as "&#39;"; a second ALT is dropped; a missing
        // attribute is added at the end of the tag. The image inside a template gets no text,
        // although one is given for "a.png".
        std::vector<std::pair<QString, QString>> images;
    };
    // The editor's values start with index and follow on, so a page without a robots tag of its
    // own gets this one.
    const QByteArray robots = "<meta name=\"robots\" content=\"follow,index\">";
    // The blocks of the default code in UTF-8 and in Windows-1252.
    const QByteArray headUtf8 = "<!--head_code_set--><script>var s = \"\xC2\xA9 Caf\xC3\xA9\";</script>"
                                "<!--/head_code_set-->";
    const QByteArray footUtf8 = "<!--code_set--><p>\xC2\xA9 2024 Caf\xC3\xA9</p><!--/code_set-->";
    // The characters © and é are one byte each in Windows-1252 (A9 and E9) but two in UTF-8 (C2 A9
    // and C3 A9), so the bytes of a block show which set was used for it.
    const QByteArray head1252 = "<!--head_code_set--><script>var s = \"\xA9 Caf\xE9\";</script><!--/head_code_set-->";
    const QByteArray foot1252 = "<!--code_set--><p>\xA9 2024 Caf\xE9</p><!--/code_set-->";
    const auto html = [](const QByteArray &head, const QByteArray &body) {
        return "<html><head>" + head + "</head><body>" + body + "</body></html>";
    };
    // Editor values are escaped, so "Café 中" becomes "Caf&eacute; &#20013;", while site code goes
    // in as raw bytes of the page's set. Without a known declaration, bytes that are valid UTF-8
    // mean UTF-8; a lone E9, as in "caf\xE9", is not valid, so that page gets Windows-1252 blocks.
    // A declared UTF-8 counts even over bytes that are not, and those bytes are kept.
    const std::vector<Case> cases = {
        { "Latin-1 declared, ASCII bytes",
          html("<meta charset=\"iso-8859-1\"><title>Old</title>", "<p>caf&eacute;</p>"),
          html("<meta charset=\"iso-8859-1\"><title>Caf&eacute; &#20013;</title>" + robots + head1252,
               "<p>caf&eacute;</p>" + foot1252),
          u"Café 中"_s,
          QString(),
          {} },
        { "Windows-1252 in a Content-Type",
          html("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\"><title>Old</title>",
               "<p>x</p>"),
          html("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\"><title>Old</title>" +
                   robots + head1252,
               "<p>x</p>" + foot1252),
          u"Old"_s,
          QString(),
          {} },
        { "UTF-8 declared over bytes that are not",
          html("<meta charset=\"utf-8\"><title>Old</title>", "\xE9t\xE9 \xC3\xA9 \xED\xA0\x80 \xF0\x9F\x98"),
          html("<meta charset=\"utf-8\"><title>Old</title>" + robots + headUtf8,
               "\xE9t\xE9 \xC3\xA9 \xED\xA0\x80 \xF0\x9F\x98" + footUtf8),
          u"Old"_s,
          QString(),
          {} },
        { "an unknown label keeps the rule for undeclared pages",
          html("<meta charset=\"klingon\"><title>Old</title>", "<p>x</p>"),
          html("<meta charset=\"klingon\"><title>Old</title>" + robots + headUtf8, "<p>x</p>" + footUtf8),
          u"Old"_s,
          QString(),
          {} },
        { "undeclared Windows-1252 bytes",
          html("<title>Old</title>", "<p>caf\xE9</p>"),
          html("<title>Old</title>" + robots + head1252, "<p>caf\xE9</p>" + foot1252),
          u"Old"_s,
          QString(),
          {} },
        { "an icon's title before the head's own",
          html("<svg><title>Icon</title></svg><title>Real</title>", "<p>x</p>"),
          html("<svg><title>Icon</title></svg><title>New</title>" + robots + headUtf8, "<p>x</p>" + footUtf8),
          u"New"_s,
          QString(),
          {} },
        { "titles in math, template and noscript",
          html("<math><title>M</title></math><template><title>T</title></template>"
               "<noscript><title>N</title></noscript><svg/><title>Real</title>",
               "<p>x</p>"),
          html("<math><title>M</title></math><template><title>T</title></template>"
               "<noscript><title>N</title></noscript><svg/><title>New</title>" +
                   robots + headUtf8,
               "<p>x</p>" + footUtf8),
          u"New"_s,
          QString(),
          {} },
        { "a template's meta tags are not the page's",
          html("<title>Old</title><template><meta name=\"description\" content=\"head tpl\"></template>",
               "<template><meta name=\"description\" content=\"tpl\"><template><img src=\"a.png\"></template>"
               "<meta name=\"robots\" content=\"none\"></template><p>x</p>"),
          html("<title>Old</title><template><meta name=\"description\" content=\"head tpl\"></template>"
               "<meta name=\"description\" content=\"New\">" +
                   robots + headUtf8,
               "<template><meta name=\"description\" content=\"tpl\"><template><img src=\"a.png\"></template>"
               "<meta name=\"robots\" content=\"none\"></template><p>x</p>" +
                   footUtf8),
          u"Old"_s,
          u"New"_s,
          { { u"a.png"_s, u"never"_s } } },
        { "image tags keep every byte but the alternate text",
          html("<title>Old</title>",
               "<img src=\"a.png\" title=\"1 + 1 = 2\"\n\tclass=\"x\ty\">"
               "<img alt = 'old' src=b.png\r\n/>"
               "<IMG\nSRC=\"c.png\" alt=\"one\" data-x=\"a=b\" ALT=\"two\" >"
               "<img src=\"d.png\" alt>"
               "<img src=e.png/>"
               "<img src=\"f.png\"/>"),
          html("<title>Old</title>" + robots + headUtf8,
               "<img src=\"a.png\" title=\"1 + 1 = 2\"\n\tclass=\"x\ty\" alt=\"A &amp; B\">"
               "<img alt = 'It&#39;s' src=b.png\n/>"
               "<IMG\nSRC=\"c.png\" alt=\"three\" data-x=\"a=b\" >"
               "<img src=\"d.png\" alt=\"&lt;d&gt;\">"
               "<img src=e.png/ alt=\"e\">"
               "<img src=\"f.png\" alt=\"f\"/>" +
                   footUtf8),
          u"Old"_s,
          QString(),
          { { u"a.png"_s, u"A & B"_s },
            { u"b.png"_s, u"It's"_s },
            { u"c.png"_s, u"three"_s },
            { u"d.png"_s, u"<d>"_s },
            { u"e.png/"_s, u"e"_s },
            { u"f.png"_s, u"f"_s } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PageRecord record = page(u"page.html"_s, c.page);
        EditorValues values;
        values.title = c.title;
        values.description = c.description;
        values.images = c.images;
        SiteValues siteValues;
        siteValues.headCode = u"<script>var s = \"© Café\";</script>"_s;
        siteValues.footerCode = u"<p>© 2024 Café</p>"_s;
        ASSERT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
        EXPECT_EQ(bytes(record), c.expected);
        // The second apply reads what the first one wrote. Blocks and tags have to be replaced and
        // not doubled, and "&eacute;" must not be escaped again into "&amp;eacute;".
        ASSERT_EQ(apply(record, values, siteValues).status, PageApplier::ApplyResult::Saved);
        EXPECT_EQ(bytes(record), c.expected);
    }
}

// Site code goes in as it is: a character the page's set cannot hold refuses the apply, by the
// editor and by a re-apply run alike, before anything is written or stored.
TEST_F(PageApplierTest, SiteCodeTheCharsetCannotHoldIsRefused)
{
    // A page in some character set and site code with one character that set lacks. Editor values
    // avoid this problem because they can be written as character references; code cannot, since a
    // reference inside a script would change its meaning.
    struct Case
    {
        const char *what;
        // Stands before the title and settles the set, by a declaration or, in the undeclared
        // case, by an E9 byte in a comment that makes the page invalid as UTF-8.
        QByteArray head;
        QString headCode;
        QString footerCode;
        // Names the set in lower case, so "ISO-2022-JP" appears as "iso-2022-jp", then the
        // character at fault and which code holds it. In "中 café" the first character fits that
        // set, so the message has to name "é" and not simply the first one outside ASCII.
        QString error;
    };
    const Case cases[] = {
        { "Windows-1252 head code", "<meta charset=\"latin1\">", u"<script>var s = \"中\";</script>"_s, QString(),
          u"The page is written in latin1, which cannot hold \"中\" of the site's head code. Nothing was changed."_s },
        { "undeclared Windows-1252 footer code", "<!-- caf\xE9 -->", QString(), u"<p>😀</p>"_s,
          u"The page is written in windows-1252, which cannot hold \"😀\" of the site's footer code. Nothing was "
          u"changed."_s },
        { "Shift_JIS footer code", "<meta charset=\"shift_jis\">", QString(), u"<p>café</p>"_s,
          u"The page is written in shift_jis, which cannot hold \"é\" of the site's footer code. Nothing was "
          u"changed."_s },
        { "a set whose bytes depend on what came before", "<meta charset=\"ISO-2022-JP\">", u"<p>中 café</p>"_s,
          QString(),
          u"The page is written in iso-2022-jp, which cannot hold \"é\" of the site's head code. Nothing was "
          u"changed."_s },
    };
    for (const bool loaded : { false, true })
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (loaded ? ", page loaded before" : ""));
            const QByteArray original = "<html><head>" + c.head + "<title>Old</title></head><body>x</body></html>";
            const PageRecord record = page(u"page.html"_s, original);
            EditorValues values;
            values.title = u"New"_s;
            SiteValues siteValues;
            siteValues.headCode = c.headCode;
            siteValues.footerCode = c.footerCode;
            HTMLFileParser parser;
            if (loaded) {
                // Loading succeeds, as nothing is wrong with the page itself; the refusal can only
                // come from joining it with the site's code.
                ASSERT_TRUE(parser.LoadFile(record.file));
            }
            const PageApplier::ApplyResult result = loaded
                ? PageApplier::ApplyChanges(db, record, siteValues, values, parser)
                : apply(record, values, siteValues);
            EXPECT_EQ(result.status, PageApplier::ApplyResult::SaveFailed);
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(bytes(record), original);
            EXPECT_EQ(db.GetTitle(record.pageId), QString());
            // The code belongs to the whole site, yet a page that cannot take it keeps it out of
            // the store too, along with the title.
            EXPECT_EQ(db.GetHeaderCodeForSite(siteId), QString());
            EXPECT_EQ(db.GetAnalyticsForSite(siteId), QString());
        }

    // A re-apply run lists such a page as failed and goes on with the others.
    site.write(u"a.html"_s, "<html><head><meta charset=\"utf-8\"><title>A</title></head><body>x</body></html>");
    // Kept in a variable so that the refused page can be compared with its bytes after the run.
    const QByteArray latin = "<html><head><meta charset=\"iso-8859-1\"><title>B</title></head><body>x</body></html>";
    site.write(u"b.html"_s, latin);
    // Replaces what the loop left under this name, so the run meets known pages: a.html, declared
    // as UTF-8, and this one, plain ASCII and therefore treated as UTF-8, can hold "中"; b.html,
    // declared as iso-8859-1, cannot.
    site.write(u"page.html"_s, "<html><head><title>C</title></head><body>x</body></html>");
    // A run is given no site values; the code it applies comes from the store, so it is set and
    // committed there first.
    db.SetHeaderCode(siteId, u"<script>var s = \"中\";</script>"_s);
    ASSERT_TRUE(db.CommitDB());
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(run.Prepare());
    // The run goes on in steps until Tick returns true, and its counts and failures are read only
    // after that. Prepare has to succeed first.
    while (!run.Tick()) { }
    // The two are a.html and page.html. The page that failed between them must not end the run.
    EXPECT_EQ(run.Applied(), 2);
    ASSERT_EQ(run.Failures().size(), 1);
    EXPECT_EQ(run.Failures()[0].name, u"b.html"_s);
    EXPECT_TRUE(run.Summary().contains(u"b.html: The page is written in iso-8859-1, which cannot hold \"中\""_s));
    EXPECT_EQ(site.read(u"b.html"_s), latin);
    // E4 B8 AD is "中" in UTF-8, the set this page declares.
    EXPECT_TRUE(site.read(u"a.html"_s).contains("var s = \"\xE4\xB8\xAD\";"));
    // Nor is a temporary file of the refused page left behind.
    EXPECT_EQ(QDir(site.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(u"^\\."_s)),
              QStringList());
}

// A page in another declared set gets the site's code in that set's bytes, and its values read as
// that set spells them.
TEST_F(PageApplierTest, AnotherDeclaredSetGetsCodeInItsOwnBytes)
{
    // In Shift_JIS the bytes 93 FA 96 7B spell "日本" and 92 86 spells "中". The last byte of the
    // title, 7B, would be "{" in ASCII, so the title reads correctly only if the bytes are taken
    // in pairs.
    const QByteArray original =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
        "<title>\x93\xFA\x96\x7B</title></head><body><p>\x92\x86</p></body></html>";
    const PageRecord record = page(u"page.html"_s, original);
    const std::optional<EditorValues> read = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, u"日本"_s);
    SiteValues siteValues;
    siteValues.headCode = u"<script>var s = \"中\";</script>"_s;
    // The title is applied as it was read and its bytes have to stay as they are, not turn into
    // numeric references: the expected page is the original plus the robots tag and the two
    // blocks. Each round builds it from the original again, so the second has to give the same
    // page as the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(apply(record, *read, siteValues).status, PageApplier::ApplyResult::Saved);
        QByteArray expected = original;
        expected.replace("</head>",
                         "<meta name=\"robots\" content=\"follow,index\"><!--head_code_set-->"
                         "<script>var s = \"\x92\x86\";</script><!--/head_code_set--></head>");
        // No footer code was given, yet its pair of markers is written all the same, with nothing
        // between them.
        expected.replace("</body>", "<!--code_set--><!--/code_set--></body>");
        EXPECT_EQ(bytes(record), expected);
    }
    EXPECT_EQ(db.GetTitle(record.pageId), u"日本"_s);
}

// A tag that names an attribute twice is read by its first, as browsers and the writer read it:
// the editor shows that value, and applying what it shows leaves the tag as the page wrote it.
TEST_F(PageApplierTest, AnAttributeNamedTwiceIsReadByItsFirst)
{
    // Follows one tag with a doubled attribute through both halves of the work: what loading shows
    // for it, and what an apply writes once a value is kept or changed.
    struct Case
    {
        const char *what;
        QByteArray head;
        QByteArray body;
        QString shownDescription;
        std::vector<std::pair<QString, QString>> shownImages;
        std::optional<QString> description; // typed over the shown one
        std::optional<QString> altText; // typed over the first image's
        // These two give the head and body as they should stand after the apply. The title and the
        // footer markers are the same for all the cases and are added below.
        QByteArray expectedHead;
        QByteArray expectedBody;
    };
    const QByteArray robots = "<meta name=\"robots\" content=\"follow,index\">";
    // The site has no code in this test, so the head block is just its two markers.
    const QByteArray blocks = "<!--head_code_set--><!--/head_code_set-->";
    // Applied as shown, alt="first" alt="second" stays as it was. Once "new" is typed, the first
    // attribute takes it in its own quotes and the second is removed, so no old text remains. A
    // tag with name="author" name="description" counts as an author tag: no description is shown,
    // and a typed one goes into a new tag behind it.
    const Case cases[] = {
        { "alt twice, applied as shown",
          "",
          "<img src=\"a.jpg\" alt=\"first\" alt=\"second\">",
          QString(),
          { { u"a.jpg"_s, u"first"_s } },
          std::nullopt,
          std::nullopt,
          robots + blocks,
          "<img src=\"a.jpg\" alt=\"first\" alt=\"second\">" },
        { "alt twice, edited",
          "",
          "<img src=\"a.jpg\" ALT='first' alt=\"second\">",
          QString(),
          { { u"a.jpg"_s, u"first"_s } },
          std::nullopt,
          u"new"_s,
          robots + blocks,
          "<img src=\"a.jpg\" ALT='new'>" },
        { "src twice",
          "",
          "<img src=\"a.jpg\" src=\"b.jpg\" alt=\"x\">",
          QString(),
          { { u"a.jpg"_s, u"x"_s } },
          std::nullopt,
          u"y"_s,
          robots + blocks,
          "<img src=\"a.jpg\" src=\"b.jpg\" alt=\"y\">" },
        { "content twice",
          "<meta name=\"description\" content=\"first\" content=\"second\">",
          "",
          u"first"_s,
          {},
          std::nullopt,
          std::nullopt,
          "<meta name=\"description\" content=\"first\" content=\"second\">" + robots + blocks,
          "" },
        { "name twice",
          "<meta name=\"author\" name=\"description\" content=\"a\">",
          "",
          QString(),
          {},
          u"new"_s,
          std::nullopt,
          "<meta name=\"author\" name=\"description\" content=\"a\"><meta name=\"description\" content=\"new\">" +
              robots + blocks,
          "" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto html = [](const QByteArray &head, const QByteArray &body) {
            return "<html><head><title>T</title>" + head + "</head><body>" + body + "</body></html>";
        };
        // A page of its own each, with nothing stored yet.
        const PageRecord record = page(u"page%1.html"_s.arg(++n), html(c.head, c.body));
        const std::optional<EditorValues> shown = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->description, c.shownDescription);
        EXPECT_EQ(shown->images, c.shownImages);
        // Starts from what loading showed and changes only what the case types, as a user would;
        // where nothing is typed, the tag with the doubled attribute has to survive untouched.
        EditorValues values = *shown;
        if (c.description)
            values.description = *c.description;
        if (c.altText) {
            // The next line takes the first image, so a case that types a text but shows no image
            // has to stop here.
            ASSERT_FALSE(values.images.empty());
            values.images[0].second = *c.altText;
        }
        const QByteArray expected =
            html(c.expectedHead, c.expectedBody).replace("</body>", "<!--code_set--><!--/code_set--></body>");
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);
            EXPECT_EQ(bytes(record), expected);
        }
    }
}

// Images of one source that hold different texts each keep theirs until the user changes the
// source's row: then every image of it takes the new text, also once the page is published again
// and the stored values are re-applied.
TEST_F(PageApplierTest, AChangedImageRowSetsEveryImageOfItsSourceAndOutlivesARepublish)
{
    // Three images share one source: one has a text, one an empty text and one no alt attribute at
    // all.
    const QByteArray published = "<html><head><title>T</title></head><body>"
                                 "<a href=\"/\"><img src=\"logo.png\" alt=\"Acme home\"></a>"
                                 "<footer><img src=\"logo.png\" alt=\"\"><img src=\"logo.png\"></footer>"
                                 "</body></html>";
    const PageRecord record = page(u"page.html"_s, published);
    const std::optional<EditorValues> shown = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(shown);
    // The three images make one row, which shows the text of the first.
    EXPECT_EQ(shown->images, (std::vector<std::pair<QString, QString>> { { u"logo.png"_s, u"Acme home"_s } }));
    // Notes that the images of this source do not agree on their text. While the source is listed
    // here, applying leaves each image with its own.
    EXPECT_EQ(shown->imagesWithOwnTexts, QStringList { u"logo.png"_s });
    // As the window gives a row whose text the user changed.
    EditorValues values = *shown;
    values.images[0].second = u"Acme"_s;
    // Taking the source off the list is what lets the row's text replace the texts of all three
    // images; changing the row alone would not say so.
    values.imagesWithOwnTexts.clear();
    const auto expectEveryImageNamed = [&] {
        const QByteArray written = bytes(record);
        // Three is the number of images, so the one without an alt attribute has to gain one and
        // the empty text has to be filled.
        EXPECT_EQ(written.count("alt=\"Acme\""), 3) << written.toStdString();
        EXPECT_FALSE(written.contains("Acme home"));
    };
    ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);
    expectEveryImageNamed();
    const std::optional<EditorValues> reloaded = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->images, values.images);
    // After the apply the three images carry the same text, so the source has no reason to be
    // listed any more.
    EXPECT_TRUE(reloaded->imagesWithOwnTexts.isEmpty());

    site.write(u"page.html"_s, published);
    // Publishing again brought the old, differing texts back into the page. The run has nothing
    // but the store to go by, so what is stored has to be enough to know that "Acme" is meant for
    // every image of this source.
    ReapplyBatch run(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    expectEveryImageNamed();
}

// A page that is XML by its declaration or by the namespace on its html element stays well-formed:
// values go in as numeric references (or the entities XML defines) and new meta tags close
// themselves. A page with an XHTML DOCTYPE, and a plain HTML page, are written as they always were.
TEST_F(PageApplierTest, AnXmlPageStaysWellFormed)
{
    // An outside parser judges the pages, so the test does not rely on the code it is checking.
    // Without that tool the test is skipped and does not fail.
    const QString xmllint = QStandardPaths::findExecutable(u"xmllint"_s);
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint (libxml2-utils) is needed";
    // The --nonet option keeps xmllint from fetching the DTD named in a DOCTYPE, and --noout from
    // printing the page. A run that crashes or takes longer than 30 seconds counts as not
    // well-formed, as does an exit code other than zero.
    const auto wellFormed = [&xmllint](const QString &path) {
        QProcess process;
        process.start(xmllint, { u"--noout"_s, u"--nonet"_s, path });
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0;
    };
    struct Case
    {
        const char *what;
        QByteArray opening; // up to the head's content
        bool xml; // xmllint accepts the page
        // From here on, the written forms of values that are the same for all the cases; how they
        // are escaped is what differs from page to page.
        QByteArray title;
        QByteArray metas;
        QByteArray alt;
    };
    const QByteArray xhtmlDoctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                                    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";
    const QByteArray xmlMetas = "<meta name=\"description\" content=\"Cr&#232;me &amp; &lt;co&gt; &#8364;\" />"
                                "<meta name=\"caf&#233;\" content=\"&#20013; &quot;q&quot;\" />"
                                "<meta name=\"robots\" content=\"follow,index\" />";
    // Here %1 stands for the end of a tag: " /" under an XHTML DOCTYPE, nothing in plain HTML.
    // HTML has names such as "&egrave;" and "&euro;", while XML by itself defines only amp, lt,
    // gt, quot and apos, so the XML form above uses numbers. "中" has no name in HTML either and is
    // "&#20013;" in both.
    const QByteArray htmlMetas = "<meta name=\"description\" content=\"Cr&egrave;me &amp; &lt;co&gt; &euro;\"%1>"
                                 "<meta name=\"caf&eacute;\" content=\"&#20013; &quot;q&quot;\"%1>"
                                 "<meta name=\"robots\" content=\"follow,index\"%1>";
    // Works on a copy, because replace changes the array it is called on and the template is
    // needed again for other cases.
    const auto closed = [&htmlMetas](const char *close) { return QByteArray(htmlMetas).replace("%1", close); };
    // An XHTML DOCTYPE keeps named entities, since its DTD defines them, but its new tags still
    // close themselves. The namespace on the html element is what counts in the other XML cases,
    // with or without the HTML5 DOCTYPE.
    const Case cases[] = {
        { "an XML declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><head>", true,
          "Caf&#233; &amp; &#128512;", xmlMetas, "&#220;ber &#39;x&#39;" },
        { "a namespace under the HTML5 DOCTYPE",
          "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"fr\"><head>", true,
          "Caf&#233; &amp; &#128512;", xmlMetas, "&#220;ber &#39;x&#39;" },
        { "a namespace without a DOCTYPE", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>", true,
          "Caf&#233; &amp; &#128512;", xmlMetas, "&#220;ber &#39;x&#39;" },
        { "an XHTML 1.0 DOCTYPE", xhtmlDoctype + "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>", true,
          "Caf&eacute; &amp; &#128512;", closed(" /"), "&Uuml;ber &#39;x&#39;" },
        { "plain HTML", "<!DOCTYPE html>\n<html lang=\"fr\"><head>", false, "Caf&eacute; &amp; &#128512;", closed(""),
          "&Uuml;ber &#39;x&#39;" },
        { "xmlns only on another element", "<!DOCTYPE html>\n<html><head>", false, "Caf&eacute; &amp; &#128512;",
          closed(""), "&Uuml;ber &#39;x&#39;" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each page contains this element with an xmlns of its own. Only one on the html element
        // may turn the page into XML, and the last case has no other than this.
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";
        const auto html = [&](const QByteArray &title, const QByteArray &metas, const QByteArray &alt) {
            return c.opening + "<title>" + title + "</title>" + metas + "</head><body><p>&amp;</p>" + svg +
                "<img src=\"a.png\" alt=\'" + alt + "\' /></body></html>\n";
        };
        const QByteArray original = html("Old", "", "old");
        const PageRecord record = page(u"page%1.html"_s.arg(++n), original);
        if (c.xml) {
            // The page has to be well-formed before the apply; otherwise a failure afterwards
            // would say nothing about what the apply did.
            ASSERT_TRUE(wellFormed(record.file.Path()));
        }
        EditorValues values;
        values.title = u"Café & 😀"_s;
        values.description = u"Crème & <co> €"_s;
        values.customTags = { { u"café"_s, u"中 \"q\""_s } };
        values.images = { { u"a.png"_s, u"Über 'x'"_s } };
        QByteArray expected = html(c.title, c.metas, c.alt);
        expected.replace("</head>", "<!--head_code_set--><!--/head_code_set--></head>");
        expected.replace("</body>", "<!--code_set--><!--/code_set--></body>");
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(apply(record, values).status, PageApplier::ApplyResult::Saved);
            EXPECT_EQ(bytes(record), expected);
            if (c.xml) {
                EXPECT_TRUE(wellFormed(record.file.Path()));
            }
        }
        // The id -1 has nothing stored, so these values come from the page alone and show that
        // both numeric and named references decode to what was typed.
        const std::optional<EditorValues> shown = PageLoader::LoadPage(db, record.file, -1);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, values.title);
        EXPECT_EQ(shown->description, values.description);
        EXPECT_EQ(shown->images, values.images);
    }
}

// Control characters (other than tab, line feed and carriage return) and halves of surrogate pairs
// never reach a page, in a value or in the site's code alike: the apply is refused naming the
// field, and nothing is written or stored. A value without them goes in.
TEST_F(PageApplierTest, ACharacterNoPageMayHoldRefusesTheApply)
{
    // One forbidden character in one field, or a text that is allowed although it comes close to
    // the rule.
    struct Case
    {
        const char *what;
        // Changes the editor's or the site's values after the title is set to "Old", so each case
        // differs from a plain apply in the field it names.
        std::function<void(EditorValues &, SiteValues &)> type;
        QString error; // "" for an apply that goes through
    };
    // Builds the full message from the name of the field and the code of the character. The
    // character itself is not shown, as it may be invisible or unprintable.
    const auto refused = [](const QString &field, const char *code) {
        return u"The "_s + field + u" holds a character that cannot stand in a web page ("_s +
            QString::fromLatin1(code) + u"). Remove it and apply again. Nothing was changed."_s;
    };
    // Built from code units, because C++ does not allow half of a surrogate pair as an escape in a
    // string literal.
    const QChar lowHalf(char16_t(0xDCFF));
    const QChar highHalf(char16_t(0xD83D));
    // The message names the first character at fault: a low half followed by a high half is no
    // pair, so it reports U+DCFF, the one in front. The octal escape in "a\001b" is on purpose: a
    // hexadecimal escape has no fixed length, and "\x01b" would take in the "b" and become ESC.
    const Case cases[] = {
        { "a control character in the title", [](EditorValues &v, SiteValues &) { v.title = u"a\001b"_s; },
          refused(u"title"_s, "U+0001") },
        { "DEL in the description", [](EditorValues &v, SiteValues &) { v.description = u"x\x7F"_s; },
          refused(u"description"_s, "U+007F") },
        { "NUL in the keywords", [](EditorValues &v, SiteValues &) { v.keywords = u"k"_s + QChar(0) + u"w"_s; },
          refused(u"keywords"_s, "U+0000") },
        { "ESC in a custom tag",
          [](EditorValues &v, SiteValues &) {
              v.customTags = { { u"author"_s, u"\x1B$B\x1B(B"_s } };
          },
          refused(u"custom meta tag \"author\""_s, "U+001B") },
        { "half a pair in a custom tag's name",
          [lowHalf](EditorValues &v, SiteValues &) {
              v.customTags = { { u"au"_s + lowHalf, u"x"_s } };
          },
          refused(u"name of custom meta tag number 1"_s, "U+DCFF") },
        { "half a pair ending an alternate text",
          [highHalf](EditorValues &v, SiteValues &) {
              v.images = { { u"a.png"_s, u"x"_s + highHalf } };
          },
          refused(u"alternate text of a.png"_s, "U+D83D") },
        { "a low half before a high half",
          [lowHalf, highHalf](EditorValues &v, SiteValues &) { v.title = QString(lowHalf) + highHalf; },
          refused(u"title"_s, "U+DCFF") },
        { "a form feed in the head code", [](EditorValues &, SiteValues &s) { s.headCode = u"<p>\f</p>"_s; },
          refused(u"site's head code"_s, "U+000C") },
        { "half a pair in the footer code",
          [lowHalf](EditorValues &, SiteValues &s) { s.footerCode = u"<p>"_s + lowHalf + u"</p>"_s; },
          refused(u"site's footer code"_s, "U+DCFF") },
        { "tab, line feed and a whole pair go in",
          [](EditorValues &v, SiteValues &) {
              // Tab and line feed are allowed and reach the title as they are. The whole pair
              // U+1F600 counts as one character and is written as "&#128512;", its code in
              // decimal.
              v.title = u"a\tb\nc \U0001F600"_s;
              v.images = { { u"a.png"_s, u"\U0001F600"_s } };
          },
          QString() },
    };
    const QByteArray original = "<html><head><title>Old</title></head><body><img src=\"a.png\"></body></html>";
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PageRecord record = page(u"page%1.html"_s.arg(++n), original);
        EditorValues values;
        values.title = u"Old"_s;
        SiteValues siteValues;
        c.type(values, siteValues);
        // A refused apply has to be refused again in the same way: nothing the first round leaves
        // behind may let the second one through. For the accepted case, the second round has to
        // give the same bytes.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const PageApplier::ApplyResult result = apply(record, values, siteValues);
            if (c.error.isEmpty()) {
                ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved);
                EXPECT_EQ(bytes(record),
                          "<html><head><title>a\tb\nc &#128512;</title><meta name=\"robots\" "
                          "content=\"follow,index\"><!--head_code_set--><!--/head_code_set--></head><body><img "
                          "src=\"a.png\" alt=\"&#128512;\"><!--code_set--><!--/code_set--></body></html>");
                EXPECT_EQ(db.GetTitle(record.pageId), values.title);
                // The accepted case ends its round here; the checks below belong to refusals.
                continue;
            }
            EXPECT_EQ(result.status, PageApplier::ApplyResult::SaveFailed);
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(bytes(record), original);
            EXPECT_EQ(db.GetTitle(record.pageId), QString());
            EXPECT_EQ(db.GetMetaTag(record.pageId, u"robots"_s), QString());
            EXPECT_EQ(db.GetHeaderCodeForSite(siteId), QString());
            EXPECT_EQ(db.GetAnalyticsForSite(siteId), QString());
        }
    }

    // Code is stored for the whole site, so a site row refuses it too.
    PageRecord siteRow;
    // Put together by hand, since the fixture's helper makes records for pages. The file and the
    // site folder are the same here, and the page flag is off.
    siteRow.file = FolderItem(site.path());
    siteRow.siteId = siteId;
    siteRow.siteFolder = siteRow.file;
    siteRow.page = false;
    SiteValues code;
    code.headCode = u"<p>\x02</p>"_s;
    const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, siteRow, code, EditorValues());
    EXPECT_EQ(result.status, PageApplier::ApplyResult::SaveFailed);
    EXPECT_EQ(result.error, refused(u"site's head code"_s, "U+0002"));
    EXPECT_EQ(db.GetHeaderCodeForSite(siteId), QString());

    // A value stored by an earlier version is shown, and refused alike when applied.
    const PageRecord record = page(u"stored.html"_s, original);
    // Puts the character into the store directly, past the checks of an apply. Loading does not
    // filter it out either, so the apply is the point where it is stopped before it reaches the
    // page.
    db.SetTitle(record.pageId, u"a\001b"_s);
    ASSERT_TRUE(db.CommitDB());
    const std::optional<EditorValues> shown = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, u"a\001b"_s);
    EXPECT_EQ(apply(record, *shown).error, refused(u"title"_s, "U+0001"));
    EXPECT_EQ(bytes(record), original);
}

// What comes from the site or from defaults (head and footer code, a robots value that says what
// the page says) and has no place in a file is left out of it, which is no failure; what the user
// gave this page and has no place refuses the apply, naming what is missing. The result tells a
// file with a place for none of the site's code from one that took part of it.
TEST_F(PageApplierTest, WhatHasNoPlaceIsLeftOutUnlessTheUserGaveIt)
{
    // A file that lacks one or more of the places an apply writes to, the title element, "</head>"
    // or "</body>", and whether that leads to a save with something left out or to a refusal.
    struct Case
    {
        const char *what;
        QByteArray page;
        std::function<void(EditorValues &)> typed; // on the values loading gives
        QByteArray written; // "" when refused: the page is as it was
        QString error; // for a refusal
        QString leftOut; // for a save
        bool noPlaceForCode = false; // for a save: none of the site's code had a place
    };
    // The result lists what was left out as one text, the head code before the footer code, joined
    // by a comma and a blank.
    const QString head = PageApplier::kNoPlaceForHeadCode();
    const QString foot = PageApplier::kNoPlaceForFooterCode();
    // One message covers the description, custom tags and robots alike, as all of them are meta
    // tags and need the same place.
    const QString noMetaPlace = u"Nothing was changed: the page has no \"</head>\" for the meta tags."_s;
    // For applying exactly what was loaded, so that nothing counts as given by the user.
    const auto nothing = [](EditorValues &) {};
    // The flag noPlaceForCode needs both blocks to be without a place; a page lacking just
    // "</head>" or just "</body>" takes the other block. Robots is left out quietly while it
    // agrees with the page, be it a noindex tag of its own or no tag with both switches on, and is
    // refused once the user asks for something else. A title can still be edited without
    // "</head>", since it needs only its element.
    const Case cases[] = {
        { "a verification file", "google-site-verification: google5f2c1a0b9e8d7c6a.html\n", nothing,
          "google-site-verification: google5f2c1a0b9e8d7c6a.html\n", QString(), head + u", "_s + foot, true },
        { "a one-line notice with a carriage return", "Moved to www.example.org.\r\n", nothing,
          "Moved to www.example.org.\r\n", QString(), head + u", "_s + foot, true },
        { "a page without </head>", "<html><title>Old</title><body><p>x</p></body></html>",
          [](EditorValues &v) { v.title = u"New"_s; },
          "<html><title>New</title><body><p>x</p><!--code_set--><p>f</p><!--/code_set--></body></html>", QString(),
          head },
        { "a page without </body> takes its own title", "<html><head><title>Old</title></head><body><p>x</p></html>",
          [](EditorValues &v) { v.title = u"New"_s; },
          "<html><head><title>New</title><meta name=\"robots\" content=\"follow,index\"><!--head_code_set-->"
          "<script>h()</script><!--/head_code_set--></head><body><p>x</p></html>",
          QString(), foot },
        { "its own robots tag, as the page has it", "<html><meta name=\"robots\" content=\"noindex\"><p>x</p>", nothing,
          "<html><meta name=\"robots\" content=\"noindex\"><p>x</p>", QString(), head + u", "_s + foot, true },
        { "a title typed for a file without a title element", "Moved.\n", [](EditorValues &v) { v.title = u"Typed"_s; },
          QByteArray(), u"Nothing was changed: the page has no title element for the title."_s, QString() },
        { "a description typed for a file without </head>", "Moved.\n",
          [](EditorValues &v) { v.description = u"Typed"_s; }, QByteArray(), noMetaPlace, QString() },
        { "a custom tag for a file without </head>", "Moved.\n",
          [](EditorValues &v) {
              v.customTags = { { u"author"_s, u"me"_s } };
          },
          QByteArray(), noMetaPlace, QString() },
        { "robots changed by the user, no </head>", "<p>Moved.</p>\n", [](EditorValues &v) { v.index = false; },
          QByteArray(), noMetaPlace, QString() },
        { "robots the page says otherwise, no </head>", "<meta name=\"robots\" content=\"noindex\"><p>x</p>",
          [](EditorValues &v) { v.index = true; }, QByteArray(), noMetaPlace, QString() },
    };
    SiteValues siteValues;
    siteValues.headCode = u"<script>h()</script>"_s;
    siteValues.footerCode = u"<p>f</p>"_s;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PageRecord record = page(u"case%1.html"_s.arg(++n), c.page);
        // The values come from the page, so that an apply can tell what the user changed from what
        // the page already says.
        std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        c.typed(*values);
        const PageApplier::ApplyResult result = apply(record, *values, siteValues);
        // An empty text marks a refusal, so a case cannot expect a saved page that is empty.
        if (c.written.isEmpty()) {
            EXPECT_EQ(result.status, PageApplier::ApplyResult::SaveFailed);
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(bytes(record), c.page);
            EXPECT_EQ(db.GetTitle(record.pageId), QString());
            continue;
        }
        EXPECT_EQ(result.status, PageApplier::ApplyResult::Saved) << result.error.toStdString();
        EXPECT_EQ(result.leftOut, c.leftOut);
        EXPECT_EQ(result.noPlaceForCode, c.noPlaceForCode);
        EXPECT_EQ(bytes(record), c.written);
        // Once more, as the next re-apply does: the same bytes, and still no failure.
        values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        // By now the store holds the values of the first apply, and they were loaded from there.
        // They must not pass for something the user typed, or a default without a place would
        // suddenly refuse the page.
        const PageApplier::ApplyResult again = apply(record, *values, siteValues);
        EXPECT_EQ(again.status, PageApplier::ApplyResult::Saved);
        // Nothing is left to change, so the file must not be written again. What was left out is
        // still reported, because the file lacks the same places as before.
        EXPECT_FALSE(again.written);
        EXPECT_EQ(again.leftOut, c.leftOut);
        EXPECT_EQ(again.noPlaceForCode, c.noPlaceForCode);
        EXPECT_EQ(bytes(record), c.written);
    }
}

// Site code that a file has no place for does not go in, so the file's set need not hold it.
TEST_F(PageApplierTest, SiteCodeWithNoPlaceNeedNotFitThePagesSet)
{
    // With neither "</head>" nor "</body>" there is no place for head or footer code in this file.
    const QByteArray notice = "Caf\xE9 closed.\n"; // not UTF-8: read as Windows-1252
    const PageRecord record = page(u"notice.html"_s, notice);
    SiteValues siteValues;
    // Windows-1252 has no Cyrillic letters, so in a page with a place for it this code would
    // refuse the apply. The set may be checked only for code that is really going in.
    siteValues.headCode = u"<script>var s = '\u0436';</script>"_s;
    siteValues.footerCode = u"<p>\u0436</p>"_s;
    const std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
    ASSERT_TRUE(values);
    const PageApplier::ApplyResult result = apply(record, *values, siteValues);
    EXPECT_EQ(result.status, PageApplier::ApplyResult::Saved) << result.error.toStdString();
    // No value was changed and no code had a place, so the apply succeeds and leaves the bytes
    // alone, including the E9 that is not valid UTF-8.
    EXPECT_EQ(bytes(record), notice);
}
