#include "controls/MegaListboxScrollExtensions.h"

#include <QStyle>
#include <QWidget>

namespace ScrollExtensions {

// Qt styles that float their scroll bars over the content and fade them out say so with this hint.
int ScrollBarBehavior(const QWidget *widget)
{
    if (!widget)
        return 0;
    return widget->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, widget) ? 1 : 0;
}

} // namespace ScrollExtensions
