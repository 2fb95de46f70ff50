#include "site/PageValues.h"

#include "site/HTMLFileParser.h"

using namespace Qt::StringLiterals;

void PageValues::ApplyTo(HTMLFileParser &page) const
{
    HTMLFileParser::Changes changes;
    changes.footerCode = footerCode;
    changes.convertReferences = convertHTML;
    changes.title = title;
    changes.metaTags.reserve(customTags.size() + 5);
    changes.metaTags.push_back({ u"description"_s, description, false });
    changes.metaTags.push_back({ u"keywords"_s, keywords, false });
    for (const auto &[name, content] : customTags)
        changes.metaTags.push_back({ name, content, false });
    changes.metaTags.push_back({ u"content-language"_s, contentLanguage, true });
    changes.metaTags.push_back({ u"revisit-after"_s, revisitAfter, false });
    changes.metaTags.push_back({ u"robots"_s, robots, false, robotsMayBeLeftOut });
    changes.altTexts = altTexts;
    changes.headCode = headCode;
    changes.ownAltTextSources = ownAltTextSources;
    page.Apply(changes);
}
