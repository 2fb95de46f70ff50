#include "site/PageValues.h"

#include "site/HTMLFileParser.h"

#include <algorithm>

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

namespace {

bool isRobotsSeparator(QChar c)
{
    return c == u',' || c == u';' || c.isSpace();
}

// Directives that crawlers know, by the name before any colon: one of these after a colon's value
// starts a directive of its own ("max-snippet:-1 noindex").
bool namesDirective(QStringView word)
{
    static const QStringList known = {
        u"index"_s,
        u"noindex"_s,
        u"follow"_s,
        u"nofollow"_s,
        u"none"_s,
        u"all"_s,
        u"noarchive"_s,
        u"nocache"_s,
        u"nosnippet"_s,
        u"noimageindex"_s,
        u"notranslate"_s,
        u"noodp"_s,
        u"noydir"_s,
        u"indexifembedded"_s,
        u"max-snippet"_s,
        u"max-image-preview"_s,
        u"max-video-preview"_s,
        u"unavailable_after"_s,
        u"noai"_s,
        u"noimageai"_s,
    };
    const qsizetype colon = word.indexOf(u':');
    const QStringView name = colon < 0 ? word : word.left(colon);
    return std::any_of(known.cbegin(), known.cend(),
                       [name](const QString &k) { return name.compare(k, Qt::CaseInsensitive) == 0; });
}

void addOther(RobotsDirectives &read, const QString &directive)
{
    if (!read.others.contains(directive, Qt::CaseInsensitive))
        read.others.append(directive);
}

} // namespace

RobotsDirectives ReadRobots(const QString &content)
{
    RobotsDirectives read;
    QStringList others;
    const qsizetype size = content.size();
    // Where the directive with a colon that the following words may still be the value of starts.
    qsizetype valueFrom = -1;
    bool valueDue = false; // its colon ends its word: the next word is its value, unless it is never one
    for (qsizetype at = 0; at < size;) {
        if (isRobotsSeparator(content.at(at))) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < size && !isRobotsSeparator(content.at(end)))
            ++end;
        const QStringView word = QStringView(content).mid(at, end - at);
        const auto is = [word](QStringView name) { return word.compare(name, Qt::CaseInsensitive) == 0; };
        // Of the pair's words only "none" is ever a directive's value (max-image-preview:none).
        const bool neverAValue = is(u"index") || is(u"noindex") || is(u"follow") || is(u"nofollow") || is(u"all");
        if (valueFrom >= 0 && ((valueDue && !neverAValue) || !namesDirective(word))) {
            // The value goes on, as the page parts it.
            others.last() = content.mid(valueFrom, end - valueFrom);
            valueDue = false;
            at = end;
            continue;
        }
        valueFrom = -1;
        if (is(u"none")) {
            read.index = read.follow = false;
        } else if (is(u"noindex")) {
            read.index = false;
        } else if (is(u"nofollow")) {
            read.follow = false;
        } else if (!is(u"index") && !is(u"follow") && !is(u"all")) {
            others.append(word.toString());
            if (word.contains(u':')) {
                valueFrom = at;
                valueDue = word.endsWith(u':');
            }
        }
        at = end;
    }
    for (const QString &other : others)
        addOther(read, other);
    return read;
}

RobotsDirectives PageRobots(const HTMLFileParser &page)
{
    RobotsDirectives together;
    for (const QString &content : page.MetaContents(u"robots"_s)) {
        const RobotsDirectives read = ReadRobots(content);
        together.index = together.index && read.index;
        together.follow = together.follow && read.follow;
        for (const QString &other : read.others)
            addOther(together, other);
    }
    return together;
}
