#pragma once

#include "app/TransportableItem.h"

#include <QByteArray>

class TransportableBinary : public TransportableItem
{
public:
    TransportableBinary() = default;
    explicit TransportableBinary(QByteArray value)
        : Value(std::move(value))
    {
    }
    // Reads the value from its element; an element without text leaves the initial value.
    explicit TransportableBinary(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    QByteArray Value;
};
