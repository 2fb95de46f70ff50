/*
 * Builds a tree of checked element names and writes it out as XML text. Each node owns its
 * children and the document owns the root, so the pointers handed out are only borrowed.
 */
#include "controls/MegaListboxXml.h"

#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace MegaListboxXml {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

void write(QXmlStreamWriter &writer, const Node &node)
{
    writer.writeStartElement(node.Name());
    if (!node.Text().isEmpty())
        writer.writeCharacters(node.Text());
    for (int i = 0; i < node.ChildCount(); ++i)
        write(writer, *node.Child(i));
    writer.writeEndElement();
}

} // namespace

bool IsValidName(const QString &name)
{
    if (name.isEmpty() || !isNameStart(name.at(0)))
        return false;
    // The first character passes again here, which is harmless. "a-1" is accepted, "1a" is not.
    for (const QChar c : name) {
        if (!isNameStart(c) && !c.isDigit() && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

Node::Node(QString name, QString text)
    : m_name(std::move(name))
    , m_text(std::move(text))
{
    // Tests the member because the argument has already been moved from.
    if (!IsValidName(m_name))
        throw DOMException(u"Invalid element name: \"%1\""_s.arg(m_name));
}

Node *Node::AppendChild(const QString &name, const QString &text)
{
    // If the name is refused, the exception comes before the push, so the tree stays unchanged.
    // Child addresses survive growth of the vector.
    m_children.push_back(std::make_unique<Node>(name, text));
    return m_children.back().get();
}

Node *Document::AppendRoot(const QString &name)
{
    // Replaces and frees any earlier tree.
    m_root = std::make_unique<Node>(name);
    return m_root.get();
}

QString Document::ToString() const
{
    QString out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    if (m_root)
        write(writer, *m_root);
    writer.writeEndDocument();
    return out;
}

} // namespace MegaListboxXml
