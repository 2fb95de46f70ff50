#pragma once

#include "app/TransportableItem.h"

#include <QString>

class TransportableString : public TransportableItem
{
public:
    TransportableString() = default;
    explicit TransportableString(QString value)
        : Value(std::move(value))
    {
    }
    // Reads the value from its element; an element without text leaves the initial value.
    explicit TransportableString(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    QString Value;
};
