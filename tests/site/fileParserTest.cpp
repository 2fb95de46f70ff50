/*
 * Drives a page parser through loading, editing and saving, with real files in temporary folders.
 * A successful load from disk ties the parser to its file; a save then turns carriage returns into
 * line feeds in both the held text and the file. Refused loads and failed saves must leave the
 * earlier state as it was. The last tests work on strings alone, covering the doctype flag and the
 * text operations, whose positions count from 1.
 */
#include "site/fileParser.h"

#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Opens the protected operations for testing.
class TestParser : public fileParser
{
public:
    using fileParser::GetText;
    using fileParser::Replace;
    using fileParser::ReplaceAt;
};

} // namespace

TEST(fileParser, RefusesMissingEmptyAndFolderFiles)
{
    TempFolder folder;
    fileParser parser;
    // This text is the witness: the four refused loads and the refused empty string below must not
    // replace it.
    ASSERT_TRUE(parser.LoadString(u"kept"_s));
    EXPECT_FALSE(parser.LoadFile(FolderItem(folder.file(u"missing.html"_s))));
    EXPECT_FALSE(parser.LoadFile(FolderItem(folder.write(u"empty.html"_s, QByteArray()))));
    // A folder exists on disk but has no page text to read, so it is refused like a missing file.
    EXPECT_FALSE(parser.LoadFile(FolderItem(folder.path())));
    EXPECT_FALSE(parser.LoadFile(FolderItem()));
    EXPECT_EQ(parser.Content(), u"kept"_s);
    EXPECT_FALSE(parser.LoadString(QString()));
    EXPECT_EQ(parser.Content(), u"kept"_s);
}

TEST(fileParser, ReadsOnlyRegularFiles)
{
    // A FIFO would block open() for ever; a device reports a size of 0 and never ends.
    TempFolder folder;
    // The native calls take bytes, so the path is converted to the file system's encoding here and
    // decoded again for the parser.
    const QByteArray fifo = QFile::encodeName(folder.file(u"fifo.html"_s));
    const QByteArray zero = QFile::encodeName(folder.file(u"zero.html"_s));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The link has an ordinary page name, so the refusal has to come from what it points to.
    ASSERT_EQ(::symlink("/dev/zero", zero.constData()), 0);
    for (const QByteArray &path : { fifo, zero }) {
        SCOPED_TRACE(path.toStdString());
        // A blocked load could not be stopped from inside this process, so it runs in a child with
        // a limit of 30 seconds. The lambda's result comes back as the code: 0 for a refusal, 1
        // for a load, and no value if the load did not finish.
        const auto code = RunInBoundedChild(
            [&] {
                fileParser parser;
                return parser.LoadFile(FolderItem(QFile::decodeName(path))) ? 1 : 0;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value()) << "loading did not end";
        EXPECT_EQ(*code, 0);
    }
}

TEST(fileParser, SaveWritesLineFeedsAndKeepsPermissions)
{
    TempFolder folder;
    const QString path = folder.write(u"page.html"_s, "<p>a</p>\r\n<p>b</p>\r<p>c</p>\n");
    // An unusual mode, so that a rewritten file with default permissions would show up in the
    // check at the end.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    fileParser parser;
    ASSERT_TRUE(parser.LoadFile(FolderItem(path)));
    // Loading leaves line ends alone; they change at the save.
    EXPECT_EQ(parser.Content(), u"<p>a</p>\r\n<p>b</p>\r<p>c</p>\n"_s);
    ASSERT_TRUE(parser.SaveFile());
    // The held text is changed along with the file, so the two still agree afterwards. A CR LF
    // pair becomes one line feed, not two, and a lone CR becomes one as well.
    EXPECT_EQ(parser.Content(), u"<p>a</p>\n<p>b</p>\n<p>c</p>\n"_s);
    EXPECT_EQ(folder.read(u"page.html"_s), QByteArray("<p>a</p>\n<p>b</p>\n<p>c</p>\n"));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(fileParser, CarriageReturnsBecomeLineFeedsInEveryWayAPageIsRead)
{
    // Whether a page may hold a carriage return is told from its bytes: every way of reading one
    // must agree, and a page without any must come back byte for byte.
    const QByteArray meta1252 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
    const QByteArray metaSjis = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
    // Each page is loaded and saved without an edit, so apart from line ends the bytes must match.
    // The byte E9 must not turn into a UTF-8 pair or a replacement character, even where no
    // charset is declared, and the two Shift_JIS bytes 82 A0 must stay together.
    const struct
    {
        const char *name;
        QByteArray page;
        QByteArray saved;
    } cases[] = {
        { "utf-8", "<p>caf\xC3\xA9</p>\r\n<p>b</p>\r", "<p>caf\xC3\xA9</p>\n<p>b</p>\n" },
        { "bytes that are not utf-8", "<p>caf\xE9</p>\r\n<p>\xFF</p>\r", "<p>caf\xE9</p>\n<p>\xFF</p>\n" },
        { "windows-1252", meta1252 + "\r\n<p>caf\xE9</p>\r", meta1252 + "\n<p>caf\xE9</p>\n" },
        { "shift_jis", metaSjis + "\r\n<p>\x82\xA0</p>\r", metaSjis + "\n<p>\x82\xA0</p>\n" },
        { "no carriage return", "<p>caf\xC3\xA9</p>\n<p>\x0B\x0C</p>", "<p>caf\xC3\xA9</p>\n<p>\x0B\x0C</p>" },
    };
    for (const auto &page : cases) {
        SCOPED_TRACE(page.name);
        TempFolder folder;
        const QString path = folder.write(u"page.html"_s, page.page);
        fileParser parser;
        ASSERT_TRUE(parser.LoadFile(FolderItem(path)));
        ASSERT_TRUE(parser.SaveFile());
        EXPECT_EQ(folder.read(u"page.html"_s), page.saved);
        EXPECT_FALSE(parser.Content().contains(u'\r'));
    }
}

TEST(fileParser, SaveRefusesAGoneFileOrAStringHolder)
{
    TempFolder folder;
    const QString path = folder.write(u"page.html"_s, "<p>a</p>");
    fileParser parser;
    ASSERT_TRUE(parser.LoadFile(FolderItem(path)));
    QFile::remove(path);
    EXPECT_FALSE(parser.SaveFile());
    // A refused save must not bring the deleted page back.
    EXPECT_FALSE(QFile::exists(path));

    fileParser fromString;
    fromString.LoadString(u"<p>x</p>"_s);
    // Setting a path by hand is not enough to make text loaded from a string savable.
    fromString.iDiskPath = u"/Sites/x.html"_s;
    EXPECT_FALSE(fromString.SaveFile());
}

TEST(fileParser, AFailedSaveLeavesThePageWhole)
{
    // A name so long that the temporary file beside it cannot be made, even by root.
    const QString name = QString(246, u'p') + u".html"_s;
    // The name has 246 + 5 = 251 characters, which fits the usual limit of 255 but leaves just 4
    // for anything added to it.
    TempFolder folder;
    const QString path = folder.write(name, "<p>old</p>");
    fileParser parser;
    ASSERT_TRUE(parser.LoadFile(FolderItem(path)));
    parser.SetContent(u"<p>new</p>"_s);
    EXPECT_FALSE(parser.SaveFile());
    EXPECT_FALSE(parser.LastSaveError().isEmpty());
    EXPECT_EQ(folder.read(name), QByteArray("<p>old</p>"));
}

TEST(fileParser, TracksTheXhtmlDoctype)
{
    fileParser parser;
    // Lower case on purpose: both the doctype and the word xhtml are matched in any case.
    parser.SetContent(u"<!doctype html public \"-//W3C//DTD xhtml 1.0 Transitional//EN\">"_s);
    EXPECT_TRUE(parser.isXHTML);
    parser.SetContent(u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"_s);
    EXPECT_FALSE(parser.isXHTML);
    // The word counts inside the doctype alone, not in the text after it.
    parser.SetContent(u"<!DOCTYPE html><p>XHTML mentioned later</p>"_s);
    EXPECT_FALSE(parser.isXHTML);
    parser.SetContent(u"<html> XHTML"_s);
    EXPECT_FALSE(parser.isXHTML);
}

TEST(fileParser, TextOperations)
{
    TestParser parser;
    parser.LoadString(u"<BODY>a</body></body>"_s);
    // The opening tag and the letter take 7 characters, so the match starts at 8, found despite
    // the different case. That leaves 0 free to mean not found.
    EXPECT_EQ(parser.HasText(u"</BODY>"_s), 8);
    EXPECT_EQ(parser.HasText(u"<p>"_s), 0);
    parser.ReplaceSimpleText(u"</body>"_s, u"x</body>"_s);
    // Just the first of the two closing tags is replaced.
    EXPECT_EQ(parser.Content(), u"<BODY>ax</body></body>"_s);
    parser.ReplaceAt(1, 6, u"<body>"_s);
    EXPECT_EQ(parser.GetText(1, 7), u"<body>a"_s);
    // The text is now 22 characters long, so asking for 10 from position 20 yields the last 3.
    EXPECT_EQ(parser.GetText(20, 10), u"dy>"_s);
    // The dot stands for the x, so the search text is a pattern, again matched in any case. The
    // result tells whether anything matched.
    EXPECT_TRUE(parser.Replace(u"a.</BODY>"_s, {}));
    EXPECT_FALSE(parser.Replace(u"zzz"_s, {}));
}
