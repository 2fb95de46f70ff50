/*
 * Wraps a keyed map of shared values and turns it into a "dictionary" element and back, with one
 * "item" element for each entry written. Lookups and changes go straight to the map, and the
 * writer follows the map's own order. Values are read by the common decoder and written by their
 * own AsXMLElement, so dictionaries and arrays can be nested.
 */
#include "app/TransportableDictionary.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

TransportableDictionary::TransportableDictionary(const XmlNode &node)
{
    for (const XmlNode *item : node.ElementChildren()) {
        const XmlNode *keyElement = nullptr;
        const XmlNode *valueElement = nullptr;
        for (const XmlNode *child : item->ElementChildren()) {
            // The order of the children does not matter: the one named "key" is the key and any
            // other is the value. If there are several of a kind, the last one counts.
            if (child->Name().compare(u"key"_s, Qt::CaseInsensitive) == 0)
                keyElement = child;
            else
                valueElement = child;
        }
        if (!keyElement || !keyElement->FirstChild())
            continue;
        const QString key = keyElement->FirstChild()->Value();
        // With no value element the pointer is still null; the decoder answers that with none, so
        // the item is skipped.
        if (TransportableItemPtr value = TransportManager::DecodeTransportableItem(valueElement))
            pDict.SetValue(key, std::move(value));
    }
}

int TransportableDictionary::Type() const
{
    return TransportManager::kTypeDictionary;
}

std::optional<XmlNode> TransportableDictionary::AsXMLElement() const
{
    XmlNode element = TransportManager::NewXMLElement(u"dictionary"_s);
    for (const auto &[key, value] : pDict) {
        if (!value)
            continue;
        // The value is encoded before the item is built, so one without an XML form, such as a
        // file value without a file, does not leave a key standing alone.
        auto valueElement = value->AsXMLElement();
        if (!valueElement)
            continue;
        XmlNode item = TransportManager::NewXMLElement(u"item"_s);
        item.AppendChild(TransportManager::NewTextElement(u"key"_s, key));
        item.AppendChild(std::move(*valueElement));
        element.AppendChild(std::move(item));
    }
    return element;
}

int TransportableDictionary::Count() const
{
    return pDict.Count();
}

QString TransportableDictionary::Key(int index) const
{
    return pDict.Key(index);
}

TransportableItemPtr TransportableDictionary::Value(const QString &key) const
{
    return pDict.Lookup(key, nullptr);
}

void TransportableDictionary::SetValue(const QString &key, TransportableItemPtr value)
{
    pDict.SetValue(key, std::move(value));
}

bool TransportableDictionary::HasKey(const QString &key) const
{
    return pDict.HasKey(key);
}

TransportableItemPtr TransportableDictionary::LookUp(const QString &key, const TransportableItemPtr &fallback) const
{
    return pDict.Lookup(key, fallback);
}
