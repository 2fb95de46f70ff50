/*
 * Holds a floating-point number and reads it from the start of its element's text, so characters
 * after the number are ignored.
 */
#include "app/TransportableDouble.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

TransportableDouble::TransportableDouble(const XmlNode &node)
{
    if (const auto text = TransportManager::ScalarText(&node))
        Value = TransportManager::LeadingNumber(*text);
}

int TransportableDouble::Type() const
{
    return TransportManager::kTypeDouble;
}

std::optional<XmlNode> TransportableDouble::AsXMLElement() const
{
    // 17 significant digits read back to the same number.
    return TransportManager::NewTextElement(u"double"_s, QString::number(Value, 'g', 17));
}
