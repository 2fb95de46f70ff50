#pragma once

#include "framework/Dictionary.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class HTMLFileParser;

// Everything one apply writes into a page: the site's footer and head code and conversion switch,
// and the page's own values.
struct PageValues
{
    QString footerCode;
    bool convertHTML = false;
    QString title;
    QString description;
    QString keywords;
    std::vector<std::pair<QString, QString>> customTags; // name, content
    QString contentLanguage; // "" removes the tag
    QString revisitAfter; // "7 days"; "" removes the tag
    QString robots; // "index,follow"
    // The page's own robots directives beyond index and follow (noarchive, max-snippet:...), as
    // it wrote them: written after the pair, never stored.
    QStringList robotsOthers;
    // The robots value says no more than the page itself does (the user's own otherwise): a page
    // with no head to put it in goes without it.
    bool robotsMayBeLeftOut = false;
    Dictionary<QString> altTexts; // image source -> alternate text
    QString headCode;
    // Image sources whose images keep each their own text, as HTMLFileParser::Changes has them.
    QStringList ownAltTextSources;

    // Writes everything into the page in one pass, with the bytes the setters give in the order
    // footer code, conversion, title, meta tags (description, keywords, custom tags,
    // content-language, revisit-after, robots), alternate texts, head code. The caller loads the
    // page before and saves it after.
    void ApplyTo(HTMLFileParser &page) const;
};

// A robots value as search engines read it: directives parted by commas, semicolons or white
// space, without regard to case; "none" is noindex and nofollow, "all" index and follow, and a "no"
// form wins over its other. A directive with a colon whose word ends there takes the next word of
// the same comma- or semicolon-parted piece as its value ("max-snippet: 20"), but never a word of
// the pair ("none" only as max-image-preview's own value). A value goes on over spaces and commas
// of its own ("unavailable_after: Friday, 25-Jun-2038 15:00:00 PST") up to the next word that
// names a directive or holds a colon after a comma. `others` are the remaining directives, as
// written, once each and in their order; written after the pair, joined by commas, they read as
// themselves again. The time taken grows with the value's length alone.
struct RobotsDirectives
{
    bool index = true;
    bool follow = true;
    QStringList others;
};
RobotsDirectives ReadRobots(const QString &content);
// The page's robots value: every robots tag of its own (as the writer, which replaces them all
// by one, finds them) read in page order and taken together, as crawlers take them. Index and
// follow without one.
RobotsDirectives PageRobots(const HTMLFileParser &page);
