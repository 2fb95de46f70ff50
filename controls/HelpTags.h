#pragma once

#include <QString>

// Help tags (tool tips) shown at a screen point; used by the list and the action bar.
namespace HelpTags {

void ShowTag(int x, int y, const QString &text);
void HideTag();

} // namespace HelpTags
