#pragma once

#include "framework/FolderItem.h"

#include <QString>

class QWidget;

// Operating-system queries of the controls: the system version and its feature thresholds, window
// resizing and the desktop entry of an installed program. The version tests answer as on a
// current system.
namespace CarbonDeclares {

// The system version in the 0xMMmb form the version rules compare (a current system is far above 10.9).
int SystemVersion();
bool IsLion();
bool IsMavericks();
// The version rules on their own: 10.7 and later, 10.9 and later.
bool IsLion(int version);
bool IsMavericks(int version);

// Resizes keeping the top-left corner, then repaints at once; `unused` has no effect.
void SmoothResize(QWidget *window, int newWidth, int newHeight, int unused);
// No effect.
void SetWindowCollapseWidget(QWidget *window, bool value);
// The installed application's desktop entry for that identifier ("<id>.desktop" in the
// applications folders); nil when none.
FolderItem GetApplicationByAppIdentifier(const QString &bundleIdentifier);

} // namespace CarbonDeclares
