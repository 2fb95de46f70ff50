#pragma once

#include <QString>

#include <functional>

class QWidget;

// Menu commands reach their code by the item's name: a window binds handlers for itself, the
// application binds its own. A chosen item goes to the active window's handler first; when there
// is none or it answers false (not handled), to the application's.
namespace MenuHandlers {

using Handler = std::function<bool()>;

// `window` null: the application's handler. A window's handlers go away with the window.
void AddMenuHandler(const QString &itemName, Handler handler, QWidget *window = nullptr);
void RemoveMenuHandlers(QWidget *window);
// Binds File > Close Window of `window` to closing it the way its close box does.
void CloseWindowOnMenu(QWidget *window);
bool HasHandler(const QString &itemName, QWidget *window = nullptr);

// Runs the handlers of the item for `activeWindow` (the application's active window when null);
// true when one handled it.
bool Dispatch(const QString &itemName, QWidget *activeWindow = nullptr);

// Forgets every handler (tests).
void Clear();

} // namespace MenuHandlers
