#pragma once

#include <QList>

class QWidget;

namespace TabOrder {

// Chains the Tab order of the controls inside `container` in reading order: along its layouts (a
// grid row by row, each row from the left; a box in its order), a tab panel's bar before its pages,
// and by place (top, then left) where a widget lays out its children without a layout. Controls
// made later (rows of a list) follow their container's own order. The first control keeps its
// place in the window's order, so it should be the first one made.
void SetReadingOrder(QWidget *container);
// The same across several parts of one window, read one after the other (a toolbar, then the rest).
void SetReadingOrder(const QList<QWidget *> &parts);

} // namespace TabOrder
