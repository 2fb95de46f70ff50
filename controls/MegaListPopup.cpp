/*
 * Turns a column's options into a menu, blocks until it closes, and returns the option's index
 * carried in the chosen action's data.
 */
#include "controls/MegaListPopup.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

int MegaListPopup::Show(const std::shared_ptr<MegaListOptions> &options)
{
    mSelection = -1;
    mOptions = options;
    QMenu menu;
    if (options) {
        for (int i = 0; i < options->Options.size(); ++i)
            menu.addAction(options->Options.at(i))->setData(i);
    }
    const QAction *chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : -1;
}
