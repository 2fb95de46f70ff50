#pragma once

#include "controls/ActionBar.h"
#include "controls/AddRemoveButtons.h"
#include "controls/LinkText.h"
#include "framework/ui/Listbox.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QRect>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

// What the Tab key does in a window, for tests of keyboard access.
namespace TabChain {

// The controls that Tab visits in `window`, once round, in the order it visits them.
inline QList<QWidget *> Visited(QWidget *window)
{
    QList<QWidget *> chain;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        // A widget with a focus proxy hands the focus on; the proxy is the stop.
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && !chain.contains(w))
            chain.append(w);
    }
    return chain;
}

// The controls of `window` that a user works with: buttons, fields, pop-ups, lists and tab bars
// that are shown and enabled, plus those of `others` (controls of the program's own kinds).
inline QList<QWidget *> Controls(QWidget *window, const QList<QWidget *> &others = {})
{
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        const bool editable = qobject_cast<QLineEdit *>(w) ||
            (qobject_cast<QPlainTextEdit *>(w) && !static_cast<QPlainTextEdit *>(w)->isReadOnly()) ||
            (qobject_cast<QTextEdit *>(w) && !static_cast<QTextEdit *>(w)->isReadOnly());
        // The line edit inside a pop-up or the buttons inside a scroll bar belong to their control.
        const bool part = w->parentWidget() &&
            (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QTabBar *>(w->parentWidget()));
        if (!part &&
            (qobject_cast<QAbstractButton *>(w) || editable || qobject_cast<QComboBox *>(w) ||
             qobject_cast<QTabBar *>(w) || others.contains(w)))
            controls.append(w);
    }
    return controls;
}

// The program's own controls in `window` that a user works with: live links, plus-minus buttons,
// button bars, lists.
inline QList<QWidget *> ProgramControls(QWidget *window)
{
    QList<QWidget *> controls;
    for (auto *link : window->findChildren<LinkText *>())
        if (!link->sURL().isEmpty())
            controls.append(link);
    for (auto *buttons : window->findChildren<AddRemoveButtons *>())
        controls.append(buttons);
    for (auto *bar : window->findChildren<ActionBar *>())
        if (bar->ButtonCount() > 0)
            controls.append(bar);
    for (auto *list : window->findChildren<Listbox *>())
        controls.append(list);
    return controls;
}

inline QRect placeIn(QWidget *window, QWidget *w)
{
    return { w->mapTo(window, QPoint(0, 0)), w->size() };
}

// True when `a` reads before `b`: above it, or beside it on its left. Each is compared through the
// part of the window that holds it apart from the other (a column, a tab panel, a scrolled page),
// so that a page scrolled out of view still reads where its panel is.
inline bool ReadsBefore(QWidget *window, QWidget *a, QWidget *b)
{
    QWidget *common = a;
    while (common && common != window && !common->isAncestorOf(b))
        common = common->parentWidget();
    if (!common)
        common = window;
    const auto sideOf = [common](QWidget *w) {
        while (w->parentWidget() && w->parentWidget() != common && w != common)
            w = w->parentWidget();
        return w;
    };
    QWidget *ua = sideOf(a);
    QWidget *ub = sideOf(b);
    if (ua == ub || ua == common || ub == common) {
        ua = a;
        ub = b;
    }
    const QRect ra(ua->mapTo(common->window(), QPoint(0, 0)), ua->size());
    const QRect rb(ub->mapTo(common->window(), QPoint(0, 0)), ub->size());
    if (ra.bottom() < rb.top())
        return true;
    if (rb.bottom() < ra.top())
        return false;
    return ra.left() < rb.left();
}

// Tab reaches each of `controls` (and nothing reads before a control that Tab reached earlier).
inline void ExpectReadingOrder(QWidget *window, const QList<QWidget *> &controls)
{
    const QList<QWidget *> chain = Visited(window);
    for (QWidget *control : controls) {
        SCOPED_TRACE(std::string(control->metaObject()->className()) + ' ' + control->objectName().toStdString());
        EXPECT_TRUE(chain.contains(control)) << "Tab never reaches it";
    }
    for (qsizetype i = 0; i < chain.size(); ++i) {
        for (qsizetype j = i + 1; j < chain.size(); ++j) {
            EXPECT_FALSE(ReadsBefore(window, chain[j], chain[i]))
                << chain[j]->metaObject()->className() << " at " << placeIn(window, chain[j]).y() << ","
                << placeIn(window, chain[j]).x() << " reads before " << chain[i]->metaObject()->className() << " at "
                << placeIn(window, chain[i]).y() << "," << placeIn(window, chain[i]).x() << " but Tab reaches it later";
        }
    }
}

} // namespace TabChain
