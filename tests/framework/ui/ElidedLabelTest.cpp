/*
 * Checks that ElidedLabel shortens a text to its width with an ellipsis in the middle, while
 * FullText and the tool tip keep the whole text. The second test resizes a visible label and
 * expects the shown text to follow.
 */
#include "framework/ui/ElidedLabel.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ElidedLabel, ALongTextKeepsBothEndsAndFits)
{
    struct Case
    {
        QString text;
        int width;
        bool elided;
    };
    const QString path = u"/Users/someone/Sites/My Holiday Pictures/Photos/Photo_00008.html"_s;
    const Case cases[] = {
        { path, 120, true },
        { path, 90, true },
        { u"Photo_00008.html"_s, 400, false },
        { QString(), 50, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.text + u" in "_s + QString::number(c.width)).toStdString());
        ElidedLabel label;
        label.resize(c.width, 20);
        // Qt holds back the resize event of a hidden widget until it is shown, so the label is
        // shown before its text is measured.
        label.show();
        label.SetFullText(c.text);
        const QString shown = label.text();
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
        EXPECT_EQ(shown.contains(u'…'), c.elided);
        if (c.elided) {
            // What stands before the ellipsis must be the beginning of the text, and the file
            // extension must survive behind it.
            EXPECT_TRUE(c.text.startsWith(shown.left(shown.indexOf(u'…'))));
            EXPECT_TRUE(shown.endsWith(u".html"_s));
        } else {
            EXPECT_EQ(shown, c.text);
        }
        EXPECT_EQ(label.FullText(), c.text);
        EXPECT_EQ(label.toolTip(), c.text);
    }
}

TEST(ElidedLabel, FollowsItsWidth)
{
    ElidedLabel label;
    label.resize(80, 20);
    label.show();
    label.SetFullText(u"a-rather-long-file-name-that-will-not-fit.html"_s);
    EXPECT_TRUE(label.text().contains(u'…'));
    // A visible widget gets its resize event at once, so the text can be compared without running
    // the event loop.
    label.resize(2000, 20);
    EXPECT_EQ(label.text(), label.FullText());
    // The text never asks the window for more room than one character.
    EXPECT_LT(label.minimumSizeHint().width(), 40);
}

} // namespace
