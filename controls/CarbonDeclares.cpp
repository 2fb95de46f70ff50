/*
 * Answers system version questions with a fixed number, resizes windows and finds desktop entries
 * through QStandardPaths. The versionless tests pass SystemVersion to the tests that take a
 * number.
 */
#include "controls/CarbonDeclares.h"

#include <QStandardPaths>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace CarbonDeclares {

int SystemVersion()
{
    return 0x10FF;
}

bool IsLion(int version)
{
    // The limit is the last value below 0x1070: 0x106F answers false and 0x1070 true.
    return version > 0x106F;
}

bool IsMavericks(int version)
{
    return version > 0x108F;
}

bool IsLion()
{
    return IsLion(SystemVersion());
}

bool IsMavericks()
{
    return IsMavericks(SystemVersion());
}

void SmoothResize(QWidget *window, int newWidth, int newHeight, int)
{
    if (!window)
        return;
    const QPoint topLeft = window->geometry().topLeft();
    window->setGeometry(QRect(topLeft, QSize(newWidth, newHeight)));
    window->repaint();
}

void SetWindowCollapseWidget(QWidget *, bool)
{
}

FolderItem GetApplicationByAppIdentifier(const QString &bundleIdentifier)
{
    // The identifier becomes a file name, so a slash, which would make it a path into another
    // folder, gives a nil item.
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(u'/'))
        return {};
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, bundleIdentifier + u".desktop"_s);
    if (path.isEmpty())
        return {};
    return FolderItem(path);
}

} // namespace CarbonDeclares
