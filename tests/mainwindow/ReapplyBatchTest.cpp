#include "mainwindow/ReapplyBatch.h"

#include "mainwindow/PageApplier.h"
#include "mainwindow/PageLoader.h"
#include "mainwindow/mLocalization.h"
#include "site/HTMLFileParser.h"
#include "site/SiteFinder.h"
#include "tests/mainwindow/SiteFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Counts the temporary files that saves make in a folder: each save writes one before it
// replaces the page (or throws it away).
class TemporaryFileCount
{
public:
    explicit TemporaryFileCount(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~TemporaryFileCount()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Q_DISABLE_COPY(TemporaryFileCount)
    bool Watching() const { return m_fd >= 0 && m_watch >= 0; }

    // Hidden files made since the last call, by name.
    QStringList Made()
    {
        QStringList names;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
                if (name.startsWith(u'.'))
                    names.append(name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

class ReapplyBatchTest : public SiteFixture
{
protected:
    // The site as iWeb publishes it.
    void publish()
    {
        for (const QString &name : pages)
            site.write(name, iwebPage(name.toUtf8()));
    }

    QByteArray bytes(const QString &relative) const { return site.read(relative); }

    // Files a save left behind in the site: its temporary files are hidden.
    QStringList leftovers() const
    {
        QStringList found;
        QDirIterator files(site.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = QFileInfo(files.next()).fileName();
            if (name.startsWith(u'.'))
                found.append(name);
        }
        return found;
    }

    ReapplyBatch batch()
    {
        return ReapplyBatch(db, FolderItem(site.path()), siteId, SiteFinder::kDefaultHTMLExtensions);
    }

    // Applies a title and a description to every page, as the user did before re-publishing.
    void applyEverywhere()
    {
        SiteValues siteValues;
        siteValues.footerCode = u"<script>foot()</script>"_s;
        for (const QString &name : pages) {
            PageRecord record = page(name, bytes(name));
            EditorValues values;
            values.title = u"Title of "_s + name;
            values.description = u"About "_s + name;
            values.customTags = { { u"author"_s, u"staff"_s } };
            PageApplier::ApplyChanges(db, record, siteValues, values);
        }
    }

    const QStringList pages { u"Home.html"_s, u"About.htm"_s, u"Blog/Entry.html"_s, u"Blog/Old/Archive.HTML"_s,
                              u"Blog/my-widget.html"_s };
};

} // namespace

TEST_F(ReapplyBatchTest, RestoresEveryStoredValueAfterRePublishing)
{
    publish();
    applyEverywhere();
    setRules({ FileFilter::DefaultRule() });
    publish(); // iWeb overwrites every page
    const QByteArray freshWidget = bytes(u"Blog/my-widget.html"_s);

    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    // Folders and pages alike, each folder before its own rows.
    QStringList names;
    for (const ReapplyBatch::Row &row : run.Rows())
        names.append(row.name);
    EXPECT_EQ(names,
              (QStringList { u"About.htm"_s, u"Blog"_s, u"Blog/Entry.html"_s, u"Blog/Old"_s, u"Blog/Old/Archive.HTML"_s,
                             u"Blog/my-widget.html"_s, u"Home.html"_s }));
    while (!run.Tick()) { }

    for (const QString &name : pages) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray page = bytes(name);
        if (name.contains(u"widget"_s)) {
            EXPECT_EQ(page, freshWidget); // left alone byte for byte
            continue;
        }
        EXPECT_TRUE(page.contains("<title>Title of " + name.toUtf8() + "</title>"));
        EXPECT_TRUE(page.contains("<meta name=\"description\" content=\"About " + name.toUtf8() + "\""));
        EXPECT_TRUE(page.contains("<meta name=\"author\" content=\"staff\""));
        EXPECT_TRUE(page.contains("<!--code_set--><script>foot()</script><!--/code_set--></body>"));
    }
    EXPECT_EQ(run.Applied(), 4);
    EXPECT_EQ(run.Excluded(), 1);
    EXPECT_TRUE(run.Failures().isEmpty());
    EXPECT_TRUE(run.Summary().contains(u"4"_s));
    EXPECT_EQ(leftovers(), QStringList()); // the page left alone was made ready all the same
}

TEST_F(ReapplyBatchTest, HandlesAtMostNineRowsATick)
{
    for (int i = 0; i < 20; ++i)
        site.write(u"page%1.html"_s.arg(i, 2, 10, QChar(u'0')), iwebPage("P"));
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    ASSERT_EQ(run.RowCount(), 20);
    EXPECT_FALSE(run.Tick());
    EXPECT_EQ(run.Position(), 9);
    EXPECT_EQ(run.LastName(), u"page08.html"_s);
    EXPECT_FALSE(run.Tick());
    EXPECT_EQ(run.Position(), 18);
    EXPECT_TRUE(run.Tick());
    EXPECT_EQ(run.Position(), 20);
    EXPECT_EQ(run.Applied(), 20);
    // Each page stores its own values for the first time; no temporary file is left behind.
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ReapplyBatchTest, CancelLeavesEveryPageWholeAndTheRestUntouched)
{
    for (int i = 0; i < 12; ++i)
        site.write(u"page%1.html"_s.arg(i, 2, 10, QChar(u'0')), iwebPage("P"));
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    const QByteArray fresh = iwebPage("P");
    const QByteArray applied = [&] {
        // What one page looks like once applied.
        PageRecord probe = page(u"probe/p.html"_s, fresh);
        PageApplier::ApplyChanges(db, probe, PageLoader::LoadSite(db, siteId),
                                  *PageLoader::LoadPage(db, probe.file, probe.pageId));
        return site.read(u"probe/p.html"_s);
    }();
    EXPECT_FALSE(run.Tick());
    run.Cancel();
    EXPECT_TRUE(run.Tick());
    EXPECT_EQ(run.Position(), 9);
    for (int i = 0; i < 12; ++i) {
        const QByteArray page = bytes(u"page%1.html"_s.arg(i, 2, 10, QChar(u'0')));
        EXPECT_EQ(page, i < 9 ? applied : fresh) << i;
    }
    // No temporary file is left behind by a write.
    EXPECT_EQ(QDir(site.path()).entryList(QDir::Files).size(), 13); // 12 pages and the feed
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ReapplyBatchTest, GoneFolderDoesNotStart)
{
    ReapplyBatch run(db, FolderItem(site.file(u"gone"_s)), siteId, SiteFinder::kDefaultHTMLExtensions);
    EXPECT_FALSE(run.Prepare());
    EXPECT_TRUE(run.Finished());
}

TEST_F(ReapplyBatchTest, EmptySiteFinishesAtOnce)
{
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    EXPECT_EQ(run.RowCount(), 0);
    EXPECT_TRUE(run.Tick());
    EXPECT_EQ(run.Applied(), 0);
}

TEST_F(ReapplyBatchTest, FailingPageIsListedAndTheRunGoesOn)
{
    site.write(u"a.html"_s, iwebPage("A"));
    site.write(u"b.html"_s, QByteArray()); // an empty file cannot be read as a page
    site.write(u"c.html"_s, iwebPage("C"));
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    EXPECT_TRUE(run.Tick());
    EXPECT_EQ(run.Applied(), 2);
    ASSERT_EQ(run.Failures().size(), 1);
    EXPECT_EQ(run.Failures()[0].name, u"b.html"_s);
    EXPECT_TRUE(run.Summary().contains(u"b.html"_s));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ReapplyBatchTest, APageRefusedAfterItWasMadeReadyKeepsNoTemporaryFile)
{
    // Made ready ahead in its own set, then refused: that set cannot hold the site's head code.
    site.write(u"a.html"_s,
               "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
               "charset=windows-1252\" />\n<title>A</title></head><body>caf\xE9</body></html>\n");
    site.write(u"b.html"_s, iwebPage("B"));
    db.SetHeaderCode(siteId, u"<script>var s = '\u0436';</script>"_s);
    ASSERT_TRUE(db.CommitDB());
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    EXPECT_TRUE(run.Tick());
    EXPECT_EQ(run.Applied(), 1);
    ASSERT_EQ(run.Failures().size(), 1);
    EXPECT_EQ(run.Failures()[0].name, u"a.html"_s);
    EXPECT_EQ(leftovers(), QStringList()); // while the run still holds its pages
}

TEST_F(ReapplyBatchTest, StoresTheSiteValuesOncePerRun)
{
    publish();
    applyEverywhere();
    db.SQLExecute(u"CREATE TABLE site_writes (n integer);"
                  "CREATE TRIGGER count_site_writes AFTER UPDATE ON websites "
                  "BEGIN INSERT INTO site_writes VALUES (1); END"_s);
    ASSERT_TRUE(db.CommitDB());
    const auto siteWrites = [this] {
        const auto records = db.SQLSelect(u"SELECT count(*) FROM site_writes"_s);
        return records ? records->IdxField(1).toInt() : -1;
    };

    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    EXPECT_EQ(run.Applied(), 5);
    // The convert switch, the head code and the footer code: one write each for the whole run.
    EXPECT_EQ(siteWrites(), 3);
    EXPECT_EQ(db.GetAnalyticsForSite(siteId), u"<script>foot()</script>"_s);
    for (const QString &name : pages)
        EXPECT_TRUE(bytes(name).contains("<!--code_set--><script>foot()</script><!--/code_set--></body>"))
            << name.toStdString();
}

TEST_F(ReapplyBatchTest, WritesEachPageAsLoadingAndApplyingItInTheEditorWould)
{
    // A site that converts references, with markup typed into its text: a typed picture, a
    // reference escaped twice, and a value read from the page itself (the description).
    const QByteArray published =
        iwebPage("Home", "  <meta name=\"description\" content=\"From the page &amp; its text\" />\n");
    const QByteArray page = QByteArray(published).replace(
        "</div>",
        "<p>Typed: &lt;img src=&quot;typed.png&quot; alt=&quot;&quot;&gt; &amp;amp;lt; caf&eacute;</p></div>");
    const QStringList names { u"Home.html"_s, u"Second.html"_s, u"Third.html"_s };
    SiteValues siteValues;
    siteValues.convertHTML = true;
    siteValues.headCode = u"<link rel=\"alternate\" href=\"feed.xml\" />"_s;
    siteValues.footerCode = u"<script>foot()</script>"_s;
    const auto applyAsTheUserDid = [&] {
        for (const QString &name : names) {
            EditorValues values;
            values.title = u"Title of "_s + name;
            values.images = { { u"Home_files/shapeimage_1.png"_s, u"First"_s }, { u"typed.png"_s, u"Typed"_s } };
            values.customTags = { { u"author"_s, u"Zoë"_s } };
            ASSERT_EQ(PageApplier::ApplyChanges(db, this->page(name, page), siteValues, values).status,
                      PageApplier::ApplyResult::Saved);
        }
    };
    applyAsTheUserDid();
    // What the editor does for each page once iWeb has published it again: load it, then apply.
    QHash<QString, QByteArray> expected;
    for (const QString &name : names) {
        const PageRecord record = this->page(name, page);
        HTMLFileParser parser;
        ASSERT_TRUE(parser.LoadFile(record.file));
        const EditorValues values = PageLoader::ReadPage(db, parser, record.pageId);
        ASSERT_EQ(PageApplier::ApplyChanges(db, record, siteValues, values, parser, PageApplier::SiteStep::Skip).status,
                  PageApplier::ApplyResult::Saved);
        expected.insert(name, bytes(name));
    }
    // The editor's apply stores what it applied; the run must start from what the user stored.
    applyAsTheUserDid();
    for (const QString &name : names)
        site.write(name, page);

    // The first run stores what the pages say of themselves (their description); the next, after
    // iWeb has published them once more, finds everything stored already.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ReapplyBatch run = batch();
        ASSERT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        EXPECT_EQ(run.Applied(), 3);
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(bytes(name), expected.value(name));
            EXPECT_TRUE(bytes(name).contains("<img src=\"typed.png\""));
            EXPECT_TRUE(bytes(name).contains("&lt; caf&eacute;"));
            site.write(name, page);
        }
    }
}

// An image's source is shown and stored as the page's set spells it, and the alternate text stored
// under it comes back once the page is published again.
TEST_F(ReapplyBatchTest, ImageSourcesReadInThePagesSetGetTheirStoredTextBack)
{
    struct Case
    {
        const char *what;
        QByteArray charset;
        QByteArray source; // as the page's bytes write it
        QString shown;
    };
    const Case cases[] = {
        { "KOI8-R", "koi8-r", "\xC6\xCF\xD4\xCF.png", u"фото.png"_s },
        { "Shift_JIS", "shift_jis", "\x89\xE6\x91\x9C.png", u"画像.png"_s },
        { "UTF-8 holding a byte that is not", "utf-8", "caf\xE9.png", u"caf\uFFFD.png"_s },
        { "Windows-1252", "windows-1252", "caf\xE9.png", u"café.png"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray published = "<html><head><meta charset=\"" + c.charset +
            "\"><title>T</title></head><body><img src=\"" + c.source + "\" alt=\"old\"></body></html>";
        const PageRecord record = page(u"page.html"_s, published);
        std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
        ASSERT_TRUE(values);
        ASSERT_EQ(values->images.size(), 1u);
        EXPECT_EQ(values->images[0].first, c.shown);
        EXPECT_EQ(values->images[0].second, u"old"_s);
        values->images[0].second = u"new"_s;
        ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), *values).status, PageApplier::ApplyResult::Saved);
        const QByteArray applied = site.read(u"page.html"_s);
        EXPECT_TRUE(applied.contains("<img src=\"" + c.source + "\" alt=\"new\">"));

        site.write(u"page.html"_s, published);
        ReapplyBatch run = batch();
        ASSERT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        EXPECT_EQ(run.Applied(), 1);
        EXPECT_EQ(site.read(u"page.html"_s), applied);
    }
}

// A page is made ahead of its turn from its stored values; the run's own writes to the pages
// before it leave those values as they were, so it is saved as made: one temporary file a page.
TEST_F(ReapplyBatchTest, WritesOneTemporaryFileAPage)
{
    struct Case
    {
        const char *what;
        bool storedBefore; // the user applied every page before iWeb published them again
        int runs;
    };
    const Case cases[] = {
        { "values stored before", true, 1 },
        { "nothing stored yet", false, 1 },
        { "run again over what the last run stored", true, 2 },
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++round; // pages of their own, without rows stored by the cases before
        QStringList names;
        for (int i = 0; i < 25; ++i)
            names.append(u"case%1-page%2.html"_s.arg(round).arg(i, 2, 10, QChar(u'0')));
        for (const QString &name : names) {
            const PageRecord record = page(name, iwebPage("P"));
            if (c.storedBefore) {
                EditorValues values;
                values.title = u"Title of "_s + name;
                values.description = u"About "_s + name;
                values.customTags = { { u"author"_s, u"staff"_s } };
                values.images = { { u"Home_files/shapeimage_1.png"_s, u"Shape of "_s + name } };
                ASSERT_EQ(PageApplier::ApplyChanges(db, record, SiteValues(), values).status,
                          PageApplier::ApplyResult::Saved);
            }
        }
        QHash<QString, QByteArray> applied;
        for (int run = 1; run <= c.runs; ++run) {
            for (const QString &name : names)
                site.write(name, iwebPage("P")); // published again
            TemporaryFileCount made(site.path());
            ASSERT_TRUE(made.Watching());
            ReapplyBatch batch = this->batch();
            ASSERT_TRUE(batch.Prepare());
            while (!batch.Tick()) { }
            EXPECT_EQ(batch.Applied(), names.size());
            EXPECT_EQ(made.Made().size(), names.size()) << "run " << run;
            for (const QString &name : names) {
                if (run > 1) {
                    EXPECT_EQ(bytes(name), applied.value(name)) << name.toStdString();
                }
                applied.insert(name, bytes(name));
            }
        }
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            if (c.storedBefore) {
                EXPECT_TRUE(bytes(name).contains("<title>Title of " + name.toUtf8() + "</title>"));
                EXPECT_TRUE(bytes(name).contains("alt=\"Shape of " + name.toUtf8() + "\""));
            }
            QFile::remove(site.file(name));
        }
        EXPECT_EQ(leftovers(), QStringList());
    }
}

// What a page was made from changed before its turn: it is made again from what is stored now.
TEST_F(ReapplyBatchTest, APageWhoseStoredValuesChangedMeanwhileIsMadeAgain)
{
    const PageRecord first = page(u"a.html"_s, iwebPage("A"));
    const PageRecord second = page(u"b.html"_s, iwebPage("B"));
    // Storing the first page's title (it has none stored yet) changes the second's.
    db.SQLExecute(u"CREATE TRIGGER change_second AFTER UPDATE OF title ON pages WHEN NEW.id = %1 "
                  "BEGIN UPDATE pages SET title = 'Changed meanwhile' WHERE id = %2; END"_s.arg(first.pageId)
                      .arg(second.pageId));
    ASSERT_TRUE(db.CommitDB());
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    EXPECT_TRUE(run.Tick());
    EXPECT_EQ(run.Applied(), 2);
    EXPECT_TRUE(bytes(u"a.html"_s).contains("<title>A</title>"));
    EXPECT_TRUE(bytes(u"b.html"_s).contains("<title>Changed meanwhile</title>"));
    EXPECT_EQ(db.GetTitle(second.pageId), u"Changed meanwhile"_s);
    EXPECT_EQ(leftovers(), QStringList());
}

namespace {

const QByteArray kNotice = "This site has moved to www.example.org.\r\n";
const QByteArray kFragment = "<ul class=\"nav\"><li><a href=\"index.html\">Home</a></li></ul>\n";
const QByteArray kNoBodyEnd = "<html><head><title>Old</title></head><body><p>Open</p></html>\n";
const QByteArray kNoHeadEnd = "<html><title>Old</title><body><p>Plain</p></body></html>\n";

} // namespace

// Files that are not pages, or pages without "</head>" or "</body>", go without the site's code:
// no failure, and a file with nothing placed keeps its bytes and its date.
TEST_F(ReapplyBatchTest, FilesWithNoPlaceForTheSiteCodeAreNoFailure)
{
    site.write(u"google5f2c1a0b9e8d7c6a.html"_s, kVerificationFile);
    site.write(u"moved.html"_s, kNotice);
    site.write(u"Blog/nav.html"_s, kFragment);
    const PageRecord open = page(u"open.html"_s, kNoBodyEnd);
    const PageRecord plain = page(u"plain.html"_s, kNoHeadEnd);
    site.write(u"Home.html"_s, iwebPage("Home"));
    db.SetTitle(open.pageId, u"New open"_s);
    db.SetTitle(plain.pageId, u"New plain"_s);
    // An earlier version stored the robots value of every file it applied to.
    db.SetMetaTag(db.GetWebPage(siteId, u"moved.html"_s), u"robots"_s, u"follow,index"_s);
    db.SetHeaderCode(siteId, u"<script>head()</script>"_s);
    db.SetAnalyticsCode(siteId, u"<script>foot()</script>"_s);
    ASSERT_TRUE(db.CommitDB());
    const QStringList untouched { u"google5f2c1a0b9e8d7c6a.html"_s, u"moved.html"_s, u"Blog/nav.html"_s };
    for (const QString &name : untouched)
        ageFile(site.file(name));
    QHash<QString, FileIdentity> before;
    for (const QString &name : untouched)
        before.insert(name, identityOf(site.file(name)));

    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    // The files left as they were are named, and counted on a line of their own, not as updated.
    EXPECT_EQ(run.Applied(), 3);
    EXPECT_EQ(run.UpToDate(), 0);
    EXPECT_EQ(run.WithoutCodePlace(), 3);
    EXPECT_EQ(run.Failures().size(), 0) << run.Summary().toStdString();
    EXPECT_FALSE(run.Summary().contains(ReapplyBatch::kPagesFailed()));
    const QString head = PageApplier::kNoPlaceForHeadCode();
    const QString foot = PageApplier::kNoPlaceForFooterCode();
    EXPECT_EQ(run.Summary(),
              u"Pages updated: 3.\nPages with no place for any of the site's code: 3.\n"_s +
                  ReapplyBatch::kPagesWithoutCodePlace() + u"\nBlog/nav.html: "_s + head + u", "_s + foot +
                  u"\ngoogle5f2c1a0b9e8d7c6a.html: "_s + head + u", "_s + foot + u"\nmoved.html: "_s + head + u", "_s +
                  foot + u"\nopen.html: "_s + foot + u"\nplain.html: "_s + head);

    EXPECT_EQ(bytes(u"google5f2c1a0b9e8d7c6a.html"_s), kVerificationFile);
    EXPECT_EQ(bytes(u"moved.html"_s), kNotice);
    EXPECT_EQ(bytes(u"Blog/nav.html"_s), kFragment);
    for (const QString &name : untouched)
        EXPECT_EQ(identityOf(site.file(name)), before.value(name)) << name.toStdString();
    // Whatever has a place goes in: the page's own title, the robots tag and the code it has room for.
    EXPECT_EQ(bytes(u"open.html"_s),
              "<html><head><title>New open</title><meta name=\"robots\" content=\"follow,index\">"
              "<!--head_code_set--><script>head()</script><!--/head_code_set--></head><body><p>Open</p></html>\n");
    EXPECT_EQ(bytes(u"plain.html"_s),
              "<html><title>New plain</title><body><p>Plain</p>"
              "<!--code_set--><script>foot()</script><!--/code_set--></body></html>\n");
    EXPECT_TRUE(bytes(u"Home.html"_s).contains("<!--code_set--><script>foot()</script><!--/code_set--></body>"));
    EXPECT_TRUE(bytes(u"Home.html"_s).contains("<!--head_code_set--><script>head()</script>"));
    EXPECT_EQ(leftovers(), QStringList());
}

// What the user stored for a page that has no place for it still refuses that page alone.
TEST_F(ReapplyBatchTest, ATitleWithNoPlaceIsStillAFailure)
{
    const qint64 pageId = db.GetWebPage(siteId, u"notice.html"_s);
    site.write(u"notice.html"_s, kNotice);
    site.write(u"Home.html"_s, iwebPage("Home"));
    db.SetTitle(pageId, u"Typed for the notice"_s);
    db.SetAnalyticsCode(siteId, u"<script>foot()</script>"_s);
    ASSERT_TRUE(db.CommitDB());
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    EXPECT_EQ(run.Applied(), 1);
    ASSERT_EQ(run.Failures().size(), 1);
    EXPECT_EQ(run.Failures()[0].name, u"notice.html"_s);
    EXPECT_EQ(run.Failures()[0].reason, u"Nothing was changed: the page has no title element for the title."_s);
    EXPECT_EQ(bytes(u"notice.html"_s), kNotice);
}

// Applying what a page already holds writes no file: no temporary file, no rename, its date kept,
// so that the next publish does not send it. By the Apply button, by Apply to Entire Site (the
// site's code stored, then a run) and by a second Re-apply.
TEST_F(ReapplyBatchTest, ARewriteThatChangesNothingWritesNoFile)
{
    const QStringList names { u"Home.html"_s, u"Blog/Entry.html"_s, u"notice.html"_s };
    SiteValues siteValues;
    siteValues.headCode = u"<meta name=\"verify\" content=\"abc\" />"_s;
    siteValues.footerCode = u"<script>foot()</script>"_s;
    // `again`: the pages hold what is applied already. The notice, with no place for anything, is
    // never written.
    const auto applyEach = [&](bool again) {
        for (const QString &name : names) {
            const PageRecord record { FolderItem(site.file(name)), db.GetWebPage(siteId, name), siteId,
                                      FolderItem(site.path()) };
            const std::optional<EditorValues> values = PageLoader::LoadPage(db, record.file, record.pageId);
            ASSERT_TRUE(values);
            const PageApplier::ApplyResult result = PageApplier::ApplyChanges(db, record, siteValues, *values);
            ASSERT_EQ(result.status, PageApplier::ApplyResult::Saved);
            EXPECT_EQ(result.written, !again && name != u"notice.html"_s) << name.toStdString();
        }
    };
    const auto reapply = [&](bool again) {
        ReapplyBatch run = batch();
        ASSERT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        EXPECT_EQ(run.Applied(), again ? 0 : 2);
        EXPECT_EQ(run.UpToDate(), again ? 2 : 0);
        EXPECT_TRUE(run.Failures().isEmpty());
        EXPECT_TRUE(run.Summary().contains(u"\nnotice.html: "_s)) << run.Summary().toStdString();
    };
    const auto entireSite = [&](bool again) {
        PageApplier::StoreSiteValues(db, siteId, siteValues);
        ASSERT_TRUE(db.CommitDB());
        reapply(again);
    };
    struct Case
    {
        const char *what;
        std::function<void(bool)> first; // writes the pages
        std::function<void(bool)> again; // the same once more
    };
    const Case cases[] = {
        { "Apply", applyEach, applyEach },
        { "Apply to Entire Site", entireSite, entireSite },
        { "Re-apply Saved Tags", reapply, reapply },
        { "Apply, then Re-apply", applyEach, reapply },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        site.write(u"Home.html"_s, iwebPage("Home"));
        site.write(u"Blog/Entry.html"_s, iwebPage("Entry"));
        site.write(u"notice.html"_s, kNotice);
        c.first(false);
        QHash<QString, QByteArray> written;
        QHash<QString, FileIdentity> identities;
        for (const QString &name : names) {
            ageFile(site.file(name));
            written.insert(name, bytes(name));
            identities.insert(name, identityOf(site.file(name)));
        }
        ASSERT_TRUE(written.value(u"Home.html"_s).contains("<!--code_set--><script>foot()</script>"));
        TemporaryFileCount madeTop(site.path());
        TemporaryFileCount madeBlog(site.file(u"Blog"_s));
        ASSERT_TRUE(madeTop.Watching() && madeBlog.Watching());
        c.again(true);
        EXPECT_EQ(madeTop.Made(), QStringList());
        EXPECT_EQ(madeBlog.Made(), QStringList());
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(bytes(name), written.value(name));
            EXPECT_EQ(identityOf(site.file(name)), identities.value(name));
        }
    }
}

// A page that a rule leaves alone is never made ready ahead: no temporary file at all.
TEST_F(ReapplyBatchTest, APageARuleLeavesAloneGetsNoTemporaryFile)
{
    for (int i = 0; i < 4; ++i)
        site.write(u"my-widget%1.html"_s.arg(i), iwebPage("W"));
    db.SetAnalyticsCode(siteId, u"<script>foot()</script>"_s);
    ASSERT_TRUE(db.CommitDB());
    setRules({ FileFilter::DefaultRule() });
    TemporaryFileCount made(site.path());
    ASSERT_TRUE(made.Watching());
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    while (!run.Tick()) { }
    EXPECT_EQ(run.Excluded(), 4);
    EXPECT_EQ(made.Made(), QStringList());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes(u"my-widget%1.html"_s.arg(i)), iwebPage("W"));
}

// The site folder moved away in the middle of a run: the run stops at the next tick and says the
// folder is gone, rather than going on over every missing page.
TEST_F(ReapplyBatchTest, StopsAtOnceWhenTheSiteFolderGoesAway)
{
    for (int i = 0; i < 30; ++i)
        site.write(u"page%1.html"_s.arg(i, 2, 10, QChar(u'0')), iwebPage("P"));
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    EXPECT_FALSE(run.Tick());
    EXPECT_EQ(run.Applied(), 9);
    TempFolder elsewhere;
    const QString moved = elsewhere.file(u"site"_s);
    ASSERT_EQ(::rename(QFile::encodeName(site.path()).constData(), QFile::encodeName(moved).constData()), 0);

    EXPECT_TRUE(run.Tick());
    EXPECT_TRUE(run.Finished());
    EXPECT_TRUE(run.FolderGone());
    EXPECT_EQ(run.Applied(), 9);
    EXPECT_TRUE(run.Failures().isEmpty()) << run.Summary().toStdString();
    EXPECT_FALSE(run.Cancelled());
    // The pages it did not reach are as they were.
    QFile later(moved + u"/page20.html"_s);
    ASSERT_TRUE(later.open(QIODevice::ReadOnly));
    EXPECT_EQ(later.readAll(), iwebPage("P"));
    ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(site.path()).constData()), 0);
}

// The folder moved while a tick's pages were being saved: the pages caught in the middle are no
// failures of their own, and none of their temporary files stays behind in the moved folder.
TEST_F(ReapplyBatchTest, AFolderMovedDuringATickLeavesNothingInIt)
{
    for (int i = 0; i < ReapplyBatch::kRowsPerTick; ++i)
        site.write(u"page%1.html"_s.arg(i), iwebPage("P"));
    ReapplyBatch run = batch();
    ASSERT_TRUE(run.Prepare());
    TempFolder elsewhere;
    const QString moved = elsewhere.file(u"site"_s);

    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(site.path()).constData(), IN_CREATE), 0);
    int made = 0; // temporary files made in the site folder
    const auto countMade = [&] {
        alignas(inotify_event) char buffer[64 * 1024];
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && event->name[0] == '.')
                ++made;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    };
    constexpr int kSavedBeforeTheMove = 3;
    int done = 0;
    bool movedAway = false;
    // The tick waits here, after its third page, until a page after it has been made ready to
    // save (its temporary file is in the folder), and the folder is moved before it goes on.
    run.onPageDone = [&] {
        if (++done != kSavedBeforeTheMove)
            return;
        pollfd waiting = { watch, POLLIN, 0 };
        while (made <= kSavedBeforeTheMove && ::poll(&waiting, 1, 10000) == 1)
            countMade();
        movedAway = ::rename(QFile::encodeName(site.path()).constData(), QFile::encodeName(moved).constData()) == 0;
    };
    EXPECT_TRUE(run.Tick());
    close(watch);
    ASSERT_TRUE(movedAway);
    EXPECT_GT(made, kSavedBeforeTheMove);

    EXPECT_TRUE(run.FolderGone());
    EXPECT_EQ(run.Applied(), kSavedBeforeTheMove);
    EXPECT_TRUE(run.Failures().isEmpty()) << run.Summary().toStdString();
    QStringList hidden;
    for (const QString &name : QDir(moved).entryList(QDir::Hidden | QDir::Files)) {
        if (name.startsWith(u'.'))
            hidden << name;
    }
    EXPECT_EQ(hidden, QStringList());
    ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(site.path()).constData()), 0);
}

// "Pages updated" counts the pages written. A page that held what the run makes already is counted
// on a line of its own, and so is a file with no place for the site's code, which is named: a second
// run counts no page as updated, and a run after a Stop adds up to the site with the pages it caught.
TEST_F(ReapplyBatchTest, TheSummaryCountsOnlyThePagesWritten)
{
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names.append(u"page%1.html"_s.arg(i, 2, 10, QChar(u'0')));
    const QString verification = u"google5f2c1a0b9e8d7c6a.html"_s;
    const auto publishAll = [&] {
        for (const QString &name : names)
            site.write(name, iwebPage("P"));
        site.write(verification, kVerificationFile);
    };
    db.SetAnalyticsCode(siteId, u"<script>foot()</script>"_s);
    ASSERT_TRUE(db.CommitDB());
    const QString named = u"Pages with no place for any of the site's code: 1.\n"_s +
        ReapplyBatch::kPagesWithoutCodePlace() + u"\n"_s + verification + u": "_s +
        PageApplier::kNoPlaceForFooterCode();
    const auto identities = [&] { return identitiesOf(site, names + QStringList { verification }); };
    const auto ageAll = [&] {
        for (const QString &name : names + QStringList { verification })
            ageFile(site.file(name));
    };

    // The first run after publishing writes every page.
    publishAll();
    ageAll();
    QHash<QString, FileIdentity> before = identities();
    {
        ReapplyBatch run = batch();
        ASSERT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        EXPECT_EQ(run.Applied(), 20);
        EXPECT_EQ(run.UpToDate(), 0);
        EXPECT_EQ(run.Summary(), u"Pages updated: 20.\n"_s + named);
        const QHash<QString, FileIdentity> after = identities();
        for (const QString &name : names)
            EXPECT_NE(after.value(name), before.value(name)) << name.toStdString();
        EXPECT_EQ(after.value(verification), before.value(verification));
    }

    // The next, with nothing published since, writes none.
    ageAll();
    before = identities();
    {
        TemporaryFileCount made(site.path());
        ASSERT_TRUE(made.Watching());
        ReapplyBatch run = batch();
        ASSERT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        EXPECT_EQ(run.Applied(), 0);
        EXPECT_EQ(run.UpToDate(), 20);
        EXPECT_TRUE(run.Failures().isEmpty());
        EXPECT_EQ(run.Summary(), u"Pages updated: 0.\nPages already up to date: 20.\n"_s + named);
        EXPECT_EQ(made.Made(), QStringList());
        EXPECT_EQ(identities(), before);
    }

    // Published again, stopped after its first tick, and run again: the pages the stopped run
    // caught are up to date, the others updated.
    publishAll();
    ageAll();
    before = identities();
    int caught = 0;
    {
        ReapplyBatch stopped = batch();
        ASSERT_TRUE(stopped.Prepare());
        EXPECT_FALSE(stopped.Tick());
        stopped.Cancel();
        EXPECT_TRUE(stopped.Tick());
        caught = stopped.Applied();
        EXPECT_EQ(caught, ReapplyBatch::kRowsPerTick - 1); // the verification file comes first
        EXPECT_EQ(stopped.UpToDate(), 0);
    }
    const QHash<QString, FileIdentity> afterStop = identities();
    {
        ReapplyBatch resumed = batch();
        ASSERT_TRUE(resumed.Prepare());
        while (!resumed.Tick()) { }
        EXPECT_EQ(resumed.Applied(), 20 - caught);
        EXPECT_EQ(resumed.UpToDate(), caught);
        EXPECT_EQ(resumed.Summary(),
                  u"Pages updated: %1.\nPages already up to date: %2.\n"_s.arg(20 - caught).arg(caught) + named);
        const QHash<QString, FileIdentity> after = identities();
        int written = 0;
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_NE(after.value(name), before.value(name)); // by one run or the other
            if (after.value(name) != afterStop.value(name))
                ++written;
            EXPECT_TRUE(bytes(name).contains("<!--code_set--><script>foot()</script><!--/code_set--></body>"));
        }
        EXPECT_EQ(written, resumed.Applied());
        EXPECT_EQ(after.value(verification), before.value(verification));
    }
    EXPECT_EQ(leftovers(), QStringList());
}

// The closing headline says the site was updated only when the run wrote a page.
TEST_F(ReapplyBatchTest, TheHeadlineSaysTheSiteWasUpdatedOnlyWhenAPageWasWritten)
{
    db.SetAnalyticsCode(siteId, u"<script>foot()</script>"_s);
    ASSERT_TRUE(db.CommitDB());
    const auto headlineOfARun = [&] {
        ReapplyBatch run = batch();
        EXPECT_TRUE(run.Prepare());
        while (!run.Tick()) { }
        EXPECT_TRUE(run.Failures().isEmpty()) << run.Summary().toStdString();
        return run.Headline();
    };
    const struct
    {
        const char *what;
        std::function<void()> publish;
        QString headline;
    } cases[] = {
        { "nothing to handle", [] {}, mLocalization::kChangesHaveBeenAppliedToSite() },
        { "only files a rule keeps out",
          [&] {
              setRules({ FileFilter::DefaultRule() });
              site.write(u"my-widget.html"_s, iwebPage("W"));
          },
          ReapplyBatch::kNoPageTookTheChanges() },
        { "only a file with no place for the code",
          [&] { site.write(u"google5f2c1a0b9e8d7c6a.html"_s, kVerificationFile); },
          ReapplyBatch::kNoPageTookTheChanges() },
        { "a page published anew", [&] { site.write(u"Home.html"_s, iwebPage("Home")); },
          mLocalization::kChangesHaveBeenAppliedToSite() },
        { "the same page, already right", [] {}, ReapplyBatch::kSiteAlreadyUpToDate() },
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.what);
        step.publish();
        EXPECT_EQ(headlineOfARun(), step.headline);
    }
}

namespace {

// Neither "</head>" nor "</body>", but a title element.
const QByteArray kTitledNotice = "<html><title>Old</title><p>Moved</p></html>\n";

// The pages a closing summary accounts for: its counts and the pages it lists as failed.
int pagesInSummary(const QString &summary)
{
    static const QRegularExpression count(u"^Pages [^:]*: (\\d+)\\.$"_s);
    int pages = 0;
    bool failed = false;
    for (const QString &line : summary.split(u'\n')) {
        if (line == ReapplyBatch::kPagesFailed() || line == ReapplyBatch::kPagesWithoutCodePlace()) {
            failed = line == ReapplyBatch::kPagesFailed();
            continue;
        }
        if (failed) {
            ++pages;
            continue;
        }
        const QRegularExpressionMatch match = count.match(line);
        if (match.hasMatch())
            pages += match.captured(1).toInt();
    }
    return pages;
}

} // namespace

// The closing lines add up to the pages a run handled, on the first run and the next: a page not
// written that holds all that has a place in it is up to date, however much of the site's code it
// has no place for; a file with a place for none of that code is counted on a line of its own. The
// headline says what the run did.
TEST_F(ReapplyBatchTest, TheSummarysLinesAddUpToThePagesHandled)
{
    struct Page
    {
        QString name;
        QByteArray bytes;
        QString storedTitle = {}; // "" for none
    };
    struct Run
    {
        QString summary;
        QString headline; // "" for a run with failures, which closes without it
    };
    struct Case
    {
        const char *what;
        QString headCode;
        QString footerCode;
        std::vector<Page> pages;
        Run first;
        Run second;
    };
    const QString head = PageApplier::kNoPlaceForHeadCode();
    const QString foot = PageApplier::kNoPlaceForFooterCode();
    const QString named = ReapplyBatch::kPagesWithoutCodePlace() + u"\n"_s;
    const QString failed = ReapplyBatch::kPagesFailed() + u"\n"_s;
    const QString headCode = u"<script>head()</script>"_s;
    const QString footerCode = u"<script>foot()</script>"_s;
    const QString updated = mLocalization::kChangesHaveBeenAppliedToSite();
    const QString already = ReapplyBatch::kSiteAlreadyUpToDate();
    const QString none = ReapplyBatch::kNoPageTookTheChanges();
    const QString verification = u"google5f2c1a0b9e8d7c6a.html"_s;
    const Case cases[] = {
        { "a page with </head> but no </body>, a whole page and one a filter keeps out",
          headCode,
          footerCode,
          { { u"home.html"_s, iwebPage("Home") },
            { u"my-widget.html"_s, iwebPage("W") },
            { u"open.html"_s, kNoBodyEnd } },
          { u"Pages updated: 2.\nPages left alone by a filter: 1.\n"_s + named + u"open.html: "_s + foot, updated },
          { u"Pages updated: 0.\nPages already up to date: 2.\nPages left alone by a filter: 1.\n"_s + named +
                u"open.html: "_s + foot,
            already } },
        { "only pages with </head> but no </body>",
          headCode,
          footerCode,
          { { u"a.html"_s, kNoBodyEnd }, { u"b.html"_s, kNoBodyEnd } },
          { u"Pages updated: 2.\n"_s + named + u"a.html: "_s + foot + u"\nb.html: "_s + foot, updated },
          { u"Pages updated: 0.\nPages already up to date: 2.\n"_s + named + u"a.html: "_s + foot + u"\nb.html: "_s +
                foot,
            already } },
        { "only pages with </body> but no </head>",
          headCode,
          footerCode,
          { { u"a.html"_s, kNoHeadEnd }, { u"b.html"_s, kNoHeadEnd } },
          { u"Pages updated: 2.\n"_s + named + u"a.html: "_s + head + u"\nb.html: "_s + head, updated },
          { u"Pages updated: 0.\nPages already up to date: 2.\n"_s + named + u"a.html: "_s + head + u"\nb.html: "_s +
                head,
            already } },
        { "only files with neither",
          headCode,
          footerCode,
          { { verification, kVerificationFile }, { u"moved.html"_s, kNotice } },
          { u"Pages updated: 0.\nPages with no place for any of the site's code: 2.\n"_s + named + verification +
                u": "_s + head + u", "_s + foot + u"\nmoved.html: "_s + head + u", "_s + foot,
            none },
          { u"Pages updated: 0.\nPages with no place for any of the site's code: 2.\n"_s + named + verification +
                u": "_s + head + u", "_s + foot + u"\nmoved.html: "_s + head + u", "_s + foot,
            none } },
        { "head code only, and a page with </body> but no </head>",
          headCode,
          QString(),
          { { u"home.html"_s, iwebPage("Home") }, { u"plain.html"_s, kNoHeadEnd } },
          // The plain page takes the empty footer block on the first run.
          { u"Pages updated: 2.\n"_s + named + u"plain.html: "_s + head, updated },
          { u"Pages updated: 0.\nPages already up to date: 1.\nPages with no place for any of the site's code: 1.\n"_s +
                named + u"plain.html: "_s + head,
            already } },
        { "pages whose stored titles go in too",
          headCode,
          footerCode,
          { { u"moved.html"_s, kTitledNotice, u"New moved"_s },
            { u"open.html"_s, kNoBodyEnd, u"New open"_s },
            { u"plain.html"_s, kNoHeadEnd, u"New plain"_s } },
          { u"Pages updated: 3.\n"_s + named + u"moved.html: "_s + head + u", "_s + foot + u"\nopen.html: "_s + foot +
                u"\nplain.html: "_s + head,
            updated },
          { u"Pages updated: 0.\nPages already up to date: 2.\nPages with no place for any of the site's code: 1.\n"_s +
                named + u"moved.html: "_s + head + u", "_s + foot + u"\nopen.html: "_s + foot + u"\nplain.html: "_s +
                head,
            already } },
        { "a page that cannot take its own title among them",
          headCode,
          footerCode,
          { { u"my-widget.html"_s, iwebPage("W") },
            { u"notice.html"_s, kNotice, u"Typed"_s },
            { u"open.html"_s, kNoBodyEnd } },
          { u"Pages updated: 1.\nPages left alone by a filter: 1.\n"_s + failed +
                u"notice.html: Nothing was changed: the page has no title element for the title.\n"_s + named +
                u"open.html: "_s + foot,
            QString() },
          { u"Pages updated: 0.\nPages already up to date: 1.\nPages left alone by a filter: 1.\n"_s + failed +
                u"notice.html: Nothing was changed: the page has no title element for the title.\n"_s + named +
                u"open.html: "_s + foot,
            QString() } },
    };
    setRules({ FileFilter::DefaultRule() });
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A site of its own for each case.
        const TempFolder folder;
        const QString urn = u"urn:test:case%1"_s.arg(++n);
        folder.write(u"feed.xml"_s,
                     "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><id>" + urn.toUtf8() +
                         "</id></feed>");
        const qint64 id = db.GetWebsite(u"Case %1"_s.arg(n), urn);
        ASSERT_GT(id, 0);
        QStringList names;
        for (const Page &p : c.pages) {
            folder.write(p.name, p.bytes);
            names.append(p.name);
            if (!p.storedTitle.isEmpty())
                db.SetTitle(db.GetWebPage(id, p.name), p.storedTitle);
        }
        db.SetHeaderCode(id, c.headCode);
        db.SetAnalyticsCode(id, c.footerCode);
        ASSERT_TRUE(db.CommitDB());

        for (const auto &[which, expected] :
             { std::pair { "first run", &c.first }, std::pair { "next run", &c.second } }) {
            SCOPED_TRACE(which);
            for (const QString &name : names)
                ageFile(folder.file(name));
            const QHash<QString, FileIdentity> before = identitiesOf(folder, names);
            ReapplyBatch run(db, FolderItem(folder.path()), id, SiteFinder::kDefaultHTMLExtensions);
            ASSERT_TRUE(run.Prepare());
            while (!run.Tick()) { }
            int handled = 0;
            for (const ReapplyBatch::Row &row : run.Rows())
                handled += !row.folder;
            ASSERT_EQ(handled, int(names.size()));

            const QString summary = run.Summary();
            EXPECT_EQ(summary, expected->summary);
            EXPECT_EQ(pagesInSummary(summary), handled) << summary.toStdString();
            EXPECT_EQ(run.Applied() + run.UpToDate() + run.Excluded() + run.WithoutCodePlace() +
                          int(run.Failures().size()),
                      handled);
            if (!expected->headline.isEmpty()) {
                EXPECT_TRUE(run.Failures().isEmpty());
                EXPECT_EQ(run.Headline(), expected->headline);
            }
            // "Updated" are the files written.
            const QHash<QString, FileIdentity> after = identitiesOf(folder, names);
            int written = 0;
            for (const QString &name : names)
                written += after.value(name) != before.value(name);
            EXPECT_EQ(written, run.Applied());
        }
    }
}
