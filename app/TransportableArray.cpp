/*
 * Keeps an ordered list of shared pointers to values and turns it into an "array" element and
 * back. Reading goes through the common decoder and writing through each value's AsXMLElement, so
 * arrays may be nested. SetItem and Append also accept null entries, which count as positions in
 * memory but are not written.
 */
#include "app/TransportableArray.h"

#include "app/TransportManager.h"
#include "app/TransportableString.h"
#include "framework/RuntimeException.h"

using namespace Qt::StringLiterals;

TransportableArray::TransportableArray(const XmlNode &node)
{
    for (const XmlNode *child : node.ElementChildren()) {
        if (TransportableItemPtr value = TransportManager::DecodeTransportableItem(child))
            Values.push_back(std::move(value));
    }
}

int TransportableArray::Type() const
{
    return TransportManager::kTypeArray;
}

// Unlike SetItem and Remove, a bad position does not raise here; none may also mean that the entry
// itself is null.
TransportableItemPtr TransportableArray::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return Values[size_t(index)];
}

void TransportableArray::SetItem(int index, TransportableItemPtr item)
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(u"TransportableArray.Item(%1)"_s.arg(index));
    Values[size_t(index)] = std::move(item);
}

void TransportableArray::Append(TransportableItemPtr item)
{
    Values.push_back(std::move(item));
}

int TransportableArray::Count() const
{
    return int(Values.size());
}

void TransportableArray::Remove(int index)
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(u"TransportableArray.Remove(%1)"_s.arg(index));
    // Later entries move down by one, so positions a caller holds beyond this one are out of date.
    Values.erase(Values.begin() + index);
}

std::optional<XmlNode> TransportableArray::AsXMLElement() const
{
    XmlNode element = TransportManager::NewXMLElement(u"array"_s);
    for (const TransportableItemPtr &value : Values) {
        // Skipped entries leave no gap: a list of A, null and B is written as two children, and B
        // is at position 1 when read back.
        if (!value)
            continue;
        if (auto child = value->AsXMLElement())
            element.AppendChild(std::move(*child));
    }
    return element;
}

bool TransportableArray::HasString(const QString &text) const
{
    for (const TransportableItemPtr &value : Values) {
        if (!value || value->Type() != TransportManager::kTypeString)
            continue;
        // The type check above is what permits this static cast, so it must stay first.
        if (static_cast<const TransportableString &>(*value).Value.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
