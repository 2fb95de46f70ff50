/*
 * Converts value objects to XML nodes and back, and holds the number and Base64 text handling that
 * the value classes share. Decoding strips the wrappers, then picks a constructor by element name
 * from a table. The array and dictionary constructors call the decoder again for their children,
 * so a nested tree is built by recursion. Encoding runs the other way, through each value's
 * AsXMLElement. Number reading takes what it can from the front of the text and gives 0 where no
 * number begins, instead of raising.
 */
#include "app/TransportManager.h"

#include "app/FTPAccountItem.h"
#include "app/FTPAccounts.h"
#include "app/FileFilter.h"
#include "app/TransportableArray.h"
#include "app/TransportableBinary.h"
#include "app/TransportableBoolean.h"
#include "app/TransportableColor.h"
#include "app/TransportableDictionary.h"
#include "app/TransportableDouble.h"
#include "app/TransportableFolderItem.h"
#include "app/TransportableInt64.h"
#include "app/TransportableInteger.h"
#include "app/TransportableString.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace TransportManager {

namespace {

// Gives each value class the same function signature, so that the decoder table can hold plain
// function pointers. A class listed there needs a constructor that takes an XmlNode.
template<typename T> TransportableItemPtr make(const XmlNode &node)
{
    return std::make_shared<T>(node);
}

// The element names the decoder knows, in the order they are tried.
const std::pair<QString, TransportableItemPtr (*)(const XmlNode &)> kDecoders[] = {
    { u"string"_s, &make<TransportableString> },
    { u"binary"_s, &make<TransportableBinary> },
    { u"integer"_s, &make<TransportableInteger> },
    { u"int64"_s, &make<TransportableInt64> },
    { u"double"_s, &make<TransportableDouble> },
    { u"boolean"_s, &make<TransportableBoolean> },
    { u"color"_s, &make<TransportableColor> },
    { u"array"_s, &make<TransportableArray> },
    { u"dictionary"_s, &make<TransportableDictionary> },
    { u"file"_s, &make<TransportableFolderItem> },
    { u"Accounts"_s, &make<FTPAccounts> },
    { u"AccountItem"_s, &make<FTPAccountItem> },
    { u"FileFilter"_s, &make<FileFilter> },
};

// Sign, integer digits, fraction, exponent; leading white space is allowed as in an indented file.
const QRegularExpression &leadingNumberPattern()
{
    // Each part is optional, so the pattern matches even an empty text; leadingNumberParts decides
    // whether there was a number. Being static, it is compiled once and reused.
    static const QRegularExpression pattern(u"^\\s*([+-]?)(\\d*)(\\.\\d*)?([eE][+-]?\\d+)?"_s);
    return pattern;
}

// The pieces of a leading number, kept as text so that a plain integer need not pass through a
// double, which is exact only up to 2^53. The fraction and exponent are joined in rest.
struct NumberParts
{
    bool found = false;
    bool integral = false; // no fraction or exponent
    QString sign, digits, rest;
};

NumberParts leadingNumberParts(const QString &text)
{
    NumberParts parts;
    const QRegularExpressionMatch match = leadingNumberPattern().match(text);
    if (!match.hasMatch())
        return parts;
    parts.sign = match.captured(1);
    parts.digits = match.captured(2);
    const QString fraction = match.captured(3);
    // A number needs a digit before or after the point; the exponent only counts behind one.
    const bool fractionDigits = fraction.size() > 1;
    // "-.5" counts, by its fraction digit, while "-", "." and "e5" do not.
    parts.found = !parts.digits.isEmpty() || fractionDigits;
    if (!parts.found)
        return parts;
    parts.rest = fraction + match.captured(4);
    // "12." is still integral, as a lone point adds nothing; "12.0" and "1e3" are not.
    parts.integral = !fractionDigits && match.captured(4).isEmpty();
    return parts;
}

// Casting NaN or an out-of-range double to an integer is undefined, so those cases are settled
// before the cast, which drops the fraction. The comparison is >= because the largest qint64
// rounds up to 2^63 as a double, and that value itself no longer fits.
template<typename Int> Int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (value <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return Int(value);
}

} // namespace

XmlNode NewXMLElement(const QString &name)
{
    return XmlNode::Element(name);
}

XmlNode NewXMLText(const QString &text)
{
    return XmlNode::Text(text);
}

XmlNode NewTextElement(const QString &name, const QString &text)
{
    XmlNode element = NewXMLElement(name);
    element.AppendChild(NewXMLText(text));
    return element;
}

QByteArray Save(const TransportableItem &value)
{
    XmlNode document = XmlNode::Document();
    XmlNode root = NewXMLElement(u"TransportableItem"_s);
    // A value without an XML form leaves the root empty; decoding such a document gives no value.
    if (auto element = value.AsXMLElement())
        root.AppendChild(std::move(*element));
    document.AppendChild(std::move(root));
    return document.ToXml();
}

TransportableItemPtr DecodeTransportableItem(const XmlNode *node)
{
    if (!node)
        return nullptr;
    // The two wrappers are stripped in turn, so a whole document, its "TransportableItem" root and
    // a bare value element are all accepted. Only the first child element counts at each step.
    if (node->NodeKind() == XmlNode::Kind::Document) {
        const auto elements = node->ElementChildren();
        node = elements.empty() ? nullptr : elements.front();
    }
    if (node && node->Name() == u"TransportableItem") {
        const auto elements = node->ElementChildren();
        node = elements.empty() ? nullptr : elements.front();
    }
    if (!node || node->NodeKind() != XmlNode::Kind::Element)
        return nullptr;
    const QString name = node->Name();
    // Element names match whatever their case, unlike the wrapper name above.
    for (const auto &[elementName, decode] : kDecoders) {
        if (name.compare(elementName, Qt::CaseInsensitive) == 0)
            return decode(*node);
    }
    return nullptr;
}

// Decodes the element directly, without the wrapper or a pass through XML text. Only what a class
// writes to its element reaches the copy.
TransportableItemPtr Copy(const TransportableItem &value)
{
    const auto element = value.AsXMLElement();
    return element ? DecodeTransportableItem(&*element) : nullptr;
}

// No result means there is no child node; the value classes then keep their initial value instead
// of parsing an empty text.
std::optional<QString> ScalarText(const XmlNode *node)
{
    if (!node || !node->FirstChild())
        return std::nullopt;
    return node->FirstChild()->Value();
}

double LeadingNumber(const QString &text)
{
    const NumberParts parts = leadingNumberParts(text);
    if (!parts.found)
        return 0;
    // A missing integer part is filled with 0: "-.5kg" splits into "-", "" and ".5" and is read as
    // "-0.5".
    const QString number = parts.sign + (parts.digits.isEmpty() ? u"0"_s : parts.digits) + parts.rest;
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0;
}

// Plain digits are converted directly and stay exact over the whole 64-bit range. A text with a
// fraction or exponent goes through a double and is cut towards zero: "12.9" gives 12 and "1e3"
// gives 1000.
qint64 LeadingInteger(const QString &text)
{
    const NumberParts parts = leadingNumberParts(text);
    if (!parts.found)
        return 0;
    if (!parts.integral)
        return clampToInt<qint64>(LeadingNumber(text));
    bool ok = false;
    const qint64 value = (parts.sign + parts.digits).toLongLong(&ok);
    if (ok)
        return value;
    // Too many digits for 64 bits.
    return parts.sign == u"-" ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// Reads 64 bits first and then clamps, so "3000000000" gives 2147483647 instead of wrapping to a
// negative number.
qint32 LeadingInt32(const QString &text)
{
    const qint64 value = LeadingInteger(text);
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

QString EncodeBase64Lines(const QByteArray &bytes)
{
    const QByteArray base64 = bytes.toBase64();
    QByteArray lines;
    // Leaves room for the line ends: 60 bytes make 80 characters, so 80 + 80 / 76 = 81 are
    // reserved for a line of 76, a line end and a line of 4.
    lines.reserve(base64.size() + base64.size() / 76);
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        // The line end goes before each line but the first, so the text does not finish with one.
        if (i > 0)
            lines += '\n';
        lines += base64.mid(i, 76);
    }
    return QString::fromLatin1(lines);
}

QByteArray DecodeBase64(const QString &text)
{
    // The default mode skips characters outside the alphabet, line ends among them.
    return QByteArray::fromBase64(text.toLatin1());
}

} // namespace TransportManager
