#pragma once

#include "app/TransportableItem.h"
#include "framework/Dictionary.h"

#include <QString>

// A map from text keys (case ignored, insertion order kept) to values, shared by reference.
class TransportableDictionary : public TransportableItem
{
public:
    TransportableDictionary() = default;
    // Reads each "item" child; an item without a key or with a value the decoder does not know is
    // skipped, and a later item replaces an earlier one of the same key.
    explicit TransportableDictionary(const XmlNode &node);

    int Type() const override;
    std::optional<XmlNode> AsXMLElement() const override;
    int Count() const;
    // The key at a 0-based position; raises OutOfBoundsException out of range.
    QString Key(int index) const;
    // The value under the key, or none.
    TransportableItemPtr Value(const QString &key) const;
    // Stores the object itself (no copy), replacing an earlier value.
    void SetValue(const QString &key, TransportableItemPtr value);
    bool HasKey(const QString &key) const;
    TransportableItemPtr LookUp(const QString &key, const TransportableItemPtr &fallback) const;

private:
    Dictionary<TransportableItemPtr> pDict;
};
