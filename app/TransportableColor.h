#pragma once

#include "app/TransportableItem.h"

#include <QtGlobal>

// A colour of 8-bit red, green and blue; black at first.
struct RGBColor
{
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    bool operator==(const RGBColor &) const = default;
};

class TransportableColor : public TransportableItem
{
public:
    TransportableColor() = default;
    explicit TransportableColor(RGBColor value)
        : Value(value)
    {
    }
    // Reads "red,green,blue"; a missing part reads as 0, a part outside 0..255 is clamped.
    explicit TransportableColor(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    RGBColor Value;
};
