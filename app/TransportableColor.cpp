/*
 * Holds a colour and stores it as three decimal numbers separated by commas.
 */
#include "app/TransportableColor.h"

#include "app/TransportManager.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The text "300, -5" gives 255, 0 and 0: 300 is clamped down, -5 is clamped up after its leading
// space is skipped, and the third part is missing.
quint8 component(const QStringList &parts, int index)
{
    if (index >= parts.size())
        return 0;
    return quint8(std::clamp<qint32>(TransportManager::LeadingInt32(parts[index]), 0, 255));
}

} // namespace

TransportableColor::TransportableColor(const XmlNode &node)
{
    if (const auto text = TransportManager::ScalarText(&node)) {
        const QStringList parts = text->split(u',');
        Value = { component(parts, 0), component(parts, 1), component(parts, 2) };
    }
}

int TransportableColor::Type() const
{
    return TransportManager::kTypeColor;
}

std::optional<XmlNode> TransportableColor::AsXMLElement() const
{
    return TransportManager::NewTextElement(u"color"_s, u"%1,%2,%3"_s.arg(Value.red).arg(Value.green).arg(Value.blue));
}
