#pragma once

#include <QStringList>

// The choices one column of a list offers in its option pop-up.
class MegaListOptions
{
public:
    MegaListOptions() = default;
    explicit MegaListOptions(const QStringList &options)
        : Options(options)
    {
    }

    QStringList Options;
};
