/*
 * Checks the values iwebDb keeps for a whole site: footer and header code, the convert flag, the
 * favicon and the list of page names. Each test starts with an open store and one site made in
 * SetUp. It writes through db and checks with the getters, after reopen() where durability
 * matters, or over raw(), a second connection that sees only committed data.
 */
#include "sitedb/iwebDb.h"
#include "tests/sitedb/StoreFixture.h"

using namespace Qt::StringLiterals;

namespace {

class iwebDbSiteValuesTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        db = open<iwebDb>();
        ASSERT_EQ(db->LastErrorCode, 0);
        site = db->GetWebsite(u"Site"_s, u"urn:site"_s);
        ASSERT_GT(site, 0);
    }

    void reopen()
    {
        // Closes the old store before the new one opens. Assigning directly would have both open
        // for a moment.
        db.reset();
        db = open<iwebDb>();
    }

    std::unique_ptr<iwebDb> db;
    qint64 site = 0;
};

} // namespace

TEST_F(iwebDbSiteValuesTest, CodeWithQuotesAndLineEndsRoundTrips)
{
    // Mixed line ends and the doubled quote must come back unchanged, so escaping may not leak
    // into the stored text.
    const QString footer = u"<script>\n  var s = 'it''s';\r\n  alert(\"é 日本\");\n</script>"_s;
    const QString head = u"<meta name='x' content=\"y\">\n<!-- 🙂 -->"_s;
    ASSERT_TRUE(db->SetAnalyticsCode(site, footer));
    ASSERT_TRUE(db->SetHeaderCode(site, head));
    reopen();
    EXPECT_EQ(db->GetAnalyticsForSite(site), footer);
    EXPECT_EQ(db->GetHeaderCodeForSite(site), head);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(iwebDbSiteValuesTest, TheConvertFlagBecomesDurableWithTheNextSiteCommit)
{
    EXPECT_FALSE(db->GetConvertHTMLinTextBoxes(site));
    // The new flag is visible through db at once, but raw() still reads NULL until SetHeaderCode
    // commits both changes together.
    ASSERT_TRUE(db->SetConvertHTMLinTextBoxes(site, true));
    EXPECT_TRUE(db->GetConvertHTMLinTextBoxes(site));
    EXPECT_EQ(raw().value(u"SELECT convert_html FROM websites WHERE id = %1"_s.arg(site)), u"<null>"_s);
    ASSERT_TRUE(db->SetHeaderCode(site, u"<b>"_s));
    EXPECT_EQ(raw().value(u"SELECT convert_html FROM websites WHERE id = %1"_s.arg(site)), u"1"_s);

    // Only 1 counts as true, also when written as text. Other nonzero numbers read as false.
    for (const auto &[stored, expected] :
         { std::pair { u"0"_s, false }, { u"2"_s, false }, { u"'1'"_s, true }, { u"-1"_s, false } }) {
        SCOPED_TRACE(stored.toStdString());
        raw().exec(u"UPDATE websites SET convert_html = %1 WHERE id = %2"_s.arg(stored).arg(site));
        EXPECT_EQ(db->GetConvertHTMLinTextBoxes(site), expected);
    }
}

TEST_F(iwebDbSiteValuesTest, ASiteWithoutARowStoresAndFindsNothing)
{
    // Site setters succeed when no row matches, unlike the page setters, and must not create a
    // row.
    EXPECT_TRUE(db->SetAnalyticsCode(0, u"footer"_s));
    EXPECT_TRUE(db->SetHeaderCode(0, u"head"_s));
    EXPECT_TRUE(db->SetConvertHTMLinTextBoxes(0, true));
    EXPECT_TRUE(db->SaveFaviconData(QByteArray("\x89PNG"), 0));
    EXPECT_EQ(db->GetAnalyticsForSite(0), u""_s);
    EXPECT_EQ(db->GetHeaderCodeForSite(0), u""_s);
    EXPECT_FALSE(db->GetConvertHTMLinTextBoxes(0));
    EXPECT_EQ(db->GetFaviconData(0), QByteArray());
    EXPECT_EQ(raw().value(u"SELECT count(*) FROM websites"_s), u"1"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(iwebDbSiteValuesTest, FaviconBytesRoundTripAndTinyValuesReadAsNone)
{
    // The 300 zero bytes in the middle would cut the value to 8 bytes if it were handled as a C
    // string.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(300, '\0'));
    png.append("\xff\x01 end");
    ASSERT_TRUE(db->SaveFaviconData(png, site));
    reopen();
    EXPECT_EQ(db->GetFaviconData(site), png);

    // A single byte is accepted but reads back as no icon, like an empty value or NULL.
    for (const QByteArray &tiny : { QByteArray(), QByteArray("x") }) {
        ASSERT_TRUE(db->SaveFaviconData(tiny, site));
        EXPECT_EQ(db->GetFaviconData(site), QByteArray());
    }
    raw().exec(u"UPDATE websites SET favicon = NULL"_s);
    EXPECT_EQ(db->GetFaviconData(site), QByteArray());
}

TEST_F(iwebDbSiteValuesTest, AllPageNamesComeInTheOrderTheyWereMade)
{
    EXPECT_EQ(db->GetAllWebPages(), QStringList());
    const qint64 other = db->GetWebsite(u"Other"_s, u"urn:other"_s);
    // GetWebPage creates a page on first request, so five calls give four names: the last repeats
    // a page of the same site, while the other site's Home.html counts separately.
    db->GetWebPage(site, u"Home.html"_s);
    db->GetWebPage(site, u"Home_files"_s);
    db->GetWebPage(other, u"Home.html"_s);
    db->GetWebPage(site, u"About.html"_s);
    db->GetWebPage(site, u"Home.html"_s);
    EXPECT_EQ(db->GetAllWebPages(), (QStringList { u"Home.html"_s, u"Home_files"_s, u"Home.html"_s, u"About.html"_s }));
}

TEST_F(iwebDbSiteValuesTest, SetHeaderCodeMakesAMissingColumnAndStoresInTheSameCall)
{
    // Ends any open transaction of db, so that the other connection can change the table.
    db->CommitDB();
    raw().exec(u"ALTER TABLE websites DROP COLUMN head_code"_s);
    // The column vanished while db was open, so this one call has to add it and still store the
    // value.
    EXPECT_TRUE(db->SetHeaderCode(site, u"<link rel='x'>"_s));
    EXPECT_EQ(raw().value(u"SELECT head_code FROM websites WHERE id = %1"_s.arg(site)), u"<link rel='x'>"_s);
    EXPECT_TRUE(alerts->shown.isEmpty());
}
