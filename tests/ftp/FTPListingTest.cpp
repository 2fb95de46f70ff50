/*
 * Checks how lines of a server's directory listing become entries, in Unix and DOS format. The
 * table tests build an FTPListItem from a line, a folder path and a fixed current moment, then
 * compare what it reports. The later tests hand text of several lines to FTPListing and look at
 * which lines it kept, in what order and under which paths. A Unix date without a year is resolved
 * against the fixed moment, so the expected dates do not shift with the day of the run. One test
 * also reads the debug log, where unreadable lines are reported.
 */
#include "ftp/FTPListing.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The expected years rest on this month. Seen from November 2024 a yearless "Dec 5" is 2023, while
// "Nov 30" stays in 2024 although it is ten days ahead. Another month here would change the tables
// below.
const QDateTime kNovember(QDate(2024, 11, 20), QTime(15, 42, 37));

// Seconds are zero because the lines give minutes at best. A line that gives just a day and a year
// is expected as hour 0, minute 0.
QDateTime At(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, 0));
}

} // namespace

TEST(FTPListing, UnixLines)
{
    // The size is a double so that 12345678901, too large for 32 bits, is compared exactly; a
    // double holds whole numbers exactly up to 2^53.
    struct Case
    {
        QString line;
        QString name;
        QString type;
        double size;
        QDateTime date;
    };
    // The checks after the loop pick rows 0 and 4 by index, so a new row belongs at the end, or
    // those indexes must move with it. The first row keeps both blanks inside "public  html". The
    // device row has "1, 3" where a size would stand and is expected to give size 3 and an empty
    // type.
    const Case cases[] = {
        { u"drwxr-xr-x 2 user staff 4096 Jan 5 12:34 public  html"_s, u"public  html"_s, u"Directory"_s, 4096,
          At(2024, 1, 5, 12, 34) },
        // A month later than today's belongs to last year; the current month counts as this year.
        { u"-rw-r--r-- 1 u g 10 Dec 5 09:00 a.txt"_s, u"a.txt"_s, u"File"_s, 10, At(2023, 12, 5, 9, 0) },
        { u"-rw-r--r-- 1 u g 10 Nov 30 09:00 b.txt"_s, u"b.txt"_s, u"File"_s, 10, At(2024, 11, 30, 9, 0) },
        { u"-rw-r--r-- 1 u g 77 Mar 3 2011 old.html"_s, u"old.html"_s, u"File"_s, 77, At(2011, 3, 3, 0, 0) },
        // An owner named like a month does not shift the columns.
        { u"-rw-r--r--   1 jan      staff        512 Feb 29  2012 leap.html"_s, u"leap.html"_s, u"File"_s, 512,
          At(2012, 2, 29, 0, 0) },
        { u"crw-rw-rw- 1 root root 1, 3 Jan 1 00:00 null"_s, u"null"_s, u""_s, 3, At(2024, 1, 1, 0, 0) },
        // An arrow inside a plain file's name is part of the name.
        { u"-rw-r--r-- 1 u g 1 Jan 2 10:00 a -> b.txt"_s, u"a -> b.txt"_s, u"File"_s, 1, At(2024, 1, 2, 10, 0) },
        // A one-digit hour; a size past 32 bits.
        { u"-rw-r--r-- 1 u g 12345678901 Jan 5 9:07 big.zip"_s, u"big.zip"_s, u"File"_s, 12345678901.0,
          At(2024, 1, 5, 9, 7) },
    };
    for (const Case &c : cases) {
        // The same checks run for every row, so the line is added to a failure message to tell
        // which row it came from.
        SCOPED_TRACE(c.line.toStdString());
        const FTPListItem item(c.line, u"/www"_s, kNovember);
        // An ASSERT leaves the whole test function, so after an invalid item the rows that follow
        // are not tried.
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(item.Name(), c.name);
        EXPECT_EQ(item.Type(), c.type);
        EXPECT_EQ(item.Size(), c.size);
        EXPECT_EQ(item.LastModified(), c.date);
        // The folder is given without a closing slash, so the item has to put one in: "/www" and
        // "a.txt" give "/www/a.txt".
        EXPECT_EQ(item.Path(), u"/www/"_s + c.name);
    }
    // The columns before the size in row 0 read "2 user staff", which are expected back as count,
    // owner and group.
    const FTPListItem first(cases[0].line, u"/www"_s, kNovember);
    EXPECT_EQ(first.Count(), 2);
    EXPECT_EQ(first.Owner(), u"user"_s);
    EXPECT_EQ(first.Group(), u"staff"_s);
    EXPECT_EQ(FTPListItem(cases[4].line, u"/"_s, kNovember).Owner(), u"jan"_s);
}

TEST(FTPListing, LinkEntries)
{
    // For a line starting with "l" the name ends before the arrow, unlike the plain file "a ->
    // b.txt" above. The relative target "public" is joined to the folder of the listing, which
    // gives "/home/public".
    const FTPListItem link(u"lrwxrwxrwx 1 u g 6 Jan 5 12:34 www -> public"_s, u"/home"_s, kNovember);
    EXPECT_TRUE(link.IsLink());
    EXPECT_EQ(link.Name(), u"www"_s);
    EXPECT_EQ(link.LinksTo(), u"/home/public"_s);
}

TEST(FTPListing, DosLines)
{
    struct Case
    {
        QString line;
        QString name;
        bool directory;
        double size;
        QDateTime date;
    };
    // Two-digit years are expected as 05 for 2005, 26 for 2026 and 99 for 1999. The year 2026 lies
    // after the fixed moment and is still kept, so the rule for yearless Unix dates does not apply
    // here. 12:15PM stays 12:15, 12:15AM becomes 0:15 and 06:25PM becomes 18:25; 17:05 without a
    // suffix is read as a 24-hour time.
    const Case cases[] = {
        { u"01-05-05  10:30AM       <DIR>          My  Folder"_s, u"My  Folder"_s, true, 0, At(2005, 1, 5, 10, 30) },
        // The name is the rest of the line after the blank that ends the size or <DIR> column.
        { u"01-05-05  10:30AM       <DIR>           Leading"_s, u" Leading"_s, true, 0, At(2005, 1, 5, 10, 30) },
        { u"01-05-2005  10:30AM <DIR> Short"_s, u"Short"_s, true, 0, At(2005, 1, 5, 10, 30) },
        { u"12-18-26  06:25AM                    3  leading.txt"_s, u" leading.txt"_s, false, 3,
          At(2026, 12, 18, 6, 25) },
        { u"12-18-26  06:25PM                   12 name with  two spaces.html "_s, u"name with  two spaces.html "_s,
          false, 12, At(2026, 12, 18, 18, 25) },
        { u"12-18-26  06:25PM                   12 <DIR> in a name.txt"_s, u"<DIR> in a name.txt"_s, false, 12,
          At(2026, 12, 18, 18, 25) },
        { u"12-31-99 12:15PM 2048 a b.txt"_s, u"a b.txt"_s, false, 2048, At(1999, 12, 31, 12, 15) },
        { u"12-31-99 12:15AM 1 night.txt"_s, u"night.txt"_s, false, 1, At(1999, 12, 31, 0, 15) },
        { u"10-02-2012 17:05 9 late.txt"_s, u"late.txt"_s, false, 9, At(2012, 10, 2, 17, 5) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const FTPListItem item(c.line, u"/"_s, kNovember);
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(item.Name(), c.name);
        // The folder "/" already ends in a slash, so a second one must not appear.
        EXPECT_EQ(item.Path(), u"/"_s + c.name);
        EXPECT_EQ(item.IsDirectory(), c.directory);
        EXPECT_EQ(item.Size(), c.size);
        EXPECT_EQ(item.LastModified(), c.date);
    }
}

// A Unix line of an older file gives its day and year only; every other line gives hours and minutes.
TEST(FTPListing, TellsWhetherTheLineGaveATime)
{
    // The last row has the time 00:00 and the fourth 0:00. Both count as a given time, which
    // separates a real midnight from a missing time.
    const struct
    {
        QString line;
        bool hasTime;
    } cases[] = {
        { u"-rw-r--r-- 1 u g 77 Mar  5  2024 old.html"_s, false },
        { u"drwxr-xr-x 2 u g 4096 Mar  5  2024 old folder"_s, false },
        { u"-rw-r--r-- 1 u g 10 Nov  5 09:07 recent.html"_s, true },
        { u"-rw-r--r-- 1 u g 10 Nov  5 0:00 midnight.html"_s, true },
        { u"03-05-24  02:30PM                   12 dos.html"_s, true },
        { u"03-05-2024  00:00 <DIR> dos folder"_s, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const FTPListItem item(c.line, u"/www"_s, kNovember);
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(item.HasTime(), c.hasTime);
        // Without a time in the line the date still carries midnight, so a caller cannot tell from
        // LastModified() alone and has to ask HasTime().
        if (!c.hasTime) {
            EXPECT_EQ(item.LastModified().time(), QTime(0, 0));
        }
    }
    // Parsed again, an item tells what its new line gave.
    FTPListItem item(cases[0].line, u"/www"_s, kNovember);
    // The item starts from a line without a time and is then given one with 09:07. A flag left
    // over from the first parse would show here.
    item.Parse(cases[2].line, u"/www"_s, kNovember);
    EXPECT_TRUE(item.HasTime());
}

TEST(FTPListing, DosLinesWithoutANameAreNoEntries)
{
    // The lines stop after the column, after one blank, after a run of blanks, or already after
    // the date. The run of blanks matters because a DOS name may begin with a blank; a name of
    // nothing but blanks still makes no entry.
    for (const QString &line : { u"01-05-05  10:30AM       <DIR>"_s, u"01-05-05  10:30AM       <DIR>          "_s,
                                 u"12-31-99 12:15PM 2048"_s, u"12-31-99 12:15PM 2048 "_s, u"12-31-99"_s }) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_FALSE(FTPListItem(line, u"/"_s, kNovember).IsValid());
    }
}

TEST(FTPListing, SkipsLinesThatAreNoEntries)
{
    // Of these six lines "total 12" and the one with the unknown month "Janv" are dropped. The
    // other four stay, "." and ".." among them.
    const QString text = u"total 12\r\n"
                         "drwxr-xr-x 2 u g 4096 Jan 5 12:34 .\r\n"
                         "drwxr-xr-x 2 u g 4096 Jan 5 12:34 ..\r\n"
                         "-rw-r--r-- 1 u g 5 Jan 5 12:34 .htaccess\r\n"
                         "-rw-r--r-- 1 u g 5 Janv 5 12:34 french.txt\r\n"
                         "-rw-r--r-- 1 u g 5 Jan 5 12:34 index.html\r\n"_s;
    const FTPListing listing(u"/site"_s, text, kNovember);
    EXPECT_TRUE(listing.IsValid());
    ASSERT_EQ(listing.Count(), 4);
    EXPECT_EQ(listing.Item(3)->Path(), u"/site/index.html"_s);
    // The filtered result is a listing of its own that keeps the folder path and counts from 0
    // again: index.html is item 3 in the full listing and item 0 here. The three names that start
    // with a dot go to the invisible side.
    const auto visible = listing.VisibleFiles();
    ASSERT_EQ(visible->Count(), 1);
    EXPECT_EQ(visible->Item(0)->Name(), u"index.html"_s);
    EXPECT_EQ(visible->Path(), u"/site"_s);
    EXPECT_EQ(listing.InvisibleFiles()->Count(), 3);
    // Four entries make 0 to 3 the valid indexes, so the first index past the end and a negative
    // one must both throw.
    EXPECT_THROW(listing.Item(4), OutOfBoundsException);
    EXPECT_THROW(listing.Item(-1), OutOfBoundsException);
}

TEST(FTPListing, LinesEndOnlyAtLineFeeds)
{
    // A name may hold a CR: taken as a line end, it would let a name forge an entry of its own.
    const QString unixForged = u"x\r-rw-r--r-- 1 o g 34 Nov 20 15:00 about.html"_s;
    // What follows the CR is a complete, valid line in its own format. Splitting there would
    // therefore give a second entry rather than an unreadable line that is merely dropped.
    const QString dosForged = u"x\r11-20-24  03:00PM                   34 about.html"_s;
    struct Case
    {
        const char *what;
        QString text;
        QStringList names;
    };
    // One CR directly before the LF belongs to the line end and is removed, so "a.html\r\r\n"
    // keeps one CR in its name. A last line without an LF still counts as a line.
    const Case cases[] = {
        { "CR LF",
          u"-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\r\n-rw-r--r-- 1 u g 5 Jan 5 12:34 b.html\r\n"_s,
          { u"a.html"_s, u"b.html"_s } },
        { "LF",
          u"-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\n-rw-r--r-- 1 u g 5 Jan 5 12:34 b.html"_s,
          { u"a.html"_s, u"b.html"_s } },
        { "both",
          u"-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\n-rw-r--r-- 1 u g 5 Jan 5 12:34 b.html\r\n"_s,
          { u"a.html"_s, u"b.html"_s } },
        { "Unix name with a CR", u"-rw-r--r-- 1 u g 0 Nov 20 15:00 "_s + unixForged + u"\r\n"_s, { unixForged } },
        { "DOS name with a CR", u"11-20-24  03:00PM                    0 "_s + dosForged + u"\r\n"_s, { dosForged } },
        { "name ending in a CR", u"-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\r\r\n"_s, { u"a.html\r"_s } },
        { "lone CR between lines",
          u"-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\r-rw-r--r-- 1 u g 5 Jan 5 12:34 b.html"_s,
          { u"a.html\r-rw-r--r-- 1 u g 5 Jan 5 12:34 b.html"_s } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FTPListing listing(u"/www"_s, c.text, kNovember);
        // Shown with the CR spelled out, which a terminal would act on.
        QStringList names;
        for (int i = 0; i < listing.Count(); ++i)
            names << listing.Item(i)->Name();
        // replaceInStrings changes the list it is called on, so the expected names are copied
        // first; the row itself is const.
        EXPECT_EQ(names.replaceInStrings(u"\r"_s, u"\\r"_s), QStringList(c.names).replaceInStrings(u"\r"_s, u"\\r"_s));
        // The listing gives back the text as it came in, with its line ends untouched.
        EXPECT_EQ(listing.Text(), c.text);
    }
}

TEST(FTPListing, LogsOnlyTheFirstUnreadableLines)
{
    // A server whose format cannot be read: only the first lines and a count go to the debug log.
    QString text = u"-rw-r--r-- 1 u g 5 Jan 5 12:34 index.html\r\n"_s;
    // Three of these 40 lines are expected in the log one by one, and the remaining 37 as a single
    // count.
    for (int i = 0; i < 40; ++i)
        text += u"?? private-name-"_s + QString::number(i) + u".html\r\n"_s;
    const FTPListing listing(u"/site"_s, text, kNovember);
    ASSERT_EQ(listing.Count(), 1);
    // With the newest first, index 0 is the count, 1 to 3 are the names 2, 1 and 0, and 4 is
    // whatever was logged before this test.
    const QStringList added = RuntimeExceptionPlus::DebugLogEntries().mid(0, 5); // newest first
    ASSERT_GE(added.size(), 4);
    // The log may hold just four entries when this test runs alone; value() then gives an empty
    // string where [] would read past the end. A private name at this place would mean a fourth
    // line was logged.
    EXPECT_FALSE(added.value(4).contains(u"private-name-"_s)) << added.join(u'\n').toStdString();
    EXPECT_EQ(added[0], u"FTPListing.Parse: 37 more lines not valid"_s);
    EXPECT_TRUE(added[3].endsWith(u"private-name-0.html"_s)) << added[3].toStdString();
    EXPECT_TRUE(added[1].endsWith(u"private-name-2.html"_s)) << added[1].toStdString();
}

TEST(FTPListing, RelativeOrEmptyPathGivesRootedItems)
{
    const FTPListing listing(u""_s, u"-rw-r--r-- 1 u g 5 Jan 5 12:34 a.html\n"_s, kNovember);
    ASSERT_EQ(listing.Count(), 1);
    EXPECT_EQ(listing.Item(0)->Path(), u"/a.html"_s);
    // A listing of empty text is not valid, even with a good path.
    EXPECT_FALSE(FTPListing(u"/"_s, u""_s).IsValid());
}

TEST(FTPListing, NumbersBeyondAnIntDoNotOverflow)
{
    // Found by fuzzing: a date field of many digits made the conversion to int undefined, which the
    // sanitizer build stops at.
    const QString digits = u"27777777770"_s;
    const QString lines[] = {
        u"01-05-"_s + digits + u"  12:34PM       <DIR>          Site"_s,
        u"01-05-20  "_s + digits + u":"_s + digits + u"PM       <DIR>          Site"_s,
        u"drwxr-xr-x 2 u g 4096 Jan "_s + digits + u" 12:34 Site"_s,
    };
    // Each number is far above 2147483647, the largest 32-bit int. The date is deliberately not
    // compared, as no sensible one exists; the name and type must survive such a field.
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        const FTPListItem item(line, u"/www"_s, kNovember);
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(item.Name(), u"Site"_s);
        EXPECT_EQ(item.Type(), u"Directory"_s);
    }
}
