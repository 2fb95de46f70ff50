#pragma once

#include <QString>

// Character references of HTML: the program's own encoder of values written into a page, and the
// decoder of values read from one.
namespace HTMLEntities {

// "&", "<", ">", the double quote and every character outside ASCII become character references
// (named where HTML 4 has a name, else numeric), so the text reads the same in any page encoding.
QString EncodingToHTML(const QString &text);
// The same with numeric references only (and the entities XML defines for "&", "<", ">" and the
// double quote), for pages read as XML, which know no other names.
QString EncodingToXML(const QString &text);

// Decodes the named references of HTML 4 and numeric ones ("&#233;", "&#xE9;"); a reference that
// is unknown or not closed by ";" stays as written.
QString DecodeCharacterReferences(const QString &text);

} // namespace HTMLEntities
