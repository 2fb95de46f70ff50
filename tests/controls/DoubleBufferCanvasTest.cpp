/*
 * Checks that a canvas paints straight into the caller's painter, reports a new size on the next
 * paint, and does neither while updates are off.
 */
#include "controls/DoubleBufferCanvas.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

TEST(DoubleBufferCanvasTest, PaintsDirectlyAndReportsSizeChanges)
{
    DoubleBufferCanvas canvas;
    canvas.resize(40, 30);
    int paints = 0, sizeChanges = 0, aboutToUpdate = 0;
    QPainter *painted = nullptr;
    canvas.onPaint = [&](QPainter &g) {
        ++paints;
        painted = &g;
    };
    canvas.onBufferSizeChanged = [&] { ++sizeChanges; };
    canvas.onAboutToUpdateBufferSize = [&] { ++aboutToUpdate; };
    canvas.OpenControl();
    EXPECT_FALSE(canvas.UsesBackBuffer());

    QImage target(40, 30, QImage::Format_ARGB32);
    QPainter g(&target);
    canvas.PaintInto(g);
    EXPECT_EQ(painted, &g);
    // The first paint counts as a size change; a repaint at the same size does not.
    EXPECT_EQ(sizeChanges, 1);
    canvas.PaintInto(g);
    EXPECT_EQ(sizeChanges, 1);
    canvas.resize(50, 30);
    canvas.PaintInto(g);
    EXPECT_EQ(sizeChanges, 2);
    EXPECT_EQ(aboutToUpdate, 0);

    // The flag stops both callbacks, so paints stays at 3 and the new width of 60 goes unreported.
    canvas.CV_NoUpdate = true;
    canvas.resize(60, 30);
    canvas.PaintInto(g);
    EXPECT_EQ(paints, 3);
    EXPECT_EQ(sizeChanges, 2);
}

} // namespace
