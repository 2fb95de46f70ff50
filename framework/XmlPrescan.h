#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A linear look over XML text before it goes to QXmlStreamReader, whose work on one element grows
// with the square of its attribute count (an 870 KB element with 80,000 attributes takes seconds,
// a 16 MB one hours). Settings files and feeds never come near the limit.
namespace XmlPrescan {

// Far above what a real feed or settings file puts on one element (namespace declarations included).
constexpr int kMaxAttributesPerElement = 256;

// Why the text is refused, or nothing when no element has more than `maxAttributes` attributes.
std::optional<QString> CheckAttributeCounts(const QByteArray &text, int maxAttributes = kMaxAttributesPerElement);

} // namespace XmlPrescan
