#pragma once

#include "app/TransportableItem.h"

class TransportableDouble : public TransportableItem
{
public:
    TransportableDouble() = default;
    explicit TransportableDouble(double value)
        : Value(std::move(value))
    {
    }
    // Reads the value from its element; an element without text leaves the initial value.
    explicit TransportableDouble(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    double Value = 0;
};
