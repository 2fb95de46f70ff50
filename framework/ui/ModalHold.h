#pragma once

class QWidget;

// A modal window holds the windows behind it until it is answered. Qt keeps their mouse and keys
// from them, but a click on one of them still makes the window manager activate it, and then every
// key goes to a window that drops it while the modal one waits behind.
namespace ModalHold {

// Gives the activation back to `modal`, raised, whenever a window it holds takes it; for as long as
// `modal` lives.
void KeepActive(QWidget *modal);
// The shown modal window that holds `window`, or none.
QWidget *HeldBy(const QWidget *window);
// Raises `modal` and makes it the active window.
void BringForward(QWidget *modal);

} // namespace ModalHold
