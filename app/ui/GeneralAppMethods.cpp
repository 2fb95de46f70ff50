/*
 * Reads device pixel ratios from Qt; the window overload asks both the window and the primary
 * screen, then lets ChooseWindowFactor pick.
 */
#include "app/ui/GeneralAppMethods.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace GeneralAppMethods {

float ScalingFactor()
{
    try {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // The throw is caught just below, so a missing screen is logged and answered with 1.0.
        if (!screen)
            throw NilObjectException(u"No primary screen"_s);
        return float(screen->devicePixelRatio());
    } catch (const RuntimeException &) {
        RuntimeExceptionPlus::DebugLog(u"Exception occurred in GeneralAppMethods.ScalingFactor"_s);
        return 1.0f;
    }
}

float ScalingFactor(const QWidget *window)
{
    if (!window)
        throw NilObjectException(u"GeneralAppMethods.ScalingFactor"_s);
    return ChooseWindowFactor(window->devicePixelRatioF(), ScalingFactor());
}

float ChooseWindowFactor(double windowAnswer, float displayFactor)
{
    // Both ends are accepted: 5.0 is kept, while 0.5 or 5.5 gives displayFactor.
    if (windowAnswer < 1.0 || windowAnswer > 5.0)
        return displayFactor;
    return float(windowAnswer);
}

} // namespace GeneralAppMethods
