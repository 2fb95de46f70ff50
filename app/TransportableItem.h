#pragma once

#include "app/XmlNode.h"

#include <memory>
#include <optional>

// A value the settings file can hold. Values are shared by reference: a list or map holds the very
// objects put into it.
class TransportableItem
{
public:
    virtual ~TransportableItem() = default;

    // The type code that tells the value's class (TransportManager::TypeCode).
    virtual int Type() const = 0;
    // The value's element, or none for a value that has nothing to write (a file value without a file).
    virtual std::optional<XmlNode> AsXMLElement() const = 0;
};

using TransportableItemPtr = std::shared_ptr<TransportableItem>;
