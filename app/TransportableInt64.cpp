#include "app/TransportableInt64.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

TransportableInt64::TransportableInt64(const XmlNode &node)
{
    if (const auto text = TransportManager::ScalarText(&node))
        Value = TransportManager::LeadingInteger(*text);
}

// A code of its own, so a 64-bit number is never taken for a string.
int TransportableInt64::Type() const
{
    return TransportManager::kTypeInt64;
}

std::optional<XmlNode> TransportableInt64::AsXMLElement() const
{
    return TransportManager::NewTextElement(u"int64"_s, QString::number(Value));
}
