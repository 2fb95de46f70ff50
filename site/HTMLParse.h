#pragma once

#include "framework/Dictionary.h"

#include <QString>

#include <vector>

// Splits one tag into its name and attributes, and writes a tag back from them. One tokenizer
// serves one tag: ParseTag sets the properties that RecreateTag then relies on.
class HTMLParse
{
public:
    using Attributes = Dictionary<QString>;

    virtual ~HTMLParse() = default;

    // Where one attribute stands in the tag given to ParseTag: its name, and its value as written
    // (quotes included); the value's range is empty, at the name's end, for an attribute without one.
    // `value` is the value as the dictionary gives it, so that a reader can take the first of two
    // attributes of one name, as browsers do.
    struct AttributeSpan
    {
        qsizetype nameStart = 0;
        qsizetype nameEnd = 0;
        qsizetype valueStart = 0;
        qsizetype valueEnd = 0;
        QString name;
        QString value;
    };

    virtual Attributes ParseTag(const QString &tag);
    // ParseTag, noting where each attribute stands in the tag as given.
    Attributes ParseTag(const QString &tag, std::vector<AttributeSpan> &spans);
    // The tag parsed last (into `spans`) with the attribute `name` (ignoring case) set to `value`,
    // quoted as RecreateTag quotes it; later attributes of that name go, and a tag without one gains
    // it after its last attribute. Every other character of the tag stays as it was.
    QString SetAttribute(const QString &tag, const std::vector<AttributeSpan> &spans, const QString &name,
                         const QString &value) const;
    virtual QString DictVal(const Attributes &attributes, const QString &key, const QString &fallback) const;
    // Not implemented: shows a message and returns no encoding.
    virtual QString GetHTMLFileEncoding();
    virtual QString RecreateTag(const Attributes &attributes) const;
    virtual bool ParseHTML(const QString &text);
    virtual Attributes ParseCSS(const QString &style) const;

    QString TagName;
    QString ActualTagName;
    bool IsEndingTag = false;
    bool IsXHTMLTag = false;
    bool IsComment = false;
    bool IsXMLDeclarationTag = false;
    bool useSingleQuote = false;

protected:
    virtual int FindEither(int start, const QString &text, const QString &first, const QString &second) const;
    virtual int FindCharInSet(int start, const QString &text, const QString &characters) const;

private:
    Attributes parse(const QString &tag, std::vector<AttributeSpan> *spans);
};
