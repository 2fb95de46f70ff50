#pragma once

#include "framework/Dictionary.h"

#include <QString>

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
    Dictionary<QString> altTexts; // image source -> alternate text
    QString headCode;

    // The setters of an apply, in their order. The conversion of character references runs before
    // the values are written, so that it never un-escapes them; the head code comes last and is
    // never converted. The caller loads the page before and saves it after.
    void ApplyTo(HTMLFileParser &page) const;
};
