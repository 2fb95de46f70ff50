#pragma once

#include "app/TransportableItem.h"

#include <QtGlobal>

class TransportableInteger : public TransportableItem
{
public:
    TransportableInteger() = default;
    explicit TransportableInteger(qint32 value)
        : Value(std::move(value))
    {
    }
    // Reads the value from its element; an element without text leaves the initial value.
    explicit TransportableInteger(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    qint32 Value = 0;
};
