#include "mainwindow/ui/WNDApplyAll.h"

#include "framework/ui/ElidedLabel.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(WNDApplyAll, ALongPageNameIsShortenedInTheMiddleNotCut)
{
    QPointer<WNDApplyAll> window = WNDApplyAll::Instance();
    window->layout()->activate();
    for (const QString &name :
         { u"Photo_00008.html"_s, u"Photo_00008_from_the_summer_holiday_in_the_mountains_with_everyone.html"_s }) {
        SCOPED_TRACE(name.toStdString());
        window->txtFileName->SetFullText(name);
        const QString shown = window->txtFileName->text();
        EXPECT_LE(window->txtFileName->fontMetrics().horizontalAdvance(shown),
                  window->txtFileName->contentsRect().width());
        EXPECT_TRUE(shown.endsWith(u".html"_s));
        EXPECT_TRUE(shown.startsWith(u"Photo_0"_s));
        // The label stays inside the window.
        EXPECT_TRUE(window->rect().contains(window->txtFileName->geometry()));
    }
    window->CloseQuietly();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
