#pragma once

#include "app/TransportableItem.h"

#include <QString>

#include <vector>

// An ordered list of values, shared by reference.
class TransportableArray : public TransportableItem
{
public:
    TransportableArray() = default;
    // Decodes each child element in order; children the decoder does not know are skipped.
    explicit TransportableArray(const XmlNode &node);

    int Type() const override;
    // The value at a 0-based position; none out of range.
    TransportableItemPtr Item(int index) const;
    // Replaces the value at a position in 0 .. Count() - 1; raises OutOfBoundsException otherwise.
    void SetItem(int index, TransportableItemPtr item);
    void Append(TransportableItemPtr item);
    int Count() const;
    // Raises OutOfBoundsException for a position out of range.
    void Remove(int index);
    std::optional<XmlNode> AsXMLElement() const override;
    // Whether a string value equals the text, ignoring case.
    bool HasString(const QString &text) const;

private:
    std::vector<TransportableItemPtr> Values;
};
