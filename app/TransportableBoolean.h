#pragma once

#include "app/TransportableItem.h"

class TransportableBoolean : public TransportableItem
{
public:
    TransportableBoolean() = default;
    explicit TransportableBoolean(bool value)
        : Value(std::move(value))
    {
    }
    // Reads the value from its element; an element without text leaves the initial value.
    explicit TransportableBoolean(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    bool Value = false;
};
