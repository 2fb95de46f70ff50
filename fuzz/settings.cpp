// Settings loading: a settings file's text parsed and decoded into the values the program keeps.
#include "app/TransportManager.h"
#include "app/TransportableArray.h"
#include "app/TransportableBoolean.h"
#include "app/TransportableDictionary.h"
#include "app/TransportableInteger.h"
#include "app/TransportableString.h"
#include "app/XmlNode.h"
#include "fuzz/FuzzSeeds.h"

using namespace Qt::StringLiterals;

std::vector<QByteArray> FuzzSeeds()
{
    // Built as values and written by Save, so this seed follows the format the program itself
    // produces.
    TransportableDictionary settings;
    settings.SetValue(u"Main_Left"_s, std::make_shared<TransportableInteger>(40));
    settings.SetValue(u"HTML_Extensions"_s, std::make_shared<TransportableString>(u".html;.htm;"_s));
    settings.SetValue(u"Spell"_s, std::make_shared<TransportableBoolean>(true));
    // Its string holds a line end and markup characters, which the writer has to carry through
    // XML.
    auto list = std::make_shared<TransportableArray>();
    list->Append(std::make_shared<TransportableString>(u"a\r\nb <&>"_s));
    settings.SetValue(u"Recent"_s, list);
    // The second seed adds binary and double items, which the first lacks, with the binary text
    // broken over two lines.
    return {
        TransportManager::Save(settings),
        "<TransportableItem><dictionary><item><key>k</key><binary>YWJj\nZGVm</binary></item>"
        "<item><key>d</key><double>1.5e3</double></item></dictionary></TransportableItem>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto document = XmlNode::Parse(bytes);
    if (!document)
        return 0;
    // The decoder gets a pointer to the node held in document, so document must outlive the call.
    // A null result is skipped; a decoded value goes through the writer as well, and the output is
    // not compared.
    if (const TransportableItemPtr value = TransportManager::DecodeTransportableItem(&*document))
        TransportManager::Save(*value);
    return 0;
}
