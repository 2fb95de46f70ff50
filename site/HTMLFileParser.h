#pragma once

#include "framework/Dictionary.h"
#include "site/fileParser.h"

#include <QRegularExpression>
#include <QString>

// One HTML page of a published site: reads and rewrites its title, meta tags, image alternate
// texts and the site's footer and head code blocks, editing the page text in place.
class HTMLFileParser : public fileParser
{
public:
    // Markers that let the next apply find the blocks this one wrote.
    static inline const QString kCodeSetMarker = QStringLiteral("<!--code_set-->");
    static inline const QString kHeadCodeSetMarker = QStringLiteral("<!--head_code_set-->");
    static inline const QString kHeadCodeEndMarker = QStringLiteral("<!--/head_code_set-->");

    // The text of the first title element, character references decoded; "" without one.
    virtual QString GetTitle() const;
    // Meta name (or http-equiv) to content, contents decoded; a later tag of the same name wins.
    virtual void GetMetaData(Dictionary<QString> &metaData) const;
    // Adds image source to alternate text (decoded) entries.
    virtual void GetImages(Dictionary<QString> &images) const;
    // Writes the text of the first title element (markup characters and non-ASCII text as
    // character references); a page without one is left alone, and so is a title that already
    // reads the same.
    virtual void SetTitle(const QString &title);
    // Replaces, adds (before "</head>") or, for an empty content, removes one meta tag. Only the
    // first tag of that name goes; a page without "</head>" keeps its tag rather than lose it.
    virtual void SetMetaTags(const QString &name, const QString &content, bool httpEquiv);
    // Gives every image tag whose source is a key the key's alternate text. Tags holding "\/>"
    // are left alone.
    virtual void SetImages(const Dictionary<QString> &altTextsBySource);
    virtual void SetFooterLinks() { }
    virtual void GetMetaDescription() { }
    virtual void GetMetaKeywords() { }
    // Start = characters before the first meta tag of that name, length = its length; -1 for none.
    virtual bool HasMetaTag(const QString &name, int &start, int &length) const;
    virtual void SetAnalyticsCode(const QString &code);
    virtual void ReplaceHTMLEntityBracketsWithBrackets();
    virtual void SetHeadCode(const QString &code);

private:
    // Replaces the text of the block's group 1, or puts opener, code and closer before the first
    // closing tag; a page without that tag is left alone.
    void setCodeBlock(const QRegularExpression &block, const QString &closingTag, const QString &opener,
                      const QString &closer, const QString &code);
};
