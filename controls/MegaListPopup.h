#pragma once

#include "controls/MegaListOptions.h"

#include <memory>

// The pop-up menu that offers a column's options at the pointer.
class MegaListPopup
{
public:
    virtual ~MegaListPopup() = default;

    // Pops the options up and waits; the index chosen, or -1 when the menu was dismissed.
    virtual int Show(const std::shared_ptr<MegaListOptions> &options);

    int mSelection = -1;
    std::shared_ptr<MegaListOptions> mOptions;
};
