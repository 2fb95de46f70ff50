/*
 * Holds a truth value, written as "1" or "0" and read from a few accepted spellings.
 */
#include "app/TransportableBoolean.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

TransportableBoolean::TransportableBoolean(const XmlNode &node)
{
    if (const auto text = TransportManager::ScalarText(&node)) {
        // The whole text is compared, so anything else, such as "yes" or "1" with a space before
        // it, reads as false.
        Value = text->compare(u"1"_s, Qt::CaseInsensitive) == 0 || text->compare(u"T"_s, Qt::CaseInsensitive) == 0 ||
            text->compare(u"TRUE"_s, Qt::CaseInsensitive) == 0;
    }
}

int TransportableBoolean::Type() const
{
    return TransportManager::kTypeBoolean;
}

std::optional<XmlNode> TransportableBoolean::AsXMLElement() const
{
    return TransportManager::NewTextElement(u"boolean"_s, Value ? u"1"_s : u"0"_s);
}
