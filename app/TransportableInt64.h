#pragma once

#include "app/TransportableItem.h"

#include <QtGlobal>

class TransportableInt64 : public TransportableItem
{
public:
    TransportableInt64() = default;
    explicit TransportableInt64(qint64 value)
        : Value(std::move(value))
    {
    }
    // Reads the value from its element; an element without text leaves the initial value.
    explicit TransportableInt64(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    qint64 Value = 0;
};
