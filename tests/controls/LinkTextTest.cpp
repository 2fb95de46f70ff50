/*
 * Exercises a link label through direct calls to its mouse methods and through key events sent by
 * Qt. A subclass overrides OpenURL to collect the addresses, so nothing is really opened and a
 * test can count the openings.
 */
#include "controls/LinkText.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

class RecordingLink : public LinkText
{
public:
    QStringList opened;

protected:
    void OpenURL(const QString &url) override { opened.append(url); }
};

TEST(LinkTextTest, OpensOnlyOnAReleaseStrictlyInside)
{
    RecordingLink link;
    link.resize(100, 20);
    // OpenControl has to run this handler for the link to get its address; the blue and the
    // underline below depend on it.
    link.onOpen = [&] { link.sURL(QStringLiteral("https://example.org/")); };
    link.OpenControl();
    EXPECT_EQ(link.TextColor(), QColor(QRgb(0x0000FF)));
    EXPECT_TRUE(link.font().underline());

    // Release points on a 100 by 20 link. The edges count as outside: x = 0, x = 100, y = 0 and y
    // = 20 open nothing.
    const struct
    {
        int x, y;
        bool opens;
    } cases[] = { { 50, 10, true },   { 0, 10, false },  { 50, 0, false },
                  { 100, 10, false }, { 50, 20, false }, { 150, 10, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // One link serves the whole table, so earlier openings are dropped before the count.
        link.opened.clear();
        EXPECT_TRUE(link.MouseDown(50, 10));
        EXPECT_EQ(link.TextColor(), QColor(QRgb(0x3366FF)));
        link.MouseUp(c.x, c.y);
        EXPECT_EQ(link.TextColor(), QColor(QRgb(0x006699)));
        EXPECT_EQ(link.opened.size(), c.opens ? 1 : 0);
    }
}

TEST(LinkTextTest, WithoutAnAddressItIsPlainText)
{
    RecordingLink link;
    link.resize(100, 20);
    link.OpenControl();
    EXPECT_EQ(link.TextColor(), QColor(QRgb(0x000000)));
    EXPECT_FALSE(link.font().underline());
    EXPECT_FALSE(link.MouseDown(50, 10));
    // The release is sent although the press was refused, to show that it opens nothing by itself.
    link.MouseUp(50, 10);
    EXPECT_TRUE(link.opened.isEmpty());
}

TEST(LinkTextTest, ALiveLinkIsReachedWithTabAndFollowedWithItsKeys)
{
    const struct
    {
        const char *url;
        Qt::Key key;
        bool opens;
    } cases[] = {
        // Return belongs to the window's default button.
        { "https://example.org/", Qt::Key_Space, true },
        { "https://example.org/", Qt::Key_Return, false },
        { "https://example.org/", Qt::Key_Enter, false },
        { "https://example.org/", Qt::Key_A, false },
        { "", Qt::Key_Space, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.url << "' key " << int(c.key));
        RecordingLink link;
        link.sURL(QString::fromLatin1(c.url));
        EXPECT_EQ(bool(link.focusPolicy() & Qt::TabFocus), *c.url != 0);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // sendEvent hands the press straight to the link, which needs no focus for it.
        QApplication::sendEvent(&link, &press);
        EXPECT_EQ(link.opened.size(), c.opens ? 1 : 0);
    }
}

} // namespace
