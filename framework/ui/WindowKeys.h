#pragma once

class QWidget;

// Keys that a plain window answers as a dialog would.
namespace WindowKeys {

// Escape (or the platform's cancel key) that no control of `window` took closes the window through
// its close step, as its close box does.
void CloseOnEscape(QWidget *window);

} // namespace WindowKeys
