/*
 * Checks how credits text becomes a styled document and how the About window lays itself out with
 * and without that text. The markup cases fill a fresh QTextDocument, read it back character by
 * character and compare it with what is expected. The window cases work on one shared instance, so
 * the fixture deletes it after each test and the next one starts from a new window.
 */
#include "windows/AboutWindow.h"

#include "app/ui/MenuHandlers.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/CreditsMarkup.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// One letter per character of the document: its weight and slant as "b", "i", "bi" or "-", and its
// point size (0 for the default).
struct Styled
{
    QString text;
    QStringList styles;
    QList<int> sizes;
};

// Reads the document back through a cursor, giving text, styles and sizes of equal length, so that
// entry i of each describes character i.
Styled styledText(QTextDocument &document)
{
    Styled result;
    result.text = document.toPlainText();
    for (int i = 0; i < result.text.size(); ++i) {
        QTextCursor cursor(&document);
        // charFormat() describes the character before the cursor, so character i is read from
        // position i + 1.
        cursor.setPosition(i + 1);
        const QTextCharFormat format = cursor.charFormat();
        QString style;
        if (format.fontWeight() >= QFont::Bold)
            style += u'b';
        if (format.fontItalic())
            style += u'i';
        result.styles << (style.isEmpty() ? QStringLiteral("-") : style);
        const int size = int(format.fontPointSize());
        // An unset size reads as 0, and a size equal to the default is turned into 0 as well. The
        // fraction is cut off above, so the 13 expected for 12.6 has to come from rounding in
        // SetText().
        result.sizes << (size == int(document.defaultFont().pointSizeF()) ? 0 : size);
    }
    return result;
}

// Styles may overlap and the case of a tag does not matter: in the third row b is bold, c is both,
// and d stays italic after the bold has ended, giving -bBi-.
TEST(CreditsMarkup, TurnsTagsIntoStylesToTheEndOfTheText)
{
    struct Case
    {
        const char *input;
        const char *text;
        const char *styles; // one letter per character: - plain, b bold, i italic, B bold italic
        QList<int> sizes; // empty: all default
    };
    const Case cases[] = {
        { "A<b>B</b>C", "ABC", "-b-", {} },
        { "<i>ab</i>c", "abc", "ii-", {} },
        { "a<B>b<I>c</b>d</i>e", "abcde", "-bBi-", {} },
        { "x<font size=\"18\">yy</font>z", "xyyz", "----", { 0, 18, 18, 0 } },
        { "<font size=\"12.6\">a</font>", "a", "-", { 13 } },
        { "<font size=\"big\">a", "a", "-", { 0 } },
        // A closing size without an opening one sets the default size.
        { "a</font>b", "ab", "--", {} },
        // Other tags are only removed.
        { "<p>para</p><br/>", "para", "----", {} },
        { "<b class=\"x\">a", "a", "b", {} },
        // A "<" without a ">" ends the work; what follows stays as typed.
        { "a<b>b<c", "ab<c", "-bbb", {} },
        { "1 < 2", "1 < 2", "-----", {} },
        { "<b", "<b", "--", {} },
        { "<>x", "x", "-", {} },
        { "no tags at all", "no tags at all", "--------------", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        QTextDocument document;
        CreditsMarkup::SetText(document, QString::fromUtf8(c.input), true);
        const Styled styled = styledText(document);
        EXPECT_EQ(styled.text, QString::fromUtf8(c.text));
        QString styles;
        for (const QString &style : styled.styles)
            styles += style == QStringLiteral("bi") ? QStringLiteral("B") : style;
        EXPECT_EQ(styles, QString::fromUtf8(c.styles));
        if (!c.sizes.isEmpty())
            EXPECT_EQ(styled.sizes, c.sizes);
        else
            EXPECT_EQ(styled.sizes, QList<int>(styled.text.size(), 0));
    }
}

TEST(CreditsMarkup, WithoutStylesTheTagsStayAsTyped)
{
    QTextDocument document;
    CreditsMarkup::SetText(document, QStringLiteral("A<b>B</b>C"), false);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("A<b>B</b>C"));
    EXPECT_EQ(styledText(document).styles.join(QString()), QStringLiteral("----------"));
}

class AboutWindowTest : public ::testing::Test
{
protected:
    // Deleting null does nothing, so this also holds for a test whose window is already gone.
    void TearDown() override { delete AboutWindow::Existing(); }
};

TEST_F(AboutWindowTest, ShowsNameVersionAndCopyrightWithoutCredits)
{
    AboutWindow *window = AboutWindow::Instance();
    window->Show(false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(284, 200));
    EXPECT_FALSE(window->EditAppCredits->isVisible());
    EXPECT_EQ(window->StatAppCopyright->y(), 132);
    EXPECT_EQ(window->StatAppName->text(), QGuiApplication::applicationDisplayName());
    EXPECT_EQ(window->StatAppVersion->text(), QStringLiteral("Version ") + QCoreApplication::applicationVersion());
    EXPECT_FALSE(window->StatAppCopyright->text().isEmpty());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // Shown again: the same window, laid out again.
    window->Show(true);
    EXPECT_EQ(AboutWindow::Instance(), window);
    EXPECT_EQ(window->size(), QSize(284, 326));
    EXPECT_TRUE(window->EditAppCredits->isVisible());
    EXPECT_EQ(window->EditAppCredits->geometry(), QRect(0, 132, 284, 136));
    EXPECT_EQ(window->StatAppCopyright->y(), 280);
    // The built-in credits hold no tag and name this product and its maker's pages.
    const QString credits = window->EditAppCredits->toPlainText();
    EXPECT_EQ(credits, AboutWindow::kAppCredits());
    EXPECT_TRUE(credits.startsWith(QStringLiteral("Pagelark is made by Kestrane Software ")));
    EXPECT_FALSE(credits.contains(u'<'));
}

TEST_F(AboutWindowTest, CloseWindowEndsTheInstance)
{
    AboutWindow *window = AboutWindow::Instance();
    window->Show(false);
    MenuHandlers::Dispatch(QStringLiteral("FileCloseWindow"), window);
    EXPECT_FALSE(window->isVisible());
    // The window is hidden at once but destroyed later, so the test waits for Existing() to turn
    // null and must not touch the old pointer after that.
    EXPECT_TRUE(WaitUntil([] { return AboutWindow::Existing() == nullptr; }));
    AboutWindow *again = AboutWindow::Instance();
    // Compared with null and not with the old pointer, since a new window may be given the same
    // address.
    EXPECT_NE(again, nullptr);
}

} // namespace
