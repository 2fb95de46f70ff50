#pragma once

class QWidget;

// The desktop's preferred scroll-bar style for a widget: 1 for overlay (transient) scroll bars, 0 for
// scroll bars that are always shown.
namespace ScrollExtensions {

int ScrollBarBehavior(const QWidget *widget);

} // namespace ScrollExtensions
