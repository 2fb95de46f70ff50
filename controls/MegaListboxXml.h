#pragma once

#include "framework/RuntimeException.h"

#include <QString>

#include <memory>
#include <vector>

// The small XML tree the list exports to: elements with a text and children, written out with
// QXmlStreamWriter. Element names are checked as XML names when they are made.
namespace MegaListboxXml {

// An element name that is no XML name, as the DOM rejects it.
PAGELARK_EXCEPTION(DOMException)

class Node
{
public:
    explicit Node(QString name, QString text = QString());
    const QString &Name() const { return m_name; }
    const QString &Text() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }
    int ChildCount() const { return int(m_children.size()); }
    Node *Child(int index) const { return m_children.at(size_t(index)).get(); }
    // Raises DOMException when the name is not a valid XML name.
    Node *AppendChild(const QString &name, const QString &text = QString());

private:
    QString m_name;
    QString m_text;
    std::vector<std::unique_ptr<Node>> m_children;
};

class Document
{
public:
    // Raises DOMException when the name is not a valid XML name.
    Node *AppendRoot(const QString &name);
    Node *Root() const { return m_root.get(); }
    bool PreserveWhitespace = false;
    QString ToString() const;

private:
    std::unique_ptr<Node> m_root;
};

bool IsValidName(const QString &name);

} // namespace MegaListboxXml
