/*
 * Checks, without a server, the rules that decide which files are sent, how typed server text is
 * read, and how the server's clock offset is worked out. Inputs are mostly tables whose rows pair
 * a case with its expected answer. Server listings are written by hand as text and parsed by the
 * listing classes, and local files live in a temporary folder.
 */
#include "publish/PublishRules.h"
#include "publish/FTPGMTOffset.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed local date from which the table sets its remote dates, so the results do not depend on
// the current time.
const QDateTime kLocal(QDate(2026, 6, 10), QTime(12, 0, 0));

struct SkipCase
{
    const char *what;
    qint64 remoteMinusLocalSeconds; // 0 with dated = false: no remote date
    bool dated;
    double remoteSize;
    qint64 localSize;
    bool skipped;
};

class SkipRule : public testing::TestWithParam<SkipCase>
{
};

} // namespace

// A copy is current when its date is not earlier than the local one and the sizes are equal to the
// byte. A remote date of 11:59:59 against 12:00:00 means sending, as does a newer copy of 101
// bytes against 100. A remote file without a date counts as not current.
TEST_P(SkipRule, SkipsOnlyACurrentCopyOfTheSameSize)
{
    const SkipCase &c = GetParam();
    const QDateTime remote = c.dated ? kLocal.addSecs(c.remoteMinusLocalSeconds) : QDateTime();
    EXPECT_EQ(PublishRules::RemoteCopyIsCurrent(remote, c.remoteSize, kLocal, c.localSize), c.skipped) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, SkipRule,
                         testing::Values(SkipCase { "same date, same size", 0, true, 100, 100, true },
                                         SkipCase { "remote newer, same size", 3600, true, 100, 100, true },
                                         SkipCase { "remote one second older", -1, true, 100, 100, false },
                                         SkipCase { "remote newer, one byte more", 3600, true, 101, 100, false },
                                         SkipCase { "remote newer, one byte less", 3600, true, 99, 100, false },
                                         SkipCase { "no remote date", 0, false, 100, 100, false },
                                         SkipCase { "empty files, same date", 0, true, 0, 0, true }));

// This plain test can share the name SkipRule because the table's runs are registered as
// Table/SkipRule; a single suite cannot mix fixture classes.
TEST(SkipRule, AnswersFalseWithoutARemoteEntryOrLocalFile)
{
    TempFolder folder;
    const FolderItem page(folder.write(u"page.html"_s, "abc"));
    EXPECT_FALSE(PublishRules::PreventPublishFile(page, nullptr));
    // The line gives 3 bytes, the size of "abc", and a date far ahead, so the copy counts as
    // current. Removing the local file below is then the one thing that changes the answer.
    FTPListItem entry(u"-rw-r--r-- 1 u g 3 Jan 01 2099 page.html"_s, u"/"_s);
    ASSERT_TRUE(entry.IsValid());
    EXPECT_TRUE(PublishRules::PreventPublishFile(page, &entry));
    QFile::remove(page.Path());
    EXPECT_FALSE(PublishRules::PreventPublishFile(page, &entry));
}

TEST(PublishRules, NamesThatArePublished)
{
    // The two questions are independent, so a caller needs both. "a\rb.html" counts as published
    // and is still unusable as a remote name, ".hidden" is merely left out, and ".." fails on both
    // counts. Of the names with a leading dot, ".htaccess" and ".HTPasswd" are let through, the
    // latter in spite of its capitals.
    const struct
    {
        QString name;
        bool published;
        bool unsafe;
    } cases[] = {
        { u"index.html"_s, true, false },    { u".htaccess"_s, true, false },
        { u".HTPasswd"_s, true, false },     { u".DS_Store"_s, false, false },
        { u".hidden"_s, false, false },      { u"a\rb.html"_s, true, true },
        { u"a\nb.html"_s, true, true },      { u"a/b"_s, true, true },
        { u"a"_s + QChar(0), true, true },   { u".."_s, false, true },
        { u" leading.html"_s, true, false }, { u"café.html"_s, true, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PublishRules::IsPublished(c.name), c.published) << c.name.toStdString();
        EXPECT_EQ(PublishRules::IsUnsafeRemoteName(c.name), c.unsafe) << c.name.toStdString();
    }
}

TEST(PublishRules, CleansTheServerText)
{
    const struct
    {
        QString typed;
        QString cleaned;
    } cases[] = {
        { u"HTTP://WWW.example.com"_s, u"example.com"_s },
        { u"www.example.com"_s, u"example.com"_s },
        { u"https://www.example.com"_s, u"https://www.example.com"_s },
        { u"ftp://example.com"_s, u"ftp://example.com"_s },
        { u"example.com/http://x"_s, u"example.com/http://x"_s },
        { u"http://example.com/"_s, u"example.com/"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PublishRules::CleanServer(c.typed), c.cleaned) << c.typed.toStdString();
}

TEST(PublishRules, TakesAPortFromTheServerText)
{
    // A number after the colon is split off when it can be a port. 0, 70000 and "ftp" cannot, so
    // the text stays whole as the host and the default of 21 applies. In "::1" the last part
    // belongs to an IPv6 address and is not taken for a port.
    const struct
    {
        QString typed;
        QString host;
        int port;
    } cases[] = {
        { u"example.com"_s, u"example.com"_s, 21 },         { u"example.com:2121"_s, u"example.com"_s, 2121 },
        { u"example.com:0"_s, u"example.com:0"_s, 21 },     { u"example.com:70000"_s, u"example.com:70000"_s, 21 },
        { u"example.com:ftp"_s, u"example.com:ftp"_s, 21 }, { u"::1"_s, u"::1"_s, 21 },
    };
    for (const auto &c : cases) {
        const auto [host, port] = PublishRules::HostAndPort(c.typed, 21);
        EXPECT_EQ(host, c.host) << c.typed.toStdString();
        EXPECT_EQ(port, c.port) << c.typed.toStdString();
    }
}

TEST(PublishRules, FolderSizeCountsPublishedFilesAndFollowsNoFolderLink)
{
    TempFolder folder;
    folder.write(u"site/index.html"_s, QByteArray(1000, 'a'));
    folder.write(u"site/images/logo.png"_s, QByteArray(2345, 'b'));
    folder.write(u"site/.htaccess"_s, QByteArray(10, 'c'));
    folder.write(u"site/.hidden"_s, QByteArray(5000, 'd'));
    folder.write(u"outside/big.bin"_s, QByteArray(100000, 'e'));
    ASSERT_TRUE(QFile::link(folder.file(u"outside"_s), folder.file(u"site/outside"_s)));
    // The sum is 3355. The 5000 bytes of ".hidden" and the 100000 behind the link are far larger
    // than that, so counting either would show.
    EXPECT_EQ(PublishRules::FolderSize(FolderItem(folder.file(u"site"_s))), 1000 + 2345 + 10);
    // A missing folder gives no value at all, which keeps it apart from a folder whose size is 0.
    EXPECT_FALSE(PublishRules::FolderSize(FolderItem(folder.file(u"missing"_s))).has_value());
}

namespace {

struct OffsetCase
{
    const char *what;
    qint64 serverMinusLocalSeconds;
    // Hours to add to a server time to get local time, so the sign is the reverse of the field
    // above: a server 7 hours behind gives 7.
    double hours;
};

class ClockProbe : public testing::TestWithParam<OffsetCase>
{
};

} // namespace

// Rounding absorbs the seconds that a listing drops and small clock errors. For "2:10 behind",
// 12:00:40 becomes 09:50:40 and is listed as 09:50; the difference of 2:10:40 is about 2.18 hours,
// nearest to 2.25.
TEST_P(ClockProbe, RoundsToTheNearestQuarterHour)
{
    const OffsetCase &c = GetParam();
    const QDateTime stored(QDate(2026, 6, 10), QTime(12, 0, 40));
    // Listings show whole minutes: the marker's seconds are dropped as a server would drop them.
    QDateTime listed = stored.addSecs(c.serverMinusLocalSeconds);
    listed.setTime(QTime(listed.time().hour(), listed.time().minute()));
    FTPGMTOffset probe;
    // Called first because the listing line below needs the name of the marker.
    probe.GetGMTOffset(u"/site"_s);
    // The C locale gives English month names on any machine. The name is put in capitals to show
    // that the marker is found even when the server lists it in other letters.
    const QString line = u"-rw-r--r-- 1 u g 1 "_s + QLocale::c().toString(listed, u"MMM dd HH:mm"_s) + u' ' +
        probe.MarkerName().toUpper();
    // The line carries no year, so the fixed date is passed along with it.
    const FTPListing listing(u"/site"_s, line + u"\r\n"_s, stored);
    const FTPListItemPtr marker = probe.Measure(listing, stored);
    ASSERT_TRUE(marker) << c.what;
    EXPECT_EQ(marker->Path(), u"/site/"_s + probe.MarkerName().toUpper());
    EXPECT_DOUBLE_EQ(probe.TimeOffsetInHours, c.hours) << c.what;
}

// The limit is 26 hours in both directions. A server 26 hours behind differs by 26:00:40, which
// rounds to 26 and is accepted; 26:15:40 rounds to 26.25 and becomes kUnknown.
INSTANTIATE_TEST_SUITE_P(Table, ClockProbe,
                         testing::Values(OffsetCase { "same clock", 0, 0 },
                                         OffsetCase { "server 7 hours behind", -7 * 3600, 7 },
                                         OffsetCase { "server 3 hours ahead", 3 * 3600, -3 },
                                         OffsetCase { "server 5:30 ahead", 5 * 3600 + 1800, -5.5 },
                                         OffsetCase { "server 5:45 ahead", 5 * 3600 + 2700, -5.75 },
                                         OffsetCase { "server 9:30 behind", -(9 * 3600 + 1800), 9.5 },
                                         OffsetCase { "2:10 behind", -(2 * 3600 + 600), 2.25 },
                                         OffsetCase { "2:50 behind", -(2 * 3600 + 3000), 2.75 },
                                         OffsetCase { "2:55 behind", -(2 * 3600 + 3300), 3 },
                                         OffsetCase { "server 26 hours behind", -26 * 3600, 26 },
                                         OffsetCase { "server 26 hours ahead", 26 * 3600, -26 },
                                         // Beyond any time zone: a wrong clock, taken as unknown.
                                         OffsetCase { "server 26:15 behind", -(26 * 3600 + 900),
                                                      FTPGMTOffset::kUnknown },
                                         OffsetCase { "server 27 hours ahead", 27 * 3600, FTPGMTOffset::kUnknown },
                                         OffsetCase { "server 60 days behind", -60 * 86400,
                                                      FTPGMTOffset::kUnknown }));

TEST(ClockProbe, WithoutTheMarkerTheOffsetIsUnknown)
{
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    FTPGMTOffset probe;
    probe.GetGMTOffset(u"/"_s);
    // The entry begins with ".wd" like a marker but is not the one this probe named, so the prefix
    // alone must not match.
    const FTPListing listing(u"/"_s, u"-rw-r--r-- 1 u g 1 Jun 10 12:00 .wd1\r\n"_s, now);
    EXPECT_FALSE(probe.Measure(listing, now));
    // The result is kUnknown and not 0, which would claim that both clocks agree.
    EXPECT_EQ(probe.TimeOffsetInHours, FTPGMTOffset::kUnknown);
}

TEST(ClockProbe, AMarkerIsNamedLikeNoEntryOfTheFolder)
{
    // A fixed seed makes the draws repeatable, which the second half of the test relies on.
    QRandomGenerator first(7);
    const QString name = FTPGMTOffset::NewMarkerName(nullptr, first);
    EXPECT_TRUE(QRegularExpression(u"\\A\\.wd\\d+-[0-9a-f]{16}\\z"_s).match(name).hasMatch()) << name.toStdString();
    // The folder holds the name the same draw gives, in other letters: the marker takes another.
    const FTPListing before(u"/"_s, u"-rw-r--r-- 1 u g 9 Jun 10 12:00 "_s + name.toUpper() + u"\r\n"_s);
    // Without this check a line that failed to parse would leave the listing empty, and the test
    // would no longer force a clash.
    ASSERT_EQ(before.Count(), 1);
    // The same seed draws the same name again, which now clashes with the entry in capitals, so
    // another has to be drawn.
    QRandomGenerator again(7);
    const QString other = FTPGMTOffset::NewMarkerName(&before, again);
    // Compared without regard to case, because a server may treat two names that differ only in
    // case as one file.
    EXPECT_NE(other.compare(name, Qt::CaseInsensitive), 0) << other.toStdString();
    EXPECT_TRUE(other.startsWith(u".wd"_s)) << other.toStdString();
}
