#pragma once

#include "framework/Dictionary.h"
#include "site/fileParser.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct HTMLPageLayout;
struct HTMLPageImage;
struct HTMLPageMeta;

// One HTML page of a published site: reads and rewrites its title, meta tags, image alternate
// texts and the site's footer and head code blocks, editing the page text in place.
class HTMLFileParser : public fileParser
{
public:
    // Markers that let the next apply find the blocks this one wrote.
    static inline const QString kCodeSetMarker = QStringLiteral("<!--code_set-->");
    // Ends the footer block; pages written before it was added end the block at "</body>".
    static inline const QString kCodeEndMarker = QStringLiteral("<!--/code_set-->");
    static inline const QString kHeadCodeSetMarker = QStringLiteral("<!--head_code_set-->");
    static inline const QString kHeadCodeEndMarker = QStringLiteral("<!--/head_code_set-->");

    // One meta tag an apply writes; an empty content removes every tag of that name (of a
    // description or keywords, the page's own and the name= ones of its language, and none where
    // the own tag is empty already: see SetMetaTags).
    struct MetaTag
    {
        QString name;
        QString content;
        bool httpEquiv = false;
        // A default rather than the user's: a page with no head to put it in goes without it,
        // and that is not counted as unplaced.
        bool mayBeLeftOut = false;
    };
    // Everything one apply changes, written in one pass over the page. Unset parts are left alone.
    struct Changes
    {
        std::optional<QString> footerCode;
        bool convertReferences = false;
        std::optional<QString> title;
        std::vector<MetaTag> metaTags; // in the order they are written
        std::optional<Dictionary<QString>> altTexts; // image source -> alternate text
        std::optional<QString> headCode;
        // Image sources whose images each keep the text they hold (those without one get alt=""),
        // for sources not in altTexts.
        QStringList ownAltTextSources;
    };

    // The text of the head's own title element (not one inside svg, math, template or noscript),
    // read as a browser shows it; "" without one.
    virtual QString GetTitle() const;
    // Meta name (or http-equiv) to content, contents decoded; a later tag of the same name wins,
    // but of descriptions and keywords, which a page may give one for each language, the first
    // does (under its name trimmed and decoded, as the setters match it), a name= tag winning over
    // an http-equiv one, as in search engines: the page's own tag, which the setters edit and judge
    // an unchanged value by. Only the page's own tags
    // count: not those in comments, scripts, templates, noscript elements or the code blocks,
    // which the setters leave alone too. A tag naming an attribute twice counts by the first, as
    // in browsers (here and for images).
    virtual void GetMetaData(Dictionary<QString> &metaData) const;
    // The contents (decoded) of each of the page's own meta tags of that name or http-equiv, as the
    // setters match it, in page order.
    QStringList MetaContents(const QString &name) const;
    // Adds image source to alternate text (decoded) entries, of the page's own image tags. The
    // source is read in the page's character set, its character references left as written.
    // One entry per source, with the text of its first image. An image goes by the address a
    // lazy-loading script gives it, whatever its src holds (data-src, data-lazy-src, data-original,
    // else the first address of data-srcset or data-lazy-srcset), so that its noscript twin shares
    // its entry and a placeholder shared by such images has none; else by its src, else by the first
    // address of its srcset. One without any of them is left out (and left alone by the setters).
    virtual void GetImages(Dictionary<QString> &images) const;
    // The sources (as GetImages gives them) whose images hold different alternate texts, a tag
    // without the attribute counting as "", in the order they first occur.
    QStringList ImageSourcesWithOwnTexts() const;
    // Earlier versions knew an image by its src (else its srcset, else its data-src) and stored its
    // text under that. For each source (as GetImages gives it) whose images were known otherwise, the
    // sources they were known by under which a stored text is the user's for it, in page order:
    // not a source of the page's now, nor a placeholder. A placeholder is a data: URI, or a source
    // that earlier versions gave to images that now go by different sources: its stored text was
    // one row's for all of them, and reaches none.
    Dictionary<QStringList> EarlierImageSources() const;
    // Writes the text of the head's title element (markup characters and non-ASCII text as
    // character references); a page without one is left alone, and so is a title that already
    // reads the same.
    virtual void SetTitle(const QString &title);
    // Removes every meta tag of that name (or http-equiv; references decoded, ignoring case) and,
    // for a content, adds one at the end of the head, before the head code block. A page without
    // a head to put it in keeps its tags. A description or keywords tag is edited in place instead.
    // A content that the page's own tag (its first name= tag, else its first http-equiv one) holds
    // already, "" included, changes nothing: every tag of the name stays. Any other goes into the
    // own tag, which keeps its other attributes (an empty content removes it), and the page's other
    // name= tags of the name go, but for those with a lang of their own that differs (ignoring
    // case) from the own tag's: a tag without lang is of the own tag's language. http-equiv tags
    // stay.
    virtual void SetMetaTags(const QString &name, const QString &content, bool httpEquiv);
    // Gives every image tag whose source (as GetImages reads it) is a key the key's alternate text,
    // changing nothing of the tag but its alt attribute. Tags holding "\/>" are left alone.
    virtual void SetImages(const Dictionary<QString> &altTextsBySource);
    virtual void SetFooterLinks() { }
    virtual void GetMetaDescription() { }
    virtual void GetMetaKeywords() { }
    // Start = characters before the first meta tag of that name, length = its length; -1 for none.
    // Tags inside the code blocks, comments, scripts, templates and noscript are not the page's own.
    virtual bool HasMetaTag(const QString &name, int &start, int &length) const;
    virtual void SetAnalyticsCode(const QString &code);
    // Turns "&lt;", "&gt;", "&quot;" and "&amp;" (twice) in the text of the body back into
    // characters: that is where markup typed into the site's text boxes lives. Tags, comments,
    // scripts, templates, the head and the code blocks are never touched.
    virtual void ReplaceHTMLEntityBracketsWithBrackets();
    virtual void SetHeadCode(const QString &code);

    // What an apply could not place, for want of the element that holds it.
    enum UnplacedPart {
        UnplacedTitle = 1, // no title element
        UnplacedMetaTags = 2, // no "</head>" (a tag that the page holds already counts as placed)
        UnplacedFooterCode = 4, // no "</body>" of the page's own (not in a comment or a script)
        UnplacedHeadCode = 8, // no "</head>"
    };
    // The UnplacedPart flags of every apply to this holder so far; 0 when each change went in.
    int Unplaced() const { return m_unplaced; }
    // Whether the page as it stands has the element that the part goes in.
    bool HasPlaceFor(UnplacedPart part) const;

    // Makes all the changes in one pass, giving the bytes that the single setters give in the
    // order footer code, conversion, title, meta tags, alternate texts, head code. Code goes in as it
    // is, in the page's character set: callers check with PageCodec::FirstUnwritable that the set
    // holds it (a character it cannot hold becomes a reference, which changes what code does).
    // A page that is XML by its declaration or the namespace of its html element, and has no XHTML
    // DOCTYPE, gets numeric references only and meta tags that close themselves.
    void Apply(const Changes &changes);

private:
    // A value as the page writes it (an attribute or the title), as a browser reads it.
    QString readValue(const QString &written) const;
    // An image tag's source, as GetImages gives it, from its value as written.
    QString readSource(const QString &written) const;

    // The alternate text an apply writes into the image, none to leave it as it is.
    static std::optional<QString> altTextFor(const HTMLPageImage &image, const Changes &changes);

    // Where the parts an apply reads and changes stand: found in one walk of the text and kept
    // until the text changes, so that reading a page's values and applying to it walk it once.
    std::shared_ptr<const HTMLPageLayout> layout() const;
    // The layout's image and meta tags as read, parallel to their places.
    const std::vector<HTMLPageImage> &imagesOf(const HTMLPageLayout &page) const;
    const std::vector<HTMLPageMeta> &metasOf(const HTMLPageLayout &page) const;

    int m_unplaced = 0;
    mutable std::shared_ptr<const HTMLPageLayout> m_layout;
    mutable quint64 m_layoutVersion = 0;
};
