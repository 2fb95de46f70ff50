#include "site/PageValues.h"

#include "site/HTMLFileParser.h"

using namespace Qt::StringLiterals;

void PageValues::ApplyTo(HTMLFileParser &page) const
{
    page.SetAnalyticsCode(footerCode);
    if (convertHTML)
        page.ReplaceHTMLEntityBracketsWithBrackets();
    page.SetTitle(title);
    page.SetMetaTags(u"description"_s, description, false);
    page.SetMetaTags(u"keywords"_s, keywords, false);
    for (const auto &[name, content] : customTags)
        page.SetMetaTags(name, content, false);
    page.SetMetaTags(u"content-language"_s, contentLanguage, true);
    page.SetMetaTags(u"revisit-after"_s, revisitAfter, false);
    page.SetMetaTags(u"robots"_s, robots, false);
    page.SetImages(altTexts);
    page.SetHeadCode(headCode);
}
