/*
 * Holds raw bytes and stores them as Base64 text in a "binary" element, since XML text cannot
 * carry arbitrary byte values.
 */
#include "app/TransportableBinary.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

TransportableBinary::TransportableBinary(const XmlNode &node)
{
    if (const auto text = TransportManager::ScalarText(&node))
        Value = TransportManager::DecodeBase64(*text);
}

int TransportableBinary::Type() const
{
    return TransportManager::kTypeBinary;
}

std::optional<XmlNode> TransportableBinary::AsXMLElement() const
{
    return TransportManager::NewTextElement(u"binary"_s, TransportManager::EncodeBase64Lines(Value));
}
