#pragma once

#include "app/TransportableItem.h"
#include "framework/FolderItem.h"

class TransportableFolderItem : public TransportableItem
{
public:
    TransportableFolderItem() = default;
    explicit TransportableFolderItem(FolderItem value)
        : Value(std::move(value))
    {
    }
    // Reads the value from its element; an element without text leaves the initial value.
    explicit TransportableFolderItem(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;

    FolderItem Value;
};
