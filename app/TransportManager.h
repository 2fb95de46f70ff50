#pragma once

#include "app/TransportableItem.h"

#include <QByteArray>
#include <QString>

// Turns settings values into XML and back; the decoder knows every value class by its element name.
namespace TransportManager {

// The type codes of the value classes.
enum TypeCode : int {
    kTypeRecord = 0, // FTP accounts and do-not-optimise rules
    kTypeInteger = 2,
    kTypeDouble = 3,
    kTypeBoolean = 4,
    kTypeArray = 5,
    kTypeDictionary = 6,
    kTypeColor = 7,
    kTypeFolderItem = 8,
    kTypeBinary = 9,
    kTypeString = 10,
    kTypeInt64 = 11,
};

XmlNode NewXMLElement(const QString &name);
XmlNode NewXMLText(const QString &text);
// An element holding one text node.
XmlNode NewTextElement(const QString &name, const QString &text);

// The XML text of a document whose root "TransportableItem" holds the value's element.
QByteArray Save(const TransportableItem &value);

// The value an element (or a parsed document) describes, or none for an unknown element.
TransportableItemPtr DecodeTransportableItem(const XmlNode *node);

// A working copy that shares nothing with the value, made through its XML form (so a file value
// without a file gives none).
TransportableItemPtr Copy(const TransportableItem &value);

// The text of a scalar element: its first child's value, or nothing when it has no child.
std::optional<QString> ScalarText(const XmlNode *node);

// The decimal number with which a text begins (sign, digits, fraction, exponent); 0 when none.
double LeadingNumber(const QString &text);
qint64 LeadingInteger(const QString &text);
qint32 LeadingInt32(const QString &text);

// Base64 broken into lines of 76 characters, and its reader, which ignores line ends.
QString EncodeBase64Lines(const QByteArray &bytes);
QByteArray DecodeBase64(const QString &text);

} // namespace TransportManager
