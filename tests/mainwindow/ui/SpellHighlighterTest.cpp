/*
 * Checks spell checking at two levels: whether single words pass against a dictionary, and which
 * character ranges get a red wavy underline in a document. Most tests use a fixture that writes a
 * five-word dictionary to a temporary folder, builds a checker on it and runs the highlighter over
 * a short text. The marks are then read back from the block layouts and compared by position.
 * Tests that need real dictionary lookups skip themselves when Hunspell is not compiled in.
 */
#include "mainwindow/ui/SpellHighlighter.h"

#include "mainwindow/ui/SpellChecker.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString installedFolder = u"/usr/share/hunspell"_s;

// A tiny dictionary written at test time, so the marks do not depend on what is installed.
class SpellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PAGELARK_HAVE_HUNSPELL
        // Skipping in SetUp also keeps the test body from running, so the fixture's tests need no
        // check of their own.
        GTEST_SKIP() << "built without Hunspell";
#endif
        folder.write(u"xx_YY.aff"_s, "SET UTF-8\n");
        // The first line of a .dic file is its word count, so change the 5 when adding or removing
        // words.
        folder.write(u"xx_YY.dic"_s, "5\na\nmistake\ndon't\nHaus\nspelling\n");
    }

    std::shared_ptr<SpellChecker> tiny() const
    {
        return std::make_shared<SpellChecker>(folder.path(), u"xx_YY"_s);
    }

    // Position of one underline: start and length count UTF-16 units within the block, not within
    // the whole document.
    struct Mark
    {
        int block, start, length;
        bool operator==(const Mark &) const = default;
    };

    static std::vector<Mark> marks(const QString &text, std::shared_ptr<SpellChecker> checker)
    {
        QTextDocument document(text);
        SpellHighlighter highlighter(&document, std::move(checker));
        // The highlighter's own first pass waits for the event loop, which does not run here; this
        // call fills the layouts at once.
        highlighter.rehighlight();
        std::vector<Mark> found;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
                EXPECT_EQ(range.format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
                EXPECT_EQ(range.format.underlineColor(), QColor(Qt::red));
                found.push_back({ block.blockNumber(), range.start, range.length });
            }
        }
        return found;
    }

    TempFolder folder;
};

} // namespace

TEST(SpellCheckerTest, InstalledEnglishDictionaryFlagsMisspelling)
{
    if (!QFileInfo::exists(installedFolder + u"/en_US.dic"_s))
        GTEST_SKIP() << "no en_US dictionary installed";
    const SpellChecker checker(installedFolder, u"en_US"_s);
#ifndef PAGELARK_HAVE_HUNSPELL
    EXPECT_FALSE(checker.HasDictionary());
    GTEST_SKIP() << "built without Hunspell";
#endif
    ASSERT_TRUE(checker.HasDictionary());
    EXPECT_FALSE(checker.IsCorrect(u"speling"_s));
    EXPECT_TRUE(checker.IsCorrect(u"spelling"_s));
    EXPECT_TRUE(checker.IsCorrect(u"Spelling"_s));
}

TEST(SpellCheckerTest, WithoutDictionaryEveryWordPasses)
{
    TempFolder empty;
    const SpellChecker checker(empty.path(), u"en_US"_s);
    EXPECT_FALSE(checker.HasDictionary());
    EXPECT_TRUE(checker.IsCorrect(u"speling"_s));
}

TEST_F(SpellFixture, PrefersTheLocaleThenFallsBackToEnglish)
{
    EXPECT_EQ(tiny()->DictionaryName(), u"xx_YY"_s);
    EXPECT_TRUE(tiny()->IsCorrect(u"Haus"_s));

    // No dictionary for the locale and no en_US beside it: nothing.
    EXPECT_FALSE(SpellChecker(folder.path(), u"fr_FR"_s).HasDictionary());

    // These files must come after the check above, which relies on en_US being absent.
    folder.write(u"en_US.aff"_s, "SET UTF-8\n");
    folder.write(u"en_US.dic"_s, "1\ncolor\n");
    const SpellChecker fallback(folder.path(), u"fr_FR"_s);
    EXPECT_EQ(fallback.DictionaryName(), u"en_US"_s);
    EXPECT_TRUE(fallback.IsCorrect(u"color"_s));
    EXPECT_FALSE(fallback.IsCorrect(u"Haus"_s));
}

TEST_F(SpellFixture, MarksExactlyTheMisspelledWords)
{
    const struct
    {
        QString text;
        std::vector<Mark> expected;
    } cases[] = {
        { u"a speling mistake"_s, { { 0, 2, 7 } } },
        { u"A mistake, don't"_s, {} },
        { u"x2 web_site 2024 a"_s, {} },
        { u"mistake\nHaus spellng\u00e9"_s, { { 1, 5, 8 } } },
        { u"speling, speling"_s, { { 0, 0, 7 }, { 0, 9, 7 } } },
    };
    // For "speling, speling" the second mark starts at 9: seven letters, a comma and a space.
    for (const auto &c : cases) {
        const std::vector<Mark> found = marks(c.text, tiny());
        // Stops on a size mismatch, so the loop below cannot index past the expected marks.
        ASSERT_EQ(found.size(), c.expected.size()) << c.text.toStdString();
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], c.expected[i])
                << c.text.toStdString() << " mark " << i << " at " << found[i].start << "+" << found[i].length;
    }
}

TEST_F(SpellFixture, NothingIsMarkedWithoutADictionary)
{
    TempFolder empty;
    EXPECT_TRUE(marks(u"a speling mistake"_s, std::make_shared<SpellChecker>(empty.path(), u"en_US"_s)).empty());
}
