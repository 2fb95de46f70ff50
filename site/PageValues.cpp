#include "site/PageValues.h"

#include "site/HTMLFileParser.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString withOtherDirectives(const QString &pair, const QStringList &others)
{
    return pair.isEmpty() || others.isEmpty() ? pair : pair + u',' + others.join(u',');
}

} // namespace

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
    changes.metaTags.push_back({ u"robots"_s, withOtherDirectives(robots, robotsOthers), false, robotsMayBeLeftOut });
    changes.altTexts = altTexts;
    changes.headCode = headCode;
    changes.ownAltTextSources = ownAltTextSources;
    page.Apply(changes);
}

RobotsDirectives ReadRobots(const QString &content)
{
    static const QRegularExpression spaces(u"\\s+"_s);
    RobotsDirectives read;
    bool lastWasOther = false;
    for (const QString &written : content.split(u',')) {
        const QString piece = written.trimmed();
        if (piece.isEmpty())
            continue;
        // A date's own comma ("unavailable_after: Friday, 25-Jun-2010 ...") parts no directives.
        if (lastWasOther && !piece.front().isLetter()) {
            read.others.last() += u", "_s + piece;
            continue;
        }
        // Pages also part directives with spaces alone ("noindex nofollow"); a value after a colon
        // may hold spaces of its own.
        const QStringList directives =
            piece.contains(u':') ? QStringList { piece } : piece.split(spaces, Qt::SkipEmptyParts);
        for (const QString &directive : directives) {
            const auto is = [&directive](QStringView name) {
                return directive.compare(name, Qt::CaseInsensitive) == 0;
            };
            lastWasOther = false;
            if (is(u"index") || is(u"follow") || is(u"all"))
                continue;
            if (is(u"none"))
                read.index = read.follow = false;
            else if (is(u"noindex"))
                read.index = false;
            else if (is(u"nofollow"))
                read.follow = false;
            else {
                read.others.append(directive);
                lastWasOther = true;
            }
        }
    }
    return read;
}
