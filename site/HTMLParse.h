#pragma once

#include "framework/Dictionary.h"

#include <QString>

// Splits one tag into its name and attributes, and writes a tag back from them. One tokenizer
// serves one tag: ParseTag sets the properties that RecreateTag then relies on.
class HTMLParse
{
public:
    using Attributes = Dictionary<QString>;

    virtual ~HTMLParse() = default;

    virtual Attributes ParseTag(const QString &tag);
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
};
