/*
 * Keeps one list of bindings from item name to handler, for windows and for the application alike.
 * AddMenuHandler replaces an earlier binding of the same name and window, and Dispatch and
 * HasHandler search through find(), which first drops the bindings of destroyed windows. Names are
 * compared without regard to case.
 */
#include "app/ui/MenuHandlers.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace MenuHandlers {

namespace {

struct Binding
{
    QString name;
    QPointer<QWidget> window;
    // Tells an application binding from one whose window has been destroyed, as the window pointer
    // is null in both.
    bool forWindow = false;
    Handler handler;
};

std::vector<Binding> &bindings()
{
    static std::vector<Binding> all;
    return all;
}

void dropGone()
{
    std::erase_if(bindings(), [](const Binding &b) { return b.forWindow && !b.window; });
}

// The result points into the vector, so it holds only until the bindings next change.
const Binding *find(const QString &itemName, QWidget *window)
{
    dropGone();
    for (const Binding &b : bindings())
        if (b.forWindow == (window != nullptr) && b.window == window &&
            b.name.compare(itemName, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

} // namespace

void AddMenuHandler(const QString &itemName, Handler handler, QWidget *window)
{
    dropGone();
    std::erase_if(bindings(), [&](const Binding &b) {
        return b.forWindow == (window != nullptr) && b.window == window &&
            b.name.compare(itemName, Qt::CaseInsensitive) == 0;
    });
    bindings().push_back({ itemName, window, window != nullptr, std::move(handler) });
}

void RemoveMenuHandlers(QWidget *window)
{
    std::erase_if(bindings(), [&](const Binding &b) { return b.forWindow && (!b.window || b.window == window); });
}

void CloseWindowOnMenu(QWidget *window)
{
    AddMenuHandler(
        QStringLiteral("FileCloseWindow"),
        [guarded = QPointer<QWidget>(window)] {
            if (guarded)
                guarded->close();
            // Answers true even if the window refused to close, so the application's handler is
            // not tried.
            return true;
        },
        window);
}

bool HasHandler(const QString &itemName, QWidget *window)
{
    return find(itemName, window) != nullptr;
}

bool Dispatch(const QString &itemName, QWidget *activeWindow)
{
    if (!activeWindow)
        activeWindow = QApplication::activeWindow();
    if (activeWindow) {
        // Copies: a handler may bind or unbind handlers while it runs.
        if (const Binding *b = find(itemName, activeWindow->window())) {
            const Handler handler = b->handler;
            if (handler && handler())
                return true;
        }
    }
    if (const Binding *b = find(itemName, nullptr)) {
        const Handler handler = b->handler;
        return handler && handler();
    }
    return false;
}

void Clear()
{
    bindings().clear();
}

} // namespace MenuHandlers
