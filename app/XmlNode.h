#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A small in-memory XML tree: a document, an element or a text node. Only what the settings file
// needs: names, text values and ordered children; no attributes, no DTD, no entities beyond XML's own.
class XmlNode
{
public:
    enum class Kind { Document, Element, Text };

    static XmlNode Document();
    static XmlNode Element(const QString &name);
    static XmlNode Text(const QString &value);

    // Parses UTF-8 XML text into a document; nothing when the text is not well-formed or has an
    // element with far more attributes than a settings file has (with the reason in `error`).
    // Text that only separates elements is dropped, so readers see the elements.
    static std::optional<XmlNode> Parse(const QByteArray &text, QString *error = nullptr);

    Kind NodeKind() const { return m_kind; }
    // "#document" for a document, "#text" for a text node, else the element's name.
    QString Name() const;
    // The text of a text node; "" for the others.
    const QString &Value() const { return m_value; }

    int ChildCount() const { return int(m_children.size()); }
    // The child at a 0-based position, or none.
    const XmlNode *Child(int index) const;
    const XmlNode *FirstChild() const { return Child(0); }
    void AppendChild(XmlNode child);

    // The element children only, in order.
    std::vector<const XmlNode *> ElementChildren() const;

    // The whole tree as compact UTF-8 XML text (no indentation) with a declaration (for a document
    // or an element).
    QByteArray ToXml() const;

private:
    XmlNode(Kind kind, QString nameOrValue);

    Kind m_kind = Kind::Element;
    QString m_name;
    QString m_value;
    std::vector<XmlNode> m_children;
};
