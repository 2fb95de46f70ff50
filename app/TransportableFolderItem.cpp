/*
 * Holds a file reference and stores its path, in the file system's name encoding, as Base64 text.
 */
#include "app/TransportableFolderItem.h"

#include "app/TransportManager.h"

#include <QFile>

using namespace Qt::StringLiterals;

// The item's save information is its absolute POSIX path.
TransportableFolderItem::TransportableFolderItem(const XmlNode &node)
{
    const auto text = TransportManager::ScalarText(&node);
    if (!text)
        return;
    const QString path = QFile::decodeName(TransportManager::DecodeBase64(*text));
    // A relative or empty path leaves the value as it was.
    if (path.startsWith(u'/'))
        Value = FolderItem(path);
}

int TransportableFolderItem::Type() const
{
    return TransportManager::kTypeFolderItem;
}

std::optional<XmlNode> TransportableFolderItem::AsXMLElement() const
{
    // Without a file there is no path to write; arrays and dictionaries then leave the entry out.
    if (Value.IsNil())
        return std::nullopt;
    return TransportManager::NewTextElement(u"file"_s,
                                            TransportManager::EncodeBase64Lines(QFile::encodeName(Value.Path())));
}
