/*
 * Checks how the content of robots meta tags is cut into directives. ReadRobots takes the content
 * of one tag and answers with two switches, index and follow, and a list of the other directives;
 * PageRobots takes a parsed page and does the same for its robots tags together. Both tests share
 * one case type and one comparison, so a table row states the input and the three expected values.
 */
#include "site/PageValues.h"

#include "site/HTMLFileParser.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct RobotsCase
{
    const char *what;
    // The bare content of a tag for ReadRobots, but a piece of head markup in the PageRobots
    // table.
    QString content;
    bool index;
    bool follow;
    // The remaining directives in the order they were first met. A repeat in other letter case is
    // left out and the first spelling is kept.
    QStringList others;
};

void expectRead(const RobotsDirectives &read, const RobotsCase &c)
{
    EXPECT_EQ(read.index, c.index);
    EXPECT_EQ(read.follow, c.follow);
    EXPECT_EQ(read.others, c.others);
}

} // namespace

TEST(PageValuesTest, ReadRobotsPartsDirectivesAsCrawlersDo)
{
    // Both switches start out true and a directive can only turn them off: after none, the words
    // index and follow change nothing. Commas, semicolons and white space part directives, yet a
    // value may contain them: the date runs on through Friday, 25-Jun-2038 15:00:00 PST and stops
    // before noarchive. The word after a colon is its value, as in max-snippet: 20, unless it is a
    // word such as noindex, which counts as a directive and leaves max-snippet: with nothing.
    const RobotsCase cases[] = {
        { "commas", u"noindex, nofollow, noarchive"_s, false, false, { u"noarchive"_s } },
        { "spaces", u"noindex nofollow max-image-preview:large"_s, false, false, { u"max-image-preview:large"_s } },
        { "semicolons", u"noindex; nofollow"_s, false, false, {} },
        { "tabs and line ends", u"noindex,\tnofollow\nnoarchive"_s, false, false, { u"noarchive"_s } },
        { "empty directives", u",,noarchive,"_s, true, true, { u"noarchive"_s } },
        { "a colon directive before a word parted by a space",
          u"noindex max-snippet:50"_s,
          false,
          true,
          { u"max-snippet:50"_s } },
        { "a directive after a colon's value", u"max-snippet:-1 noindex"_s, false, true, { u"max-snippet:-1"_s } },
        { "a space after the colon", u"max-snippet: 20 noindex"_s, false, true, { u"max-snippet: 20"_s } },
        // A value right after the colon is the directive's, whatever word it is.
        { "a value that names a directive",
          u"max-image-preview: none, nofollow"_s,
          true,
          false,
          { u"max-image-preview: none"_s } },
        // None of the pair's other words is one, and none is kept beside the pair it contradicts.
        { "a pair word after a colon", u"max-snippet: noindex"_s, false, true, { u"max-snippet:"_s } },
        { "a date with commas and spaces",
          u"noindex, unavailable_after: Friday, 25-Jun-2038 15:00:00 PST, noarchive"_s,
          false,
          true,
          { u"unavailable_after: Friday, 25-Jun-2038 15:00:00 PST"_s, u"noarchive"_s } },
        { "an unknown word kept as written", u"NoIndex, Foo-Bar"_s, false, true, { u"Foo-Bar"_s } },
        { "a word twice, once", u"noarchive, NOARCHIVE noarchive"_s, true, true, { u"noarchive"_s } },
        { "none, then index", u"none, index, follow"_s, false, false, {} },
        { "all", u"all"_s, true, true, {} },
        // A value is the next word of the same piece: an empty one never takes the next piece's.
        { "an empty value before a comma, then none", u"max-snippet:, none"_s, false, false, { u"max-snippet:"_s } },
        { "an empty value before a semicolon, then none",
          u"max-image-preview:; none"_s,
          false,
          false,
          { u"max-image-preview:"_s } },
        { "an empty value before a comma, then a word", u"foo:, bar"_s, true, true, { u"foo:"_s, u"bar"_s } },
        { "an empty value written before a value of its own",
          u"follow,index,foo:,: noindex:"_s,
          true,
          true,
          { u"foo:"_s, u": noindex:"_s } },
        // Only max-image-preview takes none as its value.
        { "none after a colon and a space", u"max-snippet: none"_s, false, false, { u"max-snippet:"_s } },
        { "a word with a colon after a value's comma",
          u"max-snippet:20, foo:bar"_s,
          true,
          true,
          { u"max-snippet:20"_s, u"foo:bar"_s } },
        // Written again, "a:1" and "b" read as "a:1,b": kept once.
        { "a value and the word after it, twice",
          u"a:1,b noarchive a:1 index b"_s,
          true,
          true,
          { u"a:1,b"_s, u"noarchive"_s } },
    };
    for (const RobotsCase &c : cases) {
        SCOPED_TRACE(c.what);
        expectRead(ReadRobots(c.content), c);
    }
}

// Tags add up and a restriction stands: noindex in the first tag holds although the second says
// follow. The tag's name compares without regard to case, so ROBOTS counts, while googlebot is
// another name and does not.
TEST(PageValuesTest, PageRobotsTakesEveryOwnRobotsTagTogether)
{
    // Wraps the markup in a whole page, because PageRobots works on a parsed document and the
    // place of a tag decides whether it counts.
    const auto page = [](const QString &head) {
        HTMLFileParser parsed;
        parsed.LoadString(u"<html><head><title>T</title>"_s + head + u"</head><body><p>x</p></body></html>"_s);
        return parsed;
    };
    // In the last row max-snippet:20,Foo is kept as one directive. The later max-snippet:20 and
    // foo, in two tags, add up to the same value and word, so neither is listed again.
    const RobotsCase cases[] = {
        { "no robots tag", u"<meta name=\"googlebot\" content=\"noindex\">"_s, true, true, {} },
        { "noindex then follow",
          u"<meta name=\"robots\" content=\"noindex\"><meta name=\"robots\" content=\"follow\">"_s,
          false,
          true,
          {} },
        { "directives of both in page order, once each",
          u"<meta name=\"robots\" content=\"noarchive, max-snippet:20\">"
          u"<meta name=\"ROBOTS\" content=\"nofollow noarchive; nosnippet\">"_s,
          true,
          false,
          { u"noarchive"_s, u"max-snippet:20"_s, u"nosnippet"_s } },
        { "not inside noscript, a comment or a template",
          u"<noscript><meta name=\"robots\" content=\"noindex\"></noscript>"
          u"<!-- <meta name=\"robots\" content=\"nofollow\"> -->"
          u"<template><meta name=\"robots\" content=\"none\"></template>"
          u"<meta name=\"robots\" content=\"noarchive\">"_s,
          true,
          true,
          { u"noarchive"_s } },
        { "a value does not run on into the next tag",
          u"<meta name=\"robots\" content=\"unavailable_after: 2038-06-25\">"
          u"<meta name=\"robots\" content=\"noodp-x\">"_s,
          true,
          true,
          { u"unavailable_after: 2038-06-25"_s, u"noodp-x"_s } },
        { "a value and the word after it, in the next tags again",
          u"<meta name=\"robots\" content=\"max-snippet:20,Foo\">"
          u"<meta name=\"robots\" content=\"nofollow max-snippet:20\"><meta name=\"robots\" content=\"foo\">"_s,
          true,
          false,
          { u"max-snippet:20,Foo"_s } },
    };
    for (const RobotsCase &c : cases) {
        SCOPED_TRACE(c.what);
        expectRead(PageRobots(page(c.content)), c);
    }
}
