#include "app/XmlNode.h"

#include "framework/XmlPrescan.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace {

// Deeper documents are not settings files; the limit keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 256;

bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Drops white space that only separates element children (indentation of a written file).
void dropSeparatingText(std::vector<XmlNode> &children)
{
    bool hasElement = false;
    for (const XmlNode &child : children)
        hasElement = hasElement || child.NodeKind() == XmlNode::Kind::Element;
    if (!hasElement)
        return;
    std::erase_if(children, [](const XmlNode &child) {
        return child.NodeKind() == XmlNode::Kind::Text && isBlank(child.Value());
    });
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
        (c >= 0x10000 && c <= 0x10FFFF);
}

// True when the text holds a carriage return or a character that XML 1.0 cannot hold.
bool needsCare(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c == u'\t' || c == u'\n' || (c >= 0xE000 && c <= 0xFFFD))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// A carriage return is written as a character reference, or a reader would make it a line feed;
// characters that XML 1.0 cannot hold at all are left out rather than making the file unreadable.
void writeText(QXmlStreamWriter &writer, const QString &text)
{
    // Most text has nothing to mend and goes out whole (character by character, a large value is slow).
    if (!needsCare(text)) {
        writer.writeCharacters(text);
        return;
    }
    QString run;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\r') {
            writer.writeCharacters(run);
            run.clear();
            writer.writeEntityReference(u"#xD"_s);
        } else if (isXmlChar(c)) {
            run += QString::fromUcs4(&c, 1);
        }
    }
    writer.writeCharacters(run);
}

void writeNode(QXmlStreamWriter &writer, const XmlNode &node)
{
    switch (node.NodeKind()) {
    case XmlNode::Kind::Text:
        writeText(writer, node.Value());
        return;
    case XmlNode::Kind::Element:
        writer.writeStartElement(node.Name());
        for (int i = 0; i < node.ChildCount(); ++i)
            writeNode(writer, *node.Child(i));
        writer.writeEndElement();
        return;
    case XmlNode::Kind::Document:
        for (int i = 0; i < node.ChildCount(); ++i)
            writeNode(writer, *node.Child(i));
        return;
    }
}

} // namespace

XmlNode::XmlNode(Kind kind, QString nameOrValue)
    : m_kind(kind)
{
    if (kind == Kind::Text)
        m_value = std::move(nameOrValue);
    else
        m_name = std::move(nameOrValue);
}

XmlNode XmlNode::Document()
{
    return XmlNode(Kind::Document, {});
}

XmlNode XmlNode::Element(const QString &name)
{
    return XmlNode(Kind::Element, name);
}

XmlNode XmlNode::Text(const QString &value)
{
    return XmlNode(Kind::Text, value);
}

QString XmlNode::Name() const
{
    switch (m_kind) {
    case Kind::Document:
        return u"#document"_s;
    case Kind::Text:
        return u"#text"_s;
    case Kind::Element:
        break;
    }
    return m_name;
}

const XmlNode *XmlNode::Child(int index) const
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return &m_children[size_t(index)];
}

void XmlNode::AppendChild(XmlNode child)
{
    // Adjacent text is one text node, as a parser would give it back.
    if (child.m_kind == Kind::Text && !m_children.empty() && m_children.back().m_kind == Kind::Text) {
        m_children.back().m_value += child.m_value;
        return;
    }
    m_children.push_back(std::move(child));
}

std::vector<const XmlNode *> XmlNode::ElementChildren() const
{
    std::vector<const XmlNode *> elements;
    for (const XmlNode &child : m_children) {
        if (child.m_kind == Kind::Element)
            elements.push_back(&child);
    }
    return elements;
}

std::optional<XmlNode> XmlNode::Parse(const QByteArray &text, QString *error)
{
    // Settings files have no attributes at all; many of them would only slow the reader down.
    if (const auto refused = XmlPrescan::CheckAttributeCounts(text)) {
        if (error)
            *error = *refused;
        return std::nullopt;
    }
    QXmlStreamReader reader(text);
    std::vector<XmlNode> stack;
    stack.push_back(Document());
    bool hasRoot = false;
    auto fail = [&](const QString &reason) -> std::optional<XmlNode> {
        if (error)
            *error = reason;
        return std::nullopt;
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (stack.size() > kMaxDepth)
                return fail(u"The document is nested too deeply."_s);
            if (stack.size() == 1 && hasRoot)
                return fail(u"The document has more than one root element."_s);
            hasRoot = true;
            stack.push_back(Element(reader.name().toString()));
            break;
        case QXmlStreamReader::EndElement: {
            XmlNode done = std::move(stack.back());
            stack.pop_back();
            dropSeparatingText(done.m_children);
            stack.back().AppendChild(std::move(done));
            break;
        }
        case QXmlStreamReader::Characters:
            if (stack.size() > 1)
                stack.back().AppendChild(Text(reader.text().toString()));
            break;
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::DTD:
            return fail(u"The document declares a DTD or entities, which settings files never do."_s);
        default:
            break;
        }
    }
    if (reader.hasError())
        return fail(reader.errorString());
    if (!hasRoot)
        return fail(u"The document has no root element."_s);
    return std::move(stack.front());
}

QByteArray XmlNode::ToXml() const
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    // Compact: indentation would make the file half as large again as the settings it holds.
    writer.setAutoFormatting(false);
    writer.writeStartDocument();
    writeNode(writer, *this);
    writer.writeEndDocument();
    return out;
}
