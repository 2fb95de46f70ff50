#pragma once

#include "favicon/iconObject.h"

// Reads every slot and asks for a scaled picture, which decodes whatever the reader kept. For the
// hostile-input tests and the favicon fuzz target.
class ReadingIcon : public iconObject
{
public:
    void readEverything()
    {
        for (int size : { 12, 16, 24, 32, 48, 128, 256, 512 })
            RetrieveData(size);
        BestIcon(16);
        Operator_Convert();
    }
};
