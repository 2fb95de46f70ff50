/*
 * Gathers the widgets that take Tab from each given part by a recursive walk, then links
 * neighbours in the gathered list with QWidget::setTabOrder. Inside a Collector, widget() and
 * layout() call each other down the tree and share the chain and the set of seen widgets. Each
 * part gets a Collector of its own, and the chains are joined in the order of the parts.
 */
#include "framework/ui/TabOrder.h"

#include <QGridLayout>
#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace TabOrder {

namespace {

class Collector
{
public:
    explicit Collector(QWidget *root)
        : m_root(root)
    {
    }

    QList<QWidget *> chain;

    void widget(QWidget *w)
    {
        // A widget met both in a layout and among the children is taken once. Child windows such
        // as dialogs have a Tab order of their own, but the root may itself be a window.
        if (m_seen.contains(w) || (w != m_root && w->isWindow()))
            return;
        m_seen.insert(w);
        // A toolbar is only the holder of its buttons.
        const bool takesTab =
            w != m_root && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !qobject_cast<QToolBar *>(w);
        if (takesTab)
            chain.append(w);
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            widget(tabs->tabBar());
            for (int i = 0; i < tabs->count(); ++i)
                widget(tabs->widget(i));
            return;
        }
        if (auto *stack = qobject_cast<QStackedWidget *>(w)) {
            for (int i = 0; i < stack->count(); ++i)
                widget(stack->widget(i));
            return;
        }
        // This comes before the takesTab return below: a scroll area can take Tab itself, and its
        // contents must still be walked.
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            if (scroll->widget())
                widget(scroll->widget());
            return;
        }
        // A control that takes Tab itself keeps its inner parts (a field's scroll bars, a
        // pop-up's line) to itself.
        if (takesTab)
            return;
        if (w->layout())
            layout(w->layout());
        QList<QWidget *> rest;
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!m_seen.contains(child))
                rest.append(child);
        // Uses the current positions, so the children must be placed by now: (y, x) of (10, 80),
        // (10, 5), (0, 50) become (0, 50), (10, 5), (10, 80).
        std::stable_sort(rest.begin(), rest.end(), [](const QWidget *a, const QWidget *b) {
            return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
        });
        for (QWidget *child : rest)
            widget(child);
    }

    void layout(QLayout *l)
    {
        QList<std::tuple<int, int, int>> order; // row, column, index
        auto *grid = qobject_cast<QGridLayout *>(l);
        for (int i = 0; i < l->count(); ++i) {
            int row = 0;
            int column = 0;
            int rows = 0;
            int columns = 0;
            if (grid)
                grid->getItemPosition(i, &row, &column, &rows, &columns);
            order.append({ row, column, i });
        }
        // Grid items come by row, then column, whatever order they were added in; in other layouts
        // row and column stay 0 and the index decides.
        std::stable_sort(order.begin(), order.end());
        for (const auto &[row, column, index] : order) {
            QLayoutItem *item = l->itemAt(index);
            if (QWidget *w = item->widget())
                widget(w);
            else if (QLayout *inner = item->layout())
                layout(inner);
        }
    }

private:
    QWidget *m_root;
    QSet<QWidget *> m_seen;
};

} // namespace

void SetReadingOrder(QWidget *container)
{
    SetReadingOrder(QList<QWidget *> { container });
}

void SetReadingOrder(const QList<QWidget *> &parts)
{
    QList<QWidget *> chain;
    for (QWidget *part : parts) {
        if (!part)
            continue;
        Collector collect(part);
        collect.widget(part);
        chain.append(collect.chain);
    }
    // A chain a, b, c gives the pairs (a, b) and (b, c).
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

} // namespace TabOrder
