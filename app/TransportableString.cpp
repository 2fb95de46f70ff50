/*
 * Moves text between a settings element and Value without converting it in either direction, so
 * digits read here stay text under the string type code.
 */
#include "app/TransportableString.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

TransportableString::TransportableString(const XmlNode &node)
{
    if (const auto text = TransportManager::ScalarText(&node))
        Value = *text;
}

int TransportableString::Type() const
{
    return TransportManager::kTypeString;
}

std::optional<XmlNode> TransportableString::AsXMLElement() const
{
    return TransportManager::NewTextElement(u"string"_s, Value);
}
