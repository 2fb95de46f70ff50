/*
 * Converts between a settings element's text and a 32-bit number, leaving Value at 0 when there is
 * no text and writing it in decimal.
 */
#include "app/TransportableInteger.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

TransportableInteger::TransportableInteger(const XmlNode &node)
{
    if (const auto text = TransportManager::ScalarText(&node))
        Value = TransportManager::LeadingInt32(*text);
}

int TransportableInteger::Type() const
{
    return TransportManager::kTypeInteger;
}

std::optional<XmlNode> TransportableInteger::AsXMLElement() const
{
    return TransportManager::NewTextElement(u"integer"_s, QString::number(Value));
}
