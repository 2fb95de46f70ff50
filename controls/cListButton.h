#pragma once

#include <QString>
#include <QVariant>

// One button offered on every row of a list's button column.
struct cListButton
{
    // Empty: the list asks GetButtonCaption(row).
    QString Caption;
    QVariant Tag;
    // Outlined instead of filled.
    bool Beveled = false;
};
